// The simulated phone: the peer at the other end of the cable. Its life cycle (off, boot
// ROM, running software, service mode) decides what it does with the bytes it receives; in
// service mode a QVX frame parser hands each request to the service registered for its
// (type, command byte). Each subsystem's phone-side services live in sim/services/ and
// register themselves with QVX_SIM_SERVICE; their models hang off the phone as `state<T>()`.
#pragma once

#include "sim/scheduler.h"
#include "sim/wire.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace qvx::sim {

enum class Mode {
    off,        // no power: hears nothing, says nothing
    boot_rom,   // woken by DTR: the boot-ROM dialogue at 19200 8E1
    boot_core,  // the boot core's packet dialogue
    starting,   // software starting up after a boot block: answers nothing yet
    at_command, // running software: plain AT commands on the line
    service,    // QVX service mode: frames
};

struct Frame {
    uint8_t type = 0;
    std::vector<uint8_t> data;
    uint8_t command() const { return data.empty() ? 0 : data[0]; }
};

class Phone;
using Service = std::function<void(Phone &, const Frame &)>;

class Phone {
  public:
    explicit Phone(Scheduler &clock = virtual_clock());
    Phone(const Phone &) = delete;
    Phone &operator=(const Phone &) = delete;

    Scheduler &clock() const { return clock_; }
    Wire &wire() { return wire_; }
    const Wire &wire() const { return wire_; }

    // ---- Life cycle ----
    Mode mode() const { return mode_; }
    // Changes mode and the UART the phone listens with (service mode at `baud`, no parity).
    void set_mode(Mode mode);
    void listen(uint32_t baud_rate, uint8_t parity = 0);
    // Byte handlers for the modes that are not frame based (boot ROM, AT interpreter ...).
    void on_bytes(Mode mode, std::function<void(Phone &, uint8_t)> handler);
    void on_modem_lines(std::function<void(Phone &, bool dtr, bool rts)> handler);

    // ---- Answers ----
    // Time between the last byte of a request and the first byte of the answer.
    Time turnaround = from_us(500);
    // Sends one frame (type, length, check byte, data) after nothing else.
    void send_frame(uint8_t type, const std::vector<uint8_t> &data);
    // Sends a frame `turnaround` after now, the usual way of answering a request.
    void reply(uint8_t type, const std::vector<uint8_t> &data);
    void send_raw(const std::vector<uint8_t> &bytes) { wire_.phone_send(bytes); }
    // Runs fn after delay, unless the phone is gone by then.
    void later(Time delay, std::function<void()> fn);

    // ---- Services ----
    // A service for one (type, command byte); command nullopt serves every request of the type
    // that has no service of its own.
    void serve(uint8_t type, std::optional<uint8_t> command, Service service);
    bool has_service(uint8_t type, uint8_t command) const;

    // ---- Test controls ----
    // Replaces the answer to (type, command) until cleared; runs before the services.
    void override_answer(uint8_t type, std::optional<uint8_t> command, Service service);
    void clear_overrides() { overrides_.clear(); }
    // Answers (type, command) with these frames, one per request, then falls back.
    void script(uint8_t type, uint8_t command, std::vector<Frame> answers);
    bool silent = false; // hears requests but answers nothing
    // The requests the phone understood, in order.
    const std::vector<Frame> &requests() const { return requests_; }

    // Per-subsystem models: created on first use, one per phone.
    template <class T> T &state() {
        auto &slot = states_[std::type_index(typeid(T))];
        if (!slot) slot = std::shared_ptr<void>(new T(), [](void *p) { delete static_cast<T *>(p); });
        return *static_cast<T *>(slot.get());
    }

  private:
    void receive(uint8_t byte);
    void parse_frame_byte(uint8_t byte);
    void dispatch(const Frame &frame);

    Scheduler &clock_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    Wire wire_;
    Mode mode_ = Mode::service;
    std::map<Mode, std::function<void(Phone &, uint8_t)>> byte_handlers_;
    std::vector<std::function<void(Phone &, bool, bool)>> modem_handlers_;
    std::map<std::pair<uint8_t, int>, Service> services_;
    std::map<std::pair<uint8_t, int>, Service> overrides_;
    std::map<std::pair<uint8_t, int>, std::vector<Frame>> scripts_;
    std::vector<Frame> requests_;
    std::vector<uint8_t> pending_; // bytes of the frame being received
    std::map<std::type_index, std::shared_ptr<void>> states_;
};

// ---- Service registration ----
using ServiceInstaller = void (*)(Phone &);
struct ServiceRegistration {
    ServiceRegistration(const char *name, ServiceInstaller installer);
};
const std::vector<std::pair<const char *, ServiceInstaller>> &registered_services();

#define QVX_SIM_SERVICE(name)                                                                      \
    static void name(::qvx::sim::Phone &);                                                         \
    static const ::qvx::sim::ServiceRegistration name##_registration(#name, name);                \
    static void name(::qvx::sim::Phone &phone)

} // namespace qvx::sim
