#include "port.h"

#include "report.h"
#include "text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace qvx_tool {
namespace {

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A quoted string of the settings file at text[i] ('"'), with \\ and \" escapes.
std::optional<std::string> quoted(const std::string &text, size_t &i) {
    if (i >= text.size() || text[i] != '"') return std::nullopt;
    std::string out;
    for (++i; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[++i];
        } else if (text[i] == '"') {
            ++i;
            return out;
        } else {
            out += text[i];
        }
    }
    return std::nullopt;
}

std::string temporary_path(const std::string &stem, const std::string &suffix) {
    const char *dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/" + stem + "-XXXXXX" + suffix;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemps(buffer.data(), static_cast<int>(suffix.size()));
    if (fd < 0) tool_failure("making a temporary file", "cannot create " + pattern);
    close(fd);
    return buffer.data();
}

} // namespace

std::string settings_path() {
    if (const char *p = std::getenv("QVX_SETTINGS"); p && *p) return p;
    if (const char *x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/qvx/settings.reg";
    if (const char *h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/qvx/settings.reg";
    return {};
}

std::map<std::string, std::string> port_mappings() {
    std::map<std::string, std::string> mappings;
    std::ifstream in(settings_path());
    std::string line;
    bool in_ports = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            in_ports = lower(line) == "[qvx_library\\ports]";
            continue;
        }
        if (!in_ports) continue;
        size_t i = 0;
        auto name = quoted(line, i);
        if (!name || i >= line.size() || line[i] != '=') continue;
        ++i;
        auto value = quoted(line, i);
        if (!value || i != line.size()) continue;
        std::string key = name->size() > 3 ? "COM" + name->substr(3) : *name;
        for (size_t k = 0; k < 3 && k < key.size(); ++k) key[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[k])));
        mappings[key] = *value;
    }
    return mappings;
}

SimulatedPortSettings::SimulatedPortSettings(const std::string &profile) {
    path_ = temporary_path("qvx-sim", ".reg");
    std::ofstream out(path_);
    out << "Windows Registry Editor Version 5.00\n\n"
        << "; written by qvx --sim, removed when it ends\n"
        << "[QVX_Library]\n\"ComPort\"=hex:01\n\"Baudrate\"=dword:0001c200\n"
        // A serial card that takes the speeds above 115200, so that `speed` can use them.
        << "\"SerialCard\"=dword:00000002\n\n"
        << "[QVX_Library\\Ports]\n\"COM1\"=\"sim:fast" << (profile.empty() ? "" : ":" + profile)
        << "\"\n";
    out.close();
    if (!out) tool_failure("writing the simulated port's settings", "cannot write " + path_);
    setenv("QVX_SETTINGS", path_.c_str(), 1);
}

SimulatedPortSettings::~SimulatedPortSettings() { std::remove(path_.c_str()); }

std::string port_name(int32_t index) { return "COM" + std::to_string(index + 1); }

PortChoice choose_port(const GlobalOptions &options) {
    PortChoice choice;
    if (options.sim) {
        choice.index = 0;
    } else if (!options.port.empty()) {
        const std::string upper_name = [&] {
            std::string s = options.port;
            for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return s;
        }();
        std::optional<uint64_t> n;
        if (upper_name.rfind("COM", 0) == 0) {
            n = parse_number(upper_name.substr(3));
            if (n && (*n < 1 || *n > 10)) n.reset();
            if (n) *n -= 1;
        } else {
            n = parse_number(upper_name);
            if (n && *n > 9) n.reset();
        }
        if (!n) tool_failure("choosing the port", "--port takes 0-9 or COM1-COM10, not \"" + options.port + "\"", 2);
        choice.index = static_cast<int32_t>(*n);
    } else {
        int32_t index = 0;
        uint32_t speed = 0;
        if (!WComReadRegistry(&index, &speed) || index < 0 || index > 9) {
            Failure f("choosing the port",
                      {{"step", "choosing the port"},
                       {"error", "no port given and none stored in " + settings_path()},
                       {"hint", "use --port N (0-9 or COM1-COM10), or --sim for the simulated phone"}},
                      2);
            throw f;
        }
        choice.index = index;
        if (options.baud == 0) choice.baud = speed;
    }
    if (options.baud != 0) choice.baud = options.baud;
    const auto mappings = port_mappings();
    const auto it = mappings.find(port_name(choice.index));
    choice.where = it != mappings.end() ? it->second : "/dev/ttyS" + std::to_string(choice.index);
    choice.simulated = choice.where == "sim" || choice.where.rfind("sim:", 0) == 0;
    return choice;
}

Port::Port(const PortChoice &choice, const std::string &trace_file) : choice_(choice) {
    handle_ = WComOpen(choice.index, choice.baud);
    if (handle_ == QVX_INVALID_HANDLE) {
        try {
            library_failure("opening " + port_name(choice.index) + " (" + choice.where + ")");
        } catch (Failure &f) {
            f.detail["port"] = port_name(choice.index);
            f.detail["device"] = choice.where;
            throw;
        }
    }
    trace_file_ = trace_file;
    if (trace_file_.empty()) return;
    if (trace_file_ == "-") {
        // The caller wants the port's clock but no trace of its own.
        trace_file_ = temporary_path("qvx-trace", ".txt");
        trace_is_temporary_ = true;
    }
    if (!WComStartDebugging(handle_, trace_file_.c_str())) library_failure("starting the trace " + trace_file_);
}

Port::~Port() {
    if (!trace_file_.empty()) WComStopDebugging(handle_);
    if (trace_is_temporary_) std::remove(trace_file_.c_str());
    if (handle_ != QVX_INVALID_HANDLE) WComClose(handle_);
}

std::optional<int64_t> Port::traced_ms() const {
    if (trace_file_.empty()) return std::nullopt;
    std::ifstream in(trace_file_, std::ios::binary);
    std::string line;
    std::optional<int64_t> last;
    while (std::getline(in, line)) {
        const size_t t = line.rfind(" T:");
        if (t == std::string::npos) continue;
        last = std::strtoll(line.c_str() + t + 3, nullptr, 10);
    }
    return last;
}

} // namespace qvx_tool
