// Library configuration kept with the memory functions: the service-area base address and
// the exports that remain only so that older applications still link.
#include "core/reset.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"

namespace qvx::memory {
namespace {
constexpr uint32_t default_service_base = 0xE000;
constexpr int32_t mode_default_service_base = 2;

int32_t no_operation() { return 1; }
} // namespace
} // namespace qvx::memory

using namespace qvx::memory;

// Declared extern "C" in the public header, so this definition has C linkage.
QVX_API uint32_t dwServiceBaseAdr = default_service_base;

namespace qvx::memory {
namespace {
const ResetHook reset_service_base([] { dwServiceBaseAdr = default_service_base; });
} // namespace
} // namespace qvx::memory

extern "C" QVX_API int32_t QVX_CALL WConfigLibrary(int32_t mode) QVX_GUARD {
    if (mode != mode_default_service_base) return 0;
    dwServiceBaseAdr = default_service_base;
    return 1;
} QVX_GUARD_END

// The phone does these itself nowadays; the names stay so that older applications link.
extern "C" QVX_API int32_t QVX_CALL WReadEEPROM(QvxHandle, ...) QVX_GUARD { return no_operation(); } QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WWriteEEPROM(QvxHandle, ...) QVX_GUARD { return no_operation(); } QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WDebugDSP(QvxHandle, ...) QVX_GUARD { return no_operation(); } QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WResetDSP(QvxHandle, ...) QVX_GUARD { return no_operation(); } QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WTestCoPro(QvxHandle, ...) QVX_GUARD { return no_operation(); } QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WSetGAIMControl(QvxHandle, ...) QVX_GUARD { return no_operation(); } QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WCheckChipCardSwitch(QvxHandle, ...) QVX_GUARD { return no_operation(); } QVX_GUARD_END
