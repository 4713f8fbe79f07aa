// What the C boundary's guard stores for an exception it caught.
#include "transport/boundary.h"

#include <new>
#include <stdexcept>

namespace qvx::boundary {

void store_caught() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc &) {
        set_error(fid::library, err::memory_allocation_failed);
    } catch (const std::length_error &) {
        // A container asked for more than it can ever hold: memory as well.
        set_error(fid::library, err::memory_allocation_failed);
    } catch (...) {
        set_error(fid::library, err::automation_error);
    }
}

} // namespace qvx::boundary
