// The boot-core check against arbitrary signature files: the simulated boot core answers
// well, so that every byte of the file is the input that decides what happens.
// Seeds reach: CheckBootcoreStatus
// Seeds reach: qvx::connection::(anonymous namespace)::read_signatures
#include "support/fuzz_support.h"

#include "sim/services/connection/lifecycle.h"

using namespace qvx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::PhoneOnCom1 port = fuzz::open_phone_on_com1();
    sim::connection::power_off(*port.phone);
    WComConfigure(port.handle, 19200);
    WComParity(port.handle, 2);
    fuzz::TemporaryFile file("signature", data, size);
    uint32_t status[4] = {9, 9, 9, 9};
    CheckBootcoreStatus(port.handle, file.path().c_str(), status);
    fuzz::require(status[0] <= 3 && status[1] <= 16 && status[2] <= 1 && status[3] <= 1,
                  "the status words hold known values");
    WComClose(port.handle);
    fuzz::fresh_library();
    return 0;
}
