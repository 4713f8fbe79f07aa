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
    // ---- Identity, versions, flash identifiers, exit codes, call tests ----
    [](QvxHandle h, FuzzedDataProvider &in) {
        fuzz::GuardedBuffer text(QVX_LONG_VERSION_TEXT_SIZE);
        const uint8_t selector = in.ConsumeIntegralInRange<uint8_t>(0, 16);
        char *t = reinterpret_cast<char *>(text.data());
        if (selector >= 5 && selector <= 15 && in.ConsumeBool()) {
            WGetSoftwareVersion(h, selector, t);
            return;
        }
        fuzz::GuardedBuffer small(QVX_VERSION_TEXT_SIZE);
        t = reinterpret_cast<char *>(small.data());
        switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: WGetHardwareVersion(h, selector, t); break;
        case 1: WGetSoftwareVersion(h, static_cast<uint8_t>(selector % 5), t); break;
        case 2: WGetPciVersion(h, selector, t); break;
        case 3: WReadIntSWVersionLabel(h, t); break;
        default: {
            fuzz::GuardedBuffer date(QVX_SW_DATE_TEXT_SIZE);
            if (in.ConsumeBool()) WReadSWVersion(h, reinterpret_cast<char *>(date.data()));
            else WReadD27XSWVersion(h, reinterpret_cast<char *>(date.data()));
        }
        }
    },
    [](QvxHandle h, FuzzedDataProvider &in) {
        uint32_t value = 0, length = 0;
        fuzz::GuardedBuffer data(QVX_HARDWARE_DATA_SIZE);
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: WGetGoldVersion(h, &value); break;
        case 1: WGetHardwareIdentification(h, &value); break;
        case 2: WGetHardwareInfo(h, in.ConsumeIntegral<uint8_t>(), &value); break;
        case 3:
            if (WGetHardwareData(h, in.ConsumeIntegral<uint8_t>(), &length, data.data()))
                fuzz::require(data.untouched_from(length), "hardware data fills only the length it reports");
            break;
        case 4: WReadCameraID(h, &value); break;
        default: WReadFMRadioID(h, &value); break;
        }
    },
    [](QvxHandle h, FuzzedDataProvider &in) {
        fuzz::GuardedBuffer info(QVX_MOBILE_INFO_SIZE);
        if (in.ConsumeBool()) WGetMobileInformation(h, info.data());
        else WGetD27XMobileInformation(h, info.data());
        uint8_t selector = in.ConsumeIntegral<uint8_t>();
        fuzz::GuardedBuffer out(QVX_HW_PROPERTIES_SIZE);
        WGet_HW_Properties(h, &selector, out.data());
        uint32_t same = 0;
        fuzz::GuardedBuffer stored(QVX_FFS_STORED_SIZE), current(QVX_FFS_CURRENT_SIZE);
        WGet_FFS_Info(h, &same, stored.data(), current.data());
        fuzz::GuardedBuffer battery(QVX_BATTERY_ID_SIZE);
        WReadBatteryID(h, battery.data());
    },
    [](QvxHandle h, FuzzedDataProvider &in) {
        const uint32_t capacity = in.ConsumeIntegralInRange<uint32_t>(0, 40);
        fuzz::GuardedBuffer list(capacity * 2u);
        uint32_t count = 0;
        if (WGetIEList(h, capacity, &count, reinterpret_cast<uint16_t *>(list.data())))
            fuzz::require(count <= capacity && list.untouched_from(count * 2u), "the element list stays in its capacity");
        uint16_t value = in.ConsumeIntegral<uint16_t>();
        WGetSingleIE(h, &value);
    },
    [](QvxHandle h, FuzzedDataProvider &in) {
        fuzz::GuardedBuffer text(QVX_SIM_TEXT_SIZE), imei(QVX_IMEI_SIZE);
        uint32_t state = 0;
        uint8_t mode = in.ConsumeIntegral<uint8_t>();
        switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: WReadIMEI(h, reinterpret_cast<char *>(imei.data())); break;
        case 1: WReadSerialNumber(h, reinterpret_cast<char *>(imei.data())); break;
        case 2: WReadIMSI(h, reinterpret_cast<char *>(text.data())); break;
        case 3: WReadSimCardId(h, reinterpret_cast<char *>(text.data())); break;
        case 4: WGetNetworkState(h, &state); break;
        case 5: WGetChipCardState(h, &state); break;
        case 6: WReadCustomerIMEI(h, reinterpret_cast<char *>(imei.data())); break;
        default: WGetCustomerIMEIMode(h, &mode); break;
        }
    },
    [](QvxHandle h, FuzzedDataProvider &in) {
        uint32_t code = 0;
        fuzz::GuardedBuffer text(QVX_EXIT_TEXT_SIZE), record(QVX_EXIT_RECORD_SIZE);
        const uint32_t capacity = in.ConsumeIntegralInRange<uint32_t>(0, 60);
        fuzz::GuardedBuffer list(capacity * QVX_EXIT_ENTRY_SIZE);
        uint32_t count = 0;
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: WGetExitCode(h, &code, reinterpret_cast<char *>(text.data())); break;
        case 1: WGetExitCode_N83ff(h, record.data()); break;
        case 2:
            if (WGetExitList_N83ff(h, list.data(), capacity, &count))
                fuzz::require(count <= capacity && list.untouched_from(count * QVX_EXIT_ENTRY_SIZE),
                              "the exit list stays in its capacity");
            break;
        default: WDeleteExitCode_N83ff(h); break;
        }
    },
    [](QvxHandle h, FuzzedDataProvider &in) {
        uint16_t ids[QVX_FLASH_ID_WORDS];
        uint32_t number = 0, status = 0;
        fuzz::GuardedBuffer bytes(QVX_FLASH_SERIAL_SIZE), dallas(QVX_DALLAS_ID_SIZE);
        const uint8_t data[QVX_FREEZE_DATA_SIZE] = {};
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: WReadFlashIDs(h, ids); break;
        case 1: WGetFlashSerialNumber(h, &number, bytes.data()); break;
        case 2: WGetDallasSerialNumber(h, dallas.data()); break;
        default: WFreezeSecurityData(h, data, &status); break;
        }
    },
    [](QvxHandle h, FuzzedDataProvider &in) {
        uint8_t length = 0, monitor_length = 0;
        fuzz::GuardedBuffer answer(QVX_CALL_ANSWER_SIZE), monitor(QVX_MONITOR_TEXT_SIZE), pin(QVX_CALL_ANSWER_SIZE);
        if (in.ConsumeBool())
            WStartCall_Bln_Return(h, "112", &length, reinterpret_cast<char *>(answer.data()));
        else
            WStartMoni_Bln_Return(h, &monitor_length, &length, reinterpret_cast<char *>(monitor.data()),
                                  reinterpret_cast<char *>(pin.data()));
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
