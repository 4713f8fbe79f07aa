// The tool's keypad, display, light and camera commands against the simulated phone: the
// pictures they save are decoded again and compared with what the phone holds.
#include "png_files.h"
#include "sim/services/peripherals/camera_model.h"
#include "sim/services/ui_tests/display_model.h"
#include "support/library_test.h"
#include "tool/tool_runner.h"

#include <fstream>
#include <iterator>

namespace qvx::testing {
namespace {

namespace png = qvx_tool::png;

// A file that cannot be opened gives empty Bytes, so a missing output shows up as a failed decode
// or comparison.
Bytes slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A phone of this process beside the tool's own, to compare what each holds.
class UiToolTest : public PhoneTest {
  protected:
    std::string scratch_file(const std::string &name, const std::string &contents = "") const {
        return scratch_.file(name, contents);
    }
    ToolRun run_qvx(const std::vector<std::string> &arguments) const {
        return qvx::testing::run_qvx(scratch_, arguments);
    }

  private:
    // The fixture derives from PhoneTest, not ToolTest, so it needs a scratch directory of its
    // own.
    ScratchDirectory scratch_;
};

TEST_F(UiToolTest, PatternPngIsTheSimulatedPanel) {
    const std::string file = scratch_file("card.png");
    const ToolRun run = run_qvx({"--sim", "--json", "display", "pattern", "TextAndCross_F5", "--mobile", "27", "--png", file});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The name resolves to number 9 for mobile 27, the same pair that is passed to
    // WWriteDisplayPattern below.
    EXPECT_EQ(run.json()["pattern"], 9);
    const auto image = png::decode(slurp(file), png::Pixels::gray8);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 101u);
    ASSERT_EQ(image->height, 54u);

    // The same card on a phone of this process, as its panel shows it.
    ASSERT_EQ(WWriteDisplayPattern(h, 9, 27), 1);
    const auto &display = phone->state<sim::DisplayModel>();
    // Counts the dark pixels, because two blank pictures would also agree at every point. More
    // than 1000 of the 101 * 54 = 5454 must be dark.
    size_t on = 0;
    for (uint16_t y = 0; y < 54; ++y)
        for (uint16_t x = 0; x < 101; ++x) {
            // A gray value of 0 stands for a pixel that is on. Rows follow each other without
            // padding, so x = 3, y = 2 is byte 2 * 101 + 3 = 205.
            const bool dark = image->bytes[size_t{y} * 101 + x] == 0;
            // ASSERT stops at the first difference instead of reporting thousands of them.
            ASSERT_EQ(dark, display.pixel(x, y)) << x << "," << y;
            on += dark;
        }
    EXPECT_GT(on, 1000u);
}

TEST_F(UiToolTest, SnapSavesThePictureOfEachCameraGeneration) {
    const Bytes picture = sim::CameraModel::test_picture();
    struct Case {
        const char *profile, *type;
    } cases[] = {{"service", "3"}, {"camera194", "194"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.profile);
        // The profile is part of both file names, so the second case cannot pass by reading what
        // the first one left.
        const std::string raw = scratch_file(std::string(c.profile) + ".raw");
        const std::string file = scratch_file(std::string(c.profile) + ".png");
        const ToolRun run = run_qvx({"--sim", "--sim-profile", c.profile, "--json", "camera", "snap", "--type", c.type,
                                     "-o", raw, "--png", file, "--raw", "176x144:gray8"});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        // 176 * 144 = 25344 bytes, one for each gray8 pixel. That is why the raw file and the
        // decoded PNG can both be compared with the same picture.
        EXPECT_EQ(run.json()["size"], 176 * 144);
        EXPECT_EQ(slurp(raw), picture);
        const auto image = png::decode(slurp(file), png::Pixels::gray8);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 176u);
        EXPECT_EQ(image->height, 144u);
        EXPECT_EQ(image->bytes, picture);
    }

    // A layout that does not fit the picture writes no file.
    const std::string raw = scratch_file("wrong.raw");
    // This layout describes 100 * 100 * 2 = 20000 bytes. The raw file would not need a layout, yet
    // it must not appear either, so the refusal has to come before anything is written there.
    const ToolRun run = run_qvx({"--sim", "camera", "snap", "-o", raw, "--png", scratch_file("wrong.png"), "--raw",
                                 "100x100:rgb565"});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(std::ifstream(raw).good());
}

TEST(RawGeometry, TakesSizesOfOneToFiveDigitsAndAKnownFormat) {
    struct Case {
        const char *text;
        uint32_t width, height;  // 0: refused
        png::RawFormat format;
    };
    // The accepted rows include the upper limit of five digits and leading zeros: 00001 is 1. The
    // refused ones cover signs, spaces, a sixth digit, zero sizes and an unknown or absent format.
    // The trailing space shows that the whole text has to match.
    const Case cases[] = {
        {"176x144:gray8", 176, 144, png::RawFormat::gray8},
        {"320x240:rgb565", 320, 240, png::RawFormat::rgb565},
        {"99999x00001:gray8", 99999, 1, png::RawFormat::gray8},
        {"176x-44:gray8", 0, 0, {}},  // a sign: once read as 4294967252 rows
        {"-1x144:gray8", 0, 0, {}},
        {"+176x144:gray8", 0, 0, {}},
        {" 176x144:gray8", 0, 0, {}},
        {"176x 144:gray8", 0, 0, {}},
        {"100000x1:gray8", 0, 0, {}},
        {"0x144:gray8", 0, 0, {}},
        {"176x0:gray8", 0, 0, {}},
        {"176x144:gray16", 0, 0, {}},
        {"176x144:", 0, 0, {}},
        {"176x144", 0, 0, {}},
        {"176x144:gray8 ", 0, 0, {}},
    };
    for (const Case &c : cases) {
        const auto geometry = png::parse_raw_geometry(c.text);
        // A width of 0 marks a refused text, even in the row where only the height is zero. The
        // continue keeps the checks below from dereferencing an empty result.
        if (!c.width) {
            EXPECT_FALSE(geometry) << c.text;
            continue;
        }
        ASSERT_TRUE(geometry) << c.text;
        EXPECT_EQ(geometry->width, c.width) << c.text;
        EXPECT_EQ(geometry->height, c.height) << c.text;
        EXPECT_EQ(geometry->format, c.format) << c.text;
    }
}

TEST_F(UiToolTest, DisplayWriteTakesAPictureOfTheDisplaysSize) {
    png::Image image{101, 54, png::Pixels::gray8, Bytes(101 * 54, 255)};
    // Row 0 is the first 101 bytes, so this draws one black line at the top of a white picture.
    for (size_t x = 0; x < 101; ++x) image.bytes[x] = 0;
    const auto encoded = png::encode(image);
    ASSERT_TRUE(encoded);
    // The iterator pair carries the length along, so zero bytes inside the PNG are kept when it
    // passes through a std::string.
    const std::string file = scratch_file("line.png", std::string(encoded->begin(), encoded->end()));
    ToolRun run = run_qvx({"--sim", "--json", "display", "write", "e19", file});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.json()["lines"], 54);
    // The same 101x54 file is refused for f19, and the message must name the size that display
    // takes.
    run = run_qvx({"--sim", "display", "write", "f19", file});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("101x80"), std::string::npos) << run.err;
}

TEST_F(UiToolTest, KeysAndLight) {
    struct Case {
        std::vector<std::string> arguments;
        // Only the exit status is compared. An unknown x99 and a light level of 101 end with 2,
        // while key p on the g74 ends with 1.
        int status;
    } cases[] = {
        {{"keys", "press", "r62", "12#x"}, 0},
        {{"keys", "press", "g74", "p"}, 1},
        {{"keys", "press", "x99", "1"}, 2},
        {{"light", "set", "50"}, 0},
        {{"light", "set", "101"}, 2},
        {{"light", "off"}, 0},
        {{"light", "control", "3", "1"}, 0},
    };
    for (const auto &c : cases) {
        std::vector<std::string> arguments{"--sim"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun run = run_qvx(arguments);
        // Every case has at least two arguments, and "light off" has no more, so only the first
        // two can be printed here.
        EXPECT_EQ(run.status, c.status) << c.arguments[0] << " " << c.arguments[1] << run.out << run.err;
    }
}

} // namespace
} // namespace qvx::testing
