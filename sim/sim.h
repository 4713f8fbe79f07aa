// How simulated phones are reached from the library's ports: in-process (the test suite
// plugs a phone into a port name) or by a port name the settings store maps to "sim:...".
// Both go through the "sim" line scheme, which this part of the phone registers with the
// platform's port table.
#pragma once

#include "platform/line.h"
#include "sim/phone.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx::sim {

// The next opens of port_name ("COM1" ...) connect to this phone until unplugged. The
// phone runs on the clock it was made with (the shared virtual clock by default).
void plug(const std::string &port_name, std::shared_ptr<Phone> phone);
// The next opens of port_name get a line from `make` instead (a peer of a benchmark's or
// fuzzer's own, such as a PreparedLine), until unplugged.
void plug_line(const std::string &port_name, std::function<std::unique_ptr<platform::Line>()> make);
void unplug(const std::string &port_name);
void unplug_all();
std::shared_ptr<Phone> plugged(const std::string &port_name);

// What the "sim" scheme opens for a port: "sim", "sim:PROFILE", "sim:fast" or
// "sim:fast:PROFILE" (fast = virtual time, else real time). The phone is made at the first
// open and kept for later opens of the port while the value stays the same. A phone plugged
// into the port comes first, whatever the port's value.

// A line to a phone, on the phone's clock.
std::unique_ptr<platform::Line> make_line(std::shared_ptr<Phone> phone);
// The PC's end of another wire (a second device beside a phone, such as an infrared
// adapter), on the wire's clock; `owner` keeps the wire alive while the line is open.
std::unique_ptr<platform::Line> make_line(std::shared_ptr<void> owner, Wire &wire);

// A device beside a phone that a port's settings value can name as "sim:KIND:COM<n>": the
// KIND device facing the phone of COM<n> (open already, or plugged). Registered by the
// service that models the device (the infrared adapter, "irda").
using CompanionLine = std::unique_ptr<platform::Line> (*)(std::shared_ptr<Phone> phone);
void register_companion(const std::string &kind, CompanionLine open);

// Starting states for phones made from a port name. A profile sets mode, line speed and the
// contents of the phone's models. Registered with QVX_SIM_PROFILE.
using ProfileSetup = void (*)(Phone &);
struct ProfileRegistration {
    ProfileRegistration(const char *name, ProfileSetup setup);
};
// Builds a phone in the named profile ("" is the default profile); null if unknown.
std::shared_ptr<Phone> make_phone(const std::string &profile, Scheduler &clock);
// The names of the registered profiles.
std::vector<std::string> profile_names();

// Used as QVX_SIM_SERVICE is, with the same anchor.
#define QVX_SIM_PROFILE(ident, name)                                                              \
    extern "C" const char qvx_registered_sim_profile_##ident = 0;                                  \
    static void ident(::qvx::sim::Phone &);                                                        \
    static const ::qvx::sim::ProfileRegistration ident##_registration(name, ident);              \
    static void ident(::qvx::sim::Phone &phone)

// Back to a freshly loaded library: no plugs, the virtual clock at 0. Registered as a reset
// hook that runs after the library's ports are closed.
void reset();

} // namespace qvx::sim
