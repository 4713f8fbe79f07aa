// The phone's AT interpreter and the commands of the connection: at, at&f, at^sqwe and
// at^sqvx. Plain lines are echoed as typed and answered with CR LF framed lines; tunnelled
// commands get one type-0x06 frame per answer line.
#include "sim/services/connection/at_interpreter.h"

#include "sim/services/connection/lifecycle.h"

#include <algorithm>
#include <cctype>

namespace qvx::sim::connection {
namespace {

constexpr uint8_t at_frame_type = 0x06;
constexpr uint8_t at_text_marker = 0xF0;
// Text bytes of one answer frame: data byte 0 is the 0xF0 mark and the phone keeps the place
// of byte 31 for its text's terminator, so a frame carries at most 30 characters.
constexpr size_t at_frame_text = 30;
constexpr size_t longest_line = 256; // a line of garbage never grows without bound
constexpr UartSettings rccp_uart{19200, 0};

std::string upper(std::string s) {
    for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string framed(const std::string &text) { return "\r\n" + text + "\r\n"; }

// The answer's lines as they go out, the result line last.
std::vector<std::string> reply_lines(const AtReply &reply) {
    std::vector<std::string> lines;
    for (const std::string &l : reply.lines) lines.push_back(reply.bare_lines ? l : framed(l));
    if (!reply.no_result) lines.push_back(framed(reply.ok ? "OK" : "ERROR"));
    return lines;
}

void send_plain_reply(Phone &phone, const AtReply &reply) {
    std::string text;
    for (const std::string &l : reply_lines(reply)) text += l;
    std::vector<uint8_t> bytes(text.begin(), text.end());
    phone.later(phone.turnaround, [&phone, bytes, then = reply.then] {
        phone.send_raw(bytes);
        if (then) then(phone);
    });
}

// One frame per line; a line longer than a frame's text continues in the next.
void send_tunnelled_reply(Phone &phone, const AtReply &reply) {
    phone.later(phone.turnaround, [&phone, lines = reply_lines(reply), then = reply.then] {
        for (const std::string &line : lines) {
            for (size_t at = 0; at == 0 || at < line.size(); at += at_frame_text) {
                const size_t n = std::min(line.size() - at, at_frame_text);
                std::vector<uint8_t> data(1 + n, at_text_marker);
                for (size_t i = 0; i < n; ++i) data[1 + i] = static_cast<uint8_t>(line[at + i]);
                phone.send_frame(at_frame_type, data);
            }
        }
        if (then) then(phone);
    });
}

// A plain line ends at the carriage return. Modems start a command at "AT", so anything
// before it on the line (noise from a mis-clocked PC) is dropped.
void on_plain_byte(Phone &phone, uint8_t byte) {
    auto &at = phone.state<AtInterpreter>();
    if (at.echo) phone.send_raw({byte});
    if (byte != '\r') {
        if (at.line.size() < longest_line) at.line.push_back(static_cast<char>(byte));
        return;
    }
    std::string line;
    line.swap(at.line);
    const std::string up = upper(line);
    const size_t start = up.find("AT");
    if (start == std::string::npos) return;
    send_plain_reply(phone, at.run(phone, line.substr(start), AtChannel::plain));
}

void switch_to_qvx(Phone &phone) {
    auto &m = phone.state<Lifecycle>();
    m.rccp = false;
    phone.set_mode(Mode::service);
}

void switch_to_rccp(Phone &phone) {
    auto &m = phone.state<Lifecycle>();
    m.rccp = true;
    m.mode = mode_word::not_service;
    phone.state<AtInterpreter>().reset_line();
    phone.listen(rccp_uart.baud_rate, rccp_uart.parity);
    phone.set_mode(Mode::at_command);
}

} // namespace

void AtInterpreter::add(const std::string &name, AtHandler handler) {
    commands[upper(name)] = std::move(handler);
}

void AtInterpreter::add_prefix(const std::string &name, AtHandler handler) {
    prefixes[upper(name)] = std::move(handler);
}

AtReply AtInterpreter::run(Phone &phone, const std::string &text, AtChannel channel) {
    history.emplace_back(channel, text);
    const std::string up = upper(text);
    if (up.rfind("AT", 0) != 0) return AtReply{{}, false, {}};
    const std::string rest = text.substr(2);
    const size_t name_end = std::min(rest.find_first_of("=?"), rest.size());
    auto it = commands.find(upper(rest.substr(0, name_end)));
    if (it != commands.end()) return it->second(phone, rest.substr(name_end), channel);
    const std::string up_rest = upper(rest);
    for (const auto &[name, handler] : prefixes)
        if (!name.empty() && up_rest.rfind(name, 0) == 0) return handler(phone, rest.substr(name.size()), channel);
    return AtReply{{}, false, {}};
}

QVX_SIM_SERVICE(at_interpreter_service) {
    auto &at = phone.state<AtInterpreter>();
    at.add("", [](Phone &, const std::string &, AtChannel) { return AtReply{}; });
    at.add("&F", [](Phone &, const std::string &, AtChannel) { return AtReply{}; });
    // ^SQWE: 1 switches the plain line to QVX, 2 switches a QVX phone to RCCP mode.
    at.add("^SQWE", [](Phone &, const std::string &args, AtChannel channel) {
        if (args == "=1") return AtReply{{}, true, channel == AtChannel::plain ? switch_to_qvx : nullptr};
        if (args == "=2") return AtReply{{}, true, switch_to_rccp};
        return AtReply{{}, false, {}};
    });
    // The older spelling of the switch to QVX.
    at.add("^SQVX", [](Phone &, const std::string &args, AtChannel channel) {
        if (args != "=1") return AtReply{{}, false, {}};
        return AtReply{{}, true, channel == AtChannel::plain ? switch_to_qvx : nullptr};
    });

    phone.on_bytes(Mode::at_command, on_plain_byte);
    phone.serve(at_frame_type, at_text_marker, [](Phone &p, const Frame &request) {
        std::string text(request.data.begin() + 1, request.data.end());
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
        send_tunnelled_reply(p, p.state<AtInterpreter>().run(p, text, AtChannel::tunnelled));
    });
}

} // namespace qvx::sim::connection
