// Every exported reader of phone answers in a table, one row each, against a phone that answers
// each request as the input's script says: with its own answer, with frames the input chooses,
// or not at all (sim/hostile_phone.h). Caller buffers are exactly the size each function promises
// to stay within (on the heap, where AddressSanitizer sees a write past them) and filled with a
// pattern; where a function reports how much it filled, or promises to leave a buffer alone
// when it fails, nothing else may have changed after the call.
//
// Input: the number of calls (1-4), a 16-bit row index for each (low byte first), a count of
// argument bytes and the bytes, then the phone's script.
// Seeds reach: qvx::sim::turn_hostile
#include "support/fuzz_support.h"

#include "sim/hostile_phone.h"
#include "sim/profiles/contents.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>

using namespace qvx;

namespace {

// Whole-block reads must take whatever size the phone reports.
constexpr size_t whole_block_buffer = 65535;
// An EES block's length stays below the store's 8192 bytes less its data-area start.
constexpr size_t ees_block_buffer = 8192;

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

struct Row {
    const char *name;
    void (*call)(QvxHandle, FuzzedDataProvider &);
};

const Row rows[] = {
    {"WPeekByte", [](QvxHandle h, FuzzedDataProvider &in) {
         uint8_t value = 0;
         WPeekByte(h, in.ConsumeIntegral<uint32_t>(), &value);
     }},
    {"WPeekWord", [](QvxHandle h, FuzzedDataProvider &in) {
         uint16_t value = 0;
         WPeekWord(h, in.ConsumeIntegral<uint32_t>(), &value);
     }},
    {"WPeekMemory", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t start = in.ConsumeIntegral<uint32_t>();
         const uint32_t count = in.ConsumeIntegralInRange<uint32_t>(0, 2048);
         fuzz::GuardedBuffer buffer(count);
         WPeekMemory(h, start, start + count, buffer.data());
     }},
    {"WReadAppData", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t start = in.ConsumeIntegral<uint32_t>();
         const uint32_t count = in.ConsumeIntegralInRange<uint32_t>(0, 2048);
         fuzz::GuardedBuffer buffer(count);
         WReadAppData(h, start, start + count, buffer.data());
     }},
    {"WReadMemory", [](QvxHandle h, FuzzedDataProvider &in) {
         WReadMemory(h, in.ConsumeIntegral<uint32_t>(), in.ConsumeIntegralInRange<uint16_t>(0, 40));
     }},
    {"ReadAppMemoryBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         ReadAppMemoryBlock(h, in.ConsumeIntegral<uint32_t>(), in.ConsumeIntegralInRange<uint16_t>(0, 40));
     }},
    {"WDirectReadEEPROM", [](QvxHandle h, FuzzedDataProvider &in) {
         WDirectReadEEPROM(h, in.ConsumeIntegral<uint16_t>(), in.ConsumeIntegralInRange<uint16_t>(0, 40));
     }},
    {"WRead_T61_Otp", [](QvxHandle h, FuzzedDataProvider &in) {
         fuzz::GuardedBuffer buffer(32);
         if (!WRead_T61_Otp(h, buffer.data()))
             fuzz::require(buffer.untouched_from(0), "a failed WRead_T61_Otp leaves the buffer alone");
     }},
    {"WReadAppOtp", [](QvxHandle h, FuzzedDataProvider &in) {
         fuzz::GuardedBuffer buffer(30);
         if (!WReadAppOtp(h, buffer.data()))
             fuzz::require(buffer.untouched_from(0), "a failed WReadAppOtp leaves the buffer alone");
     }},
    {"WReadAppDataField", [](QvxHandle h, FuzzedDataProvider &in) {
         fuzz::GuardedBuffer buffer(20);
         if (!WReadAppDataField(h, buffer.data()))
             fuzz::require(buffer.untouched_from(0), "a failed WReadAppDataField leaves the buffer alone");
     }},
    {"WTestBoardToBoard", [](QvxHandle h, FuzzedDataProvider &in) {
         uint8_t result = 0x5A;
         WTestBoardToBoard(h, in.ConsumeIntegral<uint8_t>(), &result);
     }},
    {"WPokeByte", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t address = in.ConsumeIntegral<uint32_t>();
         WPokeByte(h, address, in.ConsumeIntegral<uint8_t>());
     }},
    {"WPokeWord", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t address = in.ConsumeIntegral<uint32_t>();
         WPokeWord(h, address, in.ConsumeIntegral<uint16_t>());
     }},
    {"WAWriteMemoryByte", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t address = in.ConsumeIntegral<uint32_t>();
         WAWriteMemoryByte(h, address, in.ConsumeIntegral<uint8_t>());
     }},
    {"WAWriteMemoryWord", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t address = in.ConsumeIntegral<uint32_t>();
         WAWriteMemoryWord(h, address, in.ConsumeIntegral<uint16_t>());
     }},
    {"WPokeMemory", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t start = in.ConsumeIntegral<uint32_t>();
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint32_t>(0, 200), 0x3C);
         WPokeMemory(h, start, start + static_cast<uint32_t>(data.size()), data.data());
     }},
    {"WWriteAppData", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t start = in.ConsumeIntegral<uint32_t>();
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint32_t>(0, 200), 0x3C);
         WWriteAppData(h, start, start + static_cast<uint32_t>(data.size()), data.data());
     }},
    {"WAWriteMemoryBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t address = in.ConsumeIntegral<uint32_t>();
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint16_t>(0, 25), 0x3C);
         WAWriteMemoryBlock(h, address, static_cast<uint16_t>(data.size()), data.data());
     }},
    {"WriteAppMemoryBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t address = in.ConsumeIntegral<uint32_t>();
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint16_t>(0, 25), 0x3C);
         WriteAppMemoryBlock(h, address, static_cast<uint16_t>(data.size()), data.data());
     }},
    {"WAWriteFlashBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t address = in.ConsumeIntegral<uint32_t>();
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint16_t>(0, 25), 0x3C);
         WAWriteFlashBlock(h, address, static_cast<uint16_t>(data.size()), data.data());
     }},
    {"WDirectWriteEEPROM", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint16_t address = in.ConsumeIntegral<uint16_t>();
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint8_t>(0, 25), 0x3C);
         WDirectWriteEEPROM(h, address, static_cast<uint8_t>(data.size()), data.data());
     }},
    {"WWriteAppOtp", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteAppOtp(h, "QVX 4.72");
     }},
    {"WWriteAppDataField", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteAppDataField(h, "QVX 4.72");
     }},
    {"WWriteAppTextConsole", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteAppTextConsole(h, "QVX 4.72");
     }},
    {"WGbsAllocMem", [](QvxHandle h, FuzzedDataProvider &in) {
         uint32_t address = 0;
         WGbsAllocMem(h, in.ConsumeIntegral<uint16_t>(), &address);
     }},
    {"WGbsAlloc", [](QvxHandle h, FuzzedDataProvider &in) {
         WGbsAlloc(h, in.ConsumeIntegral<uint16_t>());
     }},
    {"WGbsFreeMem", [](QvxHandle h, FuzzedDataProvider &in) {
         WGbsFreeMem(h, in.ConsumeIntegral<uint32_t>());
     }},
    {"WGbsFree", [](QvxHandle h, FuzzedDataProvider &in) {
         WGbsFree(h, in.ConsumeIntegral<uint32_t>());
     }},
    {"WGbsRedirect", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint8_t a = in.ConsumeIntegral<uint8_t>();
         WGbsRedirect(h, a, in.ConsumeIntegral<uint8_t>());
     }},
    {"WGetSpeechGroupInfo", [](QvxHandle h, FuzzedDataProvider &in) {
         fuzz::GuardedBuffer text(17);
         uint32_t status = 0;
         WGetSpeechGroupInfo(h, reinterpret_cast<char *>(text.data()), &status);
     }},
    {"WReadEeliteBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         read_whole_block(h, in, false);
     }},
    {"WReadEelite", [](QvxHandle h, FuzzedDataProvider &in) {
         read_part(h, in, false);
     }},
    {"WGiveEeliteBlockVersionAndSize", [](QvxHandle h, FuzzedDataProvider &in) {
         uint16_t size = 0;
         uint8_t version = 0;
         WGiveEeliteBlockVersionAndSize(h, in.ConsumeIntegral<uint16_t>(), &size, &version);
     }},
    {"WGiveEeliteMaxBlockId", [](QvxHandle h, FuzzedDataProvider &in) {
         uint16_t id = 0;
         WGiveEeliteMaxBlockId(h, &id);
     }},
    {"WGiveSpaceInfoEelite", [](QvxHandle h, FuzzedDataProvider &in) {
         uint32_t a = 0, b = 0, c = 0;
         WGiveSpaceInfoEelite(h, &a, &b, &c);
     }},
    {"WWriteEeliteBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint16_t id = in.ConsumeIntegral<uint16_t>();
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint16_t>(0, 300), 0x3C);
         WWriteEeliteBlock(h, id, static_cast<uint16_t>(data.size()), 1, data.data());
     }},
    {"WWriteEelite", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint16_t id = in.ConsumeIntegral<uint16_t>();
         const uint16_t offset = in.ConsumeIntegral<uint16_t>();
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint16_t>(0, 300), 0x3C);
         WWriteEelite(h, id, offset, static_cast<uint16_t>(data.size()), data.data());
     }},
    {"WGenerateEmptyEeliteBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint16_t id = in.ConsumeIntegral<uint16_t>();
         WGenerateEmptyEeliteBlock(h, id, in.ConsumeIntegral<uint16_t>(), 1);
     }},
    {"WDeleteEeliteDataBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         WDeleteEeliteDataBlock(h, in.ConsumeIntegral<uint16_t>());
     }},
    {"WComWriteUsedBlocksFromEeliteToFile", [](QvxHandle h, FuzzedDataProvider &in) {
         std::FILE *file = std::tmpfile();
         if (!file) return;
         WComWriteUsedBlocksFromEeliteToFile(h, file, nullptr);
         std::fclose(file);
     }},
    {"WComWriteFromFileToEelite", [](QvxHandle h, FuzzedDataProvider &in) {
         // A small backup restored: two blocks, each written, read back and compared.
         static const char text[] = "BLOCK_NUMBER = 7\nBLOCK_SIZE = 3\nBLOCK_VERSION = 1\n"
                                    "DATA_BYTES = 1 2 3\nBLOCK_NUMBER = 5011\nBLOCK_SIZE = 2\n"
                                    "DATA_BYTES = 9 8\n";
         std::FILE *file = std::tmpfile();
         if (!file) return;
         std::fputs(text, file);
         std::rewind(file);
         WComWriteFromFileToEelite(h, file, nullptr);
         std::fclose(file);
     }},
    {"WReadEefullBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         read_whole_block(h, in, true);
     }},
    {"WReadEefull", [](QvxHandle h, FuzzedDataProvider &in) {
         read_part(h, in, true);
     }},
    {"WGiveEefullBlockVersionAndSize", [](QvxHandle h, FuzzedDataProvider &in) {
         uint16_t size = 0;
         uint8_t version = 0;
         WGiveEefullBlockVersionAndSize(h, in.ConsumeIntegral<uint16_t>(), &size, &version);
     }},
    {"WGiveEefullMaxBlockId", [](QvxHandle h, FuzzedDataProvider &in) {
         uint16_t id = 0;
         WGiveEefullMaxBlockId(h, &id);
     }},
    {"WGiveSpaceInfoEefull", [](QvxHandle h, FuzzedDataProvider &in) {
         uint32_t a = 0, b = 0, c = 0;
         WGiveSpaceInfoEefull(h, &a, &b, &c);
     }},
    {"WWriteEefullBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint16_t id = in.ConsumeIntegral<uint16_t>();
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint16_t>(0, 300), 0x3C);
         WWriteEefullBlock(h, id, static_cast<uint16_t>(data.size()), 1, data.data());
     }},
    {"WWriteEefull", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint16_t id = in.ConsumeIntegral<uint16_t>();
         const uint16_t offset = in.ConsumeIntegral<uint16_t>();
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint16_t>(0, 300), 0x3C);
         WWriteEefull(h, id, offset, static_cast<uint16_t>(data.size()), data.data());
     }},
    {"WGenerateEmptyEefullBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint16_t id = in.ConsumeIntegral<uint16_t>();
         WGenerateEmptyEefullBlock(h, id, in.ConsumeIntegral<uint16_t>(), 1);
     }},
    {"WDeleteEefullDataBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         WDeleteEefullDataBlock(h, in.ConsumeIntegral<uint16_t>());
     }},
    {"WComWriteUsedBlocksFromEefullToFile", [](QvxHandle h, FuzzedDataProvider &in) {
         std::FILE *file = std::tmpfile();
         if (!file) return;
         WComWriteUsedBlocksFromEefullToFile(h, file, nullptr);
         std::fclose(file);
     }},
    {"WComWriteFromFileToEefull", [](QvxHandle h, FuzzedDataProvider &in) {
         // A small backup restored: two blocks, each written, read back and compared.
         static const char text[] = "BLOCK_NUMBER = 7\nBLOCK_SIZE = 3\nBLOCK_VERSION = 1\n"
                                    "DATA_BYTES = 1 2 3\nBLOCK_NUMBER = 5011\nBLOCK_SIZE = 2\n"
                                    "DATA_BYTES = 9 8\n";
         std::FILE *file = std::tmpfile();
         if (!file) return;
         std::fputs(text, file);
         std::rewind(file);
         WComWriteFromFileToEefull(h, file, nullptr);
         std::fclose(file);
     }},
    {"WGiveSpaceInfo4Eelite", [](QvxHandle h, FuzzedDataProvider &in) {
         uint32_t a = 0, b = 0;
         WGiveSpaceInfo4Eelite(h, &a, &b);
     }},
    {"WInvalidateUserDataInstance", [](QvxHandle h, FuzzedDataProvider &in) {
         WInvalidateUserDataInstance(h, in.ConsumeIntegral<uint8_t>());
     }},
    {"WEesInit", [](QvxHandle h, FuzzedDataProvider &in) {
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
     }},
    {"WEesWriteBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         if (!WEesInit(h)) return;
         const uint16_t block = in.ConsumeIntegralInRange<uint16_t>(0, 99);
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint16_t>(0, 600), 0x5A);
         WEesWriteBlock(h, block, static_cast<uint16_t>(data.size()), data.data());
         WEesDeact();
     }},
    {"WEesDeleteBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         if (!WEesInit(h)) return;
         WEesDeleteBlock(h, in.ConsumeIntegralInRange<uint16_t>(0, 99));
         WEesDeact();
     }},
    {"WEesDeleteBlockWithPhysicalNr", [](QvxHandle h, FuzzedDataProvider &in) {
         if (!WEesInit(h)) return;
         WEesDeleteBlockWithPhysicalNr(h, in.ConsumeIntegralInRange<uint16_t>(0, 300));
         WEesDeact();
     }},
    {"WReadDSPFirmwareVersion", [](QvxHandle h, FuzzedDataProvider &in) {
         uint16_t version = 0;
         WReadDSPFirmwareVersion(h, &version);
     }},
    {"WBootDSP", [](QvxHandle h, FuzzedDataProvider &) { WBootDSP(h, DSP_VP0_Len, DSP_VP0_Prog); }},
    {"WBootCommandDSP", [](QvxHandle h, FuzzedDataProvider &in) {
         WBootCommandDSP(h, in.ConsumeIntegral<uint32_t>());
     }},
    {"WSendCommandDSP", [](QvxHandle h, FuzzedDataProvider &in) {
         const std::vector<uint16_t> words(in.ConsumeIntegralInRange<uint16_t>(0, 20), 0x1234);
         WSendCommandDSP(h, static_cast<uint16_t>(words.size()), words.data());
     }},
    {"WCommandDSP", [](QvxHandle h, FuzzedDataProvider &in) {
         const std::vector<uint16_t> words(in.ConsumeIntegralInRange<uint16_t>(0, 20), 0x1234);
         WCommandDSP(h, static_cast<uint16_t>(words.size()), words.data());
     }},
    {"WInitDSP", [](QvxHandle h, FuzzedDataProvider &in) {
         WInitDSP(h, in.ConsumeIntegral<uint16_t>(), 2, 3, 4, 5, 6, 7, 8);
     }},
    {"WSetDSPFactoryMode", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetDSPFactoryMode(h, in.ConsumeIntegral<uint16_t>());
     }},
    {"WSendI2CCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         QvxI2CRequest record{};
         record.operation = in.ConsumeIntegralInRange<uint32_t>(1, 5);
         record.count = in.ConsumeIntegralInRange<uint8_t>(0, 26);
         WSendI2CCommand(h, &record);
         WReadI2CAnswer(h, &record);
     }},
    {"WReadI2CAnswer", [](QvxHandle h, FuzzedDataProvider &in) {
         QvxI2CRequest record{};
         WReadI2CAnswer(h, &record);
     }},
    {"WConfigureRequest", [](QvxHandle h, FuzzedDataProvider &in) {
         static constexpr uint32_t speeds[] = {57600, 115200, 230400, 460800, 921600};
         WConfigureRequest(h, speeds[in.ConsumeIntegralInRange<size_t>(0, 4)]);
     }},
    {"WMobileComConfigure", [](QvxHandle h, FuzzedDataProvider &in) {
         static constexpr uint32_t speeds[] = {57600, 115200, 230400, 460800, 921600};
         const uint32_t old_speed = speeds[in.ConsumeIntegralInRange<size_t>(0, 4)];
         WMobileComConfigure(h, old_speed, speeds[in.ConsumeIntegralInRange<size_t>(0, 4)]);
     }},
    {"WTestServiceMode", [](QvxHandle h, FuzzedDataProvider &in) {
         int32_t answer = 0;
         WTestServiceMode(h, &answer);
     }},
    {"WTestQVXSecurityMode", [](QvxHandle h, FuzzedDataProvider &in) {
         int32_t answer = 0;
         WTestQVXSecurityMode(h, &answer);
     }},
    {"WReadOperateAndTalkTime", [](QvxHandle h, FuzzedDataProvider &in) {
         uint32_t operating = 0, talk = 0;
         WReadOperateAndTalkTime(h, &operating, &talk);
     }},
    {"WSUCCheckAbort", [](QvxHandle h, FuzzedDataProvider &in) {
         fuzz::GuardedBuffer block(64);
         WSUCCheckAbort(h, block.data());
     }},
    {"WSUCSetReq", [](QvxHandle h, FuzzedDataProvider &in) {
         fuzz::GuardedBuffer block(64);
         WSUCSetReq(h, block.data());
     }},
    {"WSendOpenSecurityStringwithDelayValue", [](QvxHandle h, FuzzedDataProvider &in) {
         const int32_t delay = WSendOpenSecurityStringwithDelayValue(h, "open");
         fuzz::require(delay >= -1 && delay <= 255, "the delay value is a byte, 1 or -1");
     }},
    {"WSendOpenSecurityString", [](QvxHandle h, FuzzedDataProvider &in) {
         WSendOpenSecurityString(h, in.ConsumeBool() ? "open" : "");
     }},
    {"WSendCloseSecurityString", [](QvxHandle h, FuzzedDataProvider &in) {
         WSendCloseSecurityString(h, in.ConsumeBool() ? "open" : "");
     }},
    {"SetCpuSpeed", [](QvxHandle h, FuzzedDataProvider &in) {
         SetCpuSpeed(h, in.ConsumeIntegral<uint8_t>());
     }},
    {"WInitServiceModeFast", [](QvxHandle h, FuzzedDataProvider &in) {
         // Finding the phone already in service mode, it checks it with frames.
         WInitServiceModeFast(h, in.ConsumeBool(), 0);
     }},
    {"WPowerSwitch", [](QvxHandle h, FuzzedDataProvider &in) {
         const int32_t number = in.ConsumeIntegralInRange<int32_t>(0, 8);
         WPowerSwitch(h, number, in.ConsumeBool());
     }},
    {"WSetPowerManagement", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint8_t mode = in.ConsumeIntegral<uint8_t>();
         WSetPowerManagement(h, mode, in.ConsumeIntegral<uint16_t>());
     }},
    {"WConfigPowerSaverInQVXMode", [](QvxHandle h, FuzzedDataProvider &in) {
         WConfigPowerSaverInQVXMode(h, in.ConsumeIntegral<uint8_t>());
     }},
    {"WPingMobile", [](QvxHandle h, FuzzedDataProvider &) { WPingMobile(h); }},
    {"WPingMobileFast", [](QvxHandle h, FuzzedDataProvider &) { WPingMobileFast(h); }},
    {"WPingApp", [](QvxHandle h, FuzzedDataProvider &) { WPingApp(h); }},
    {"WForceGarbageCollectionEefull", [](QvxHandle h, FuzzedDataProvider &) { WForceGarbageCollectionEefull(h); }},
    {"WEraseCompleteEelite", [](QvxHandle h, FuzzedDataProvider &) { WEraseCompleteEelite(h); }},
    {"WEraseCompleteEefull", [](QvxHandle h, FuzzedDataProvider &) { WEraseCompleteEefull(h); }},
    {"WDSPPrepareToBoot", [](QvxHandle h, FuzzedDataProvider &) { WDSPPrepareToBoot(h); }},
    {"WActivateTimingCommand", [](QvxHandle h, FuzzedDataProvider &) { WActivateTimingCommand(h); }},
    {"WReadDSPFirmwareVersionCommand", [](QvxHandle h, FuzzedDataProvider &) { WReadDSPFirmwareVersionCommand(h); }},
    {"WActivateTiming", [](QvxHandle h, FuzzedDataProvider &) { WActivateTiming(h); }},
    {"WRebootDSPAudioTest", [](QvxHandle h, FuzzedDataProvider &) { WRebootDSPAudioTest(h); }},
    {"WSwitchFromSMIToNormalMode", [](QvxHandle h, FuzzedDataProvider &) { WSwitchFromSMIToNormalMode(h); }},
    {"WSwitchFromSMIToGsmMode", [](QvxHandle h, FuzzedDataProvider &) { WSwitchFromSMIToGsmMode(h); }},
    {"WSwitchFromSMIToTdmaMode", [](QvxHandle h, FuzzedDataProvider &) { WSwitchFromSMIToTdmaMode(h); }},
    {"WSwitchSMI", [](QvxHandle h, FuzzedDataProvider &) { WSwitchSMI(h); }},
    {"WMobileOff", [](QvxHandle h, FuzzedDataProvider &) { WMobileOff(h); }},
    {"WKillMobile", [](QvxHandle h, FuzzedDataProvider &) { WKillMobile(h); }},
    {"WMobileEnablePciSapi", [](QvxHandle h, FuzzedDataProvider &) { WMobileEnablePciSapi(h); }},
    {"WMobileDisablePciSapi", [](QvxHandle h, FuzzedDataProvider &) { WMobileDisablePciSapi(h); }},
    {"WSetComQVXMode", [](QvxHandle h, FuzzedDataProvider &) { WSetComQVXMode(h); }},
    {"WDeleteExitCode_N83ff", [](QvxHandle h, FuzzedDataProvider &) { WDeleteExitCode_N83ff(h); }},
    {"WWrite_T61_Otp", [](QvxHandle h, FuzzedDataProvider &) { WWrite_T61_Otp(h); }},

    // ---- Identity, versions, flash identifiers, exit codes, call tests ----
    {"WGetSoftwareVersion", [](QvxHandle h, FuzzedDataProvider &in) {
         // Selectors 5-15 fill the long text, the others the short one.
         const uint8_t selector = in.ConsumeIntegralInRange<uint8_t>(0, 16);
         const bool long_text = selector >= 5 && selector <= 15;
         fuzz::GuardedBuffer text(long_text ? QVX_LONG_VERSION_TEXT_SIZE : QVX_VERSION_TEXT_SIZE);
         WGetSoftwareVersion(h, selector, reinterpret_cast<char *>(text.data()));
     }},
    {"WGetHardwareVersion", [](QvxHandle h, FuzzedDataProvider &in) {
         fuzz::GuardedBuffer text(QVX_VERSION_TEXT_SIZE);
         WGetHardwareVersion(h, in.ConsumeIntegral<uint8_t>(), reinterpret_cast<char *>(text.data()));
     }},
    {"WGetPciVersion", [](QvxHandle h, FuzzedDataProvider &in) {
         fuzz::GuardedBuffer text(QVX_PCI_TEXT_SIZE);
         WGetPciVersion(h, in.ConsumeIntegral<uint8_t>(), reinterpret_cast<char *>(text.data()));
     }},
    {"WReadIntSWVersionLabel", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer text(QVX_LABEL_TEXT_SIZE);
         WReadIntSWVersionLabel(h, reinterpret_cast<char *>(text.data()));
     }},
    {"WReadSWVersion", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer date(QVX_SW_DATE_TEXT_SIZE);
         WReadSWVersion(h, reinterpret_cast<char *>(date.data()));
     }},
    {"WReadD27XSWVersion", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer date(QVX_SW_DATE_TEXT_SIZE);
         WReadD27XSWVersion(h, reinterpret_cast<char *>(date.data()));
     }},
    {"WGetGoldVersion", [](QvxHandle h, FuzzedDataProvider &) {
         uint32_t value = 0;
         WGetGoldVersion(h, &value);
     }},
    {"WGetHardwareIdentification", [](QvxHandle h, FuzzedDataProvider &) {
         uint32_t value = 0;
         WGetHardwareIdentification(h, &value);
     }},
    {"WGetHardwareInfo", [](QvxHandle h, FuzzedDataProvider &in) {
         uint32_t value = 0;
         WGetHardwareInfo(h, in.ConsumeIntegral<uint8_t>(), &value);
     }},
    {"WGetHardwareData", [](QvxHandle h, FuzzedDataProvider &in) {
         uint32_t length = 0;
         fuzz::GuardedBuffer data(QVX_HARDWARE_DATA_SIZE);
         if (WGetHardwareData(h, in.ConsumeIntegral<uint8_t>(), &length, data.data()))
             fuzz::require(length <= QVX_HARDWARE_DATA_SIZE && data.untouched_from(length),
                           "hardware data fills only the length it reports");
     }},
    {"WReadCameraID", [](QvxHandle h, FuzzedDataProvider &) {
         uint32_t value = 0;
         WReadCameraID(h, &value);
     }},
    {"WReadFMRadioID", [](QvxHandle h, FuzzedDataProvider &) {
         uint32_t value = 0;
         WReadFMRadioID(h, &value);
     }},
    {"WGetMobileInformation", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer info(QVX_MOBILE_INFO_SIZE);
         WGetMobileInformation(h, info.data());
     }},
    {"WGetD27XMobileInformation", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer info(QVX_MOBILE_INFO_SIZE);
         WGetD27XMobileInformation(h, info.data());
     }},
    {"WGet_HW_Properties", [](QvxHandle h, FuzzedDataProvider &in) {
         uint8_t selector = in.ConsumeIntegral<uint8_t>();
         fuzz::GuardedBuffer out(QVX_HW_PROPERTIES_SIZE);
         WGet_HW_Properties(h, &selector, out.data());
     }},
    {"WGet_FFS_Info", [](QvxHandle h, FuzzedDataProvider &) {
         uint32_t same = 0;
         fuzz::GuardedBuffer stored(QVX_FFS_STORED_SIZE), current(QVX_FFS_CURRENT_SIZE);
         WGet_FFS_Info(h, &same, stored.data(), current.data());
     }},
    {"WReadBatteryID", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer battery(QVX_BATTERY_ID_SIZE);
         WReadBatteryID(h, battery.data());
     }},
    {"WGetIEList", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t capacity = in.ConsumeIntegralInRange<uint32_t>(0, 40);
         fuzz::GuardedBuffer list(capacity * 2u);
         uint32_t count = 0;
         if (WGetIEList(h, capacity, &count, reinterpret_cast<uint16_t *>(list.data())))
             fuzz::require(count <= capacity && list.untouched_from(count * 2u), "the element list stays in its capacity");
     }},
    {"WGetSingleIE", [](QvxHandle h, FuzzedDataProvider &in) {
         uint16_t value = in.ConsumeIntegral<uint16_t>();
         WGetSingleIE(h, &value);
     }},
    {"WGetGprsBLERCounter", [](QvxHandle h, FuzzedDataProvider &) {
         uint16_t first = 0, second = 0;
         WGetGprsBLERCounter(h, &first, &second);
     }},
    {"WReadIMEI", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer imei(QVX_IMEI_SIZE);
         WReadIMEI(h, reinterpret_cast<char *>(imei.data()));
     }},
    {"WReadSerialNumber", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer imei(QVX_IMEI_SIZE);
         WReadSerialNumber(h, reinterpret_cast<char *>(imei.data()));
     }},
    {"WReadCustomerIMEI", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer imei(QVX_IMEI_SIZE);
         WReadCustomerIMEI(h, reinterpret_cast<char *>(imei.data()));
     }},
    {"WGetCustomerIMEIMode", [](QvxHandle h, FuzzedDataProvider &in) {
         uint8_t mode = in.ConsumeIntegral<uint8_t>();
         WGetCustomerIMEIMode(h, &mode);
     }},
    {"WReadIMSI", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer text(QVX_SIM_TEXT_SIZE);
         WReadIMSI(h, reinterpret_cast<char *>(text.data()));
     }},
    {"WReadSimCardId", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer text(QVX_SIM_TEXT_SIZE);
         WReadSimCardId(h, reinterpret_cast<char *>(text.data()));
     }},
    {"WGetNetworkState", [](QvxHandle h, FuzzedDataProvider &) {
         uint32_t state = 0;
         WGetNetworkState(h, &state);
     }},
    {"WGetChipCardState", [](QvxHandle h, FuzzedDataProvider &) {
         uint32_t state = 0;
         WGetChipCardState(h, &state);
     }},
    {"WGetExitCode", [](QvxHandle h, FuzzedDataProvider &) {
         uint32_t code = 0;
         fuzz::GuardedBuffer text(QVX_EXIT_TEXT_SIZE);
         WGetExitCode(h, &code, reinterpret_cast<char *>(text.data()));
     }},
    {"WGetExitCode_N83ff", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer record(QVX_EXIT_RECORD_SIZE);
         WGetExitCode_N83ff(h, record.data());
     }},
    {"WGetExitList_N83ff", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t capacity = in.ConsumeIntegralInRange<uint32_t>(0, 60);
         fuzz::GuardedBuffer list(capacity * QVX_EXIT_ENTRY_SIZE);
         uint32_t count = 0;
         if (WGetExitList_N83ff(h, list.data(), capacity, &count))
             fuzz::require(count <= capacity && list.untouched_from(count * QVX_EXIT_ENTRY_SIZE),
                           "the exit list stays in its capacity");
     }},
    {"WReadFlashIDs", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer ids(QVX_FLASH_ID_WORDS * 2);
         WReadFlashIDs(h, reinterpret_cast<uint16_t *>(ids.data()));
     }},
    {"WGetFlashSerialNumber", [](QvxHandle h, FuzzedDataProvider &) {
         uint32_t number = 0;
         fuzz::GuardedBuffer bytes(QVX_FLASH_SERIAL_SIZE);
         WGetFlashSerialNumber(h, &number, bytes.data());
     }},
    {"WGetDallasSerialNumber", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer dallas(QVX_DALLAS_ID_SIZE);
         WGetDallasSerialNumber(h, dallas.data());
     }},
    {"WFreezeSecurityData", [](QvxHandle h, FuzzedDataProvider &) {
         const uint8_t data[QVX_FREEZE_DATA_SIZE] = {};
         uint32_t status = 0;
         WFreezeSecurityData(h, data, &status);
     }},
    {"WStartCall_Bln_Return", [](QvxHandle h, FuzzedDataProvider &) {
         uint8_t length = 0;
         fuzz::GuardedBuffer answer(QVX_CALL_ANSWER_SIZE);
         WStartCall_Bln_Return(h, "112", &length, reinterpret_cast<char *>(answer.data()));
     }},
    {"WStartMoni_Bln_Return", [](QvxHandle h, FuzzedDataProvider &) {
         uint8_t length = 0, monitor_length = 0;
         fuzz::GuardedBuffer monitor(QVX_MONITOR_TEXT_SIZE), pin(QVX_CALL_ANSWER_SIZE);
         WStartMoni_Bln_Return(h, &monitor_length, &length, reinterpret_cast<char *>(monitor.data()),
                               reinterpret_cast<char *>(pin.data()));
     }},
};
constexpr size_t row_count = sizeof rows / sizeof rows[0];

fuzz::EntryCounts &counts() {
    static fuzz::EntryCounts c([] {
        std::vector<std::string> names;
        for (const Row &row : rows) names.emplace_back(row.name);
        return names;
    }());
    return c;
}
// Made at load, so that the counts are printed even for a corpus that never picks a row.
[[maybe_unused]] const fuzz::EntryCounts &made_at_load = counts();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    const size_t calls = 1 + next() % 4;
    std::vector<size_t> chosen;
    for (size_t i = 0; i < calls; ++i) {
        const size_t low = next();
        chosen.push_back((low | size_t{next()} << 8) % row_count);
    }
    const size_t argument_count = std::min<size_t>(next(), size - std::min(at, size));
    const std::vector<uint8_t> arguments(data + at, data + at + argument_count);
    at += argument_count;
    const std::vector<uint8_t> script(data + std::min(at, size), data + size);

    fuzz::PhoneOnCom1 port = fuzz::open_phone_on_com1();
    sim::profiles::load_factory_contents(*port.phone);
    sim::turn_hostile(*port.phone, script);
    FuzzedDataProvider args(arguments.data(), arguments.size());
    for (size_t row : chosen) {
        counts().called(row);
        rows[row].call(port.handle, args);
    }
    WComClose(port.handle);
    fuzz::fresh_library();
    return 0;
}
