/*
 * Checks how a 32-bit error word becomes text, and the fixed strings and the phone table the
 * library gives out about itself. The word holds a function number in its high half and a message
 * number in its low half, and each half is looked up on its own. Most tests pass words straight to
 * the text functions through one helper that also checks the buffer. The printing test instead
 * depends on the last error the library stores, so there set_error must come before the call.
 */
#include "support/library_test.h"
#include "transport/errors.h"

#include <cstring>
#include <regex>

namespace qvx::testing {
namespace {

class ErrorTextTest : public LibraryTest {};

// The text functions fill all 80 bytes: the text, its terminator, zeros; never a byte more.
std::string copied(char *(QVX_CALL *fn)(uint32_t, char *), uint32_t word) {
    // The 80 bytes a text function may fill plus 16 guard bytes. The filler 0x5A is neither zero
    // nor a likely end of text, so both a missing zero and a write past byte 79 show.
    char buffer[96];
    std::memset(buffer, 0x5A, sizeof buffer);
    char *r = fn(word, buffer);
    EXPECT_EQ(r, buffer);
    // Starts at the terminator itself: a text of 8 characters must leave zeros in bytes 8 to 79.
    for (size_t i = std::strlen(buffer); i < 80; ++i) EXPECT_EQ(buffer[i], 0) << "byte " << i;
    for (size_t i = 80; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0x5A) << "byte " << i;
    return buffer;
}

TEST_F(ErrorTextTest, FreshLibraryHasWordZero) { EXPECT_EQ(WComGetLastError(), 0u); }

// 0x00030008 is function 3, WComRead, with message 8. The halves do not affect each other:
// function 81 with the unknown message 82 still gives its function name.
TEST_F(ErrorTextTest, WordSplitsIntoMessageAndFunction) {
    struct Case {
        uint32_t word;
        const char *message;
        const char *function;
    } cases[] = {
        {0x00030008, "No QVX header received", "WComRead"},
        {0x00000000, "No error description available", "WComPrintLastError"},
        {error_word(74, 61), "QVX-Comm.: No response for \"close loop\"", "WReadGainDevPgcIndex"},
        {error_word(75, 62), "QVX-Comm.: No response for \"start loop 1\"", "WTestSliderKeyState"},
        {error_word(76, 63), "QVX-Comm.: No response for \"start loop 2\"", "WSetSliderKeyInterruptState"},
        {error_word(77, 81), "Index out ouf bounds", "WFMRadioWriteReg"},
        {error_word(78, 80), "Value not accepted by mobile", "WFMRadioReadReg"},
        {error_word(79, 55), "Invalid Handle for COMPort", "WWriteN83CompensationValuesToEELite"},
        {error_word(80, 54), "Device already in use", "WTestIrDA_Z9"},
        {error_word(48, 56), "Could not close serial device", "WComClose"},
        // Outside the tables: fixed texts, never a read past them.
        {error_word(81, 82), "Unknown error number", "WGetHT09Keypad"},
        {0xFFFFFFFFu, "Unknown error number", "Unknown function identifier"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(copied(WComGetErrorString, c.word), c.message);
        EXPECT_EQ(copied(WComGetErrorFunction, c.word), c.function);
    }
}

TEST_F(ErrorTextTest, EveryTableEntryHasText) {
    for (uint16_t n = 0; n <= 81; ++n) EXPECT_FALSE(copied(WComGetErrorString, n).empty());
    // Finding "W" at position 0 is a test for the prefix, so the fixed text for an unknown
    // function would fail here.
    for (uint16_t i = 0; i <= 80; ++i)
        EXPECT_EQ(copied(WComGetErrorFunction, error_word(i, 0)).rfind("W", 0), 0u) << i;
}

#if !defined(_WIN32) // Windows shows a message box (tests/platform/win32_notice_test.cpp)
// The output is one line of function name, colon and message. Word 0 also has both texts, so
// printing before any error has happened still gives a full line.
TEST_F(ErrorTextTest, PrintLastErrorWritesCaptionAndTextToStandardError) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WComPrintLastError(nullptr), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "WComPrintLastError: No error description available\n");
    set_error(fid::WComRead, err::no_header);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WComPrintLastError(nullptr), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "WComRead: No QVX header received\n");
}
#endif

TEST_F(ErrorTextTest, LibraryIdentity) {
    // One buffer serves four calls, so each result is checked before the next call is made.
    char b[80];
    EXPECT_STREQ(WLibraryVersion(b), "QVX 95 Library V4.72 EGold");
    EXPECT_GT(std::strlen(WLibraryCopyright(b)), 0u);
    // A one-digit day is padded with a space, as in the __DATE__ macro, hence the blank in the
    // first day position.
    EXPECT_TRUE(std::regex_match(WLibraryCompileDate(b),
                                 std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 1-3][0-9] [0-9]{4}")))
        << b;
    EXPECT_TRUE(std::regex_match(WLibraryCompileTime(b), std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"))) << b;
}

TEST_F(ErrorTextTest, SupportedMobilesTable) {
    const QvxSupportedMobile *rows = WGetSupportedMobiles();
    const uint32_t ids[] = {0x1B, 0x1C, 0x1A, 0x1F, 0x1E, 0x42, 0x43, 0x44, 0x45,
                            0x46, 0x47, 0x22, 0x21, 0x24, 0x25, 0x84, 0x26, 0x27,
                            0x28, 0xE2, 0x29, 0x2A, 0xE4, 0xE5, 0xE6};
    const char *chips[] = {"EGold, Hitachi",    "EGold, Hitachi",      "EGold, Hitachi",
                           "EGold+, Smarti",    "EGold+, Smarti",      "EGold+, ?",
                           "EGold+, Bright IV", "EGold+, Smarti+",     "EGold+, ?",
                           "EGold+, Bright IV", "EGold+, Smarti+",     "EGold+, ?",
                           "EGold+, Smarti",    "EGold+V3, SmartiDC",  "EGold+V3, SmartiDC",
                           "EGold+V3, Bright Ve", "EGold+V3, Bright Ve", "EGold+V3, Bright Ve",
                           "EGold+V3, Bright Ve", "EGold+V3, SmartiDC", "EGold+V3, Bright Ve",
                           "EGold+V3, Bright Ve", "EGold+V3, Bright Ve", "EGold+V3, Bright Ve",
                           "EGold+V3, Bright Ve"};
    for (size_t i = 0; i < 25; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].identifier, ids[i]);
        const std::string text = rows[i].text;
        // A row's text is a name, " - " and the chips. The assertion must come before the substr
        // below: npos + 3 wraps round to 2 and would compare the wrong part of the text.
        const size_t dash = text.find(" - ");
        ASSERT_NE(dash, std::string::npos);
        EXPECT_GT(dash, 0u);
        EXPECT_EQ(text.substr(dash + 3), chips[i]);
    }
    // The row after the 25 phones has identifier 0 and an empty text, so a caller can walk the
    // table without knowing its length.
    EXPECT_EQ(rows[25].identifier, 0u);
    EXPECT_STREQ(rows[25].text, "");
}

} // namespace
} // namespace qvx::testing
