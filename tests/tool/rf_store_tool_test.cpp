// The qvx tool's calibration-store commands end to end on the simulated phone.
#include "tool/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qvx::testing {
namespace {

using nlohmann::json;

class RfStoreTool : public ToolTest {
  protected:
    // A --json run on the simulated phone with `profile` ("" the default one).
    json run(const std::string &profile, std::vector<std::string> arguments, int status = 0) const {
        std::vector<std::string> all = {"--sim", "--json"};
        if (!profile.empty()) all.insert(all.end(), {"--sim-profile", profile});
        all.insert(all.end(), arguments.begin(), arguments.end());
        const ToolRun r = run_qvx(all);
        EXPECT_EQ(r.status, status) << r.out << r.err;
        return r.out.empty() ? json::object() : r.json();
    }
};

TEST_F(RfStoreTool, CheckFindsTheMisstoredRampOfTheG74) {
    const json o = run("g74", {"rf", "ramp-store", "check", "g74"}, 1);
    EXPECT_EQ(o["conditions"], 15 * 9 + 16 * 9);
    ASSERT_EQ(o["bad"].size(), 9u); // the nine conditions of 900 MHz PCL 14 share block 36
    for (const json &bad : o["bad"]) {
        EXPECT_EQ(bad["band"], 0);
        EXPECT_EQ(bad["pcl"], 14);
        EXPECT_EQ(bad["error"], "Block has invalid size");
        EXPECT_EQ(bad["function"], "WReadRampFromFlash");
    }
    EXPECT_EQ(o["failure"]["step"], "checking the ramp store");
    // A family whose blocks the phone does not have: every condition is reported.
    const json d27x = run("blank", {"rf", "ramp-store", "check", "d27x"}, 1);
    EXPECT_EQ(d27x["bad"].size(), d27x["conditions"].get<size_t>());
    EXPECT_EQ(d27x["bad"][0]["store_error"], 2);
}

// D27X reads of the G74 phone: its 64-byte blocks are the wrong size, and 1800 MHz PCL 15
// with c1 = 0 or 2 lies in blocks 52 and 53, which it does not have. Each condition has its
// own reason, never the pair an earlier one left in the error word.
TEST_F(RfStoreTool, CheckGivesEachConditionItsOwnReason) {
    const json o = run("g74", {"rf", "ramp-store", "check", "d27x"}, 1);
    ASSERT_EQ(o["bad"].size(), 279u);
    size_t missing = 0;
    for (const json &bad : o["bad"]) {
        const bool in_52_or_53 = bad["band"] == 1 && bad["pcl"] == 15 && bad["c1"] != 1;
        if (in_52_or_53) {
            ++missing;
            EXPECT_EQ(bad["store_error"], 2) << bad;
            EXPECT_FALSE(bad.contains("error")) << bad;
        } else {
            EXPECT_EQ(bad.value("error", ""), "Block has invalid size") << bad;
            EXPECT_FALSE(bad.contains("store_error")) << bad;
        }
    }
    EXPECT_EQ(missing, 6u);
}

TEST_F(RfStoreTool, RampsWrittenAndRead) {
    json o = run("g74", {"rf", "ramp-store", "get", "g74", "1", "15", "2", "0"});
    EXPECT_EQ(o["ramp"], json::parse(R"({"family":"g74","band":1,"pcl":15,"c1":2,"c2":0})"));
    EXPECT_EQ(o["bytes"].get<std::string>().size(), 128u);
    o = run("g74", {"rf", "ramp-store", "get", "hgru", "0", "5", "1", "1"});
    EXPECT_EQ(o["bytes"].get<std::string>().size(), 64u);
    // The G74 phone's block 77 read as an R62 ramp: 32 points and the library's top.
    o = run("g74", {"rf", "ramp-store", "get", "r62", "1", "0", "0", "0"});
    ASSERT_EQ(o["points"].size(), 32u);
    EXPECT_EQ(o["points"][0], 0x0100);
    EXPECT_EQ(o["points"][15], 0x2E2D);
    EXPECT_EQ(o["top"], 0x2E2D);

    // The write goes straight to block 7 (the store's begin: 64 bytes, version 1), at virtual
    // time 0: the tool's own marking of the error word sends nothing.
    const std::string trace = scratch_file("trace.txt");
    const ToolRun put = run_qvx({"--sim", "--trace", trace, "rf", "ramp-store", "put", "g74", "0", "5", "1", "1",
                                 std::string(128, 'a')});
    ASSERT_EQ(put.status, 0) << put.err;
    std::ifstream lines(trace);
    std::string first;
    std::getline(lines, first);
    EXPECT_EQ(first.substr(0, first.find('\r')), "1: T:0 S:14 L:07 C:13 D:01,07,00,40,00,01,47");

    o = run("", {"rf", "ramp-store", "put", "r62", "0", "5", "2", "0", "984"});
    EXPECT_EQ(o["written"], true);
    o = run("", {"rf", "ramp-store", "put", "r62", "0", "5", "2", "0", "985"}, 1);
    EXPECT_EQ(o["failure"]["error"], "Invalid top value given");
    o = run("", {"rf", "ramp-store", "put", "n83ru", "5", "10", "0", "0", std::string(64, '1')}, 1);
    EXPECT_EQ(o["failure"]["error"], "Invalid power ramp given");
    EXPECT_EQ(o["failure"]["function"], "WWriteRampToFlash");
    // A GL ramp lives where the phone says; this one names no block for it.
    o = run("", {"rf", "ramp-store", "get", "gl", "1", "5", "0", "0", "--c3", "2"}, 1);
    EXPECT_EQ(o["ramp"]["c3"], 2);
    EXPECT_EQ(o["failure"]["error"], "the phone names no block for this condition");
    o = run("", {"rf", "ramp-store", "put", "gl", "1", "5", "0", "0", std::string(128, '0')}, 1);
    EXPECT_EQ(o["failure"]["error"], "the phone names no block for this condition");
    o = run("", {"rf", "ramp-store", "get", "n83ru", "5", "10", "0", "0"}, 1);
    EXPECT_EQ(o["failure"]["error"], "Invalid power ramp given");
    EXPECT_EQ(o["failure"]["function"], "WReadRampFromFlash");
    o = run("", {"rf", "ramp-store", "put", "g74", "0", "5", "0", "0", "0102"}, 2);
    EXPECT_EQ(o["failure"]["step"], "reading the arguments");
    o = run("", {"rf", "ramp-store", "get", "x99", "0", "5", "0", "0"}, 2);
    EXPECT_EQ(o["failure"]["step"], "reading the arguments");
}

TEST_F(RfStoreTool, GainTableAfcAndIq) {
    json o = run("g74", {"rf", "gaindev", "82"});
    ASSERT_EQ(o["rows_db"].size(), 11u);
    EXPECT_EQ(o["rows_db"][0][0], 2.0);
    EXPECT_EQ(o["rows_db"][10][40], -1.25);
    o = run("g74", {"rf", "gaindev", "85"}, 1);
    EXPECT_EQ(o["failure"]["error"], "Wrong mobile identifier");

    o = run("", {"rf", "afc", "--set", "0x0123"});
    EXPECT_EQ(o["afc"], 0x0123);
    EXPECT_EQ(o["form"], "register");
    o = run("", {"rf", "afc", "--level1"});
    EXPECT_EQ(o["form"], "level1");

    o = run("g74", {"rf", "iq", "g74"});
    EXPECT_EQ(o["offsets"], json::parse("[512,504,16,65524]"));
    EXPECT_EQ(o["amplitudes"], json::parse("[124,129]"));
    o = run("", {"rf", "iq", "d27x", "--write", "1", "0x202", "3", "4"});
    EXPECT_EQ(o["offsets"], json::parse("[1,514]"));
    EXPECT_EQ(o["amplitudes"], json::parse("[3,4]"));
    // The default phone's block 65 holds 12 bytes: enough for the D27X alone.
    o = run("", {"rf", "iq", "n83", "--write", "1", "2", "3", "4", "5", "6", "7", "8"}, 1);
    EXPECT_EQ(o["failure"]["error"], "block 65 holds 12 bytes, fewer than the 18 of the n83 layout");
    EXPECT_EQ(o["failure"]["step"], "writing block 65");
    o = run("", {"rf", "iq", "generic"}, 1);
    EXPECT_EQ(o["failure"]["error"], "block 65 holds 12 bytes, fewer than the 48 of the generic layout");
    o = run("blank", {"rf", "iq", "g74"}, 1);
    EXPECT_EQ(o["failure"]["store_error"], 2);
    o = run("", {"rf", "iq", "n83", "--write", "1", "2"}, 2);
    EXPECT_EQ(o["failure"]["step"], "reading the arguments");
}

} // namespace
} // namespace qvx::testing
