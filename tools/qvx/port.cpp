/*
 * Turns the command line and the stored settings into an open port. choose_port decides on a port
 * index and speed; a device path or simulated phone is not an index, so it is mapped to a port
 * name in a temporary settings file, which QVX_SETTINGS then points the library to. That has to
 * happen before a Port is built from the choice, since WComOpen takes only the index. Port owns
 * the handle and the trace, and traced_ms reads the phone line's time back from that trace file.
 */
#include "port.h"

#include "platform/settings_file.h"
#include "report.h"
#include "sim_profiles.h"
#include "system.h"
#include "text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace qvx_tool {
namespace settings_file = qvx::platform::settings_file;
namespace settings = qvx::platform::settings;
namespace {

constexpr const char *ports_key = "QVX_Library\\Ports";

bool same_text(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    // The casts matter: tolower is undefined for a negative char, which a byte above 127 can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string upper(std::string s) {
    for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Nothing means the file could not be opened; an empty file gives an empty string.
std::optional<std::string> file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// "COM1".."COM10" -> 0..9.
std::optional<int32_t> com_index(const std::string &text) {
    const std::string name = upper(text);
    if (name.rfind("COM", 0) != 0) return std::nullopt;
    const auto n = parse_number(name.substr(3));
    // "com3" gives 2 and "COM10" gives 9. The length limit of five characters refuses longer
    // spellings of a number that would otherwise be in range.
    if (!n || *n < 1 || *n > 10 || name.size() > 5) return std::nullopt;
    return static_cast<int32_t>(*n - 1);
}

using Mapping = std::pair<std::string, std::string>; // port name, value

// A settings file for the tool's run: the user's settings (their lines that parse, which is
// what the library reads of them) and the tool's mappings, the port's first.
std::shared_ptr<TemporaryFile> settings_with_mappings(const SettingsStore &store, const std::vector<Mapping> &mappings) {
    // Needs at least one mapping; choose_port always passes the one for the port itself.
    const std::string step = "preparing the port " + mappings.front().second;
    std::string copied;
    int32_t stored_index = 0, ignored = 0;
    uint32_t stored_baud = 0, card = 0, ignored_baud = 0;
    // Read before QVX_SETTINGS is changed below, because afterwards the library would look in the
    // new file. When the settings are a file, the stored values come over with its copied lines
    // instead.
    const bool stored = !store.is_file && WComReadRegistry(&stored_index, &stored_baud);
    const bool has_card = stored && WComReadRegistryEx(&ignored, &ignored_baud, &card);
    if (store.is_file) {
        if (store.unreadable) tool_failure(step, unreadable_text(store));
        if (const auto text = file_text(store.path)) {
            for (const auto &line : settings_file::parse(*text))
                if (line.kind != settings_file::Line::bad_line) copied += line.text + "\n";
        }
    }
    // Shared, so that PortChoice and its copies keep the file in place for as long as the port may
    // need it.
    auto file = std::make_shared<TemporaryFile>("qvx-port", ".reg");
    {
        std::ofstream out(file->path(), std::ios::binary);
        out << (copied.empty() ? "Windows Registry Editor Version 5.00\n\n"
                                 "; written by qvx for one run, removed when it ends\n"
                               : copied);
        // Closed before the check, so that an error in flushing the buffered text is noticed as
        // well.
        out.close();
        if (!out) tool_failure(step, "cannot write " + file->path());
    }
    for (const auto &[name, value] : mappings) {
        settings::Value mapping;
        mapping.kind = settings::Kind::string;
        mapping.text = value;
        if (!settings_file::write(file->path(), ports_key, name, mapping))
            tool_failure(step, "cannot write the mapping into " + file->path());
    }
    // Switches the library to the new file only once the mappings are in it. The registry values
    // are written after this line so that they land in the temporary file and not in the user's
    // registry.
    system::set_environment("QVX_SETTINGS", file->path());
    // From the registry, the stored values come over through the library's own writer.
    if (has_card) WComWriteRegistryEx(stored_index, stored_baud, card);
    else if (stored) WComWriteRegistry(stored_index, stored_baud);
    return file;
}

// A simulated phone's value names one of the profiles the phone knows.
void check_simulated_value(const std::string &value) {
    // Cuts off "sim:" and then "fast": "sim:fast:off" leaves "off", and so does "sim:off". "sim"
    // and "sim:fast" leave nothing, which asks for no particular profile and is accepted.
    std::string profile = value.size() > 4 ? value.substr(4) : "";
    if (profile == "fast") profile.clear();
    else if (profile.rfind("fast:", 0) == 0) profile = profile.substr(5);
    if (profile.empty()) return;
    std::string names;
    for (const char *name : sim_profile_names) {
        if (profile == name) return;
        names += std::string(names.empty() ? "" : ", ") + name;
    }
    // Reached only when no name matched, so `names` holds the full list by now. The 2 is the exit
    // status for a wrong choice on the command line.
    tool_failure("choosing the simulated phone",
                 "no simulated phone profile \"" + profile + "\"; the profiles are " + names, 2);
}

} // namespace

SettingsStore settings_store() {
    SettingsStore store;
#if defined(_WIN32)
    store.is_file = settings_file::override_path().has_value();
#endif
    if (!store.is_file) return store;
    store.path = settings_file::default_path();
    store.unreadable = settings_file::file_state(store.path) == settings_file::FileState::unreadable;
    // The error_code form does not throw, so a settings file that does not exist simply leaves
    // too_large unset.
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(store.path, ec);
    if (!ec && size > settings_file::max_file_size) store.too_large = size;
    // The library reads nothing of such a file, and neither does the tool.
    if (store.unreadable) return store;
    const auto text = file_text(store.path);
    if (!text) return store;
    const auto lines = settings_file::parse(*text);
    std::string section;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto &line = lines[i];
        // Only the first bad line is kept, counted from 1 as an editor shows it.
        if (line.kind == settings_file::Line::bad_line && !store.first_bad_line)
            store.first_bad_line = static_cast<int>(i + 1);
        // The section stays in force for the lines after it until another section line appears.
        if (line.kind == settings_file::Line::section_line) section = line.section;
        if (line.kind == settings_file::Line::value_line && same_text(section, ports_key) &&
            line.value.kind == settings::Kind::string) {
            // Names that spell a port are brought to one form, "com3" to "COM3", so that lookups
            // by port_name find them; other names are kept as written. A later line for the same
            // port replaces an earlier one.
            const auto index = com_index(line.name);
            store.mappings[index ? port_name(*index) : line.name] = line.value.text;
        }
    }
    return store;
}

std::string unreadable_text(const SettingsStore &store) {
    if (store.too_large)
        return "the settings file " + store.path + " is " + std::to_string(*store.too_large) +
               " bytes, more than the " + std::to_string(settings_file::max_file_size) +
               " a settings file may have: the library reads it as a file it cannot read, so no port opens";
    return "the settings file " + store.path + " exists but cannot be read: no port opens";
}

std::string port_name(int32_t index) { return "COM" + std::to_string(index + 1); }

std::string default_device(int32_t index) {
#if defined(_WIN32)
    // Windows opens COM10 and above only with this device prefix, so it is used for all of them.
    return "\\\\.\\" + port_name(index);
#else
    return "/dev/ttyS" + std::to_string(index);
#endif
}

// "COM1" gives 0, but a bare "1" gives 1, which is COM2. Text that is neither gives nothing, and
// choose_port then takes it as a device or settings value. A bare number above 9 is an error and
// is not tried as a device.
std::optional<int32_t> port_index(const std::string &text, const std::string &option) {
    if (const auto index = com_index(text)) return index;
    const auto n = parse_number(text);
    if (!n) return std::nullopt;
    if (*n > 9)
        tool_failure("choosing the port", "a bare " + option + " number is the 0-based index 0-9 (0 is COM1), not " + text, 2);
    return static_cast<int32_t>(*n);
}

bool is_simulated(const std::string &where) { return where == "sim" || where.rfind("sim:", 0) == 0; }

PortChoice choose_port(const GlobalOptions &options) {
    PortChoice choice;
    const SettingsStore store = settings_store();
    if (store.unreadable) tool_failure("choosing the port", unreadable_text(store));
    std::optional<std::string> value; // a mapping the tool adds for this run
    if (options.sim) {
        value = "sim:fast" + (options.sim_profile.empty() ? "" : ":" + options.sim_profile);
    } else if (!options.port.empty()) {
        // With an index the user's own mapping for that port stays in effect. Any other text
        // becomes a mapping for this run.
        if (const auto index = port_index(options.port, "--port")) choice.index = *index;
        else value = options.port;
    } else {
        int32_t index = 0;
        uint32_t speed = 0;
        if (!WComReadRegistry(&index, &speed) || index < 0 || index > 9) {
            throw Failure("choosing the port",
                          {{"step", "choosing the port"},
                           {"error", "no port given and none stored in " +
                                         (store.is_file ? store.path : std::string("the registry"))},
                           {"hint", "use --port COMn, a device path or a settings value such as sim:fast, "
                                    "or --sim for the simulated phone"}},
                          2);
        }
        choice.index = index;
        // The stored speed is used only when the port also comes from the store and --baud was not
        // given.
        if (options.baud == 0) choice.baud = speed;
    }
    if (value) {
        const bool phone = is_simulated(*value);
        if (phone) check_simulated_value(*value);
        // The first port names the user's settings leave free, so their mappings stay as they are.
        std::vector<int32_t> free;
        for (int32_t i = 0; i < 10; ++i)
            if (!store.mappings.count(port_name(i))) free.push_back(i);
        // If all ten names are mapped, index 0 is taken and its mapping gives way in the temporary
        // file only.
        choice.index = free.empty() ? 0 : free.front();
        std::vector<Mapping> mappings = {{port_name(choice.index), *value}};
        // A simulated phone comes with the IrDA adapter facing it on the next free port.
        if (phone && free.size() > 1) {
            // With COM1 and COM2 mapped by the user, the phone gets COM3 and the adapter COM4,
            // whose value "sim:irda:COM3" points back to the phone. With a single free name there
            // is no adapter.
            choice.adapter_index = free[1];
            mappings.emplace_back(port_name(free[1]), "sim:irda:" + port_name(choice.index));
        }
        // Keeping the file in the choice ties its lifetime to the choice, of which Port holds a
        // copy.
        choice.settings = settings_with_mappings(store, mappings);
        choice.where = *value;
    } else {
        const auto it = store.mappings.find(port_name(choice.index));
        choice.where = it != store.mappings.end() ? it->second : default_device(choice.index);
    }
    if (options.baud != 0) choice.baud = options.baud;
    // Judged by what the port leads to, so a plain COM name that the settings map to a "sim:"
    // value counts as simulated too.
    choice.simulated = is_simulated(choice.where);
    return choice;
}

Port::Port(const PortChoice &choice, const std::string &trace_file) : choice_(choice) {
    trace_file_ = trace_file;
    if (trace_file_ == "-") {
        // The caller wants the port's clock but no trace of its own.
        temporary_trace_ = std::make_unique<TemporaryFile>("qvx-trace", ".txt");
        trace_file_ = temporary_trace_->path();
    } else if (!trace_file_.empty()) {
        // Checked before the port opens: the library's own failure would not say it was the file.
        std::FILE *f = std::fopen(trace_file_.c_str(), "a");
        if (!f) tool_failure("opening the trace " + trace_file_, std::strerror(errno));
        std::fclose(f);
    }
    handle_ = WComOpen(choice.index, choice.baud);
    if (handle_ == QVX_INVALID_HANDLE) {
        try {
            // library_failure throws. The Failure is caught by reference and rethrown with a bare
            // throw, so the two added details travel with the same object.
            library_failure("opening " + port_name(choice.index) + " (" + choice.where + ")");
        } catch (Failure &f) {
            f.detail["port"] = port_name(choice.index);
            f.detail["device"] = choice.where;
            throw;
        }
    }
    if (!trace_file_.empty() && !WComStartDebugging(handle_, trace_file_.c_str()))
        library_failure("starting the trace " + trace_file_);
}

Port::~Port() {
    // The trace is stopped first because that call needs the handle, which WComClose ends.
    if (!trace_file_.empty()) WComStopDebugging(handle_);
    if (handle_ != QVX_INVALID_HANDLE) WComClose(handle_);
}

std::optional<int64_t> Port::traced_ms() const {
    if (trace_file_.empty()) return std::nullopt;
    std::ifstream in(trace_file_, std::ios::binary);
    // The latest stamp is near the end: a bar asks often, and the trace grows.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Reads at most the last 4096 bytes. The first line may be cut in half by this, which does no
    // harm as long as a later line carries a stamp, since the last one found wins.
    in.seekg(size > 4096 ? size - 4096 : 0);
    std::string line;
    std::optional<int64_t> last;
    while (std::getline(in, line)) {
        // Takes the last " T:" in the line, so the same characters earlier in it are passed over;
        // the 3 below skips the marker itself. Lines without a stamp are ignored, and a trace with
        // none gives nothing.
        const size_t t = line.rfind(" T:");
        if (t == std::string::npos) continue;
        last = std::strtoll(line.c_str() + t + 3, nullptr, 10);
    }
    return last;
}

} // namespace qvx_tool
