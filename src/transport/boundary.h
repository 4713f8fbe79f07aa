// The C boundary's guard: nothing thrown inside the library may reach the application, whose
// frames know nothing of C++ exceptions. Every exported definition is a function-try-block
// spelled with these macros:
//
//     extern "C" QVX_API int32_t QVX_CALL WName(QvxHandle handle) QVX_GUARD {
//         ...
//     }
//     QVX_GUARD_END
//
// A caught exception stores (QVX_Library, 59 "Memory allocation failed") for an allocation
// that failed, (QVX_Library, 60) for anything else, and the function returns its failure
// value: 0 or a null pointer, QVX_GUARD_END_WITH(value) where the failure is another value,
// QVX_GUARD_END_VOID for a function without a result. Locals unwind on the way out, so
// time-outs held in guards are given back. The guard also makes the call's CallScope: the
// ports the call touches are its own until it returns, and the process's first call reads
// the setting of the error words (note_exported_call). The build's check
// `exports_guarded` fails while an exported definition lacks the guard.
#pragma once

#include "platform/platform.h"
#include "transport/errors.h"

namespace qvx::boundary {

// Stores the pair for the exception being handled. Call only inside a handler.
void store_caught() noexcept;

// Converts to any result type as its zero: 0, false or a null pointer.
struct FailureValue {
    template <class Result> constexpr operator Result() const noexcept { return Result{}; }
};

} // namespace qvx::boundary

// The body becomes a block inside the try block, behind the call's hold on its ports.
#define QVX_GUARD                                                                                  \
    try {                                                                                          \
        const ::qvx::platform::CallScope qvx_call_scope;                                           \
        ::qvx::note_exported_call();
#define QVX_GUARD_END_WITH(value)                                                                  \
    }                                                                                              \
    catch (...) {                                                                                  \
        ::qvx::boundary::store_caught();                                                           \
        return value;                                                                              \
    }
#define QVX_GUARD_END QVX_GUARD_END_WITH(::qvx::boundary::FailureValue{})
#define QVX_GUARD_END_VOID                                                                         \
    }                                                                                              \
    catch (...) {                                                                                  \
        ::qvx::boundary::store_caught();                                                           \
    }
