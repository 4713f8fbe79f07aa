// Every exported reader of the finished subsystems against a phone that answers each request
// with frames the input chooses. Caller buffers are exactly the size each function promises
// to stay within; where a function reports how much it filled, nothing past that may change.
#include "support/fuzz_support.h"

#include "sim/hostile_phone.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>

using namespace qvx;

namespace {

// Whole-block reads must take whatever size the phone reports.
constexpr size_t whole_block_buffer = 65535;
// An EES block's length stays below the store's 8192 bytes less its data-area start.
constexpr size_t ees_block_buffer = 8192;

using Reader = void (*)(QvxHandle, FuzzedDataProvider &);

void read_whole_block(QvxHandle h, FuzzedDataProvider &in, bool eefull) {
    const uint16_t id = in.ConsumeIntegral<uint16_t>();
    fuzz::GuardedBuffer buffer(whole_block_buffer);
    uint16_t size = 0;
    uint8_t version = 0;
    const int32_t ok = eefull ? WReadEefullBlock(h, id, &size, &version, buffer.data())
                              : WReadEeliteBlock(h, id, &size, &version, buffer.data());
    fuzz::require(buffer.untouched_from(ok ? size : 0), "a whole-block read fills only the size it reports");
}

void read_part(QvxHandle h, FuzzedDataProvider &in, bool eefull) {
    const uint16_t id = in.ConsumeIntegral<uint16_t>();
    const uint16_t offset = in.ConsumeIntegral<uint16_t>();
    const uint16_t length = in.ConsumeIntegralInRange<uint16_t>(0, 4096);
    fuzz::GuardedBuffer buffer(length);
    const int32_t got = eefull ? WReadEefull(h, id, offset, length, buffer.data())
                               : WReadEelite(h, id, offset, length, buffer.data());
    fuzz::require(got == 0 || got == length, "a part read gives its length or 0");
    if (!got) fuzz::require(buffer.untouched_from(0), "a failed part read leaves the buffer alone");
}

const Reader readers[] = {
    [](QvxHandle h, FuzzedDataProvider &in) {
        uint8_t value = 0;
        WPeekByte(h, in.ConsumeIntegral<uint32_t>(), &value);
    },
    [](QvxHandle h, FuzzedDataProvider &in) {
        uint16_t value = 0;
        WPeekWord(h, in.ConsumeIntegral<uint32_t>(), &value);
    },
    [](QvxHandle h, FuzzedDataProvider &in) {
        const uint32_t start = in.ConsumeIntegral<uint32_t>();
        const uint32_t count = in.ConsumeIntegralInRange<uint32_t>(0, 2048);
        fuzz::GuardedBuffer buffer(count);
        WPeekMemory(h, start, start + count, buffer.data());
    },
    [](QvxHandle h, FuzzedDataProvider &in) {
        uint32_t address = 0;
        WGbsAllocMem(h, in.ConsumeIntegral<uint16_t>(), &address);
    },
    [](QvxHandle h, FuzzedDataProvider &) {
        fuzz::GuardedBuffer text(17);
        uint32_t status = 0;
        WGetSpeechGroupInfo(h, reinterpret_cast<char *>(text.data()), &status);
    },
    [](QvxHandle h, FuzzedDataProvider &in) { read_whole_block(h, in, false); },
    [](QvxHandle h, FuzzedDataProvider &in) { read_whole_block(h, in, true); },
    [](QvxHandle h, FuzzedDataProvider &in) { read_part(h, in, false); },
    [](QvxHandle h, FuzzedDataProvider &in) { read_part(h, in, true); },
    [](QvxHandle h, FuzzedDataProvider &in) {
        uint16_t size = 0;
        uint8_t version = 0;
        const uint16_t id = in.ConsumeIntegral<uint16_t>();
        if (in.ConsumeBool())
            WGiveEefullBlockVersionAndSize(h, id, &size, &version);
        else
            WGiveEeliteBlockVersionAndSize(h, id, &size, &version);
    },
    [](QvxHandle h, FuzzedDataProvider &in) {
        uint16_t id = 0;
        if (in.ConsumeBool())
            WGiveEefullMaxBlockId(h, &id);
        else
            WGiveEeliteMaxBlockId(h, &id);
    },
    [](QvxHandle h, FuzzedDataProvider &in) {
        uint32_t a = 0, b = 0, c = 0;
        switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0: WGiveSpaceInfoEelite(h, &a, &b, &c); break;
        case 1: WGiveSpaceInfoEefull(h, &a, &b, &c); break;
        default: WGiveSpaceInfo4Eelite(h, &a, &b); break;
        }
    },
    [](QvxHandle h, FuzzedDataProvider &) { WForceGarbageCollectionEefull(h); },
    [](QvxHandle h, FuzzedDataProvider &in) {
        // The store's opening reads its header and directory; a read follows if it opened.
        if (!WEesInit(h)) return;
        const uint16_t block = in.ConsumeIntegralInRange<uint16_t>(0, 99);
        fuzz::GuardedBuffer buffer(ees_block_buffer);
        uint16_t length = 0;
        if (WEesReadBlock(h, block, &length, buffer.data()))
            fuzz::require(buffer.untouched_from(length), "an EES read fills only the length it reports");
        uint16_t free_entries = 0, free_bytes = 0;
        WEesGiveMaxSpaceValues(&free_entries, &free_bytes);
        WEesDeact();
    },
    [](QvxHandle h, FuzzedDataProvider &) {
        uint16_t version = 0;
        WReadDSPFirmwareVersion(h, &version);
    },
    [](QvxHandle h, FuzzedDataProvider &) { WBootDSP(h, DSP_VP0_Len, DSP_VP0_Prog); },
    [](QvxHandle h, FuzzedDataProvider &in) {
        QvxI2CRequest record{};
        if (in.ConsumeBool()) {
            record.operation = in.ConsumeIntegralInRange<uint32_t>(1, 5);
            record.count = in.ConsumeIntegralInRange<uint8_t>(0, 26);
            WSendI2CCommand(h, &record);
        }
        WReadI2CAnswer(h, &record);
    },
    [](QvxHandle h, FuzzedDataProvider &in) {
        std::FILE *file = std::tmpfile();
        if (!file) return;
        if (in.ConsumeBool())
            WComWriteUsedBlocksFromEefullToFile(h, file, nullptr);
        else
            WComWriteUsedBlocksFromEeliteToFile(h, file, nullptr);
        std::fclose(file);
    },
    [](QvxHandle h, FuzzedDataProvider &in) {
        switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0: WPingMobile(h); break;
        case 1: WPingMobileFast(h); break;
        default: WPingApp(h); break;
        }
    },
    [](QvxHandle h, FuzzedDataProvider &in) {
        static constexpr uint32_t speeds[] = {57600, 115200, 230400, 460800, 921600};
        WConfigureRequest(h, speeds[in.ConsumeIntegralInRange<size_t>(0, 4)]);
    },
    [](QvxHandle h, FuzzedDataProvider &in) {
        // A small backup restored: two blocks, each written, read back and compared.
        static const char text[] = "BLOCK_NUMBER = 7\nBLOCK_SIZE = 3\nBLOCK_VERSION = 1\n"
                                   "DATA_BYTES = 1 2 3\nBLOCK_NUMBER = 5011\nBLOCK_SIZE = 2\n"
                                   "DATA_BYTES = 9 8\n";
        std::FILE *file = std::tmpfile();
        if (!file) return;
        std::fputs(text, file);
        std::rewind(file);
        if (in.ConsumeBool())
            WComWriteFromFileToEefull(h, file, nullptr);
        else
            WComWriteFromFileToEelite(h, file, nullptr);
        std::fclose(file);
    },
    [](QvxHandle h, FuzzedDataProvider &in) {
        int32_t answer = 0;
        if (in.ConsumeBool())
            WTestServiceMode(h, &answer);
        else
            WTestQVXSecurityMode(h, &answer);
    },
    [](QvxHandle h, FuzzedDataProvider &) {
        uint32_t operating = 0, talk = 0;
        WReadOperateAndTalkTime(h, &operating, &talk);
    },
    [](QvxHandle h, FuzzedDataProvider &) {
        fuzz::GuardedBuffer block(64);
        WSUCCheckAbort(h, block.data());
    },
    [](QvxHandle h, FuzzedDataProvider &) {
        const int32_t delay = WSendOpenSecurityStringwithDelayValue(h, "open");
        fuzz::require(delay >= -1 && delay <= 255, "the delay value is a byte, 1 or -1");
    },
    [](QvxHandle h, FuzzedDataProvider &in) { SetCpuSpeed(h, in.ConsumeIntegral<uint8_t>()); },
    [](QvxHandle h, FuzzedDataProvider &in) {
        // The entries that find the phone already in service mode check it with frames.
        const int32_t flush = in.ConsumeBool();
        if (in.ConsumeBool())
            WInitServiceModeFast(h, flush, 0);
        else
            WSetComQVXMode(h);
    },
};
constexpr size_t reader_count = sizeof readers / sizeof readers[0];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    // The calls and their arguments come from the input's end, the phone's script from the rest.
    const size_t calls = in.ConsumeIntegralInRange<size_t>(1, 3);
    std::vector<size_t> chosen;
    for (size_t i = 0; i < calls; ++i) chosen.push_back(in.ConsumeIntegralInRange<size_t>(0, reader_count - 1));
    std::vector<uint8_t> arguments = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 24));
    fuzz::PhoneOnCom1 port = fuzz::open_phone_on_com1();
    sim::turn_hostile(*port.phone, in.ConsumeRemainingBytes<uint8_t>());
    FuzzedDataProvider args(arguments.data(), arguments.size());
    for (size_t reader : chosen) readers[reader](port.handle, args);
    WComClose(port.handle);
    fuzz::fresh_library();
    return 0;
}
