// The DSP images and the loader's container are pinned to the facts in tests/data on both
// ends: the library carries images with those headers and checks, and the phone's loader
// takes a container made by hand from the format and refuses it damaged.
#include "sim/services/dsp_sensors/dsp_model.h"
#include "support/known_answers.h"
#include "support/library_test.h"

namespace qvx::testing {
namespace {

class DspImageKnownAnswers : public PhoneTest {
  protected:
    void SetUp() override {
        PhoneTest::SetUp();
        facts = known_answers("dsp_sensors/dsp_images.txt");
    }
    sim::DspModel &dsp() { return phone->state<sim::DspModel>(); }
    std::map<std::string, KnownFields> facts;
};

TEST_F(DspImageKnownAnswers, LibraryImagesHaveTheStoredHeadersAndChecks) {
    struct Image {
        const char *name;
        const uint8_t *bytes;
        uint32_t length;
    } images[] = {{"function_test", DSP_Funktest_Prog, DSP_Funktest_Len},
                  {"vp0", DSP_VP0_Prog, DSP_VP0_Len}};
    for (const Image &image : images) {
        SCOPED_TRACE(image.name);
        const KnownFields &f = facts[image.name];
        ASSERT_EQ(f.size(), 2u);
        EXPECT_EQ(hex(Bytes(image.bytes, image.bytes + 12)), hex(f[0]));
        EXPECT_EQ(hex(Bytes(image.bytes + image.length - 4, image.bytes + image.length)), hex(f[1]));
    }
}

TEST_F(DspImageKnownAnswers, PhoneLoaderTakesTheHandMadeContainerAndRefusesItDamaged) {
    const Bytes small = facts["small_program"].at(0);
    ASSERT_EQ(WBootDSP(h, static_cast<uint32_t>(small.size()), small.data()), 1);
    ASSERT_TRUE(dsp().loaded.has_value());
    EXPECT_EQ(dsp().loaded->program, 9);
    EXPECT_EQ(dsp().loaded->code_length, 4);
    EXPECT_EQ(dsp().loaded->entry, 0x0100);
    EXPECT_TRUE(dsp().running);

    // Header, code and check each changed in one bit.
    for (size_t at : {size_t{5}, size_t{13}, small.size() - 1}) {
        SCOPED_TRACE(at);
        Bytes damaged = small;
        damaged[at] ^= 0x01;
        EXPECT_EQ(WBootDSP(h, static_cast<uint32_t>(damaged.size()), damaged.data()), 0);
        EXPECT_EQ(dsp().boots.back().verdict, sim::dsp_loader::Verdict::bad_check);
    }
}

} // namespace
} // namespace qvx::testing
