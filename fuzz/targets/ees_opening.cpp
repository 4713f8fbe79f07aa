// The EES store opening on whatever the phone's flash holds at 0x104000 (the input, the rest
// erased), then the reads, writes and deletes an application does on the store it opened.
// Seeds reach: WEesInit
// Seeds reach: WEesReadBlock
// Seeds reach: WEesWriteBlock
#include "support/fuzz_support.h"

#include "sim/services/ees/ees_area.h"
#include "sim/services/memory/phone_memory.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>

using namespace qvx;

// Opens an EES store from a fuzzed flash image, then reads, writes and deletes one block in it.
// The numbers are drawn from the end of the input and the image from its front, so adding a draw
// shortens the image. The image has to be in the phone's memory before WEesInit reads it. The
// block calls run only when the opening succeeds, and WEesDeact ends them before the port closes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const uint8_t block = in.ConsumeIntegralInRange<uint8_t>(0, 100);
    const uint16_t write_length = in.ConsumeIntegralInRange<uint16_t>(0, 600);
    const uint8_t operations = in.ConsumeIntegral<uint8_t>();
    std::vector<uint8_t> area = in.ConsumeRemainingBytes<uint8_t>();
    // An image shorter than the area leaves the rest of the phone's flash as it was.
    if (area.size() > sim::ees::area_size) area.resize(sim::ees::area_size);

    fuzz::PhoneOnCom1 port = fuzz::open_phone_on_com1();
    port.phone->state<sim::PhoneMemory>().write(sim::ees::area_start, area);
    const int32_t opened = WEesInit(port.handle);
    fuzz::require(std::strlen(WEesGiveExtendedErrInformation()) <= 255, "the extended text is bounded");
    if (opened) {
        fuzz::GuardedBuffer buffer(8192);
        uint16_t length = 0;
        if (WEesReadBlock(port.handle, block, &length, buffer.data()))
            fuzz::require(buffer.untouched_from(length), "an EES read fills only the length it reports");
        uint16_t max_block = 0, free_entries = 0, free_bytes = 0;
        WEesGiveMaxLogBlock(&max_block);
        WEesGiveMaxSpaceValues(&free_entries, &free_bytes);
        WEesDoesBlockExist(block);
        if (operations & 1) {
            std::vector<uint8_t> bytes(write_length, 0x5A);
            WEesWriteBlock(port.handle, block, write_length, bytes.data());
        }
        if (operations & 2) WEesDeleteBlock(port.handle, block);
        // The upper five bits of operations give the physical number, 0 to 31: 0x2C has bit 2 set
        // and so deletes number 5.
        if (operations & 4) WEesDeleteBlockWithPhysicalNr(port.handle, static_cast<uint16_t>(operations >> 3));
        if (operations & 1 && WEesReadBlock(port.handle, block, &length, buffer.data()))
            fuzz::require(buffer.untouched_from(length), "an EES read fills only the length it reports");
        WEesDeact();
    }
    WComClose(port.handle);
    fuzz::fresh_library();
    return 0;
}
