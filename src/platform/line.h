// The platform seam's line: what every serial line offers the library (a real device, a
// simulated phone, a device server on the network), and how a kind of line that a settings
// value names registers itself with the port table. The simulated phone sees the platform
// through this header alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvx::platform {

enum class Parity : uint8_t { none = 0, odd = 1, even = 2, mark = 3, space = 4 };

// The line settings a port is configured with. Everything but baud rate and parity is fixed
// (8 data bits, one stop bit, no flow control, binary, RTS control enabled, DTR control off).
struct LineSettings {
    uint32_t baud_rate = 0;
    uint8_t parity = 0; // a Parity code; kept as the byte callers hand in
};

// The device's configuration as the device reports it, with the modem lines' control: on
// raises the line for as long as the port is open (a DCB's DTR/RTS control, the modem lines
// on POSIX).
struct DeviceConfiguration {
    LineSettings settings;
    bool dtr_control = false;
    bool rts_control = false;
};

// An open serial line: a real device or a simulated phone. Every wait belongs to a line so
// that a simulated line on virtual time advances its clock instead of sleeping.
class Line {
  public:
    virtual ~Line() = default;

    virtual bool apply(const LineSettings &settings) = 0;
    virtual bool current_baud_rate(uint32_t &baud_rate) = 0;
    // Total time-outs in ms; a read returns what has arrived when its time-out ends.
    virtual bool set_timeouts(uint32_t read_ms, uint32_t write_ms) = 0;
    // Reads up to n bytes. Returns false only when the read call itself fails; a time-out
    // with fewer bytes (even none) is a success with got < n.
    virtual bool read(uint8_t *buffer, size_t n, size_t &got) = 0;
    virtual bool write(const uint8_t *bytes, size_t n, size_t &written) = 0;
    virtual bool set_rts(bool high) = 0;
    virtual bool set_dtr(bool high) = 0;
    // Discards both directions' buffers and aborts pending transfers.
    virtual bool purge() = 0;
    virtual bool clear_errors() = 0;
    virtual bool close() = 0;
    // The driver's buffer sizes in bytes (SetupComm); a line without such buffers takes any.
    virtual bool set_buffer_sizes(uint32_t in, uint32_t out) = 0;
    virtual bool read_configuration(DeviceConfiguration &configuration) = 0;
    virtual bool apply_configuration(const DeviceConfiguration &configuration) = 0;
    // Received bytes waiting to be read, so that they can be taken without waiting.
    virtual bool bytes_waiting(size_t &count) = 0;
    // Discards what was received and not read; bytes still queued to send go out.
    virtual bool purge_receive() = 0;

    virtual void sleep_ms(uint32_t ms) = 0;
    // Monotonic milliseconds (never CPU time).
    virtual uint64_t monotonic_ms() = 0;
    // High-resolution counter and its frequency in counts per second, for trace stamps.
    virtual uint64_t counter() = 0;
    virtual uint64_t counter_frequency() = 0;

    // The value a real Windows port hands out as its handle (the HANDLE truncated to 32
    // bits); other lines get a token from the handle table.
    virtual std::optional<uint32_t> native_handle() const { return std::nullopt; }
};

// ---- Line schemes -------------------------------------------------------------------------
// A settings value that is a scheme's name, or starts with the name and ':' ("sim",
// "sim:fast:off", "socket://host:4001"), opens through that scheme instead of as a device.
struct LineScheme {
    const char *name = nullptr;
    // The line for port_name ("COM1" ...) from its whole settings value; null when it cannot
    // be opened (an unknown profile, a peer that is busy or unreachable).
    std::unique_ptr<Line> (*open)(const std::string &port_name, const std::string &value) = nullptr;
    // Optional: a line standing in for port_name whatever its settings value says (a phone a
    // test plugged into the port); null when there is none and the settings decide.
    std::unique_ptr<Line> (*stand_in)(const std::string &port_name) = nullptr;
};

struct LineSchemeRegistration {
    explicit LineSchemeRegistration(const LineScheme &scheme);
};

// The names of the registered schemes, in registration order.
std::vector<std::string> line_scheme_names();

// Registers a scheme from a file of its own at load time. The anchor lets the build tie every
// registration into each program, so a static archive cannot drop the file unnoticed.
#define QVX_LINE_SCHEME(ident, ...)                                                               \
    extern "C" const char qvx_registered_line_scheme_##ident = 0;                                 \
    static const ::qvx::platform::LineSchemeRegistration ident##_registration(                    \
        ::qvx::platform::LineScheme{__VA_ARGS__})

} // namespace qvx::platform
