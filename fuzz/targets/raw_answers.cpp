// The readers of unframed phone bytes against a peer that answers every read with bytes the
// input chooses (fuzz::ScriptedLine): the boot ROM's wake-up and boot-block acknowledgements,
// the boot route of the service-mode entries and the switch-on family, the AT channel, and the
// boot core's answers to the boot-core check (with a good signature file, so that the answers
// are what varies). Input: the row, an argument byte, then the peer's script.
// Seeds reach: WSendTriggerAndWaitForAck
// Seeds reach: WSendBootBlock
// Seeds reach: qvx::connection::start_from_boot_rom
// Seeds reach: WExecATCommand
// Seeds reach: WTestRCCPMode
// Seeds reach: CheckBootcoreStatus
#include "support/fuzz_support.h"

#include <cstring>
#include <fstream>
#include <iterator>

using namespace qvx;

namespace {

struct Row {
    const char *name;
    void (*call)(QvxHandle, uint8_t argument);
};

const Row rows[] = {
    {"WSendTriggerAndWaitForAck", [](QvxHandle h, uint8_t) { WSendTriggerAndWaitForAck(h); }},
    {"WBoot", [](QvxHandle h, uint8_t a) { WBoot(h, 2, 128, a & 1); }},
    {"WSendBootBlock",
     [](QvxHandle h, uint8_t length) {
         fuzz::GuardedBuffer block(length);
         WSendBootBlock(h, length, block.data());
         fuzz::require(block.untouched_from(0), "the boot block is only read");
     }},
    {"WExecATCommand",
     [](QvxHandle h, uint8_t wanted) {
         static const char text[] = "AT+CGSN";
         WExecATCommand(h, text, sizeof text, wanted & 1);
     }},
    {"W_ATCommand", [](QvxHandle h, uint8_t pause) { W_ATCommand(h, "ATE0", pause); }},
    {"WTestRCCPMode", [](QvxHandle h, uint8_t) { WTestRCCPMode(h); }},
    {"WSetRccpMode", [](QvxHandle h, uint8_t) { WSetRccpMode(h); }},
    {"WInitAutoBauding", [](QvxHandle h, uint8_t) { WInitAutoBauding(h); }},
    {"WTestYJ17_Sync", [](QvxHandle h, uint8_t level) { WTestYJ17_Sync(h, level & 1); }},
    {"WTestXJ17_Sync", [](QvxHandle h, uint8_t level) { WTestXJ17_Sync(h, level & 1); }},
    {"WSetTerminalMaxBaud115K", [](QvxHandle h, uint8_t) { WSetTerminalMaxBaud115K(h); }},
    {"WInitServiceMode", [](QvxHandle h, uint8_t flush) { WInitServiceMode(h, flush & 1, 0); }},
    {"WInitServiceModeFast", [](QvxHandle h, uint8_t flush) { WInitServiceModeFast(h, flush & 1, 0); }},
    {"WInitTdmaServiceMode", [](QvxHandle h, uint8_t flush) { WInitTdmaServiceMode(h, flush & 1, 0); }},
    {"WInitCoProcessorMode", [](QvxHandle h, uint8_t flush) { WInitCoProcessorMode(h, flush & 1, 0); }},
    {"WRestartSMI", [](QvxHandle h, uint8_t flush) { WRestartSMI(h, flush & 1, 0); }},
    {"WSetQVXMode", [](QvxHandle h, uint8_t) { WSetQVXMode(h); }},
    {"WSetQVXModeFast", [](QvxHandle h, uint8_t) { WSetQVXModeFast(h); }},
    {"WMobileOn", [](QvxHandle h, uint8_t) { WMobileOn(h); }},
    {"WMobileOnTDMA", [](QvxHandle h, uint8_t) { WMobileOnTDMA(h); }},
    {"WMobOn", [](QvxHandle h, uint8_t) { WMobOn(h); }},
    {"WKeypressMobOn", [](QvxHandle h, uint8_t mode) { WKeypressMobOn(h, mode % 3); }},
    {"WInitBurnInMode", [](QvxHandle h, uint8_t) { WInitBurnInMode(h); }},
    {"CheckBootcoreStatus",
     [](QvxHandle h, uint8_t) {
         // A signature file that the simulated boot core passes, read once.
         static const std::string file = [] {
             std::ifstream in(QVX_FUZZ_SOURCE_DIR "/corpus/signature_file/good", std::ios::binary);
             const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
             fuzz::require(!bytes.empty(), "the good signature file is there");
             return bytes;
         }();
         static fuzz::TemporaryFile signature("raw-signature", reinterpret_cast<const uint8_t *>(file.data()),
                                              file.size());
         uint32_t status[5] = {9, 9, 9, 9, 0xA7A7A7A7};
         CheckBootcoreStatus(h, signature.path().c_str(), status);
         fuzz::require(status[0] <= 3 && status[1] <= 16 && status[2] <= 1 && status[3] <= 1,
                       "the status words hold known values");
         fuzz::require(status[4] == 0xA7A7A7A7, "four status words, no more");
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
    if (size < 2) return 0;
    const size_t row = data[0] % row_count;
    const uint8_t argument = data[1];
    const QvxHandle h = fuzz::open_scripted_com1(std::vector<uint8_t>(data + 2, data + size));
    counts().called(row);
    rows[row].call(h, argument);
    WComClose(h);
    fuzz::fresh_library();
    return 0;
}
