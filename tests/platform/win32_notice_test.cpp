// The notice on Windows: WComPrintLastError shows a real modal message box. Under wine the
// box exists on the null display driver, so the test reads it and presses OK itself.
#if defined(_WIN32)

#include "support/library_test.h"
#include "support/notice_capture.h"
#include "transport/errors.h"

#include <windows.h>

namespace qvx::testing {
namespace {

class Win32NoticeTest : public LibraryTest {};

TEST_F(Win32NoticeTest, PrintLastErrorShowsTextCaptionOkAndStopIcon) {
    HWND owner = CreateWindowExA(0, "STATIC", "qvx test owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    struct Case {
        uint32_t word;
        const char *caption;
        const char *text;
    } cases[] = {
        {0, "WComPrintLastError", "No error description available"},
        {error_word(fid::WComRead, err::no_header), "WComRead", "No QVX header received"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        if (c.word) set_error(static_cast<uint16_t>(c.word >> 16), static_cast<uint16_t>(c.word));
        NoticeCapture notices;
        // Modal: it returns once the box's OK button has been pressed.
        EXPECT_EQ(WComPrintLastError(owner), IDOK);
        EXPECT_EQ(notices.text(), std::string(c.caption) + ": " + c.text + "\n");
        ASSERT_EQ(notices.boxes().size(), 1u);
        const ShownBox &box = notices.boxes()[0];
        EXPECT_EQ(box.owner, owner);
        EXPECT_TRUE(box.has_ok);
        EXPECT_FALSE(box.has_cancel);
        EXPECT_TRUE(box.stop_icon);
        // Showing the error changes nothing.
        EXPECT_EQ(WComGetLastError(), c.word);
    }
    DestroyWindow(owner);
}

TEST_F(Win32NoticeTest, BoxThatCannotBeShownCountsAsNotShown) {
    // An owner that is no window: MessageBoxA fails, and the library says "not shown".
    EXPECT_EQ(WComPrintLastError(reinterpret_cast<void *>(static_cast<uintptr_t>(0x7FFFFFF0))), 0);
}

} // namespace
} // namespace qvx::testing

#endif
