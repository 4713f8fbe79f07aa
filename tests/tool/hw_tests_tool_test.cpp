// The hardware-test commands of qvx end to end against the simulated phone's default profile.
#include "tool/tool_runner.h"

#include <gtest/gtest.h>

namespace qvx::testing {
namespace {

using nlohmann::json;

// One row of the table below. The arguments become a qvx command line, the status is held against
// the exit status, and the expected facts go to expect_subset. The name becomes the last part of
// the test's name, so it must be unique in the table and made of letters and digits only.
struct HardwareCase {
    std::string name;
    // The words after --sim --json. A row may begin with a further global option: BtAddrNoBlock
    // puts --sim-profile blank ahead of bt addr.
    std::vector<std::string> arguments;
    // In the rows below, 0 is success, 1 a command that ran and failed (room too warm, radio not
    // tuned), and 2 arguments or a port refused.
    int status;
    // In nlohmann's brace syntax a list becomes an object only if each item is a pair starting
    // with a string; otherwise it is an array. So {{"result", 1}} is an object, and {0x0B17,
    // 0x00C3} an array of two numbers.
    json expected; // facts of the JSON object (a subset of it)
};

class HardwareCommand : public ToolTestWithParam<HardwareCase> {};
// Tests here read the plain text output and take no parameter, so they stay apart from the suite
// that runs once per row.
class HardwareTool : public ToolTest {};

// Every key of `expected` is in `actual` with that value; objects compare key by key.
void expect_subset(const json &expected, const json &actual) {
    // Walks the expected keys alone, so a key that only the output has goes unnoticed and new
    // facts in the output break no row.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // Must come before the lookups below: operator[] on a const object has no defined result
        // for a missing key. The assertion leaves only this call, so after a nested miss the outer
        // level still checks its remaining keys.
        ASSERT_TRUE(actual.contains(it.key())) << it.key() << " missing in " << actual.dump();
        // Only objects are compared loosely. An array is compared whole, with its length and
        // order, and numbers by value, so 40 matches 40.0.
        if (it.value().is_object()) expect_subset(it.value(), actual[it.key()]);
        else EXPECT_EQ(actual[it.key()], it.value()) << it.key();
    }
}

TEST_P(HardwareCommand, ReportsTheFactsWithItsExitStatus) {
    const auto &c = GetParam();
    std::vector<std::string> arguments = {"--sim", "--json"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolRun run = run_qvx(arguments);
    // A wrong status ends the test here with both streams shown, before the output is parsed as
    // JSON.
    ASSERT_EQ(run.status, c.status) << run.out << run.err;
    const json object = run.json();
    // Status 1 and status 2 must both report ok as false.
    EXPECT_EQ(object["ok"], c.status == 0);
    expect_subset(c.expected, object);
}

// Rows must not lean on each other: FmUntuned expects an untuned radio although FmTune tunes one.
// Some values are edges. IrdaLimitReached sets the limit to 0, so an error sum of 0 already
// reaches it. AudioMeasure asks for three points but expects ten results, with 0 for the silent
// 2000 and for the seven unused places. The length 31 in MmcVersion is 13 + 8 + 10, the three
// lines with their CR LF.
INSTANTIATE_TEST_SUITE_P(
    DefaultPhone, HardwareCommand,
    ::testing::Values(
        HardwareCase{"Sensors", {"sensors"}, 0,
                     {{"values", {3.6, 1.2, 0.5}}, {"raw", {3600, 1200, 500, 672, 680, 664, 1}},
                      {"room_temperature", true}}},
        // 40 C is no room temperature: the check fails the command.
        HardwareCase{"SensorsTooWarm", {"sensors", "--simulate", "40"}, 1,
                     {{"simulated_celsius", 40}, {"temperatures", {40.0, 40.0, 40.0}},
                      {"room_temperature", false},
                      {"failure", {{"step", "checking the room temperature"},
                                   {"error", "the first temperature is not 25 C (24.7 up to 25.7)"}}}}},
        HardwareCase{"FmTune", {"fm", "tune", "2", "--flag", "7"}, 0, {{"band", 2}, {"flag", 1}, {"level", 14}}},
        HardwareCase{"FmSelfTest", {"fm", "selftest"}, 0, {{"result", 1}}},
        HardwareCase{"FmBadBand", {"fm", "tune", "3"}, 2, {{"failure", {{"step", "reading the arguments"}}}}},
        // The radio was never tuned: its PLL word is in no band.
        HardwareCase{"FmUntuned", {"fm", "read"}, 1,
                     {{"failure", {{"step", "reading the radio's tuning"}, {"error", "Unexpected response"},
                                   {"function", "WFMRadioReadReg"}}}}},
        HardwareCase{"Usb", {"usb"}, 0, {{"result", 1}}},
        HardwareCase{"VibraOn", {"vibra", "switch", "d27", "on"}, 0, {{"model", "d27"}, {"on", true}}},
        HardwareCase{"VibraUnknownModel", {"vibra", "switch", "x1", "on"}, 2,
                     {{"failure", {{"step", "reading the arguments"}}}}},
        HardwareCase{"VibraFitted", {"vibra", "fitted"}, 0, {{"fitted", true}}},
        HardwareCase{"Accessory", {"accessory", "xj27"}, 0, {{"model", "xj27"}, {"mask", 0}}},
        HardwareCase{"AccessoryLoopBack", {"accessory", "loopback"}, 0, {{"mask", 0}}},
        HardwareCase{"AudioShadows", {"audio", "shadows"}, 0,
                     {{"gaim", 0x4A21}, {"brenner", {0x0B17, 0x00C3}}, {"dac", {0x7F00, 0x0011}}}},
        // Two tones through the loop back, measured at their frequencies and one without.
        HardwareCase{"AudioMeasure",
                     {"audio", "measure", "--tone", "1000:0.5", "--tone", "300:0.25", "--point", "1000",
                      "--point", "300", "--point", "2000"},
                     0, {{"status", 1}, {"results", {16382, 8187, 0, 0, 0, 0, 0, 0, 0, 0}}}},
        HardwareCase{"AudioBadTone", {"audio", "measure", "--tone", "1000"}, 2,
                     {{"failure", {{"step", "reading the arguments"}}}}},
        HardwareCase{"AudioLoop", {"audio", "loop", "6"}, 0, {{"loop_mode", 6}}},
        // --sim maps COM2 to the IrDA adapter facing the phone of COM1.
        HardwareCase{"IrdaTest", {"irda", "test"}, 0,
                     {{"adapter_port", "COM2"}, {"passes", 10}, {"limit", 1000}, {"error_sum", 0}}},
        HardwareCase{"IrdaTestLoop2", {"irda", "test", "--mode", "1", "--rpc", "--passes", "3", "--adapter-port", "COM2"},
                     0, {{"adapter_port", "COM2"}, {"passes", 3}, {"error_sum", 0}}},
        // The sum reached the limit: the loop stopped and the link failed.
        HardwareCase{"IrdaLimitReached", {"irda", "test", "--limit", "0"}, 1,
                     {{"error_sum", 0}, {"failure", {{"step", "judging the infrared link"}}}}},
        HardwareCase{"IrdaEcho", {"irda", "echo"}, 0, {{"adapter_port", "COM2"}, {"echoed", true}}},
        HardwareCase{"IrdaOnThePhonesPort", {"irda", "--adapter-port", "COM1", "echo"}, 2,
                     {{"failure", {{"step", "choosing the adapter's port"}}}}},
        HardwareCase{"IrdaBadMode", {"irda", "test", "--mode", "3"}, 2, {{"failure", {{"step", "reading the arguments"}}}}},
        HardwareCase{"MmcVersion", {"mmc", "version"}, 0,
                     {{"length", 31},
                      {"text", "SW 41.72.03\r\nHW 2.1\r\nMMC 64MB\r\n"},
                      {"data", "53572034312e37322e30330d0a485720322e310d0a4d4d432036344d420d0a"}}},
        HardwareCase{"MmcStatus", {"mmc", "status"}, 0, {{"result", 1}}},
        HardwareCase{"MmcTest", {"mmc", "test"}, 0, {{"result", 0}}},
        HardwareCase{"BtOn", {"bt", "on"}, 0, {{"bluetooth", true}}},
        HardwareCase{"BtOff", {"bt", "off"}, 0, {{"bluetooth", false}}},
        HardwareCase{"BtTest", {"bt", "test"}, 0, {{"result", 0}}},
        HardwareCase{"BtFirmware", {"bt", "firmware"}, 0, {{"firmware", {0x00010203, 0x00000417, 0x20061124}}}},
        HardwareCase{"BtAddr", {"bt", "addr", "001122334455"}, 0, {{"address", "001122334455"}}},
        HardwareCase{"BtAddrShort", {"bt", "addr", "0011223344"}, 2, {{"failure", {{"step", "reading the arguments"}}}}},
        // A phone fresh from assembly has no block 218 to change.
        HardwareCase{"BtAddrNoBlock", {"--sim-profile", "blank", "bt", "addr", "001122334455"}, 1,
                     {{"failure", {{"step", "writing the device address into eelite block 218"}}}}},
        HardwareCase{"BtDut", {"bt", "dut"}, 0, {{"dut_mode", true}}},
        HardwareCase{"BtHci", {"bt", "hci", "03 0c 00"}, 0, {{"acknowledged", true}, {"bytes", 3}}},
        HardwareCase{"BtHciTooLong", {"bt", "hci", std::string(60, '0')}, 2,
                     {{"failure", {{"step", "reading the arguments"}}}}}),
    [](const ::testing::TestParamInfo<HardwareCase> &info) { return info.param.name; });

// The file as the card holds it, and nothing else on standard output.
TEST_F(HardwareTool, MemoryCardVersionFileIsPrintedByteForByte) {
    const ToolRun run = run_qvx({"--sim", "mmc", "version"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Without --json the text comes bare: an exact match, so a label, an added newline or a
    // changed CR LF would fail it.
    EXPECT_EQ(run.out, "SW 41.72.03\r\nHW 2.1\r\nMMC 64MB\r\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(HardwareTool, TextOutputIsForAPerson) {
    const ToolRun run = run_qvx({"--sim", "fm", "tune", "0"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Searches for fragments, so other lines may be added or reworded. Band 0 is shown with its
    // frequency, and its level here is 11, where the FmTune row gets 14 on band 2.
    EXPECT_NE(run.out.find("band: 0 (88.0 MHz)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("signal level: 11 of 15"), std::string::npos) << run.out;
}

} // namespace
} // namespace qvx::testing
