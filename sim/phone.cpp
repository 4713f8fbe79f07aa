/*
 * Simulates the phone's end of a serial wire. Incoming bytes go to the handler of the current mode
 * or, in service mode, are gathered into checked frames and dispatched to a queued script, an
 * override or a service, in that order. Answers wait on the clock for the turnaround time; framed
 * ones then pass through the queue of faults, which can delay, damage, split, repeat or drop them.
 */
#include "sim/phone.h"

namespace qvx::sim {
namespace {
// Lies outside 0-255, so it cannot collide with a real command byte. It also stands for the
// command of a request that carries no data.
constexpr int any_command = -1;

std::vector<std::pair<const char *, ServiceInstaller>> &service_list() {
    // Built on first use, so registrations made by static objects in other source files find it
    // ready whatever the order of initialisation.
    static std::vector<std::pair<const char *, ServiceInstaller>> list;
    return list;
}
} // namespace

ServiceRegistration::ServiceRegistration(const char *name, ServiceInstaller installer) {
    service_list().emplace_back(name, installer);
}

const std::vector<std::pair<const char *, ServiceInstaller>> &registered_services() {
    return service_list();
}

Phone::Phone(Scheduler &clock) : clock_(clock), wire_(clock) {
    wire_.on_phone_byte = [this](uint8_t b) { receive(b); };
    wire_.on_modem_lines = [this](bool dtr, bool rts) {
        for (auto &h : modem_handlers_) h(*this, dtr, rts);
    };
    // Only services registered by now are installed; a later registration does not reach this
    // phone.
    for (auto &[name, install] : service_list()) install(*this);
}

void Phone::set_mode(Mode mode) {
    const Mode from = mode_;
    mode_ = mode;
    // Half a frame from the old mode must not be joined to bytes of the new one. The handlers
    // below already see the new mode.
    pending_.clear();
    for (auto &h : mode_handlers_) h(*this, from, mode);
}

void Phone::listen(uint32_t baud_rate, uint8_t parity) {
    wire_.phone_uart.baud_rate = baud_rate;
    wire_.phone_uart.parity = parity;
}

void Phone::on_bytes(Mode mode, std::function<void(Phone &, uint8_t)> handler) {
    byte_handlers_[mode] = std::move(handler);
}

void Phone::on_mode_change(std::function<void(Phone &, Mode, Mode)> handler) {
    mode_handlers_.push_back(std::move(handler));
}

void Phone::on_modem_lines(std::function<void(Phone &, bool, bool)> handler) {
    modem_handlers_.push_back(std::move(handler));
}

void Phone::send_frame(uint8_t type, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> bytes;
    bytes.reserve(data.size() + 3);
    const auto n = static_cast<uint8_t>(data.size());
    bytes.push_back(type);
    bytes.push_back(n);
    // Type 0x40 with two data bytes gives the header 40 02 42.
    bytes.push_back(static_cast<uint8_t>(type ^ n));
    bytes.insert(bytes.end(), data.begin(), data.end());
    AnswerFault fault;
    // A fault is used up when a frame goes out, not when its reply is scheduled, and raw bytes
    // never take one.
    if (!faults_.empty()) {
        fault = std::move(faults_.front());
        faults_.pop_front();
    }
    transmit(std::move(bytes), fault);
}

void Phone::transmit(std::vector<uint8_t> bytes, const AnswerFault &fault) {
    // The phone's transmitter is first in, first out: a delayed or split answer holds back
    // whatever the phone sends after it.
    if (fault.delay > 0) wire_.phone_pause(fault.delay);
    if (!fault.before.empty()) wire_.phone_send(fault.before);
    // The pause and the injected bytes have gone out by now, so a dropped answer still leaves
    // those on the wire.
    if (fault.drop) return;
    // The index counts from the type byte, so 3 is the first data byte. An index past the end
    // changes nothing, yet the fault is spent. All copies carry the damage.
    if (fault.corrupt_at && *fault.corrupt_at < bytes.size())
        bytes[*fault.corrupt_at] = static_cast<uint8_t>(bytes[*fault.corrupt_at] ^ fault.corrupt_mask);
    // For a 5-byte frame a split after 3 sends the header, the gap, then two data bytes; a split
    // after 5 or more sends it whole.
    const size_t cut = fault.split_after < bytes.size() ? fault.split_after : 0;
    for (int copy = 0; copy < fault.copies; ++copy) {
        if (cut == 0) {
            wire_.phone_send(bytes);
            continue;
        }
        wire_.phone_send(bytes.data(), cut);
        wire_.phone_pause(fault.split_gap);
        wire_.phone_send(bytes.data() + cut, bytes.size() - cut);
    }
}

void Phone::reply(uint8_t type, const std::vector<uint8_t> &data) {
    later(turnaround, [this, type, data] { send_frame(type, data); });
}

void Phone::later(Time delay, std::function<void()> fn) {
    // The scheduled functions hold a bare pointer to the phone, so they run only while alive_
    // still has an owner.
    clock_.after(delay, [alive = std::weak_ptr<int>(alive_), fn = std::move(fn)] {
        if (!alive.expired()) fn();
    });
}

void Phone::send_raw_after(Time delay, std::vector<uint8_t> bytes) {
    later(delay, [this, bytes = std::move(bytes)] { wire_.phone_send(bytes); });
}

void Phone::drop_next_answers(int count) {
    for (int i = 0; i < count; ++i) {
        AnswerFault fault;
        fault.drop = true;
        fault_next_answer(std::move(fault));
    }
}

void Phone::corrupt_next_answer(size_t index, uint8_t mask) {
    AnswerFault fault;
    fault.corrupt_at = index;
    fault.corrupt_mask = mask;
    fault_next_answer(std::move(fault));
}

void Phone::delay_next_answer(Time extra) {
    AnswerFault fault;
    fault.delay = extra;
    fault_next_answer(std::move(fault));
}

void Phone::split_next_answer(size_t first_bytes, Time gap) {
    AnswerFault fault;
    fault.split_after = first_bytes;
    fault.split_gap = gap;
    fault_next_answer(std::move(fault));
}

void Phone::duplicate_next_answer() {
    AnswerFault fault;
    fault.copies = 2;
    fault_next_answer(std::move(fault));
}

void Phone::inject_before_next_answer(std::vector<uint8_t> unwanted) {
    AnswerFault fault;
    fault.before = std::move(unwanted);
    fault_next_answer(std::move(fault));
}

void Phone::serve(uint8_t type, std::optional<uint8_t> command, Service service) {
    services_[{type, command ? *command : any_command}] = std::move(service);
}

// Looks at services only: an override or a queued script does not count.
bool Phone::has_service(uint8_t type, uint8_t command) const {
    return services_.count({type, command}) || services_.count({type, any_command});
}

void Phone::override_answer(uint8_t type, std::optional<uint8_t> command, Service service) {
    overrides_[{type, command ? *command : any_command}] = std::move(service);
}

// Each answer serves one request and is then gone; further calls add to the same queue. A request
// without data never matches, as its lookup uses any_command.
void Phone::script(uint8_t type, uint8_t command, std::vector<Frame> answers) {
    auto &queue = scripts_[{type, command}];
    for (Frame &answer : answers)
        queue.push_back([answer = std::move(answer)](Phone &p, const Frame &) {
            p.reply(answer.type, answer.data);
        });
}

void Phone::script_raw(uint8_t type, uint8_t command, std::vector<uint8_t> bytes) {
    // The whole byte string is one queue entry, sent for one request without a header being added.
    scripts_[{type, command}].push_back([bytes = std::move(bytes)](Phone &p, const Frame &) {
        p.send_raw_after(p.turnaround, bytes);
    });
}

void Phone::receive(uint8_t byte) {
    if (mode_ == Mode::service) {
        parse_frame_byte(byte);
        return;
    }
    auto it = byte_handlers_.find(mode_);
    // In a mode without a handler the byte is discarded.
    if (it != byte_handlers_.end()) it->second(*this, byte);
}

void Phone::parse_frame_byte(uint8_t byte) {
    pending_.push_back(byte);
    // Resynchronise as the PC does: slide one byte at a time until a header checks out.
    while (pending_.size() >= 3) {
        const uint8_t type = pending_[0], n = pending_[1], check = pending_[2];
        // With 05 40 02 pending, 05 ^ 40 is 45, not 02, so 05 is dropped; when 42 arrives, 40 02
        // 42 passes and two data bytes are awaited.
        if (check == static_cast<uint8_t>(type ^ n) && n <= 32) break;
        pending_.erase(pending_.begin());
    }
    if (pending_.size() < 3) return;
    const size_t n = pending_[1];
    if (pending_.size() < 3 + n) return;
    // Taken off the parser first: should the frame's copy fail, it is lost as on a bad line,
    // and the next frame starts clean.
    const std::vector<uint8_t> bytes = std::move(pending_);
    pending_.clear();
    // Bytes come one at a time and a full frame is taken at once, so everything after the header
    // is exactly its data.
    const Frame frame{bytes[0], std::vector<uint8_t>(bytes.begin() + 3, bytes.end())};
    dispatch(frame);
}

void Phone::dispatch(const Frame &frame) {
    // Recorded before the silent check, so unanswered requests are listed too. Silence uses up no
    // script entry.
    requests_.push_back(frame);
    if (silent) return;
    const int command = frame.data.empty() ? any_command : frame.command();
    auto find = [&](std::map<std::pair<uint8_t, int>, Service> &table) -> Service * {
        auto it = table.find({frame.type, command});
        // An entry for the exact command wins over one for the whole type.
        if (it == table.end()) it = table.find({frame.type, any_command});
        return it == table.end() ? nullptr : &it->second;
    };
    if (auto it = scripts_.find({frame.type, command}); it != scripts_.end() && !it->second.empty()) {
        // Taken off the queue before it runs, so the answer may itself queue more for the same
        // command.
        Service answer = std::move(it->second.front());
        it->second.erase(it->second.begin());
        answer(*this, frame);
        return;
    }
    if (Service *s = find(overrides_)) {
        (*s)(*this, frame);
        return;
    }
    serve_normally(frame);
}

// Goes straight to the services, so an override can call it for the ordinary answer without being
// entered again. With no matching service nothing is sent.
void Phone::serve_normally(const Frame &request) {
    const int command = request.data.empty() ? any_command : request.command();
    auto it = services_.find({request.type, command});
    if (it == services_.end()) it = services_.find({request.type, any_command});
    if (it != services_.end()) it->second(*this, request);
}

} // namespace qvx::sim
