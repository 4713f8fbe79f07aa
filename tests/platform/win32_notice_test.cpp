// The notice on Windows: WComPrintLastError shows a real modal message box. Under wine the
// box exists on the null display driver, so the test reads it and presses OK itself.
#if defined(_WIN32)

#include "support/library_test.h"
#include "transport/errors.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

namespace qvx::testing {
namespace {

// What the box showed, read from the box itself before pressing its OK button.
struct SeenBox {
    bool found = false;
    std::string text;
    HWND owner = nullptr;
    bool has_ok = false;
    bool has_cancel = false;
    bool stop_icon = false;
};

// Waits (real time, at most 10 s) for a dialog with this caption and presses OK.
SeenBox press_ok_on(const char *caption) {
    SeenBox seen;
    for (int attempt = 0; attempt < 200 && !seen.found; ++attempt) {
        HWND box = FindWindowA("#32770", caption);
        if (!box) {
            Sleep(50);
            continue;
        }
        seen.found = true;
        char text[QVX_TEXT_SIZE + 1] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        seen.text = text;
        seen.owner = GetWindow(box, GW_OWNER);
        seen.has_ok = GetDlgItem(box, IDOK) != nullptr;
        seen.has_cancel = GetDlgItem(box, IDCANCEL) != nullptr;
        // The box's icon control (0x440) holds the system's stop icon.
        HWND icon = GetDlgItem(box, 0x440);
        seen.stop_icon = icon && reinterpret_cast<HICON>(SendMessageA(icon, STM_GETICON, 0, 0)) ==
                                     LoadIcon(nullptr, IDI_HAND);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
    return seen;
}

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
        SeenBox seen;
        std::thread presser([&] { seen = press_ok_on(c.caption); });
        const int32_t result = WComPrintLastError(owner);
        presser.join();
        ASSERT_TRUE(seen.found) << "no message box appeared";
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(seen.text, c.text);
        EXPECT_EQ(seen.owner, owner);
        EXPECT_TRUE(seen.has_ok);
        EXPECT_FALSE(seen.has_cancel);
        EXPECT_TRUE(seen.stop_icon);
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
