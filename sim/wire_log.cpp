/*
 * Turns logged wire bytes into text lines and appends them to a file. take() collects bytes in
 * line_, which survives between calls, and flushed_line() renders it without clearing it, so
 * take() clears it after each rendering. The text is gathered first and the file is opened at most
 * once a call, when there is something to write.
 */
#include "sim/wire_log.h"

#include <cstdio>
#include <cstdlib>

namespace qvx::sim {
namespace {
constexpr size_t bytes_a_line = 32;

void append_hex(std::string &out, uint8_t byte) {
    static const char digits[] = "0123456789ABCDEF";
    out += ' ';
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}
} // namespace

// line_ must not be empty, since front() supplies the direction.
std::string WireLogFile::flushed_line() const {
    std::string text = line_.front().direction == Direction::to_phone ? ">" : "<";
    bool misheard = false;
    for (const WireByte &b : line_) {
        append_hex(text, b.byte);
        misheard = misheard || b.seen != b.byte;
    }
    if (misheard) {
        text += " | heard";
        for (const WireByte &b : line_) append_hex(text, b.seen);
    }
    return text + "\n";
}

bool WireLogFile::take(Wire *wire, bool end_line) {
    std::string text;
    if (wire) {
        for (const WireByte &b : wire->log()) {
            // The size is tested before a byte is added, so a full line of 32 stays pending until
            // a 33rd byte or end_line.
            if (!line_.empty() && (line_.front().direction != b.direction || line_.size() == bytes_a_line)) {
                text += flushed_line();
                line_.clear();
            }
            line_.push_back(b);
        }
        wire->clear_log();
    }
    if (end_line && !line_.empty()) {
        text += flushed_line();
        line_.clear();
    }
    if (text.empty()) return !failed_;
    std::FILE *f = std::fopen(path_.c_str(), "ab");
    const bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && std::fclose(f) != 0) failed_ = true;
    // failed_ is never reset: after one failure each later call returns false, though it still
    // tries to append.
    failed_ = failed_ || !written;
    return !failed_;
}

std::string wire_log_path_from_environment() {
    const char *path = std::getenv("QVX_SIM_WIRE_LOG");
    return path ? path : "";
}

} // namespace qvx::sim
