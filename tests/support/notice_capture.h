// Captures the notices the library shows while it lives, in the form POSIX writes them to
// standard error ("caption: text\n", or "text\n" without a caption). On Windows a notice is
// a modal message box: a watcher thread reads each box of this process, records it and
// presses OK, so tests neither hang nor need a person.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qvx::testing {

// One message box as it was on the screen (Windows only).
struct ShownBox {
    std::string caption;
    std::string text;
    void *owner = nullptr;
    bool has_ok = false;
    bool has_cancel = false;
    bool stop_icon = false;
};

class NoticeCapture {
  public:
    NoticeCapture();
    ~NoticeCapture();
    NoticeCapture(const NoticeCapture &) = delete;
    NoticeCapture &operator=(const NoticeCapture &) = delete;

    // Ends the capture and returns what was shown, as POSIX's standard error has it.
    std::string text();
    // The boxes shown (empty on POSIX); valid after text().
    const std::vector<ShownBox> &boxes() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace qvx::testing
