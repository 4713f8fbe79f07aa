// The simulated phone: the peer at the other end of the cable. Its life cycle (off, boot
// ROM, running software, service mode) decides what it does with the bytes it receives; in
// service mode a QVX frame parser hands each request to the service registered for its
// (type, command byte). Each subsystem's phone-side services live in sim/services/ and
// register themselves with QVX_SIM_SERVICE; their models hang off the phone as `state<T>()`.
#pragma once

#include "sim/ring.h"
#include "sim/scheduler.h"
#include "sim/wire.h"

#include <cstdint>
#include <deque>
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
    // Runs on every set_mode(), after the change: models that live only while the software
    // runs (the DSP program, for one) forget their state when the phone goes off or restarts.
    void on_mode_change(std::function<void(Phone &, Mode from, Mode to)> handler);

    // ---- Answers ----
    // Time between the last byte of a request and the first byte of the answer.
    Time turnaround = from_us(500);
    // Sends one frame (type, length, check byte, data) after nothing else. Queued answer
    // faults (below) apply to it.
    void send_frame(uint8_t type, const std::vector<uint8_t> &data);
    // Sends a frame `turnaround` after now, the usual way of answering a request.
    void reply(uint8_t type, const std::vector<uint8_t> &data);
    // Queues bytes as they are, behind whatever the phone is still sending; no fault applies.
    void send_raw(const std::vector<uint8_t> &bytes) { wire_.phone_send(bytes); }
    void send_raw_after(Time delay, std::vector<uint8_t> bytes);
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
    // Answers a request with the registered service, past any override: an override that
    // fails some requests on cue passes the others on with this.
    void serve_normally(const Frame &request);
    // Answers (type, command) with these frames, one per request, then falls back.
    void script(uint8_t type, uint8_t command, std::vector<Frame> answers);
    // Answers the next request (type, command) with these bytes as they are (a damaged or
    // malformed answer), after the turnaround.
    void script_raw(uint8_t type, uint8_t command, std::vector<uint8_t> bytes);
    bool silent = false; // hears requests but answers nothing
    void go_silent() { silent = true; }

    // What happens to one answer frame on its way out. Queued faults apply to the next
    // answer frames (every frame sent with send_frame or reply), one fault per frame.
    struct AnswerFault {
        bool drop = false;
        Time delay = 0;                   // extra time before the frame leaves
        std::optional<size_t> corrupt_at; // index into the frame's bytes, XORed with mask
        uint8_t corrupt_mask = 0xFF;
        size_t split_after = 0;           // > 0: that many bytes, a gap, then the rest
        Time split_gap = 0;
        int copies = 1;                   // 2 sends the frame twice
        std::vector<uint8_t> before;      // unwanted bytes (frames) sent just before it
    };
    void fault_next_answer(AnswerFault fault) { faults_.push_back(std::move(fault)); }
    // Shorthands, each for one answer frame (two calls affect two consecutive frames).
    void drop_next_answers(int count = 1);
    void corrupt_next_answer(size_t index = 2, uint8_t mask = 0xFF); // 2: the check byte
    void delay_next_answer(Time extra);
    void split_next_answer(size_t first_bytes, Time gap);
    void duplicate_next_answer();
    void inject_before_next_answer(std::vector<uint8_t> unwanted);
    void clear_faults() { faults_.clear(); }
    // The latest requests the phone understood, in order; positions count every request.
    static constexpr size_t requests_kept = size_t{1} << 14;
    const Ring<Frame> &requests() const { return requests_; }
    void set_requests_kept(size_t frames) { requests_.set_capacity(frames); }
    void clear_requests() { requests_.clear(); }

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
    void transmit(std::vector<uint8_t> bytes, const AnswerFault &fault);

    Scheduler &clock_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    Wire wire_;
    Mode mode_ = Mode::service;
    std::map<Mode, std::function<void(Phone &, uint8_t)>> byte_handlers_;
    std::vector<std::function<void(Phone &, bool, bool)>> modem_handlers_;
    std::vector<std::function<void(Phone &, Mode, Mode)>> mode_handlers_;
    std::map<std::pair<uint8_t, int>, Service> services_;
    std::map<std::pair<uint8_t, int>, Service> overrides_;
    std::map<std::pair<uint8_t, int>, std::vector<Service>> scripts_;
    std::deque<AnswerFault> faults_;
    Ring<Frame> requests_{requests_kept};
    std::vector<uint8_t> pending_; // bytes of the frame being received
    std::map<std::type_index, std::shared_ptr<void>> states_;
};

// ---- Service registration ----
using ServiceInstaller = void (*)(Phone &);
struct ServiceRegistration {
    ServiceRegistration(const char *name, ServiceInstaller installer);
};
const std::vector<std::pair<const char *, ServiceInstaller>> &registered_services();

// Used at namespace scope, outside any unnamed namespace: the anchor it defines lets the build
// tie every service into each program that uses the phone, so that a static archive cannot
// drop a service's file unnoticed.
#define QVX_SIM_SERVICE(name)                                                                      \
    extern "C" const char qvx_registered_sim_service_##name = 0;                                   \
    static void name(::qvx::sim::Phone &);                                                         \
    static const ::qvx::sim::ServiceRegistration name##_registration(#name, name);                \
    static void name(::qvx::sim::Phone &phone)

} // namespace qvx::sim
