// Which port a command talks to, and the open port itself.
#pragma once

#include "qvx/qvx.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace qvx_tool {

struct GlobalOptions {
    std::string port;        // "0"-"9" or "COM1"-"COM10"; empty: not given
    bool sim = false;        // the simulated phone through a "sim:fast" port
    std::string sim_profile; // its starting state; empty: the tool's choice
    uint32_t baud = 0;       // 0: the stored "Baudrate", else 115200
    std::string trace;       // trace file for the port, if any
    bool json = false;
    bool quiet = false;
};

// The settings file the library reads ($QVX_SETTINGS, else the per-user file).
std::string settings_path();
// "COM1" -> value of the "Ports" key, read from that file (the C API has no call for it).
std::map<std::string, std::string> port_mappings();

// For --sim: a temporary settings file that maps COM1 to "sim:fast[:PROFILE]", named in
// $QVX_SETTINGS for the library, removed again when the tool ends.
class SimulatedPortSettings {
  public:
    explicit SimulatedPortSettings(const std::string &profile);
    ~SimulatedPortSettings();
    SimulatedPortSettings(const SimulatedPortSettings &) = delete;
    SimulatedPortSettings &operator=(const SimulatedPortSettings &) = delete;

  private:
    std::string path_;
};

struct PortChoice {
    int32_t index = 0;
    uint32_t baud = 115200;
    bool simulated = false; // the port's mapping is a simulated phone
    std::string where;      // what the port name maps to
};
// --port or --sim, else the stored "ComPort"/"Baudrate"; throws Failure (exit 2) when none.
PortChoice choose_port(const GlobalOptions &options);
std::string port_name(int32_t index); // "COM1" for 0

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
    bool trace_is_temporary_ = false;
};

} // namespace qvx_tool
