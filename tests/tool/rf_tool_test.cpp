// The qvx tool's radio commands end to end on the simulated phone.
#include "tool/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace qvx::testing {
namespace {

using nlohmann::json;

class RfTool : public ToolTest {
  protected:
    // Each call is a separate process with its own simulated phone. After a failed run this
    // returns an empty object instead of parsing output that may not be JSON, so the caller's
    // lookups give null and fail by comparison, not by an exception.
    json run_ok(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"--sim", "--json"});
        const ToolRun run = run_qvx(arguments);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        if (run.status != 0) return json::object();
        return run.json();
    }
};

TEST_F(RfTool, TunesAndMeasures) {
    json o = run_ok({"rf", "tune", "3", "600", "--gain", "20", "--lna", "1"});
    // No path is given on the command line, so the 0 is what the tool reports when it is left out.
    EXPECT_EQ(o["tuning"], json::parse(R"({"band":3,"channel":600,"gain":20,"lna":1,"path":0})"));

    // The simulated phone sees its own zero point: 0 dB, raw 928.
    o = run_ok({"rf", "measure", "1", "0", "--count", "20"});
    EXPECT_EQ(o["tuning"]["channel"], 0);
    EXPECT_EQ(o["power"], json::parse(R"({"family":"standard","count":20,"raw":928,"level_db":0.0})"));
    EXPECT_EQ(o["rx_level"], 0x0123);
    EXPECT_EQ(o["iq_mean"], json::parse(R"({"i":513,"q":1027})"));
    EXPECT_EQ(o["iq_drift"], json::parse("[1,2,3,4,5,6,7,8]"));
}

TEST_F(RfTool, R62RampWithItsPictureAndInThePhone) {
    const std::string svg = scratch_file("ramp.svg");
    // A top of 984 still fits here. RefusalsAndFailures repeats the same arguments with 985, and
    // there --set is refused.
    json o = run_ok({"rf", "ramp", "r62", "gsm", "5", "2", "0", "--top", "984", "--set", "--svg", svg});
    // There are 32 points: the first 16 climb from 0 to 1023, the last 16 hold it and fall back to
    // 0.
    EXPECT_EQ(o["points"], json::parse("[0,0,0,0,0,0,9,18,30,75,226,527,752,948,1023,1023,"
                                       "1023,1023,1023,1023,1023,1023,841,589,294,70,0,0,0,0,0,0]"));
    EXPECT_EQ(o["peak"], 1023);
    EXPECT_EQ(o["fits"], true);
    EXPECT_EQ(o["set"], true);
    std::ifstream in(svg);
    const std::string picture{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // With a start position of 0, rfind can match only at the very beginning, so this checks that
    // the file starts with the tag.
    EXPECT_EQ(picture.rfind("<svg", 0), 0u);
    EXPECT_NE(picture.find(">1023</text>"), std::string::npos);
    EXPECT_NE(picture.find("stroke=\"blue\""), std::string::npos);  // rising edge
    EXPECT_NE(picture.find("stroke=\"green\""), std::string::npos); // falling edge

    // Shown without --set it is only arithmetic: a top too high says so and fails nothing.
    o = run_ok({"rf", "ramp", "r62", "pcn", "0", "2", "1", "--top", "1023"});
    // The peak is above the requested top of 1023, and above the 1023 that still fitted in the
    // first run.
    EXPECT_EQ(o["peak"], 1064);
    EXPECT_EQ(o["fits"], false);

    // Without --json the tool prints plain text, where the 16 rising points stand on one line.
    const ToolRun text = run_qvx({"--sim", "rf", "ramp", "r62", "pcn", "2", "0", "0", "--top", "1023"});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("rising:  0 0 0 0 0 0 0 30 100 280 520 780 970 1023 1023 1023"), std::string::npos)
        << text.out;
}

TEST_F(RfTool, TxPwmBlockWrittenAndDecoded) {
    json o = run_ok({"rf", "txpwm", "g74", "--write", "120", "60"});
    EXPECT_EQ(o["block"], json::parse(R"({"id":142,"size":30,"version":2})"));
    // The two written values are the middle of each group of five, at index 2 and 7. The others
    // are offsets from them: 120 gives +12, +7, 0, -5, -8 and 60 gives +10, +5, 0, -5, -8.
    EXPECT_EQ(o["set"], json::parse("[132,127,120,115,112,70,65,60,55,52]"));
    EXPECT_EQ(o["a"], 120);
    EXPECT_EQ(o["b"], 60);
    o = run_ok({"rf", "txpwm", "generic", "--write", "3", "250"});
    EXPECT_EQ(o["block"], json::parse(R"({"id":142,"size":20,"version":0})"));
    // The same offsets, now held within 0 to 255: 3 - 5 and 3 - 8 become 0, while 250 + 10 and 250
    // + 5 become 255.
    EXPECT_EQ(o["set"], json::parse("[15,10,3,0,0,255,255,250,245,242]"));
}

TEST_F(RfTool, RefusalsAndFailures) {
    struct Case {
        std::vector<std::string> arguments;
        // In these cases 2 goes with arguments the tool cannot accept, and 1 with a command that
        // was understood but then failed.
        int status;
        json failure;
    } cases[] = {
        {{"rf", "ramp", "r62", "pcn", "16", "0", "0", "--top", "900"}, 2, {{"step", "reading the arguments"}}},
        {{"rf", "ramp", "r62", "umts", "1", "0", "0", "--top", "900"}, 2, {{"step", "reading the arguments"}}},
        {{"rf", "ramp", "r62", "gsm", "5", "2", "0", "--top", "985", "--set"}, 1,
         {{"step", "setting the ramp in the phone"}, {"error", "Invalid top value given"}, {"function", "WSetR62GSMRamp"}}},
        {{"rf", "tune", "8", "600"}, 2, {{"step", "reading the arguments"}}},
        {{"rf", "tune", "0", "0"}, 1, {{"function", "WSetBandWithChannel"}, {"error", "Erroneous response for level1 cmd"}}},
        {{"rf", "measure", "3", "600", "--family", "x1"}, 2, {{"step", "reading the arguments"}}},
        {{"rf", "txpwm", "vela"}, 1, {{"step", "reading eelite block 142"}, {"store_error", 2}}},
        {{"rf", "txpwm", "n83", "--write", "1", "2"}, 2, {{"step", "reading the arguments"}}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> arguments = {"--sim", "--json"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun run = run_qvx(arguments);
        SCOPED_TRACE(run.out + run.err);
        EXPECT_EQ(run.status, c.status);
        const json o = run.json();
        EXPECT_EQ(o["ok"], false);
        // Only the keys a case names are compared, so a failure may carry further fields without
        // breaking the test.
        for (auto it = c.failure.begin(); it != c.failure.end(); ++it)
            EXPECT_EQ(o["failure"][it.key()], it.value()) << it.key();
    }
}

} // namespace
} // namespace qvx::testing
