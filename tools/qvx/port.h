// Which port a command talks to, and the open port itself.
#pragma once

#include "qvx/qvx.h"
#include "temporary.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace qvx_tool {

struct GlobalOptions {
    std::string port;        // COM1-COM10, a bare 0-based index, a device path or a settings value
    bool sim = false;        // the simulated phone through a "sim:fast" port
    std::string sim_profile; // its starting state; empty: the tool's choice
    uint32_t baud = 0;       // 0: the stored "Baudrate", else 115200
    std::string trace;       // trace file for the port, if any
    bool json = false;
    bool quiet = false;
};

// The settings store the library reads: a file ($QVX_SETTINGS, else the per-user file), or on
// Windows without $QVX_SETTINGS the registry.
struct SettingsStore {
    bool is_file = true;
    std::string path;                                // the file, when is_file
    bool unreadable = false;                         // there, but it cannot be read
    std::optional<uintmax_t> too_large;              // its size, when above what the library reads
    std::optional<int> first_bad_line;               // 1-based, the first line that does not parse
    std::map<std::string, std::string> mappings;     // "COM1" -> value of [QVX_Library\Ports]
};
SettingsStore settings_store();
// Why the library reads no value of an unreadable store, for the user.
std::string unreadable_text(const SettingsStore &store);

std::string port_name(int32_t index); // "COM1" for 0
// What a port opens when the store maps nothing to it.
std::string default_device(int32_t index);
bool is_simulated(const std::string &where);
// "COM1"-"COM10" or a bare 0-based index 0-9 (`option` names where it came from); nullopt
// for anything else, such as a device path. A bare number above 9 fails (exit 2).
std::optional<int32_t> port_index(const std::string &text, const std::string &option);

// The port a command opens. For a device path or a settings value given with --port (or
// --sim), a temporary settings file holds a copy of the user's settings with that mapping
// added (and a simulated phone's adapter), named in $QVX_SETTINGS for the library while the
// tool runs.
struct PortChoice {
    int32_t index = 0;
    uint32_t baud = 115200;
    bool simulated = false; // the port's mapping is a simulated phone
    std::string where;      // what the port name maps to
    // For a simulated phone the tool mapped: the port of the IrDA adapter facing it
    // ("sim:irda:COM<n>"), the next port name the user's settings leave free.
    std::optional<int32_t> adapter_index;
    std::shared_ptr<TemporaryFile> settings;
};
// --port or --sim, else the stored "ComPort"/"Baudrate"; throws Failure (exit 2) when none.
PortChoice choose_port(const GlobalOptions &options);

// An open port: WComOpen on construction, the trace attached if asked for, WComClose at the end.
class Port {
  public:
    Port(const PortChoice &choice, const std::string &trace_file);
    ~Port();
    Port(const Port &) = delete;
    Port &operator=(const Port &) = delete;

    QvxHandle handle() const { return handle_; }
    const PortChoice &choice() const { return choice_; }
    // Milliseconds on the port's clock since the trace started (the clock of the line, so
    // virtual time on a simulated port): the time stamp of the trace's latest line.
    std::optional<int64_t> traced_ms() const;

  private:
    PortChoice choice_;
    QvxHandle handle_ = QVX_INVALID_HANDLE;
    std::string trace_file_;
    std::unique_ptr<TemporaryFile> temporary_trace_;
};

} // namespace qvx_tool
