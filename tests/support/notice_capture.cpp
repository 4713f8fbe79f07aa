/*
 * Collects notices from construction until the first text() call, by one of two means chosen at
 * compile time. On Windows a polling thread fills a list, and text() joins that thread before
 * reading it. Elsewhere GoogleTest captures standard error and text() fetches the result. Either
 * way the destructor ends a capture that is still running.
 */
#include "support/notice_capture.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>
#endif

namespace qvx::testing {

#if defined(_WIN32)

namespace {

struct Search {
    DWORD process = 0;
    HWND found = nullptr;
};

BOOL CALLBACK find_box(HWND window, LPARAM parameter) {
    auto *search = reinterpret_cast<Search *>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char class_name[16] = {};
    GetClassNameA(window, class_name, sizeof class_name);
    // Other processes' windows and hidden ones are passed over. FALSE ends the enumeration at the
    // first match, so a second box waits for the next pass.
    if (process == search->process && std::string(class_name) == "#32770" &&
        IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

ShownBox read_box(HWND box) {
    ShownBox seen;
    char text[512] = {};
    GetWindowTextA(box, text, sizeof text);
    seen.caption = text;
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    seen.text = text;
    seen.owner = GetWindow(box, GW_OWNER);
    seen.has_ok = GetDlgItem(box, IDOK) != nullptr;
    seen.has_cancel = GetDlgItem(box, IDCANCEL) != nullptr;
    // The box's icon control (0x440) holds the system's stop icon.
    HWND icon = GetDlgItem(box, 0x440);
    seen.stop_icon = icon && reinterpret_cast<HICON>(SendMessageA(icon, STM_GETICON, 0, 0)) ==
                                 LoadIcon(nullptr, IDI_HAND);
    return seen;
}

} // namespace

struct NoticeCapture::State {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<ShownBox> boxes;
    std::thread watcher;
};

NoticeCapture::NoticeCapture() : state_(std::make_unique<State>()) {
    State *s = state_.get();
    // The thread holds a plain pointer to the State, which therefore has to outlive it.
    s->watcher = std::thread([s] {
        while (!s->stop) {
            Search search;
            search.process = GetCurrentProcessId();
            EnumWindows(find_box, reinterpret_cast<LPARAM>(&search));
            if (search.found) {
                // Read before OK is pressed, since the box goes away after that.
                ShownBox seen = read_box(search.found);
                {
                    std::lock_guard<std::mutex> lock(s->mutex);
                    s->boxes.push_back(seen);
                }
                SendMessageA(search.found, WM_COMMAND, IDOK, 0);
            }
            Sleep(20);
        }
    });
}

// Destroying a std::thread that is still joinable would terminate the program.
NoticeCapture::~NoticeCapture() {
    if (state_->watcher.joinable()) text();
}

std::string NoticeCapture::text() {
    if (state_->watcher.joinable()) {
        // No new pass begins after this, so the calls that show notices must have returned by now,
        // or their boxes stay unanswered.
        state_->stop = true;
        state_->watcher.join();
    }
    std::string all;
    for (const ShownBox &box : state_->boxes)
        all += (box.caption.empty() ? "" : box.caption + ": ") + box.text + "\n";
    return all;
}

const std::vector<ShownBox> &NoticeCapture::boxes() const { return state_->boxes; }

#else

struct NoticeCapture::State {
    bool capturing = true;
    std::vector<ShownBox> none;
};

// GoogleTest allows one capture of standard error at a time, so two of these objects must not
// overlap.
NoticeCapture::NoticeCapture() : state_(std::make_unique<State>()) {
    ::testing::internal::CaptureStderr();
}

NoticeCapture::~NoticeCapture() {
    if (state_->capturing) text();
}

std::string NoticeCapture::text() {
    // A second call gives an empty string, while the Windows version builds the same text again
    // from its list.
    if (!state_->capturing) return {};
    state_->capturing = false;
    return ::testing::internal::GetCapturedStderr();
}

const std::vector<ShownBox> &NoticeCapture::boxes() const { return state_->none; }

#endif

} // namespace qvx::testing
