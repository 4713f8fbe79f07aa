/*
 * Draws the built-in test patterns through the library into a simulated phone, then reads the
 * display buffer back from the phone's memory. Expected pictures are written as whole bytes in hex
 * or as runs of lit pixels, which the fixture works out from the same memory. The height of the
 * last recorded display update shows how many lines a call covered. Refused patterns and mobiles
 * are checked by return value, last error and, where nothing may go out, an empty list of sent
 * frames.
 */
#include "sim/services/memory/phone_memory.h"
#include "sim/services/ui_tests/display_model.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <string>

namespace qvx::testing {
namespace {

class DisplayPatternTest : public PhoneTest {
  protected:
    sim::DisplayModel &display() { return phone->state<sim::DisplayModel>(); }
    // Bytes first to last (inclusive) of line y in the display buffer, `stride` bytes a line.
    Bytes bytes(int y, int first, int last, int stride = 13) {
        return phone->state<sim::PhoneMemory>().read(display().buffer_address + y * stride + first,
                                                     size_t(last - first + 1));
    }
    // The leftmost pixel is the highest bit of its byte: pixel 50 is in byte 6, shifted down by 5.
    bool pixel(int x, int y, int stride = 13) { return (bytes(y, x / 8, x / 8, stride)[0] >> (7 - x % 8)) & 1; }
    // Pixels of line y that are on, as "first-last" runs.
    std::string runs(int y, int width, int stride) {
        std::string out;
        for (int x = 0; x < width; ++x) {
            // A run starts only at a lit pixel whose left neighbour is dark, so pixels already
            // covered by a run are passed over. Padding bits beyond width are not looked at.
            if (!pixel(x, y, stride) || (x > 0 && pixel(x - 1, y, stride))) continue;
            int end = x;
            while (end + 1 < width && pixel(end + 1, y, stride)) ++end;
            out += (out.empty() ? "" : " ") + std::to_string(x) + "-" + std::to_string(end);
        }
        return out;
    }
};

TEST_F(DisplayPatternTest, ContrastCardAt101By54) {
    ASSERT_EQ(WWriteE19DisplayPattern(h, 7), 1);
    EXPECT_EQ(hex(bytes(30, 3, 9)), "03 E0 00 00 00 00 00");
    // Frame, the inner rectangle's edge lines and the vertical cross arms.
    EXPECT_EQ(hex(bytes(0, 0, 12)), "FF FF FF FF FF FF FF FF FF FF FF FF FF");
    // Both edges are four lines thick, 12 to 15 and 38 to 41. Their outermost lines are tested
    // here and the lines just beyond them in the next loop, so a shift or a change of thickness by
    // one line shows.
    for (int y : {12, 15, 38, 41}) EXPECT_EQ(runs(y, 101, 13), "0-0 12-88 100-100") << y;
    for (int y : {11, 16, 37, 42}) EXPECT_NE(runs(y, 101, 13), "0-0 12-88 100-100") << y;
    EXPECT_EQ(runs(5, 101, 13), "0-0 50-53 100-100");
    EXPECT_EQ(runs(48, 101, 13), "0-0 50-53 100-100");
    // Cross arms across the middle: the right one fills its last byte whole.
    EXPECT_EQ(runs(26, 101, 13), "0-15 85-100");
    // Byte 12 holds pixels 96 to 103, but the picture ends at pixel 100. The FF therefore includes
    // three padding bits that runs() cannot see.
    EXPECT_EQ(hex(bytes(26, 12, 12)), "FF");

    ASSERT_EQ(WWriteE19DisplayPattern(h, 8), 1);
    EXPECT_EQ(hex(bytes(18, 2, 9)), "1C 1F FF FF FF FF F8 19");
    EXPECT_EQ(display().updates.back().height, 54);
}

TEST_F(DisplayPatternTest, InnerRectangleEdgesFollowTheWidth) {
    struct Case {
        uint16_t width;
        const char *edge_line, *side_line;
    } cases[] = {
        {99, "0-0 12-87 98-98", "0-0 12-15 83-86 98-98"},
        {101, "0-0 12-88 100-100", "0-0 12-15 85-88 100-100"},
        {96, "0-0 12-83 95-95", "0-0 12-15 80-83 95-95"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        ASSERT_EQ(WWriteGenericDisplayPattern(h, 9, 54, c.width), 1);
        // Rounded up to whole bytes: 99 and 101 pixels both take 13, 96 takes 12.
        const int stride = (c.width + 7) / 8;
        EXPECT_EQ(runs(13, c.width, stride), c.edge_line);
        EXPECT_EQ(runs(16, c.width, stride), c.side_line);
    }
}

TEST_F(DisplayPatternTest, FilledPatternsAt101) {
    // The half fills meet at pixel 50: six full bytes are 48 pixels and C0 adds two more, so
    // pattern 6 starts with 3F in the same byte.
    struct Case {
        uint32_t pattern;
        int line;
        const char *bytes;
    } cases[] = {
        {0, 3, "00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {1, 3, "FF FF FF FF FF FF FF FF FF FF FF FF FF"},
        {2, 8, "FF FF FF FF FF FF FF FF FF FF FF FF FF"},
        {2, 9, "80 80 80 80 80 80 80 80 80 80 80 80 80"},
        {3, 0, "AA AA AA AA AA AA AA AA AA AA AA AA AA"},
        {3, 1, "55 55 55 55 55 55 55 55 55 55 55 55 55"},
        {4, 0, "55 55 55 55 55 55 55 55 55 55 55 55 55"},
        {5, 40, "FF FF FF FF FF FF C0 00 00 00 00 00 00"},
        {6, 40, "00 00 00 00 00 00 3F FF FF FF FF FF FF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        ASSERT_EQ(WWriteF19DisplayPattern(h, c.pattern), 1);
        EXPECT_EQ(hex(bytes(c.line, 0, 12)), c.bytes);
        EXPECT_EQ(display().updates.back().height, 80);
    }
    ASSERT_EQ(WWriteF19DisplayPattern(h, 5), 1);
    EXPECT_EQ(runs(79, 101, 13), "0-49");
}

TEST_F(DisplayPatternTest, D27PatternsAreTwelveBytesWide) {
    display().set_geometry(96, 25);
    ASSERT_EQ(WWriteD27DisplayPattern(h, 3), 1);
    EXPECT_EQ(hex(bytes(0, 0, 11, 12)), "AA AA AA AA AA AA AA AA AA AA AA AA");
    EXPECT_EQ(hex(bytes(1, 0, 11, 12)), "55 55 55 55 55 55 55 55 55 55 55 55");
    EXPECT_EQ(hex(bytes(24, 0, 11, 12)), "AA AA AA AA AA AA AA AA AA AA AA AA");
    // The split stays at pixel 50 here too, not at 48, the middle of 96 pixels.
    ASSERT_EQ(WWriteD27DisplayPattern(h, 6), 1);
    EXPECT_EQ(hex(bytes(10, 0, 11, 12)), "00 00 00 00 00 00 3F FF FF FF FF FF");
    EXPECT_EQ(display().updates.size(), 4u); // each with its empty second update

    mark();
    // This family ends at pattern 6. The refusal comes before any frame is sent, and the error
    // names the general pattern function, not the one called.
    EXPECT_EQ(WWriteD27DisplayPattern(h, 7), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WWriteDisplayPattern, err::wrong_display_pattern));
    EXPECT_EQ(sent_hex(), "");
}

TEST_F(DisplayPatternTest, DispatchByMobileAndTheNameLists) {
    ASSERT_EQ(WWriteDisplayPattern(h, 2, 26), 1);
    EXPECT_EQ(display().updates.back().height, 80);
    for (uint32_t mobile : {27u, 28u}) {
        ASSERT_EQ(WWriteDisplayPattern(h, 2, mobile), 1);
        EXPECT_EQ(display().updates.back().height, 54);
    }
    ASSERT_EQ(WWriteDisplayPattern(h, 2, 30), 1);
    // The last update for this mobile is the empty one, so the picture's own height is in the one
    // before it.
    EXPECT_EQ(display().updates[display().updates.size() - 2].height, 25);

    mark();
    // The calls run while the table is being filled, from top to bottom, so the last error read
    // after the loop belongs to the mobile 29 entry.
    struct Refused {
        const char *name;
        int32_t result;
        uint16_t error;
    } refused[] = {
        {"generic 11", WWriteGenericDisplayPattern(h, 11, 54, 101), err::wrong_display_pattern},
        {"F19 11", WWriteF19DisplayPattern(h, 11), err::wrong_display_pattern},
        {"E19 by mobile, 12", WWriteDisplayPattern(h, 12, 27), err::wrong_display_pattern},
        {"mobile 29", WWriteDisplayPattern(h, 1, 29), err::wrong_mobile_identifier},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.result, 0);
    }
    EXPECT_EQ(WComGetLastError(), error_word(fid::WWriteDisplayPattern, err::wrong_mobile_identifier));
    EXPECT_EQ(WWriteE19DisplayPattern(h, 11), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WWriteDisplayPattern, err::wrong_display_pattern));
    EXPECT_EQ(sent_hex(), "");

    auto names = [](const QvxDisplayPatternName *list) {
        std::string out;
        // The number alone cannot end the list, because its first entry, cls, is also 0. Only
        // number 0 together with the name "0" is the end mark, and it is added to the text as
        // well.
        for (; list->number || std::string(list->name) != "0"; ++list)
            out += std::to_string(list->number) + " " + list->name + ", ";
        return out + std::to_string(list->number) + " " + list->name;
    };
    EXPECT_EQ(names(WGPWriteDisplayPattern(30)), "0 cls, 1 Fill, 2 Grid, 3 Chess, 4 InverseChess, 5 FillLeft, 6 FillRight, 0 0");
    const std::string eleven = "0 cls, 1 Fill, 2 Grid, 3 Chess, 4 InverseChess, 5 FillLeft, 6 FillRight, 7 TextAndCross, "
                               "8 TextAndCross_F1, 9 TextAndCross_F5, 10 TextAndCross_F9, 0 0";
    for (uint32_t mobile : {26u, 27u, 28u}) EXPECT_EQ(names(WGPWriteDisplayPattern(mobile)), eleven);
    EXPECT_EQ(WGPWriteDisplayPattern(29), nullptr);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WWriteDisplayPattern, err::wrong_mobile_identifier));
}

TEST_F(DisplayPatternTest, TallPictureSendsEightyLines) {
    ASSERT_EQ(WWriteGenericDisplayPattern(h, 3, 100, 96), 1);
    EXPECT_EQ(display().updates.back().height, 80);
    EXPECT_EQ(hex(bytes(79, 0, 11, 12)), "55 55 55 55 55 55 55 55 55 55 55 55");
    EXPECT_EQ(hex(bytes(80, 0, 0, 12)), "00");
}

// Cards too small for their parts draw what fits and nothing outside the picture (run under
// AddressSanitizer, a write past a line or the buffer fails the suite).
TEST_F(DisplayPatternTest, SmallAndOddSizesStayInsideThePicture) {
    struct Case {
        uint16_t width, height;
        int32_t result;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {40, 16, 1}, {63, 31, 1}, {7, 100, 1}, {2000, 3, 1}};
    for (const auto &c : cases) {
        for (uint32_t pattern = 0; pattern <= 10; ++pattern) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " pattern " +
                         std::to_string(pattern));
            EXPECT_EQ(WWriteGenericDisplayPattern(h, pattern, c.height, c.width), c.result);
        }
    }
    // The error is left from the 0 x 0 case, the first in the table; the successful calls after it
    // do not clear it.
    EXPECT_EQ(WComGetLastError(), error_word(fid::WPokeMemory, err::nothing_to_do));

    // At 40 x 16 the inverted text would start at line -2 and byte -1: what is left of it
    // lies in lines 0 to 6, with the frame and the arms ORed in.
    ASSERT_EQ(WWriteGenericDisplayPattern(h, 7, 16, 40), 1);
    EXPECT_EQ(hex(bytes(0, 0, 4, 5)), "FF FF FF FF FF");
    // Line 2: the inverted word row 4 (06 06 6D B3 06 C3 ..) from byte -1, ORed with the
    // frame, the vertical arm (pixels 20-23) and the top edge of the rectangle (12-27).
    EXPECT_EQ(hex(bytes(2, 0, 4, 5)), "F9 9F FF F9 3D");
    EXPECT_EQ(hex(bytes(15, 0, 4, 5)), "FF FF FF FF FF");
    EXPECT_EQ(display().updates.back().height, 16);
}

} // namespace
} // namespace qvx::testing
