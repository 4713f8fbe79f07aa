// ports and config: what the settings store holds and what each port name opens.
#include "commands.h"
#include "platform/settings_file.h"
#include "system.h"
#include "text.h"

#include <cctype>
#include <cstdio>

namespace qvx_tool {
namespace {

namespace settings_file = qvx::platform::settings_file;

// Index counts from 0, so COM1 is 0 and COM10 is 9. The index and baud mean something only while
// present is true, and card only while has_card is true; otherwise the zeros are mere defaults.
struct Stored {
    bool present = false, has_card = false;
    int32_t index = 0;
    uint32_t baud = 0, card = 0;
};

// ComPort and Baudrate, and the serial card's type where one is stored (WComReadRegistryEx
// answers only when all three are there).
Stored stored_values() {
    Stored s;
    s.present = WComReadRegistry(&s.index, &s.baud) != 0;
    int32_t index = 0;
    uint32_t baud = 0;
    // The second read fills throwaway copies of index and baud, so those two come from the plain
    // read and only the card is taken from here. The && means has_card can never be true without
    // present.
    s.has_card = s.present && WComReadRegistryEx(&index, &baud, &s.card) != 0;
    return s;
}

std::string store_place(const SettingsStore &store) { return store.is_file ? store.path : "the registry"; }

void report_store(Context &c, const SettingsStore &store) {
    c.report.fact("settings", store_place(store), "settings");
    // The keys readable and bad_line are written only when there is trouble, so whoever parses the
    // report must take their absence as the normal case.
    if (store.unreadable) c.report.object()["readable"] = false;
    if (store.unreadable) c.report.notice(unreadable_text(store));
    if (store.first_bad_line) {
        c.report.object()["bad_line"] = *store.first_bad_line;
        c.report.notice("line " + std::to_string(*store.first_bad_line) + " of " + store.path +
                        " does not parse: its value is absent, and the library rewrites no line of the file");
    }
}

// Turns a port name into the zero-based index the store uses: "com3" is upper-cased, "3" is parsed
// and 2 is returned. COM0, COM11 and a bare COM all fall through to the failure, which quotes the
// text as the user typed it. The failure call must not return, as there is no value to give after
// it.
int32_t stored_port_argument(const std::string &text) {
    std::string name = text;
    for (char &ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (name.rfind("COM", 0) == 0) {
        const auto n = parse_number(name.substr(3));
        if (n && *n >= 1 && *n <= 10) return static_cast<int32_t>(*n - 1);
    }
    tool_failure("reading the arguments", "the stored port is COM1-COM10, not \"" + text + "\"", 2);
}

} // namespace

void cmd_ports(Context &c, bool scan) {
    const SettingsStore store = settings_store();
    const Stored stored = stored_values();
    report_store(c, store);
    json ports = json::array();
    for (int32_t i = 0; i < 10; ++i) {
        const std::string name = port_name(i);
        const auto it = store.mappings.find(name);
        const bool mapped = it != store.mappings.end();
        // A mapping in the store wins over the built-in default for that index, and the simulated
        // flag is judged on whichever of the two was chosen.
        const std::string where = mapped ? it->second : default_device(i);
        const bool is_stored = stored.present && stored.index == i;
        ports.push_back({{"port", name}, {"index", i}, {"device", where}, {"mapped", mapped},
                         {"simulated", is_simulated(where)}, {"stored", is_stored}});
        char line[200];
        // The buffer limits the printed line to 199 characters, so a very long device path is cut
        // here, while the JSON entry above keeps it whole.
        std::snprintf(line, sizeof line, "%-5s  %s%s%s", name.c_str(), where.c_str(), mapped ? "" : "  (default)",
                      is_stored ? "  <- ComPort" : "");
        c.report.data(line);
    }
    c.report.object()["ports"] = ports;
    if (stored.present) {
        c.report.object()["stored"] = {{"port", port_name(stored.index)}, {"baud", stored.baud}};
        c.report.say("stored: " + port_name(stored.index) + " at " + std::to_string(stored.baud) + " baud");
    } else {
        // An explicit null keeps the stored key in the report in both cases, so a reader can tell
        // that nothing is stored from a missing answer.
        c.report.object()["stored"] = nullptr;
        c.report.say("no port stored (ComPort, Baudrate)");
    }
    if (!scan) return;
    // Starting from an array makes an empty scan come out as [] and not null. The devices key
    // exists only when a scan was asked for.
    json devices = json::array();
    const auto found = system::serial_devices();
    c.report.data(found.empty() ? "no serial devices found" : "serial devices present:");
    for (const auto &d : found) {
        devices.push_back({{"device", d.device}, {"description", d.description}});
        c.report.data("  " + d.device + (d.description.empty() ? "" : "  (" + d.description + ")"));
    }
    c.report.object()["devices"] = devices;
}

// Writes first and reports afterwards: the port and baud rate, then the mappings in the order
// given, then a fresh read of the store. Each write takes effect at once, so a mapping that fails
// leaves the earlier writes in place. Without arguments it only reports.
void cmd_config(Context &c, const ConfigArguments &arguments) {
    SettingsStore store = settings_store();
    Stored stored = stored_values();
    if (!arguments.port.empty() || !arguments.baud.empty()) {
        // Whichever half of the pair is not given keeps its stored value. With nothing stored,
        // COM3 alone gives index 2 at 115200 baud, while a baud rate alone leaves -1 and is
        // refused, because there is no port to attach it to.
        const int32_t index = !arguments.port.empty() ? stored_port_argument(arguments.port)
                              : stored.present         ? stored.index
                                                       : -1;
        if (index < 0) tool_failure("storing the port", "no port stored yet: give --store-port COMn too", 2);
        const uint32_t baud = !arguments.baud.empty()
                                  ? static_cast<uint32_t>(number_argument("baud rate", arguments.baud, 4000000))
                                  : stored.present ? stored.baud : 115200;
        // The serial card's type stays what it was.
        const bool ok = stored.has_card ? WComWriteRegistryEx(index, baud, stored.card) : WComWriteRegistry(index, baud);
        if (!ok) {
            // The store was read before the write, so a bad line seen then is given as the cause;
            // otherwise the library's own error is reported.
            if (store.first_bad_line)
                tool_failure("storing the port", "line " + std::to_string(*store.first_bad_line) + " of " + store.path +
                                                     " does not parse, so the file is left as it is");
            library_failure("storing the port");
        }
    }
    for (const auto &mapping : arguments.mappings) {
        // Only the first equals sign splits, so the value may contain more of them. An empty name
        // is refused, but an empty value is passed on.
        const size_t equals = mapping.find('=');
        if (equals == std::string::npos || equals == 0)
            tool_failure("reading the arguments", "--map takes NAME=VALUE, such as COM3=/dev/ttyUSB0", 2);
        const std::string name = mapping.substr(0, equals);
        if (!store.is_file)
            tool_failure("mapping " + name, "the mappings are in the registry here; set QVX_SETTINGS to use a file");
        qvx::platform::settings::Value value;
        value.text = mapping.substr(equals + 1);
        if (!settings_file::write(store.path, "QVX_Library\\Ports", name, value)) {
            if (store.first_bad_line)
                tool_failure("mapping " + name, "line " + std::to_string(*store.first_bad_line) + " of " + store.path +
                                                   " does not parse, so the file is left as it is");
            tool_failure("mapping " + name, "cannot write " + store.path);
        }
    }
    // Both are read again so that the report shows what the store now holds, not what the
    // arguments asked for.
    store = settings_store();
    stored = stored_values();
    report_store(c, store);
    if (stored.present) {
        c.report.object()["stored"] = {{"port", port_name(stored.index)},
                                       {"baud", stored.baud},
                                       {"card", stored.has_card ? json(stored.card) : json(nullptr)}};
        c.report.fact("stored", c.report.object()["stored"], "stored",
                      port_name(stored.index) + " at " + std::to_string(stored.baud) + " baud" +
                          (stored.has_card ? ", serial card " + std::to_string(stored.card) : ""));
    } else {
        c.report.object()["stored"] = nullptr;
        c.report.say("no port stored (ComPort, Baudrate)");
    }
    json mappings = json::object();
    for (const auto &[name, where] : store.mappings) {
        mappings[name] = where;
        c.report.data(name + " = " + where);
    }
    c.report.object()["mappings"] = mappings;
}

} // namespace qvx_tool
