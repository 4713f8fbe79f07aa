/*
 * Reads copy from the prepared bytes at a shared position, which writes and purges move according
 * to the replay mode. Line settings are kept only to be reported back, apart from the read
 * time-out, which drives the counter clock.
 */
#include "sim/prepared_line.h"

#include <algorithm>
#include <cstring>

namespace qvx::sim {

bool PreparedLine::apply(const platform::LineSettings &settings) {
    // Refused settings leave the previous baud rate in place; parity is checked but not stored.
    if (settings.baud_rate == 0 || settings.parity > 4) return false;
    baud_rate_ = settings.baud_rate;
    return true;
}

bool PreparedLine::current_baud_rate(uint32_t &baud_rate) {
    baud_rate = baud_rate_;
    return true;
}

bool PreparedLine::set_timeouts(uint32_t read_ms, uint32_t) {
    read_timeout_ms_ = read_ms;
    return true;
}

bool PreparedLine::read(uint8_t *buffer, size_t n, size_t &got) {
    // The position never passes the size, so this cannot wrap: with 10 bytes, position 8 and n =
    // 4, got is 2 and the clock advances by one full time-out.
    got = std::min(n, size_ - position_);
    if (got) std::memcpy(buffer, bytes_ + position_, got);
    position_ += got;
    // A read that comes back short has waited out its time-out.
    if (got < n) now_ms_ += read_timeout_ms_;
    return true;
}

bool PreparedLine::write(const uint8_t *, size_t n, size_t &written) {
    ++writes_;
    bytes_written_ += n;
    written = n;
    if (replay_ == Replay::on_each_write) position_ = 0;
    return true;
}

bool PreparedLine::purge() {
    // With on_each_write the position stays, so a purge after a write does not lose the replayed
    // answer.
    if (replay_ == Replay::once) position_ = size_;
    return true;
}

bool PreparedLine::purge_receive() { return purge(); }

bool PreparedLine::read_configuration(platform::DeviceConfiguration &configuration) {
    configuration.settings = {baud_rate_, 0};
    configuration.dtr_control = dtr_control_;
    configuration.rts_control = rts_control_;
    return true;
}

bool PreparedLine::apply_configuration(const platform::DeviceConfiguration &configuration) {
    // Checked first, so a refusal leaves the DTR and RTS controls unchanged too.
    if (!apply(configuration.settings)) return false;
    dtr_control_ = configuration.dtr_control;
    rts_control_ = configuration.rts_control;
    return true;
}

// Everything prepared is there at once.
bool PreparedLine::bytes_waiting(size_t &count) {
    count = size_ - std::min(position_, size_);
    return true;
}

} // namespace qvx::sim
