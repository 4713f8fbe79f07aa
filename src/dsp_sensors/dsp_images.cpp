// The two DSP programs the library carries, built into their loader containers at compile
// time with their lengths fixed: applications and the service-mode entries pass the exported
// pointer and length to WBootDSP as they are.
#include "dsp_sensors/dsp_image_format.h"
#include "qvx/qvx.h"

namespace qvx::dsp_sensors::image {
namespace {

constexpr size_t function_test_length = 1904;
constexpr size_t vp0_length = 2524;

constexpr auto function_test_image =
    build<function_test_length>(function_test_program, 900, 0x0040, 0x5EED1904u);
constexpr auto vp0_image = build<vp0_length>(vp0_program, 1200, 0x0040, 0x5EED2524u);

static_assert(verify(function_test_image.data(), function_test_image.size()) == Verdict::ok);
static_assert(verify(vp0_image.data(), vp0_image.size()) == Verdict::ok);

} // namespace
} // namespace qvx::dsp_sensors::image

using namespace qvx::dsp_sensors;

// Read-only, so that no caller can change what the service-mode entries boot.
QVX_API extern const uint8_t *const DSP_Funktest_Prog = image::function_test_image.data();
QVX_API extern const uint32_t DSP_Funktest_Len = image::function_test_length;
QVX_API extern const uint8_t *const DSP_VP0_Prog = image::vp0_image.data();
QVX_API extern const uint32_t DSP_VP0_Len = image::vp0_length;
