// The qvx tool end to end: the built binary against the simulated phone's default profile
// (a phone that has been through the factory), its output, its JSON and its exit status.
#include "tool/tool_runner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qvx::testing {
namespace {

using nlohmann::json;
using Tool = ToolTest;

// One row of the table at the end of this part: the test puts --sim and --json in front of the
// arguments, so a row that needs another phone profile starts with --sim-profile itself.
struct CommandCase {
    std::vector<std::string> arguments;
    // Left as {} it is a null JSON value, which has nothing to iterate over, so the row checks
    // only the exit status and "ok" (the "mobiles" row does this).
    json expected; // facts the JSON object must hold (a subset of it)
};

// A named fixture of its own, because googletest ties the parameter table to the test cases
// through the fixture's name.
class ToolCommand : public ToolTestWithParam<CommandCase> {};

// The space goes in only once the line holds something, so {"blocks", "ls"} gives "blocks ls" with
// no space at either end. Nothing is quoted: the result is for messages and test names, not for a
// shell.
std::string joined(const std::vector<std::string> &arguments) {
    std::string line;
    for (const auto &a : arguments) line += (line.empty() ? "" : " ") + a;
    return line;
}

// googletest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of CommandCase. Without it a failing row would be shown as raw bytes instead of
// a command line.
void PrintTo(const CommandCase &c, std::ostream *os) { *os << "qvx --sim --json " << joined(c.arguments); }

// The command line as a test name: "--sim-profile off connect" is sim_profile_off_connect.
std::string command_name(const ::testing::TestParamInfo<CommandCase> &info) {
    // googletest accepts only letters, digits and underscores in a parameterized test name and
    // wants each name once per suite. A run of other characters becomes one underscore, and none
    // is put at the start: "at AT+CGSN" gives at_AT_CGSN, and "call --bln 112" gives call_bln_112.
    // Two rows that differ only in punctuation would therefore get the same name.
    std::string name;
    for (char c : joined(info.param.arguments)) {
        // The cast matters where char is signed: std::isalnum is undefined for a negative value
        // other than EOF.
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    return name;
}

// Every key of `expected` is in `actual` with that value; arrays and objects compare whole.
void expect_subset(const json &expected, const json &actual) {
    // it.key() exists for objects only, so `expected` has to be an object or null; null and an
    // empty object both leave the loop at once and check nothing.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // The ASSERT guards the next line, because operator[] on a const json is undefined for a
        // missing key. A fatal failure here returns from this helper only, so the calling test
        // still runs its remaining checks.
        ASSERT_TRUE(actual.contains(it.key())) << it.key() << " missing in " << actual.dump();
        EXPECT_EQ(actual[it.key()], it.value()) << it.key();
    }
}

// A file that is missing or cannot be opened reads as an empty string, with no error of its own,
// so a caller sees it only as a mismatch in the comparison. Binary mode keeps the bytes as they
// are on disk.
std::string file_contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_P(ToolCommand, PrintsTheFactsAndSucceeds) {
    std::vector<std::string> arguments = {"--sim", "--json"};
    // The global options come first and the row's words follow, so {"--sim-profile", "off",
    // "connect"} runs as --sim --json --sim-profile off connect.
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const ToolRun run = run_qvx(arguments);
    // The status is asserted before the output is parsed, so a failed command is reported with
    // what it printed and not as a JSON error.
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const json object = run.json();
    EXPECT_EQ(object["ok"], true);
    expect_subset(GetParam().expected, object);
}

// The facts of different rows depend on each other. The "info" row says 299 bytes used, which is
// the sum of the sizes in the "blocks ls eefull" row (16+32+10+8+64+1+128+40), leaves 262144 - 299
// = 261845 free, and gives 5200, the last id of that list, as the highest block. The three
// "connect" rows cover the three starting states: already in service mode (route none), switched
// off (boot) and running (at, which leaves service mode false). A change to a simulated phone's
// contents has to be followed through all rows that show it.
INSTANTIATE_TEST_SUITE_P(
    DefaultPhone, ToolCommand,
    ::testing::Values(
        CommandCase{{"ping"}, {{"command", "ping"}, {"answered", true}}},
        CommandCase{{"info"}, {{"dsp_firmware_version", 0x0412}, {"baud", 115200},
                               {"answered", true},
                               {"eefull", {{"highest_block", 5200}, {"space", {{"capacity", 262144}, {"used", 299}, {"free", 261845}}}}},
                               {"imei", "351234567890124"}, {"imsi", "262011234567890"},
                               {"sim_id", "89490200001234567890"}, {"network_state", 1}, {"pin_state", 0},
                               {"customer_imei", "490154203237518"}, {"hardware_id", 0x24}, {"gold_version", 9},
                               {"software_version", "SW 04.72.00"}, {"build", "Date: 24.11.06 Time: 17:42:10"},
                               {"flash_ids", {0x0089, 0x8817, 0x0089, 0x8818}}, {"flash_serial", 0x00A1B2C3},
                               {"one_wire_serial", "016e214b0d00009a"},
                               {"exit_code", {{"text", "FINAL PASS"}, {"code", 0}}}}},
        CommandCase{{"blocks", "ls", "eefull"},
                    {{"blocks", json::parse(R"([{"id":5000,"size":16,"version":1},{"id":5001,"size":32,"version":1},
                        {"id":5005,"size":10,"version":2},{"id":5011,"size":8,"version":1},
                        {"id":5020,"size":64,"version":1},{"id":5066,"size":1,"version":0},
                        {"id":5100,"size":128,"version":1},{"id":5200,"size":40,"version":3}])")}}},
        // Operating time 18250 and talk time 4721, little-endian.
        CommandCase{{"blocks", "get", "EEFULL", "5011"},
                    {{"block", {{"id", 5011}, {"size", 8}, {"version", 1}}}, {"data", "4a47000071120000"}}},
        CommandCase{{"peek", "0x100000", "14"}, {{"address", 0x100000}, {"data", "51565853572030342e37322e3030"}}},
        CommandCase{{"ees", "ls"}, {{"blocks", json::parse(R"([{"id":1,"size":17},{"id":7,"size":19}])")}}},
        CommandCase{{"ees", "get", "7"}, {{"block", {{"id", 7}, {"size", 19}}}, {"data", "43414c20323032342d30332d30372050415353"}}},
        CommandCase{{"at", "AT+CGSN"}, {{"channel", "tunnelled"}, {"lines", {"351234567890124"}}, {"result", "OK"}}},
        CommandCase{{"connect"}, {{"route", "none"}, {"service_mode", true}}},
        CommandCase{{"--sim-profile", "off", "connect"}, {{"route", "boot"}, {"service_mode", true}}},
        CommandCase{{"--sim-profile", "running", "connect"}, {{"route", "at"}, {"service_mode", false}}},
        CommandCase{{"--sim-profile", "running", "at", "AT+CGMR"},
                    {{"channel", "plain"}, {"lines", {"04.72.00"}}, {"result", "OK"}}},
        CommandCase{{"version"}, {{"label", "V04.72.00"}, {"build", "Date: 24.11.06 Time: 17:42:10"}}},
        CommandCase{{"ie"}, {{"elements", json::parse(R"([{"id":1,"value":256},{"id":2,"value":3},{"id":16,"value":1},
                        {"id":17,"value":255},{"id":32,"value":4660}])")}}},
        CommandCase{{"flash-ids"}, {{"flash_ids", {0x0089, 0x8817, 0x0089, 0x8818}}, {"flash_serial", 0x00A1B2C3}}},
        CommandCase{{"--sim-profile", "n83", "exit", "list"},
                    {{"entries", {"ff100052462043414cffffffffffffffffffffffff", "ff1100415544494fffffffffffffffffffffffffff"}}}},
        CommandCase{{"--sim-profile", "n83", "exit", "clear"}, {{"cleared", true}}},
        CommandCase{{"call", "112"}, {{"answered", true}}},
        CommandCase{{"call", "--bln", "112"}, {{"answer", "\\x0D\\x0AOK\\x0D\\x0A"}}},
        CommandCase{{"moni"}, {{"pin", "\\x0D\\x0A+CPIN: READY\\x0D\\x0A"}}},
        CommandCase{{"--sim-profile", "off", "burnin"}, {{"burn_in", true}}},
        CommandCase{{"mobiles"}, {}}),
    command_name);

// Without --json the command prints a heading and a hex dump. The text is compared whole, so
// spacing counts too: the short row is padded before the character column, where 79 and 29 appear
// as "y" and ")" and the bytes 8a and 7f, which are not printable ASCII, as dots.
TEST_F(Tool, TextOutputIsForAPerson) {
    const ToolRun run = run_qvx({"--sim", "blocks", "get", "eelite", "3"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "eelite block 3, 4 bytes, version 2\n"
                       "00000000  8a 79 7f 29                                      .y.)\n");
    EXPECT_EQ(run.err, "") << "no progress bar when standard error is not a terminal";
}

// The export is judged by its list of ids, the same eight that "blocks ls eefull" shows. The text
// format is then compared byte for byte on a single block fetched with -o.
TEST_F(Tool, ExportWritesTheBlockTextFormatAndCountsTheBlocks) {
    const std::string file = scratch_file("eefull.txt");
    const ToolRun run = run_qvx({"--sim", "--json", "blocks", "export", "eefull", file});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.json()["ids"], json::parse("[5000,5001,5005,5011,5020,5066,5100,5200]"));
    // Block 5066 holds one byte, so its whole file fits in one expected string, including the two
    // blank lines in front, the empty line before the data and the space after the last byte.
    const ToolRun one = run_qvx({"--sim", "blocks", "get", "eefull", "5066", "-o", scratch_file("5066.txt")});
    ASSERT_EQ(one.status, 0) << one.err;
    std::ifstream in(scratch_file("5066.txt"));
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "\n\nBLOCK_NUMBER = 5066\nBLOCK_SIZE   = 1\nBLOCK_VERSION = 0\nDATA_BYTES   = \n\n0x01 ");
}

TEST_F(Tool, VersionNamesTheToolAndTheLibrary) {
    const ToolRun run = run_qvx({"--version"});
    EXPECT_EQ(run.status, 0);
    // rfind with position 0 can match only at the very start, so this is a "starts with" test.
    // Only the major version is pinned, here and for the library below, so a minor release does
    // not break the test.
    EXPECT_EQ(run.out.rfind("qvx 4.", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(", library QVX 95 Library V4."), std::string::npos) << run.out;
}

// The main job: from a switched-off phone to a verified restore and an EES record.
TEST_F(Tool, SessionRunsFromPowerOffToAVerifiedRestore) {
    const std::string dir = scratch_file("backups");
    const ToolRun run = run_qvx({"--sim", "--json", "session", "--backup-dir", dir});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const json o = run.json();
    // These facts tie the session to the other commands: 18250 and 4721 are the two counters held
    // in eefull block 5011, and the 18 restored blocks are the full count of the eelite store
    // checked below.
    expect_subset(json{{"service_mode", true}, {"dsp_firmware_version", 0x0412}, {"operating_time", 18250},
                       {"talk_time", 4721}, {"speech_group", "EU-FR-EFR 07"}, {"changed_block", 1},
                       {"restored_blocks", 18}, {"verified", true}, {"ees_block", 42}, {"baud", 115200},
                       {"imei", "351234567890124"}, {"gold_version", 9}, {"build", "Date: 24.11.06 Time: 17:42:10"},
                       {"exit_code", {{"text", "FINAL PASS"}, {"code", 0}}}},
                  o);
    // The counts are looked up one by one because expect_subset compares nested objects whole, and
    // these entries may hold more than "blocks".
    EXPECT_EQ(o["stores"]["eelite"]["blocks"], 18);
    EXPECT_EQ(o["stores"]["eefull"]["blocks"], 8);
    // The boot ROM's start-up alone is 200 ms of the port's virtual clock.
    EXPECT_GT(o["wire_ms"].get<int64_t>(), 200);

    // The second run gets the folder that the first one has already filled, so an existing backup
    // there must not stop a session.
    const ToolRun text = run_qvx({"--sim", "session", "--backup-dir", dir});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("session complete: "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(" ms on the wire at 115200 baud\n"), std::string::npos) << text.out;
}

// A backup of the factory phone put back into a blank one: every block of both stores and
// both EES records written, each read back; onto a phone that has them, no EES write at all.
TEST_F(Tool, BackupThenRestoreRoundTripsBothStoresAndTheEesArea) {
    const std::string dir = scratch_file("backup");
    const ToolRun backup = run_qvx({"--sim", "--json", "backup", dir});
    ASSERT_EQ(backup.status, 0) << backup.out << backup.err;
    // The manifest taken from the command's output is compared with the file on disk below, so the
    // two must hold the same values; key order and spacing do not matter, since both sides are
    // parsed JSON.
    const json manifest = backup.json()["manifest"];
    EXPECT_EQ(manifest["stores"]["eelite"]["blocks"], 18);
    EXPECT_EQ(manifest["stores"]["eefull"]["blocks"], 8);
    EXPECT_EQ(manifest["ees"]["blocks"], 2);
    EXPECT_EQ(manifest["port"], "COM1");
    EXPECT_EQ(json::parse(file_contents(dir + "/manifest.json")), manifest);

    // The blank profile makes the restore do real work. Against the default phone the EES records
    // would already match, and a restore that wrote nothing there would look the same as one that
    // worked.
    const ToolRun onto_blank = run_qvx({"--sim", "--sim-profile", "blank", "--json", "restore", dir});
    ASSERT_EQ(onto_blank.status, 0) << onto_blank.out << onto_blank.err;
    const json o = onto_blank.json();
    EXPECT_EQ(o["stores"], json::parse(R"({"eelite":{"blocks":18,"verified":true},"eefull":{"blocks":8,"verified":true}})"));
    // Ids 1 and 7 are the two records that "ees ls" shows on the default phone. An id moves
    // between "written" and "unchanged" according to what the target phone already holds, as the
    // second restore shows.
    EXPECT_EQ(o["ees"], json::parse(R"({"written":[1,7],"unchanged":[],"verified":true})"));

    const ToolRun onto_same = run_qvx({"--sim", "--json", "restore", dir});
    ASSERT_EQ(onto_same.status, 0) << onto_same.out << onto_same.err;
    EXPECT_EQ(onto_same.json()["ees"], json::parse(R"({"written":[],"unchanged":[1,7],"verified":true})"));
}

// A backup cut short leaves no manifest and no partial file; a backup of another phone is
// restored only when forced.
TEST_F(Tool, BackupIsCompleteOrAbsentAndRestoreRefusesAnotherPhonesBackup) {
    const std::string dir = scratch_file("backup");
    const ToolRun cut = run_qvx({"--sim", "--sim-profile", "dropout", "backup", dir});
    EXPECT_EQ(cut.status, 1) << cut.err;
    std::vector<std::string> left;
    // directory_iterator throws when the folder does not exist, so this line also requires that
    // the interrupted backup had created it.
    for (const auto &entry : std::filesystem::directory_iterator(dir)) left.push_back(entry.path().filename().string());
    // Both outcomes are accepted, since the connection may drop during the first store or after
    // it. A file for the first store may stay because it is complete; any other name, a temporary
    // one included, fails the test.
    EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"eelite.txt"}) << left.size() << " files left";
    EXPECT_FALSE(std::filesystem::exists(dir + "/manifest.json"));

    // The full backup goes into the folder the interrupted one used, so leftovers there must not
    // get in its way.
    ASSERT_EQ(run_qvx({"--sim", "backup", dir}).status, 0);
    json manifest = json::parse(file_contents(dir + "/manifest.json"));
    EXPECT_EQ(manifest["identity"]["imei"], "351234567890124");
    // Only the manifest's IMEI changes and the block files stay as they were, so the refusal below
    // can come only from comparing identities.
    manifest["identity"]["imei"] = "490154203237518";
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before the next run reads it. A named stream would need an explicit close
    // here.
    std::ofstream(dir + "/manifest.json") << manifest.dump();
    const ToolRun refused = run_qvx({"--sim", "--json", "restore", dir});
    EXPECT_EQ(refused.status, 2) << refused.out;
    EXPECT_EQ(refused.json()["failure"]["step"], "checking the backup's phone");
    // The same altered manifest is used again, so --force is the only difference between the
    // refused run and this one.
    EXPECT_EQ(run_qvx({"--sim", "restore", "--force", dir}).status, 0);
}

// The stored port, speed and mappings through config, read back by the library when a
// command opens the stored port; a settings value given with --port leaves the user's own
// mappings as they are and takes the first free port name.
TEST_F(Tool, ConfigStoresThePortAndMappingsThatLaterCommandsUse) {
    // The string is an environment assignment handed to each run below, so the four runs share one
    // settings file and each sees what the earlier ones stored. COM1 points to a device that does
    // not exist and serves only as the user's own mapping that must survive.
    const std::string settings = "QVX_SETTINGS=" + scratch_file("settings.reg", "[QVX_Library\\Ports]\n\"COM1\"=\"/nonexistent/ttyQVX\"\n");
    const ToolRun set = run_qvx({"--json", "config", "--store-port", "COM2", "--store-baud", "115200", "--map", "COM2=sim:fast"},
                                settings);
    ASSERT_EQ(set.status, 0) << set.out << set.err;
    // "card" is null because no run has stored one; the other two values are those just given on
    // the command line.
    EXPECT_EQ(set.json()["stored"], json::parse(R"({"port":"COM2","baud":115200,"card":null})"));
    EXPECT_EQ(set.json()["mappings"], json::parse(R"({"COM1":"/nonexistent/ttyQVX","COM2":"sim:fast"})"));

    // No --port and no --sim: the port has to come from the stored COM2, whose mapping leads to a
    // simulated phone.
    const ToolRun stored = run_qvx({"--json", "info"}, settings);
    ASSERT_EQ(stored.status, 0) << stored.out << stored.err;
    EXPECT_EQ(stored.json()["port"], "COM2");
    EXPECT_EQ(stored.json()["baud"], 115200);

    const ToolRun by_value = run_qvx({"--json", "--port", "sim:fast:running", "connect"}, settings);
    ASSERT_EQ(by_value.status, 0) << by_value.out << by_value.err;
    EXPECT_EQ(by_value.json()["route"], "at");
    // COM1 and COM2 are taken in the settings file, so the value lands on COM3. The "connect" run
    // above used a settings value too; had its mapping been kept in the file, COM3 would no longer
    // be free.
    EXPECT_EQ(run_qvx({"--json", "--port", "sim:fast", "info"}, settings).json()["port"], "COM3");
}

// A settings file with a line that does not parse: config names the line, and refuses to
// rewrite the file, which stays as it was.
TEST_F(Tool, ConfigNamesTheFirstLineOfTheSettingsFileThatDoesNotParse) {
    // The Baudrate entry is the third line of this text, which is where bad_line 3 comes from. A
    // mapping follows it on purpose of the check below: COM4 must still be read although an
    // earlier line was rejected.
    const std::string text = "[QVX_Library]\n\"ComPort\"=hex:01\n\"Baudrate\"=dword:12\n[QVX_Library\\Ports]\n\"COM4\"=\"sim:fast\"\n";
    const std::string file = scratch_file("settings.reg", text);
    const ToolRun shown = run_qvx({"--json", "config"}, "QVX_SETTINGS=" + file);
    ASSERT_EQ(shown.status, 0) << shown.out << shown.err;
    EXPECT_EQ(shown.json()["bad_line"], 3);
    EXPECT_EQ(shown.json()["mappings"], json::parse(R"({"COM4":"sim:fast"})"));
    const ToolRun text_form = run_qvx({"config"}, "QVX_SETTINGS=" + file);
    EXPECT_NE(text_form.err.find("line 3 of " + file + " does not parse"), std::string::npos) << text_form.err;

    // Storing means rewriting the file, and a rewrite could not carry over a line that was not
    // understood. The command therefore fails and the text must be identical afterwards.
    const ToolRun refused = run_qvx({"--json", "config", "--store-port", "COM4"}, "QVX_SETTINGS=" + file);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.json()["failure"]["error"], "line 3 of " + file + " does not parse, so the file is left as it is");
    EXPECT_EQ(file_contents(file), text);
}

// A settings file far above what a settings file may be (sparse here, 300 MB): the tool reads
// none of it, says why no port opens, and leaves it as it is.
TEST_F(Tool, ASettingsFileTooLargeToReadIsNamedAndLeftAlone) {
    // The content is a valid mapping to a simulated phone, so COM1 would open if the tool read
    // even the start of the file. The refusal below thus shows that nothing from it was used.
    const std::string file = scratch_file("settings.reg", "[QVX_Library\\Ports]\n\"COM1\"=\"sim:fast\"\n");
    // Growing a file with resize_file fills the new part with zero bytes, which most file systems
    // store as a hole, so the test needs little real disk space.
    std::filesystem::resize_file(file, 300'000'000);
    const std::string why = "the settings file " + file +
                            " is 300000000 bytes, more than the 1048576 a settings file may have: the library "
                            "reads it as a file it cannot read, so no port opens";
    const ToolRun shown = run_qvx({"--json", "config"}, "QVX_SETTINGS=" + file);
    ASSERT_EQ(shown.status, 0) << shown.out << shown.err;
    EXPECT_EQ(shown.json()["readable"], false);
    EXPECT_EQ(shown.json()["notices"], json::array({why}));
    EXPECT_NE(run_qvx({"ports"}, "QVX_SETTINGS=" + file).err.find(why), std::string::npos);
    // Both ways of choosing a port must fail with the same reason: a name looked up in the file,
    // and --sim, which names no port. The first element spells out its type so that the compiler
    // can deduce the type of the list.
    for (const std::vector<std::string> &port : {std::vector<std::string>{"--port", "COM1"}, {"--sim"}}) {
        std::vector<std::string> arguments = {"--json"};
        arguments.insert(arguments.end(), port.begin(), port.end());
        arguments.push_back("info");
        const ToolRun refused = run_qvx(arguments, "QVX_SETTINGS=" + file);
        EXPECT_EQ(refused.status, 1) << port[0];
        EXPECT_EQ(refused.json()["failure"]["error"], why) << port[0];
    }
    // Only the size is compared, which avoids reading 300 MB back.
    EXPECT_EQ(std::filesystem::file_size(file), 300'000'000u);
}

// On a terminal the bar's rate is measured on the port's clock: on the simulated phone's
// virtual time a peek cannot beat the 11.52 kB/s of a 115200-baud line, whatever the host does.
TEST_F(Tool, ProgressRateComesFromTheWireTimeOfASimulatedPort) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) for a terminal";
    const std::string out = scratch_file("terminal.txt");
    // script(1) gives the tool a terminal, without which no progress bar is drawn. Its -e passes
    // the tool's exit status on, so the ASSERT below sees a failed peek, and its own typescript
    // goes to /dev/null while the terminal output is redirected to `out`. QVX_SETTINGS points to a
    // file this test never writes, which keeps the user's own settings out.
    const std::string command = "env QVX_SETTINGS=" + scratch_file("absent.reg") + " script -qec '" +
                                std::string(QVX_BINARY_DIR "/tools/qvx/qvx --sim peek 0x100000 20000 -o ") +
                                scratch_file("peek.bin") + "' /dev/null >" + out + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string text = file_contents(out);
    // The bar is redrawn as the transfer goes on, so the text can hold many rates; searching from
    // the end takes the last one.
    const size_t unit = text.rfind(" kB/s");
    ASSERT_NE(unit, std::string::npos) << text;
    // `unit` is the index of the space before "kB/s", so the search starts one character earlier
    // and stops at the space in front of the number: in "at 9.8 kB/s" it yields "9.8". If there is
    // no such space, npos + 1 wraps to 0 and the number is read from the start of the text.
    const size_t start = text.rfind(' ', unit - 1) + 1;
    const double rate = std::stod(text.substr(start, unit - start));
    EXPECT_GT(rate, 1.0) << text;
    // The limit is 115200 bits per second divided by the 10 bits a byte takes with its start and
    // stop bit, or 11520 bytes per second. A rate taken from the host's clock would be far above
    // it, since simulated time does not have to pass for real.
    EXPECT_LE(rate, 11.52) << text;
    EXPECT_NE(text.find("20000/20000 B"), std::string::npos) << text;
}

// A file of faults gives a notice a character: the tool keeps the first hundred, in order, and
// counts the others, so a file of millions costs neither memory nor disk.
TEST_F(Tool, ImportKeepsTheFirstHundredNoticesAndCountsTheRest) {
    std::string file_text = "BLOCK_NUMBER = 1\nBLOCK_SIZE = 1\nDATA_BYTES = 0x01\n";
    for (int line = 4; line < 254; ++line) file_text += "@\n";
    const std::string file = scratch_file("faults.txt", file_text);
    const ToolRun run = run_qvx({"--sim", "--json", "blocks", "import", "eelite", file});
    // Status 3 stands apart from 1: the block was written, but the file was not read without
    // complaint.
    EXPECT_EQ(run.status, 3) << run.out << run.err;
    const json notices = run.json()["notices"];
    ASSERT_EQ(notices.size(), 100u) << run.out;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(notices[i], "Line  " + std::to_string(i + 4) + " : unknown char '@'");
    EXPECT_EQ(run.json()["notices_not_shown"], 150);
    EXPECT_EQ(run.json()["failure"]["error"], "the file had 250 notices; its blocks were written as the reader took them");
    const ToolRun text_form = run_qvx({"--sim", "blocks", "import", "eelite", file});
    EXPECT_NE(text_form.err.find("file: Line  103 : unknown char '@'\nfile: ... and 150 more notices\n"), std::string::npos)
        << text_form.err;
}

// What an import wrote, and which blocks of the file it did not, when the phone goes away
// in the middle: forty requests are about ten blocks of the file's twenty.
TEST_F(Tool, ImportNamesTheBlocksNotWrittenWhenThePhoneStopsAnswering) {
    std::string file_text;
    // Ids 100 to 119 rise in file order, which lets the comparison at the end check order as well
    // as completeness. Each block has 30 data bytes, matching its BLOCK_SIZE, so the file itself
    // causes no notice.
    for (int id = 100; id < 120; ++id) {
        file_text += "BLOCK_NUMBER = " + std::to_string(id) + "\nBLOCK_SIZE = 30\nBLOCK_VERSION = 1\nDATA_BYTES =";
        for (int i = 0; i < 30; ++i) file_text += " " + std::to_string(i);
        file_text += "\n";
    }
    const std::string file = scratch_file("twenty.txt", file_text);
    const ToolRun run = run_qvx({"--sim", "--sim-profile", "dropout", "--json", "blocks", "import", "eelite", file});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const json o = run.json();
    EXPECT_EQ(o["ok"], false);
    const auto written = o["ids"].get<std::vector<int>>();
    const auto not_written = o["not_written"].get<std::vector<int>>();
    // Both lists must hold something, or the phone did not go away in the middle of the import and
    // the comparison below would prove little.
    ASSERT_FALSE(written.empty());
    ASSERT_FALSE(not_written.empty());
    std::vector<int> all = written;
    // Appending one list to the other must give 100 to 119 exactly. A block that is lost, listed
    // twice or written out of file order breaks the equality.
    all.insert(all.end(), not_written.begin(), not_written.end());
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) expected[i] = 100 + i;
    EXPECT_EQ(all, expected);
    EXPECT_EQ(o["failure"]["not_written"], o["not_written"]);
}

// A failing step exits non-zero and names the library's reason, in text and in JSON.
struct FailureCase {
    // Used unchanged as the test name, so it may hold only letters, digits and underscores and
    // must be unique. The test body also compares it to choose extra checks: renaming a case here
    // without changing it there silently drops those checks.
    std::string name;
    // A word that equals a token from scratch_inputs, such as "@short", is replaced by the path of
    // a file or folder made for the run.
    std::vector<std::string> arguments;
    // With "" the test passes no QVX_SETTINGS of its own to the tool.
    std::string settings; // contents of the settings file the tool finds, if any
    // In this table 1 is a step that failed while running, 2 a request refused because of its
    // arguments or choice of port, and 3 an import that wrote its blocks but had notices.
    int status;
    // Compared by expect_subset, so an empty object asks for nothing beyond "ok" being false.
    json failure;            // facts of the JSON "failure" object
    // Looked for anywhere in standard error, so a distinctive part of the message is enough.
    std::string text_error;  // what the text form says on standard error
};

class ToolFailure : public ToolTestWithParam<FailureCase> {};

void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name << ": qvx " << joined(c.arguments); }

// Stand-ins for files a case needs in its scratch directory.
struct ScratchInput {
    // The token without its "@" becomes the name in the scratch directory: "@old" is the file
    // "old".
    std::string token, contents; // contents "" for a folder
};
// "@malformed" and "@short" differ in what they provoke. In the first, 0x01 and the 0 of 0xZZ
// already make up the 2 bytes of BLOCK_SIZE, so only the unknown characters are reported; in the
// second the characters are fine and one of 4 bytes is missing.
const ScratchInput scratch_inputs[] = {
    {"@unparsable", "BLOCK_NUMBER = 5\nBLOCK_SIZE = 2\nDATA_BYTES = 1, 2\n"},
    {"@malformed", "BLOCK_NUMBER = 3\nBLOCK_SIZE = 2\nBLOCK_VERSION = 2\nDATA_BYTES = 0x01 0xZZ\n"},
    {"@short", "BLOCK_NUMBER = 3\nBLOCK_SIZE = 4\nBLOCK_VERSION = 2\nDATA_BYTES = 1 2 3\n"},
    {"@old", "an earlier backup\n"},
    {"@folder", ""},
};

TEST_P(ToolFailure, ExitsNonZeroWithTheReason) {
    const auto &c = GetParam();
    // The tool's temporary files go to a folder of their own, which must be empty after it.
    const std::string temporary = scratch_file("tmp");
    std::filesystem::create_directory(temporary);
    const std::string environment =
        "TMPDIR=" + temporary + (c.settings.empty() ? "" : " QVX_SETTINGS=" + scratch_file("settings.reg", c.settings));
    // The arguments are taken by value, so the shared parameter keeps its tokens and can be
    // expanded again. Each call prepares the inputs afresh, which gives the JSON run and the text
    // run the same starting files.
    auto with_inputs = [&](std::vector<std::string> arguments) {
        for (auto &a : arguments)
            for (const auto &input : scratch_inputs) {
                // The whole word has to match; a token inside a longer argument is left as it is.
                if (a != input.token) continue;
                a = scratch_file(input.token.substr(1), input.contents);
                // The second call finds the folder already there, which create_directory accepts
                // without an error.
                if (input.contents.empty()) std::filesystem::create_directory(a);
            }
        return arguments;
    };
    std::vector<std::string> json_arguments = {"--json"};
    json_arguments.insert(json_arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolRun as_json = run_qvx(with_inputs(json_arguments), environment);
    EXPECT_EQ(as_json.status, c.status) << as_json.out << as_json.err;
    // A failing command must still print a complete JSON object, or parsing it here fails the
    // test.
    const json object = as_json.json();
    EXPECT_EQ(object["ok"], false);
    expect_subset(c.failure, object["failure"]);
    if (c.name == "FileDoesNotParse") {
        EXPECT_EQ(object["notices"], json::array({"Zeile 3: Syntax error"}));
        // The notice alone would not show that the store was left untouched; the zero count does.
        EXPECT_EQ(object["blocks_written"], 0);
    }
    if (c.name == "MalformedBlockFile") {
        // "0xZZ" is a 0 and three characters the reader does not know.
        EXPECT_EQ(object["notices"], json::array({"Line  4 : unknown char 'x'", "Line  4 : unknown char 'Z'",
                                                  "Line  4 : unknown char 'Z'"}));
    }
    if (c.name == "ShortBlockFile") {
        EXPECT_EQ(object["notices"],
                  json::array({"Block 3 has BLOCK_SIZE 4 but 3 data bytes: the rest would be written as ff"}));
    }
    if (c.name == "UnknownProfile") {
        const std::string error = object["failure"]["error"];
        for (const char *profile : {"service", "off", "running", "blank", "dropout"})
            EXPECT_NE(error.find(profile), std::string::npos) << error;
    }
    // This has to come before the text run below, because with_inputs writes "@old" again for it
    // and would hide an export that had damaged the earlier file.
    if (c.name == "ExportFails") {
        EXPECT_EQ(file_contents(scratch_file("old")), "an earlier backup\n");
    }

    // The same command without --json: the status must agree with the JSON run, and the reason now
    // has to be on standard error.
    const ToolRun as_text = run_qvx(with_inputs(c.arguments), environment);
    EXPECT_EQ(as_text.status, c.status);
    EXPECT_NE(as_text.err.find(c.text_error), std::string::npos) << as_text.err;
    // Checked once after both runs, so a file left in TMPDIR by either of them is caught.
    EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "a temporary file is left behind";
}

// Only COM3 is mapped. "--port 2" therefore reaches this device as 0-based index 2, while a device
// path given to --port takes COM1, the first free name.
const std::string missing_device_settings =
    "[QVX_Library\\Ports]\n\"COM3\"=\"/nonexistent/ttyQVX\"\n";

// Some rows also fix the order of the tool's checks. SessionOnARealPort expects status 2 although
// its device does not exist, so the refusal must come before the port is opened.
// PhoneStopsAnswering expects the address the read had reached, 0x400400, which is 1024 bytes into
// the 4096 asked for; a change in how many bytes one request reads would move it.
INSTANTIATE_TEST_SUITE_P(
    Failures, ToolFailure,
    ::testing::Values(
        // The phone is switched off: nothing answers the ping.
        FailureCase{"PhoneOff", {"--sim", "--sim-profile", "off", "ping"}, "", 1,
                    {{"step", "pinging the phone"}, {"error", "No QVX header received"}},
                    "pinging the phone failed: "},
        // The cable comes loose after forty requests, in the middle of a long read.
        FailureCase{"PhoneStopsAnswering", {"--sim", "--sim-profile", "dropout", "peek", "0x400000", "4096"}, "", 1,
                    {{"step", "reading memory at 0x400400"}},
                    "reading memory at 0x400400 failed: "},
        FailureCase{"NoSuchBlock", {"--sim", "blocks", "get", "eelite", "4"}, "", 1,
                    {{"step", "reading eelite block 4"}, {"store_error", 2}},
                    "store error 2"},
        FailureCase{"PortDoesNotExist", {"--port", "COM3", "ping"}, missing_device_settings, 1,
                    {{"device", "/nonexistent/ttyQVX"}, {"error", "Could not open serial device"},
                     {"function", "WComOpen"}},
                    "opening COM3 (/nonexistent/ttyQVX) failed: Could not open serial device (in WComOpen)"},
        FailureCase{"FileDoesNotParse", {"--sim", "blocks", "import", "eefull", "@unparsable"}, "", 1,
                    {{"error", "the file does not parse (nothing was written)"}},
                    "the file does not parse"},
        FailureCase{"SessionOnARealPort", {"--port", "COM3", "session"}, missing_device_settings, 2,
                    {{"error", "the session rewrites the phone's block stores; it runs on the simulated phone only"}},
                    "qvx --sim session"},
        FailureCase{"NoPortChosen", {"ping"}, "", 2, {{"step", "choosing the port"}}, "use --port COMn"},
        // Each form of --port: a bare number is the 0-based index, a path and a settings value
        // reach the library through a mapping of their own.
        FailureCase{"PortByIndex", {"--port", "2", "ping"}, missing_device_settings, 1,
                    {{"device", "/nonexistent/ttyQVX"}, {"port", "COM3"}}, "opening COM3 (/nonexistent/ttyQVX)"},
        FailureCase{"PortIndexOutOfRange", {"--port", "10", "ping"}, "", 2, {{"step", "choosing the port"}},
                    "0-based index 0-9"},
        FailureCase{"PortByDevicePath", {"--port", "/nonexistent/ttyUSB7", "ping"}, missing_device_settings, 1,
                    {{"device", "/nonexistent/ttyUSB7"}, {"port", "COM1"}, {"error", "Could not open serial device"}},
                    "opening COM1 (/nonexistent/ttyUSB7) failed"},
        FailureCase{"PortBySettingsValue", {"--port", "sim:fast:off", "ping"}, missing_device_settings, 1,
                    {{"step", "pinging the phone"}, {"error", "No QVX header received"}}, "pinging the phone failed"},
        FailureCase{"UnknownProfile", {"--sim", "--sim-profile", "bogus", "ping"}, "", 2,
                    {{"step", "choosing the simulated phone"}}, "no simulated phone profile \"bogus\"; the profiles are "},
        FailureCase{"UnknownCommand", {"--sim", "blocks", "lss", "eelite"}, "", 2,
                    {{"error", "there is no command \"blocks lss\""}, {"hint", "did you mean \"ls\"?"}},
                    "did you mean \"ls\"?"},
        FailureCase{"FolderForABlockFile", {"--sim", "blocks", "import", "eelite", "@folder"}, "", 1,
                    {{"error", "it is a folder, not a file"}}, "it is a folder, not a file"},
        FailureCase{"FolderForAnInputFile", {"--sim", "poke", "0x100", "-i", "@folder"}, "", 1,
                    {{"error", "it is a folder, not a file"}}, "it is a folder, not a file"},
        FailureCase{"MissingInputFile", {"--sim", "poke", "0x100", "-i", "missing.bin"}, "", 1,
                    {{"error", "there is no such file"}}, "there is no such file"},
        // Written as the reader took them, but never reported as a clean success.
        FailureCase{"MalformedBlockFile", {"--sim", "blocks", "import", "eelite", "@malformed"}, "", 3,
                    {{"error", "the file had 3 notices; its blocks were written as the reader took them"}},
                    "file: "},
        FailureCase{"ShortBlockFile", {"--sim", "blocks", "import", "eelite", "@short"}, "", 3,
                    {{"error", "the file had 1 notices; its blocks were written as the reader took them"}},
                    "but 3 data bytes"},
        FailureCase{"ExportFails", {"--sim", "--sim-profile", "dropout", "blocks", "export", "eelite", "@old"}, "", 1,
                    json::object(), "exporting eelite to "},
        FailureCase{"BootRouteOnAPhoneInServiceMode", {"--sim", "connect", "--boot"}, "", 1,
                    {{"error", "the phone is already in service mode (it answers QVX), so its boot ROM does not start"},
                     {"function", "WInitServiceMode"}},
                    "already in service mode"},
        FailureCase{"MissingSignatureFile", {"--sim", "bootcore", "/nonexistent.sig"}, "", 1,
                    {{"error", "there is no such file"}}, "opening the signature file /nonexistent.sig failed"},
        FailureCase{"UnwritableTrace", {"--sim", "--trace", "/nonexistent/dir/t.txt", "ping"}, "", 1,
                    {{"step", "opening the trace /nonexistent/dir/t.txt"}}, "opening the trace"},
        FailureCase{"BadArgument", {"--sim", "peek", "zz", "4"}, "", 2, {{"step", "reading the arguments"}},
                    "address must be a number"}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return info.param.name; });

} // namespace
} // namespace qvx::testing
