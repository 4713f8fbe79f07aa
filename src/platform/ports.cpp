// The table of open ports and the handle-checked wrappers around their lines.
#include "platform/platform.h"

#include "core/reset.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qvx::platform {

// An open port: its line, and the lock a call holds it by. Calls keep the entry alive while
// they hold it, so a port closed meanwhile is seen as closed, never as freed memory.
struct OpenPort {
    std::unique_ptr<Line> line;
    std::mutex in_use;
    // Cleared under the table's mutex by the call that holds the port (or by the reset);
    // read without it by calls that already hold the port.
    std::atomic<bool> open{true};
};

namespace {
using Port = OpenPort;

struct PortTable {
    std::mutex mutex; // guards the map, next_token and each Port's open flag
    std::map<uint32_t, std::shared_ptr<Port>> lines;
    // Tokens are odd, so they never collide with Windows kernel handles (multiples of 4),
    // and skip 0 and 0xFFFFFFFF, which callers read as "no port" and "open failed".
    uint32_t next_token = 0x1001;
};

PortTable &table() {
    static PortTable t;
    return t;
}

uint32_t take_token(PortTable &t) {
    for (;;) {
        uint32_t token = t.next_token;
        t.next_token += 2;
        if (t.next_token == 0xFFFFFFFFu || t.next_token < 0x1001) t.next_token = 0x1001;
        if (token != 0 && token != 0xFFFFFFFFu && !t.lines.count(token)) return token;
    }
}

std::vector<LineScheme> &schemes() {
    static std::vector<LineScheme> s;
    return s;
}

// The scheme a settings value names: the scheme's name alone or followed by ':'.
const LineScheme *scheme_of(const std::string &value) {
    for (const LineScheme &scheme : schemes()) {
        const std::string name = scheme.name;
        if (value.compare(0, name.size(), name) == 0 &&
            (value.size() == name.size() || value[name.size()] == ':'))
            return &scheme;
    }
    return nullptr;
}

std::unique_ptr<Line> open_line(const std::string &port_name) {
    for (const LineScheme &scheme : schemes())
        if (scheme.stand_in)
            if (auto line = scheme.stand_in(port_name)) return line;
    // A mapping that cannot be read might name another device than the default one (on a
    // rack PC, another phone).
    if (!settings::store_readable()) return nullptr;
    std::optional<std::string> mapped = settings::port_mapping(port_name);
    if (!mapped) return open_device(default_device(port_name));
    if (const LineScheme *scheme = scheme_of(*mapped)) return scheme->open(port_name, *mapped);
    return open_device(*mapped);
}

// The current thread's outermost exported call, which records the ports it holds.
thread_local CallScope *outermost_call = nullptr;

// The port behind a handle, held for the current call when there is one. The entry outlives
// the call: the table or the call's hold keeps it.
Port *find_and_hold(uint32_t handle) {
    // A call uses its port a dozen times an exchange; only the first use looks it up.
    if (outermost_call)
        if (Port *held = outermost_call->held_open(handle)) return held;
    PortTable &t = table();
    std::shared_ptr<Port> port;
    {
        const std::lock_guard lock(t.mutex);
        auto it = t.lines.find(handle);
        if (it == t.lines.end()) return nullptr;
        port = it->second;
    }
    if (outermost_call && !outermost_call->holds(port.get())) {
        port->in_use.lock();
        outermost_call->record(handle, port);
    }
    // Another thread's call may have closed it while this one waited.
    return port->open.load(std::memory_order_acquire) ? port.get() : nullptr;
}

void reset_ports() {
    PortTable &t = table();
    const std::lock_guard lock(t.mutex);
    for (auto &entry : t.lines) {
        entry.second->line->close();
        entry.second->open.store(false, std::memory_order_release);
    }
    t.lines.clear();
    t.next_token = 0x1001;
}
const ResetHook reset_ports_hook(reset_ports, ResetStage::ports);

} // namespace

LineSchemeRegistration::LineSchemeRegistration(const LineScheme &scheme) {
    // A second scheme of a name already taken would never be reached.
    if (scheme.name && scheme.open && !scheme_of(scheme.name)) schemes().push_back(scheme);
}

std::vector<std::string> line_scheme_names() {
    std::vector<std::string> names;
    for (const LineScheme &scheme : schemes()) names.emplace_back(scheme.name);
    return names;
}

std::optional<uint32_t> open_port(const std::string &port_name) {
    std::unique_ptr<Line> opened = open_line(port_name);
    if (!opened) return std::nullopt;
    auto port = std::make_shared<Port>();
    port->line = std::move(opened);
    PortTable &t = table();
    const std::lock_guard lock(t.mutex);
    uint32_t handle = 0;
    if (auto native = port->line->native_handle(); native && !t.lines.count(*native))
        handle = *native;
    else
        handle = take_token(t);
    t.lines[handle] = std::move(port);
    return handle;
}

Line *line(uint32_t handle) {
    Port *port = find_and_hold(handle);
    return port ? port->line.get() : nullptr;
}

bool hold_port(uint32_t handle) { return find_and_hold(handle) != nullptr; }

CallScope::CallScope() {
    if (outermost_call) return;
    outermost_call = this;
    holds_.emplace();
}

CallScope::~CallScope() {
    if (!holds_) return;
    outermost_call = nullptr;
    for (auto it = holds_->more.rbegin(); it != holds_->more.rend(); ++it) it->port->in_use.unlock();
    for (size_t i = holds_->count; i-- > 0;) holds_->first[i].port->in_use.unlock();
}

void CallScope::record(uint32_t handle, std::shared_ptr<OpenPort> port) {
    if (holds_->count < holds_->first.size()) {
        holds_->first[holds_->count++] = {handle, std::move(port)};
        return;
    }
    try {
        holds_->more.push_back({handle, port});
    } catch (...) {
        port->in_use.unlock(); // not recorded, so not held either
        throw;
    }
}

bool CallScope::holds(const OpenPort *port) const {
    for (size_t i = 0; i < holds_->count; ++i)
        if (holds_->first[i].port.get() == port) return true;
    return std::any_of(holds_->more.begin(), holds_->more.end(),
                       [port](const Held &h) { return h.port.get() == port; });
}

// A held port closed during the call no longer answers for its handle, which the table may
// have given to a port opened since.
OpenPort *CallScope::held_open(uint32_t handle) const {
    const auto open_under = [handle](const Held &h) {
        return h.handle == handle && h.port->open.load(std::memory_order_acquire);
    };
    for (size_t i = 0; i < holds_->count; ++i)
        if (open_under(holds_->first[i])) return holds_->first[i].port.get();
    auto it = std::find_if(holds_->more.begin(), holds_->more.end(), open_under);
    return it != holds_->more.end() ? it->port.get() : nullptr;
}

bool close_port(uint32_t handle) {
    Port *port = find_and_hold(handle);
    if (!port || !port->line->close()) return false;
    PortTable &t = table();
    const std::lock_guard lock(t.mutex);
    port->open.store(false, std::memory_order_release);
    t.lines.erase(handle); // last use of the port: the entry may go with it
    return true;
}

bool apply(uint32_t handle, const LineSettings &settings) {
    Line *l = line(handle);
    return l && l->apply(settings);
}
bool current_baud_rate(uint32_t handle, uint32_t &baud_rate) {
    Line *l = line(handle);
    return l && l->current_baud_rate(baud_rate);
}
bool set_timeouts(uint32_t handle, uint32_t read_ms, uint32_t write_ms) {
    Line *l = line(handle);
    return l && l->set_timeouts(read_ms, write_ms);
}
bool read(uint32_t handle, uint8_t *buffer, size_t n, size_t &got) {
    got = 0;
    Line *l = line(handle);
    return l && l->read(buffer, n, got);
}
bool write(uint32_t handle, const uint8_t *bytes, size_t n) {
    Line *l = line(handle);
    size_t written = 0;
    return l && l->write(bytes, n, written);
}
bool set_rts(uint32_t handle, bool high) {
    Line *l = line(handle);
    return l && l->set_rts(high);
}
bool set_dtr(uint32_t handle, bool high) {
    Line *l = line(handle);
    return l && l->set_dtr(high);
}
bool purge(uint32_t handle) {
    Line *l = line(handle);
    return l && l->purge();
}
bool clear_errors(uint32_t handle) {
    Line *l = line(handle);
    return l && l->clear_errors();
}
bool set_buffer_sizes(uint32_t handle, uint32_t in, uint32_t out) {
    Line *l = line(handle);
    return l && l->set_buffer_sizes(in, out);
}
bool read_configuration(uint32_t handle, DeviceConfiguration &configuration) {
    Line *l = line(handle);
    return l && l->read_configuration(configuration);
}
bool apply_configuration(uint32_t handle, const DeviceConfiguration &configuration) {
    Line *l = line(handle);
    return l && l->apply_configuration(configuration);
}
bool bytes_waiting(uint32_t handle, size_t &count) {
    Line *l = line(handle);
    return l && l->bytes_waiting(count);
}
bool purge_receive(uint32_t handle) {
    Line *l = line(handle);
    return l && l->purge_receive();
}
void sleep_ms(uint32_t handle, uint32_t ms) {
    if (Line *l = line(handle)) l->sleep_ms(ms);
}
uint64_t monotonic_ms(uint32_t handle) {
    Line *l = line(handle);
    return l ? l->monotonic_ms() : host_monotonic_ms();
}
uint64_t counter(uint32_t handle) {
    Line *l = line(handle);
    if (l) return l->counter();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}
uint64_t counter_frequency(uint32_t handle) {
    Line *l = line(handle);
    return l ? l->counter_frequency() : 1000000000u;
}

void host_sleep_ms(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint64_t host_monotonic_ms() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

std::string default_device(const std::string &port_name) {
#if defined(_WIN32)
    return "\\\\.\\" + port_name;
#else
    // "COM<n>" opens /dev/ttyS<n-1>.
    int number = 0;
    if (port_name.size() > 3) number = std::atoi(port_name.c_str() + 3);
    return "/dev/ttyS" + std::to_string(number > 0 ? number - 1 : 0);
#endif
}

// The same on every platform: the "Ports" subkey's string value named after the port.
std::optional<std::string> settings::port_mapping(const std::string &port_name) {
    auto v = settings::read("QVX_Library\\Ports", port_name);
    if (v && v->kind == settings::Kind::string) return v->text;
    return std::nullopt;
}

} // namespace qvx::platform
