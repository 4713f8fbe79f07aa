// The AT interpreter of the phone's running software: on the plain line in normal software
// and RCCP mode, and tunnelled in type-0x06 frames while the phone speaks QVX. Commands come
// from a table that any service can add to (`phone.state<AtInterpreter>().add(...)`).
#pragma once

#include "sim/phone.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qvx::sim::connection {

enum class AtChannel { plain, tunnelled };

struct AtReply {
    std::vector<std::string> lines; // information lines before the result
    bool ok = true;                 // "OK" or "ERROR"
    // Runs once the answer is on its way (a mode switch takes effect after the answer).
    std::function<void(Phone &)> then;
    // Lines go out as they are, without the CR LF around them (the result still has them):
    // some software answers a query in a form of its own.
    bool bare_lines = false;
    // No result line at all (a phone that never finishes its answer).
    bool no_result = false;
};

// `arguments` is what follows the command's name: "=1", "?", "" ...
using AtHandler = std::function<AtReply(Phone &, const std::string &arguments, AtChannel)>;

struct AtInterpreter {
    bool echo = true; // of the plain line

    // A command by its name after "AT", such as "^SQWE", "&F", "+CGSN" or "" for a bare
    // "AT". Names are matched without regard to case; a later add() replaces an earlier one.
    void add(const std::string &name, AtHandler handler);
    // A command whose name is followed directly by its argument ("D" of "ATD112;"): used
    // when no command of the full name exists; the handler gets the text after the name.
    void add_prefix(const std::string &name, AtHandler handler);
    // Runs one command line ("AT..." without its carriage return). Unknown commands and
    // lines that do not start with "AT" are answered with ERROR.
    AtReply run(Phone &phone, const std::string &line, AtChannel channel);

    // Every command line the interpreter ran, as it arrived, with its channel.
    std::vector<std::pair<AtChannel, std::string>> history;

    // The plain line being typed.
    std::string line;
    void reset_line() { line.clear(); }

    std::map<std::string, AtHandler> commands; // by upper-case name
    std::map<std::string, AtHandler> prefixes; // by upper-case name
};

} // namespace qvx::sim::connection
