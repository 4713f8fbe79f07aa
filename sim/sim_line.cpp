// The platform line of a simulated phone: the PC's end of the phone's cable.
#include "sim/sim.h"

#include "core/reset.h"
#include "sim/wire_log.h"

#include <map>
#include <mutex>

namespace qvx::sim {
namespace {

// The PC's end of a wire; `owner` keeps the wire (and its clock) alive. Every operation holds
// the phone's clock, so the lines joined to one phone may be driven from threads of their own.
class SimLine final : public platform::Line {
  public:
    SimLine(std::shared_ptr<void> owner, Wire &wire) : owner_(std::move(owner)), wire_(wire) {
        const auto held = wire_.clock().hold();
        wire_.pc_open = true;
    }
    ~SimLine() override {
        const auto held = wire_.clock().hold();
        wire().pc_open = false;
        // For a program that cannot look into the phone: the port's bytes in a file.
        if (const std::string path = wire_log_path_from_environment(); !path.empty())
            WireLogFile(path).take(&wire_, true);
    }

    bool apply(const platform::LineSettings &settings) override {
        const auto held = wire_.clock().hold();
        if (faults().apply || settings.parity > 4 || settings.baud_rate == 0) return false;
        wire().pc_uart.baud_rate = settings.baud_rate;
        wire().pc_uart.parity = settings.parity;
        return true;
    }
    bool current_baud_rate(uint32_t &baud_rate) override {
        const auto held = wire_.clock().hold();
        baud_rate = wire().pc_uart.baud_rate;
        return true;
    }
    bool set_timeouts(uint32_t read_ms, uint32_t write_ms) override {
        const auto held = wire_.clock().hold();
        if (faults().timeouts) return false;
        read_ms_ = read_ms;
        (void)write_ms;
        return true;
    }
    bool read(uint8_t *buffer, size_t n, size_t &got) override {
        const auto held = wire_.clock().hold();
        got = 0;
        if (faults().read) return false;
        got = wire().pc_read(buffer, n, read_ms_);
        return true;
    }
    bool write(const uint8_t *bytes, size_t n, size_t &written) override {
        const auto held = wire_.clock().hold();
        written = 0;
        if (faults().write) return false;
        if (faults().refuse_write > 0 && --faults().refuse_write == 0) return false;
        wire().pc_write(bytes, n);
        // The write call returns once its bytes fit in the port's transmit buffer, as a
        // serial driver's does; a wait that follows starts while the last few are on the line.
        wire_.clock().run_until(wire().pc_write_done_at(), [] { return false; });
        written = n;
        return true;
    }
    bool set_rts(bool high) override {
        const auto held = wire_.clock().hold();
        if (faults().rts) return false;
        wire().pc_set_modem_lines(wire().dtr, high);
        return true;
    }
    bool set_dtr(bool high) override {
        const auto held = wire_.clock().hold();
        if (faults().dtr) return false;
        wire().pc_set_modem_lines(high, wire().rts);
        return true;
    }
    bool purge() override {
        const auto held = wire_.clock().hold();
        wire().pc_purge();
        return true;
    }
    bool clear_errors() override { return true; }
    bool set_buffer_sizes(uint32_t, uint32_t) override { return !faults().buffer_sizes; }
    bool read_configuration(platform::DeviceConfiguration &configuration) override {
        const auto held = wire_.clock().hold();
        if (faults().read_configuration) return false;
        configuration.settings = {wire().pc_uart.baud_rate, wire().pc_uart.parity};
        configuration.dtr_control = wire().dtr;
        configuration.rts_control = wire().rts;
        return true;
    }
    bool apply_configuration(const platform::DeviceConfiguration &configuration) override {
        const auto held = wire_.clock().hold();
        int &left = faults().configurations_before_failure;
        if (left == 0) return false;
        if (left > 0) --left;
        if (!apply(configuration.settings)) return false;
        wire().pc_set_modem_lines(configuration.dtr_control, configuration.rts_control);
        return true;
    }
    bool bytes_waiting(size_t &count) override {
        const auto held = wire_.clock().hold();
        if (faults().bytes_waiting) return false;
        count = wire().pc_pending();
        return true;
    }
    bool purge_receive() override {
        const auto held = wire_.clock().hold();
        wire().pc_purge_receive();
        return true;
    }
    bool close() override {
        const auto held = wire_.clock().hold();
        if (faults().close) return false;
        // Closing the port drops both modem lines, as a real port does.
        wire().pc_set_modem_lines(false, false);
        return true;
    }
    void sleep_ms(uint32_t ms) override { wire_.clock().advance(from_ms(ms)); }
    uint64_t monotonic_ms() override {
        return static_cast<uint64_t>(wire_.clock().now() / ns_per_ms);
    }
    uint64_t counter() override { return static_cast<uint64_t>(wire_.clock().now()); }
    uint64_t counter_frequency() override { return 1000000000u; }

  private:
    Wire &wire() { return wire_; }
    Wire::PcFaults &faults() { return wire_.pc_faults; }
    std::shared_ptr<void> owner_;
    Wire &wire_;
    uint32_t read_ms_ = 0;
};

// Ports open on several threads at once: the plugs and the phones made from mappings are
// looked up under one lock.
std::recursive_mutex &plug_mutex() {
    static std::recursive_mutex m;
    return m;
}

std::map<std::string, std::shared_ptr<Phone>> &plugs() {
    static std::map<std::string, std::shared_ptr<Phone>> p;
    return p;
}

std::map<std::string, std::function<std::unique_ptr<platform::Line>()>> &line_plugs() {
    static std::map<std::string, std::function<std::unique_ptr<platform::Line>()>> p;
    return p;
}

std::map<std::string, CompanionLine> &companions() {
    static std::map<std::string, CompanionLine> c;
    return c;
}

std::map<std::string, ProfileSetup> &profiles() {
    static std::map<std::string, ProfileSetup> p;
    return p;
}

} // namespace

void plug(const std::string &port_name, std::shared_ptr<Phone> phone) {
    const std::lock_guard lock(plug_mutex());
    plugs()[port_name] = std::move(phone);
}
void plug_line(const std::string &port_name,
               std::function<std::unique_ptr<platform::Line>()> make) {
    const std::lock_guard lock(plug_mutex());
    line_plugs()[port_name] = std::move(make);
}
void unplug(const std::string &port_name) {
    const std::lock_guard lock(plug_mutex());
    plugs().erase(port_name);
    line_plugs().erase(port_name);
}
void unplug_all() {
    const std::lock_guard lock(plug_mutex());
    plugs().clear();
    line_plugs().clear();
}
std::shared_ptr<Phone> plugged(const std::string &port_name) {
    const std::lock_guard lock(plug_mutex());
    auto it = plugs().find(port_name);
    return it == plugs().end() ? nullptr : it->second;
}

std::unique_ptr<platform::Line> make_line(std::shared_ptr<Phone> phone) {
    Wire &wire = phone->wire();
    return std::make_unique<SimLine>(std::move(phone), wire);
}

std::unique_ptr<platform::Line> make_line(std::shared_ptr<void> owner, Wire &wire) {
    return std::make_unique<SimLine>(std::move(owner), wire);
}

namespace {

// A line to the phone plugged into port_name, or null.
std::unique_ptr<platform::Line> open_plugged(const std::string &port_name) {
    const std::lock_guard lock(plug_mutex());
    if (auto it = line_plugs().find(port_name); it != line_plugs().end()) return it->second();
    auto phone = plugged(port_name);
    if (phone && phone->wire().pc_faults.open) return nullptr;
    return phone ? make_line(phone) : nullptr;
}

} // namespace

ProfileRegistration::ProfileRegistration(const char *name, ProfileSetup setup) {
    profiles()[name] = setup;
}

std::vector<std::string> profile_names() {
    std::vector<std::string> names;
    for (const auto &entry : profiles()) names.push_back(entry.first);
    return names;
}

std::shared_ptr<Phone> make_phone(const std::string &profile, Scheduler &clock) {
    auto it = profiles().find(profile);
    if (it == profiles().end() && !profile.empty()) return nullptr;
    auto phone = std::make_shared<Phone>(clock);
    if (it != profiles().end()) it->second(*phone);
    return phone;
}

namespace {
// A phone made from a port's mapping stays plugged into that port for the life of the
// process, as a phone on a cable does: closing and opening the port again finds it as it
// was. A port whose mapping changes gets a new phone.
struct MappedPhone {
    std::string mapping;
    std::shared_ptr<Phone> phone;
};
std::map<std::string, MappedPhone> &mapped_phones() {
    static std::map<std::string, MappedPhone> m;
    return m;
}

std::shared_ptr<Phone> phone_for_mapping(const std::string &mapping) {
    // "sim", "sim:PROFILE", "sim:fast", "sim:fast:PROFILE"
    std::string rest = mapping.size() > 3 ? mapping.substr(4) : std::string();
    bool fast = false;
    if (rest == "fast" || rest.rfind("fast:", 0) == 0) {
        fast = true;
        rest = rest.size() > 4 ? rest.substr(5) : std::string();
    }
    // Each phone keeps its own clock, which lives as long as the phone, so that ports on
    // threads of their own never share one: virtual time for "fast", real time otherwise.
    auto own_clock = std::make_shared<Scheduler>(fast ? Scheduler::Mode::virtual_time
                                                      : Scheduler::Mode::real_time);
    auto phone = make_phone(rest, *own_clock);
    if (!phone) return nullptr;
    return std::shared_ptr<Phone>(phone.get(), [phone, own_clock](Phone *) {});
}

// "sim:KIND:COM<n>": the device facing the phone of another port.
std::unique_ptr<platform::Line> open_companion(const std::string &mapping) {
    const size_t colon = mapping.find(':', 4);
    if (colon == std::string::npos) return nullptr;
    auto kind = companions().find(mapping.substr(4, colon - 4));
    if (kind == companions().end()) return nullptr;
    const std::string faced = mapping.substr(colon + 1);
    std::shared_ptr<Phone> phone = plugged(faced);
    if (auto it = mapped_phones().find(faced); !phone && it != mapped_phones().end())
        phone = it->second.phone;
    return phone ? kind->second(phone) : nullptr;
}

std::unique_ptr<platform::Line> open_from_mapping(const std::string &port_name,
                                               const std::string &mapping) {
    const std::lock_guard lock(plug_mutex());
    if (mapping.size() > 4 && mapping.compare(0, 4, "sim:") == 0 &&
        companions().count(mapping.substr(4, mapping.find(':', 4) - 4)))
        return open_companion(mapping);
    auto &kept = mapped_phones()[port_name];
    if (!kept.phone || kept.mapping != mapping) {
        kept = MappedPhone{mapping, phone_for_mapping(mapping)};
        if (!kept.phone) {
            mapped_phones().erase(port_name);
            return nullptr;
        }
    }
    // One PC port on a cable at a time, as the exclusive open of a real device.
    const auto held = kept.phone->clock().hold();
    if (kept.phone->wire().pc_open) return nullptr;
    return make_line(kept.phone);
}
} // namespace

void register_companion(const std::string &kind, CompanionLine open) { companions()[kind] = open; }

void reset() {
    const std::lock_guard lock(plug_mutex());
    unplug_all();
    mapped_phones().clear();
    virtual_clock().reset();
}

namespace {
const ResetHook reset_hook(reset, ResetStage::peers);
}

} // namespace qvx::sim

QVX_LINE_SCHEME(sim_scheme, "sim", qvx::sim::open_from_mapping, qvx::sim::open_plugged);
