/*
 * Decodes a Telnet byte stream one byte at a time and builds the sequences to send back. The
 * decoder's state, pending verb and partial payload live in members, so a sequence split between
 * two feed calls resumes where it stopped. Results go to the sink as soon as they are complete.
 * The builders keep no state.
 */
#include "platform/network/telnet.h"

namespace qvx::platform::telnet {

void Decoder::feed(const uint8_t *bytes, size_t n, Sink &sink) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        switch (state_) {
        case State::data:
            if (b == iac) state_ = State::command;
            else sink.data(b);
            break;
        case State::command:
            // Set first, so that a command matching no branch below falls back to plain data.
            state_ = State::data;
            if (b == iac) sink.data(iac);
            else if (b >= will && b <= dont) verb_ = b, state_ = State::verb;
            else if (b == sb) state_ = State::sub_option;
            // Any other command (NOP, GA, a stray SE) carries nothing for a serial line.
            break;
        case State::verb:
            sink.negotiation(verb_, b);
            state_ = State::data;
            break;
        case State::sub_option:
            sub_option_ = b;
            payload_.clear();
            sub_overflow_ = false;
            state_ = State::sub;
            break;
        case State::sub:
            // IAC may be half of a doubled 255 or the start of the end mark; the next byte
            // decides.
            if (b == iac) state_ = State::sub_iac;
            else if (payload_.size() < max_payload) payload_.push_back(b);
            else sub_overflow_ = true;
            break;
        case State::sub_iac:
            if (b == iac) {
                if (payload_.size() < max_payload) payload_.push_back(iac);
                else sub_overflow_ = true;
                state_ = State::sub;
            } else if (b == se) {
                if (!sub_overflow_) sink.subnegotiation(sub_option_, payload_);
                state_ = State::data;
            } else {
                // A subnegotiation cut off by another command: drop it and read that command.
                state_ = State::command;
                // Steps back so the loop reads this byte again as a command: after IAC, 251
                // becomes a verb. At index 0 the unsigned wrap is undone by ++i.
                --i;
            }
            break;
        }
    }
}

void escape(const uint8_t *bytes, size_t n, std::vector<uint8_t> &out) {
    for (size_t i = 0; i < n; ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == iac) out.push_back(iac);
    }
}

std::vector<uint8_t> negotiation(uint8_t verb, uint8_t option) { return {iac, verb, option}; }

std::vector<uint8_t> com_port(uint8_t command, const std::vector<uint8_t> &value) {
    std::vector<uint8_t> out{iac, sb, option_com_port, command};
    escape(value.data(), value.size(), out);
    // Added after escaping, since a doubled IAC would read as payload. Command 5 with value {255}
    // gives 255 250 44 5 255 255 255 240.
    out.push_back(iac);
    out.push_back(se);
    return out;
}

} // namespace qvx::platform::telnet
