// Wire efficiency on the simulated phone's virtual clock: the protocol's lower bound for an
// operation (its bytes at the line's byte time, the phone's turnaround before each answer,
// the waits the behaviour prescribes and the phone's own work) against the virtual time the
// operation took. What is left over is time the library spent waiting for nothing.
#include "bench_support.h"

#include "core/reset.h"
#include "qvx/qvx.h"
#include "sim/services/connection/lifecycle.h"
#include "sim/services/dsp_sensors/dsp_model.h"
#include "sim/services/stores/block_stores.h"
#include "sim/sim.h"
#include "stores/block_files/writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace qvx::bench {
namespace {

// The metered simulated line also adds up the line time of every byte each way, at the
// settings the line has when the bytes pass, and counts the phone's answers (the first bytes
// read after a write), each of which waited one turnaround.
struct WireMeter : Meter {
    int64_t line_ns = 0;
    size_t answers = 0;
};

class WireLine final : public platform::Line {
  public:
    WireLine(std::unique_ptr<platform::Line> inner, WireMeter &meter)
        : inner_(metered(std::move(inner), meter)), meter_(meter) {}
    bool apply(const platform::LineSettings &s) override {
        if (!inner_->apply(s)) return false;
        uart_ = {s.baud_rate, s.parity};
        return true;
    }
    bool current_baud_rate(uint32_t &b) override { return inner_->current_baud_rate(b); }
    bool set_timeouts(uint32_t r, uint32_t w) override { return inner_->set_timeouts(r, w); }
    bool read(uint8_t *buffer, size_t n, size_t &got) override {
        const bool ok = inner_->read(buffer, n, got);
        meter_.line_ns += static_cast<int64_t>(got) * sim::byte_time(uart_);
        if (got && awaiting_answer_) {
            ++meter_.answers;
            awaiting_answer_ = false;
        }
        return ok;
    }
    bool write(const uint8_t *b, size_t n, size_t &w) override {
        const bool ok = inner_->write(b, n, w);
        meter_.line_ns += static_cast<int64_t>(w) * sim::byte_time(uart_);
        awaiting_answer_ = true;
        return ok;
    }
    bool set_rts(bool h) override { return inner_->set_rts(h); }
    bool set_dtr(bool h) override { return inner_->set_dtr(h); }
    bool purge() override { return inner_->purge(); }
    bool clear_errors() override { return inner_->clear_errors(); }
    bool set_buffer_sizes(uint32_t in, uint32_t out) override {
        return inner_->set_buffer_sizes(in, out);
    }
    bool read_configuration(platform::DeviceConfiguration &c) override {
        return inner_->read_configuration(c);
    }
    bool apply_configuration(const platform::DeviceConfiguration &c) override {
        return inner_->apply_configuration(c);
    }
    bool bytes_waiting(size_t &count) override { return inner_->bytes_waiting(count); }
    bool purge_receive() override { return inner_->purge_receive(); }
    bool close() override { return inner_->close(); }
    void sleep_ms(uint32_t ms) override { inner_->sleep_ms(ms); }
    uint64_t monotonic_ms() override { return inner_->monotonic_ms(); }
    uint64_t counter() override { return inner_->counter(); }
    uint64_t counter_frequency() override { return inner_->counter_frequency(); }

  private:
    std::unique_ptr<platform::Line> inner_;
    WireMeter &meter_;
    sim::UartSettings uart_;
    bool awaiting_answer_ = false;
};

// What the protocol itself puts on the line for an operation, counted from the behaviour
// alone (frame sizes, piece sizes, answer layouts), never from what a run did: the frames'
// bytes each way and the answers, each of which costs the phone one turnaround.
struct Traffic {
    int64_t bytes = 0;
    int64_t answers = 0;
    int64_t waits_ns = 0; // the waits the behaviour prescribes between exchanges
    // One request of `request_data` data bytes and its answer of `answer_data` (each frame
    // has its 3 header bytes).
    void exchange(size_t request_data, size_t answer_data) {
        bytes += static_cast<int64_t>(3 + request_data + 3 + answer_data);
        ++answers;
    }
    void add(const Traffic &other) {
        bytes += other.bytes;
        answers += other.answers;
        waits_ns += other.waits_ns;
    }
};

// Peeks ask for 31 bytes a frame: command, address (4), count (2) out; the echo and the bytes back.
Traffic peek_traffic(size_t n) {
    Traffic t;
    for (size_t done = 0; done < n; done += 31) t.exchange(7, 1 + std::min<size_t>(31, n - done));
    return t;
}
// Pokes carry 25 bytes a frame: command, address (4), count (2) and the bytes; the echo back.
Traffic poke_traffic(size_t n) {
    Traffic t;
    for (size_t done = 0; done < n; done += 25) t.exchange(7 + std::min<size_t>(25, n - done), 1);
    return t;
}
// The block service: each request is code, parameters and a check byte; each answer the code,
// results and a check byte. A block write is begin (id, size, version), data pieces of 20
// (id, offset, bytes; one piece of 0 for an empty block) and end (id); a read is the size and
// version (id) and pieces of 20 (id, offset, count).
void block_write_traffic(Traffic &t, size_t size) {
    t.exchange(1 + 5 + 1, 2);
    size_t done = 0;
    do {
        const size_t k = std::min<size_t>(20, size - done);
        t.exchange(1 + 4 + k + 1, 2);
        done += k;
    } while (done < size);
    t.exchange(1 + 2 + 1, 2);
}
void block_read_traffic(Traffic &t, size_t size) {
    t.exchange(1 + 2 + 1, 1 + 3 + 1);
    size_t done = 0;
    do {
        const size_t k = std::min<size_t>(20, size - done);
        t.exchange(1 + 6 + 1, 1 + k + 1);
        done += k;
    } while (done < size);
}

// A DSP boot stages the image in phone memory: the allocation (0x01, size; answer 0x01 and
// the address), the image in pokes, the boot command (0x13, address; answered once the phone
// has loaded the program), the 100 ms the free waits before it asks (0x02, address; answer
// 0x02), and the start command (0x30, count, the words 0x000B and 0x0001; answer 0x30).
Traffic dsp_boot_traffic(size_t image) {
    Traffic t;
    t.exchange(1 + 2, 1 + 4);
    t.add(poke_traffic(image));
    t.exchange(1 + 4, 1);
    t.waits_ns += 100 * 1'000'000;
    t.exchange(1 + 4, 1);
    t.exchange(1 + 2 + 2 * 2, 1);
    return t;
}

// A byte's line time to the nanosecond (start bit, 8 data bits, parity if any, stop bit).
int64_t line_ns(int64_t bytes, int64_t bits, uint32_t baud) {
    return bytes * ((bits * 1'000'000'000 + baud / 2) / baud);
}

struct Operation {
    // Puts the phone (and the port) in the state the operation starts from.
    std::function<void(sim::Phone &, QvxHandle)> prepare = [](sim::Phone &, QvxHandle) {};
    std::function<bool(QvxHandle)> run;
    // The phone's own work the operation has to wait for (loading a program, starting up).
    std::function<int64_t(sim::Phone &)> phone_work_ns = [](sim::Phone &) { return int64_t{0}; };
    // Waits the behaviour prescribes that are not sleeps: the time-outs it must wait out.
    std::string prescribed_note;
    // The protocol's traffic for the operation at one line speed, 8N1 throughout.
    std::function<Traffic()> protocol;
    // Or, for an operation that changes the line's speed and parity on the way, its bound as a
    // whole (from the same rules, step by step). Without either the row is reported only.
    std::function<int64_t(sim::Phone &, uint32_t baud)> bound_ns;
};

void wire_efficiency(benchmark::State &state, uint32_t baud, const Operation &op) {
    double ratio = 0, took_ms = 0, bound_ms = 0, timed_out_ms = 0;
    std::string time_outs;
    int answers = 0;
    for (auto _ : state) {
        reset_library_state();
        auto phone = std::make_shared<sim::Phone>();
        phone->listen(baud);
        phone->state<sim::connection::Lifecycle>().software_uart = {baud, 0};
        WireMeter meter;
        sim::plug_line("COM1", [&] { return std::make_unique<WireLine>(sim::make_line(phone), meter); });
        const QvxHandle h = WComOpen(0, baud);
        op.prepare(*phone, h);
        if (std::getenv("QVX_BENCH_TRACE")) WComStartDebugging(h, std::getenv("QVX_BENCH_TRACE"));
        meter = {};
        const sim::Time started = phone->clock().now();
        if (!op.run(h)) {
            state.SkipWithError("the operation failed");
            break;
        }
        const double took = static_cast<double>(phone->clock().now() - started);
        double bound = 0;
        if (op.protocol) {
            // 8 data bits, no parity: 10 bits a byte.
            const Traffic t = op.protocol();
            bound = static_cast<double>(line_ns(t.bytes, 10, baud)) +
                    static_cast<double>(t.answers) * static_cast<double>(phone->turnaround) +
                    static_cast<double>(t.waits_ns) + static_cast<double>(op.phone_work_ns(*phone));
        } else if (op.bound_ns) {
            bound = static_cast<double>(op.bound_ns(*phone, baud));
        } else {
            bound = static_cast<double>(meter.line_ns) +
                    static_cast<double>(meter.answers) * static_cast<double>(phone->turnaround) +
                    static_cast<double>(meter.slept_ns) + static_cast<double>(op.phone_work_ns(*phone));
        }
        ratio = bound / took;
        took_ms = took / 1e6;
        bound_ms = bound / 1e6;
        timed_out_ms = static_cast<double>(meter.timed_out_ns) / 1e6;
        time_outs.clear();
        for (int64_t t : meter.time_outs_ns) {
            char one[24];
            std::snprintf(one, sizeof one, "%s%.1f", time_outs.empty() ? "" : " + ", static_cast<double>(t) / 1e6);
            time_outs += one;
        }
        answers = static_cast<int>(meter.answers);
        state.counters["slept_ms"] = static_cast<double>(meter.slept_ns) / 1e6;
        WComClose(h);
        reset_library_state();
    }
    if (state.error_occurred()) return;
    state.counters["virtual_ms"] = took_ms;
    state.counters["bound_ms"] = bound_ms;
    state.counters["timed_out_ms"] = timed_out_ms;
    char note[400];
    std::snprintf(note, sizeof note, "%.1f ms virtual, bound %.1f ms, %d answers; time-outs waited out: %s%s%s",
                  took_ms, bound_ms, answers, time_outs.empty() ? "none" : (time_outs + " ms").c_str(),
                  op.prescribed_note.empty() ? "" : "; ", op.prescribed_note.c_str());
    if (op.protocol || op.bound_ns)
        report_row(state, ratio, "", ">= 0.99 of the protocol's bound", ratio >= 0.99, note);
    else
        report_figure(state, ratio, "", std::string("bound taken from the run's own bytes and waits; ") + note);
}

constexpr uint32_t ram = 0x400000;
constexpr uint32_t kib64 = 64 * 1024;

std::vector<uint8_t> counting(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

const Operation peek_64k{.run = [](QvxHandle h) {
    static std::vector<uint8_t> buffer(kib64);
    return WPeekMemory(h, ram, ram + kib64, buffer.data()) != 0;
}, .protocol = [] { return peek_traffic(kib64); }};

const Operation poke_64k{.run = [](QvxHandle h) {
    static const std::vector<uint8_t> data = counting(kib64);
    return WPokeMemory(h, ram, ram + kib64, data.data()) != 0;
}, .protocol = [] { return poke_traffic(kib64); }};

const Operation eelite_2k{.run = [](QvxHandle h) {
    static const std::vector<uint8_t> data = counting(2048);
    static std::vector<uint8_t> buffer(65535);
    uint16_t size = 0;
    uint8_t version = 0;
    return WWriteEeliteBlock(h, 300, 2048, 1, data.data()) &&
           WReadEeliteBlock(h, 300, &size, &version, buffer.data()) && size == 2048;
}, .protocol = [] {
    Traffic t;
    block_write_traffic(t, 2048);
    block_read_traffic(t, 2048);
    return t;
}};

int64_t dsp_load(sim::Phone &p) { return p.state<sim::DspModel>().load_time; }

const Operation boot_dsp{.run = [](QvxHandle h) { return WBootDSP(h, DSP_VP0_Len, DSP_VP0_Prog) != 0; },
                         .phone_work_ns = dsp_load,
                         .protocol = [] { return dsp_boot_traffic(DSP_VP0_Len); }};

// A backup of 200 blocks of 64 bytes, as the export writes it.
std::FILE *backup_of_200_blocks() {
    std::FILE *f = std::tmpfile();
    const std::vector<uint8_t> content = counting(64);
    for (uint16_t id = 0; id < 200; ++id) stores::block_files::write_block(f, static_cast<uint16_t>(100 + id), 64, 1, content.data());
    std::rewind(f);
    return f;
}

const Operation import_200{.run = [](QvxHandle h) {
    std::FILE *f = backup_of_200_blocks();
    const bool ok = WComWriteFromFileToEelite(h, f, nullptr) == 1;
    std::fclose(f);
    return ok;
}, .protocol = [] {
    Traffic t;
    for (int block = 0; block < 200; ++block) block_write_traffic(t, 64);
    return t;
}};

// The boot-route entry at `baud` (WInitServiceMode without flush or delay), step by step as the
// behaviour prescribes it, with the boot ROM's bytes at 19200 baud, even parity (11 bits):
// 19200 baud set (its 2 + 100 ms) and even parity (10 ms); DTR up, the 55 ms before the first
// 0x55, the ROM's 0xA0; the boot block (length, 104 bytes, check byte) and its 0xA5, whose first
// 20-ms wait runs out while the block is still on the line, so it costs nothing of its own;
// the line put back (parity 10 ms, the speed 2 + 100 ms); pings sent while the software still
// starts each wait out the port's time-out (its 50-ms steps, 250 ms), as many as the phone's
// start-up needs; the ping that is answered; then the DSP boot with its program's load.
constexpr int64_t ms_ns = 1'000'000;
constexpr int64_t port_timeout_ns = 250 * ms_ns;

int64_t boot_route_bound(uint32_t baud, int64_t startup_ns, int64_t turnaround_ns, int64_t dsp_load_ns) {
    const int64_t rom_byte = line_ns(1, 11, 19200);
    int64_t t = (102 + 10 + 55) * ms_ns;                 // 19200 8E1, DTR up and its wait
    t += rom_byte + turnaround_ns + rom_byte;             // 0x55 and 0xA0
    t += line_ns(1 + 104 + 1, 11, 19200) + turnaround_ns + rom_byte; // the block and its 0xA5
    const int64_t acknowledged = t;
    t += (10 + 102) * ms_ns;                              // parity none, the entry speed
    const int64_t ping_out = line_ns(3 + 1, 10, baud);
    // The software hears nothing yet; each wait counts from the write, so the request goes
    // out within it.
    while (t + ping_out < acknowledged + startup_ns) t += port_timeout_ns;
    t += line_ns(3 + 1 + 3 + 2, 10, baud) + turnaround_ns; // the ping answered: 0x14, 0xAA
    const Traffic dsp = dsp_boot_traffic(DSP_VP0_Len);
    t += line_ns(dsp.bytes, 10, baud) + dsp.answers * turnaround_ns + dsp.waits_ns + dsp_load_ns;
    return t;
}

const Operation boot_route{
    .prepare = [](sim::Phone &p, QvxHandle) { sim::connection::power_off(p); },
    .run = [](QvxHandle h) { return WInitServiceMode(h, 0, 0) != 0; },
    .prescribed_note = "the first ping goes out while the software still starts and waits out the "
                       "port's time-out in 50-ms steps, as the ping prescribes; the 20-ms time-out is "
                       "the first acknowledgement wait while the boot block is still on the line",
    .bound_ns = [](sim::Phone &p, uint32_t baud) {
        return boot_route_bound(baud, p.state<sim::connection::Lifecycle>().rom.startup, p.turnaround,
                                dsp_load(p));
    }};

} // namespace

BENCHMARK_CAPTURE(wire_efficiency, peek_64KiB_115200, 115200u, peek_64k)->Iterations(1);
BENCHMARK_CAPTURE(wire_efficiency, peek_64KiB_460800, 460800u, peek_64k)->Iterations(1);
BENCHMARK_CAPTURE(wire_efficiency, poke_64KiB_115200, 115200u, poke_64k)->Iterations(1);
BENCHMARK_CAPTURE(wire_efficiency, poke_64KiB_460800, 460800u, poke_64k)->Iterations(1);
BENCHMARK_CAPTURE(wire_efficiency, eelite_2KiB_write_read_115200, 115200u, eelite_2k)->Iterations(1);
BENCHMARK_CAPTURE(wire_efficiency, eelite_2KiB_write_read_460800, 460800u, eelite_2k)->Iterations(1);
BENCHMARK_CAPTURE(wire_efficiency, boot_dsp_2524_bytes_115200, 115200u, boot_dsp)->Iterations(1);
BENCHMARK_CAPTURE(wire_efficiency, boot_dsp_2524_bytes_460800, 460800u, boot_dsp)->Iterations(1);
BENCHMARK_CAPTURE(wire_efficiency, import_200_blocks_115200, 115200u, import_200)->Iterations(1);
BENCHMARK_CAPTURE(wire_efficiency, import_200_blocks_460800, 460800u, import_200)->Iterations(1);
BENCHMARK_CAPTURE(wire_efficiency, boot_route_entry_115200, 115200u, boot_route)->Iterations(1);
BENCHMARK_CAPTURE(wire_efficiency, boot_route_entry_460800, 460800u, boot_route)->Iterations(1);

} // namespace qvx::bench
