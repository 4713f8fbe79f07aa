// The platform seam: the only interface through which the library touches the operating
// system (serial lines, time, the settings store, notices). Everything above it is portable.
#pragma once

#include "platform/line.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvx::platform {

// ---- Ports by handle ---------------------------------------------------------------------
// Handles are tokens the platform hands out (never 0, never 0xFFFFFFFF); on Windows a real
// port's handle is its HANDLE truncated to 32 bits. A call on a handle that is not one of
// the open ports fails as a call on a bad handle does.

// Opens the port named "COM<n>" (after mapping through the settings store). Returns the
// handle, or nullopt when the device cannot be opened exclusively.
std::optional<uint32_t> open_port(const std::string &port_name);
// The line behind a handle, or nullptr when the handle is not an open port. Inside an
// exported call it also holds the port for the rest of that call (see CallScope).
Line *line(uint32_t handle);

struct OpenPort;
// What one call holds (CallScope below). Outside the class, so that std::optional sees them
// complete: clang does not take the default member initialisers of a nested struct as known
// within the enclosing class.
struct HeldPort {
    uint32_t handle = 0;
    std::shared_ptr<OpenPort> port;
};
struct HeldPorts {
    std::array<HeldPort, 2> first{};
    size_t count = 0;
    std::vector<HeldPort> more;
};

// One exported call, from the outermost entry on this thread to its return. A port that the
// call touches is held until the call returns, so two threads on one port get whole calls
// one after the other, never interleaved bytes; calls the library makes of its own exports
// run inside the outer one and hold nothing anew. The guard of every export makes one.
class CallScope {
  public:
    CallScope();
    ~CallScope();
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

    // The outermost call on this thread records what it holds here, on its own stack: no
    // thread-local object with a destructor (their clean-up at thread exit is not reliable
    // everywhere), and no allocation for the usual one or two ports.
    void record(uint32_t handle, std::shared_ptr<OpenPort> port);
    bool holds(const OpenPort *port) const;
    // The port this call holds under the handle, if it is still open: a port held is the
    // call's until it returns, so every later use in the call needs neither the table's
    // mutex nor a reference count. nullptr when no open port of that handle is held.
    OpenPort *held_open(uint32_t handle) const;

  private:
    using Held = HeldPort;
    using Holds = HeldPorts;
    // Only the outermost call has any: the calls inside it make and end nothing.
    std::optional<Holds> holds_;
};
// Holds an open port for the current call, waiting while another thread's call holds it.
// False when the handle is not an open port.
bool hold_port(uint32_t handle);
// Closes the line and forgets the handle; false when the handle is unknown or close fails.
bool close_port(uint32_t handle);

// Convenience wrappers that fail on an unknown handle.
bool apply(uint32_t handle, const LineSettings &settings);
bool current_baud_rate(uint32_t handle, uint32_t &baud_rate);
bool set_timeouts(uint32_t handle, uint32_t read_ms, uint32_t write_ms);
bool read(uint32_t handle, uint8_t *buffer, size_t n, size_t &got);
bool write(uint32_t handle, const uint8_t *bytes, size_t n);
bool set_rts(uint32_t handle, bool high);
bool set_dtr(uint32_t handle, bool high);
bool purge(uint32_t handle);
bool clear_errors(uint32_t handle);
bool set_buffer_sizes(uint32_t handle, uint32_t in, uint32_t out);
bool read_configuration(uint32_t handle, DeviceConfiguration &configuration);
bool apply_configuration(uint32_t handle, const DeviceConfiguration &configuration);
bool bytes_waiting(uint32_t handle, size_t &count);
bool purge_receive(uint32_t handle);
// Waits on a handle that is not an open port return at once: there is nothing to wait for.
void sleep_ms(uint32_t handle, uint32_t ms);
uint64_t monotonic_ms(uint32_t handle);
uint64_t counter(uint32_t handle);
uint64_t counter_frequency(uint32_t handle);

// The host's own clock, for code that has no port (and for real lines).
void host_sleep_ms(uint32_t ms);
uint64_t host_monotonic_ms();

// Device name a port opens when the settings store has no mapping for it.
std::string default_device(const std::string &port_name);

// Implemented by each platform: open a real serial device by name, exclusively.
std::unique_ptr<Line> open_device(const std::string &device);

// ---- Settings store -----------------------------------------------------------------------
// The registry's values below the current-configuration root on Windows, a text file in the
// registry editor's export format elsewhere (or wherever $QVX_SETTINGS points).
namespace settings {

enum class Kind { string, dword, binary };

struct Value {
    Kind kind = Kind::string;
    std::string text;           // Kind::string
    uint32_t number = 0;        // Kind::dword
    std::vector<uint8_t> bytes; // Kind::binary
};

// key is a path below the root, such as "QVX_Library" or "QVX_Library\\Ports".
bool key_exists(const std::string &key);
// Creates the key if it is missing; false when it can neither be created nor opened.
bool create_key(const std::string &key);
std::optional<Value> read(const std::string &key, const std::string &name);
bool write(const std::string &key, const std::string &name, const Value &value);

// False while the store exists but cannot be read (a settings file without read permission):
// its port mappings are unknown then, so no port may fall back to its default device.
bool store_readable();

// What a port name maps to in the "Ports" subkey, if anything.
std::optional<std::string> port_mapping(const std::string &port_name);

} // namespace settings

// ---- Files ------------------------------------------------------------------------------
// Creates a file for writing (replacing one of that name) that nobody else can open while it
// is open on Windows; POSIX has no such sharing mode. nullptr when it cannot be created.
std::FILE *create_unshared_file(const char *name);
// Opens a file with fopen's modes. On Windows other programs may go on reading and writing
// it while it is open here, as they may on POSIX. nullptr when it cannot be opened.
std::FILE *open_shared_file(const char *name, const char *mode);
// Opens a regular file for reading in binary mode; nullptr for anything else (a FIFO, a device,
// a folder), which is refused without blocking, or when it cannot be opened.
std::FILE *open_regular_file(const char *name);

// What tells one state of a file from another without reading it: which file it is, its size
// and its last write in nanoseconds since 1970 (POSIX: device, inode, st_mtim; Windows: volume,
// file index, last-write time).
struct FileVersion {
    uint64_t volume = 0, file = 0, size = 0;
    int64_t written_ns = 0;
    bool operator==(const FileVersion &o) const {
        return volume == o.volume && file == o.file && size == o.size && written_ns == o.written_ns;
    }
};
// nullopt when the open file cannot be asked.
std::optional<FileVersion> file_version(std::FILE *file);
// The wall clock file write times are taken from, on the same scale as written_ns.
int64_t file_clock_now_ns();

// ---- Notices ------------------------------------------------------------------------------
// A modal message box with an OK button and the stop icon; returns the button's identifier
// or 0 when no box was shown. caption may be null.
int32_t notice(void *owner, const char *caption, const char *text);

} // namespace qvx::platform
