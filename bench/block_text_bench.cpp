// Block text files: parse and write throughput on generated backups from 1 MB to 100 MB,
// beside the floors of reading the same file and counting its bytes and of writing the same
// text at once. The figures must not fall as files grow.
#include "bench_support.h"

#include "stores/block_files/reader.h"
#include "stores/block_files/writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

namespace qvx::bench {
namespace {

constexpr uint16_t block_size = 2000;

// Appends blocks until the file holds at least `bytes` of text; returns its size.
size_t write_backup(std::FILE *f, size_t bytes) {
    std::vector<uint8_t> content(block_size);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 13 + 5);
    uint16_t id = 0;
    while (static_cast<size_t>(std::ftell(f)) < bytes) stores::block_files::write_block(f, id++, block_size, 1, content.data());
    return static_cast<size_t>(std::ftell(f));
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A generated backup of about `megabytes` MB, made once per size.
std::FILE *backup_file(int64_t megabytes, size_t &size) {
    static std::map<int64_t, std::pair<std::FILE *, size_t>> files;
    auto &entry = files[megabytes];
    if (!entry.first) {
        entry.first = std::tmpfile();
        entry.second = write_backup(entry.first, static_cast<size_t>(megabytes) << 20);
    }
    size = entry.second;
    return entry.first;
}

// MB/s of one parse of the file.
double parse_rate(std::FILE *f, size_t size, bool &ok) {
    static std::FILE *quiet = std::fopen("/dev/null", "w");
    std::rewind(f);
    const auto start = std::chrono::steady_clock::now();
    stores::block_files::BlockFile file;
    ok = stores::block_files::read_block_file(f, file, {quiet, quiet});
    return static_cast<double>(size) / 1e6 / seconds_since(start);
}

// The floor: reading the same file and counting its bytes, as fast as stdio goes.
double floor_rate(std::FILE *f, size_t size) {
    std::rewind(f);
    static std::vector<char> buffer(1 << 16);
    const auto start = std::chrono::steady_clock::now();
    size_t counted = 0, n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) counted += n;
    benchmark::DoNotOptimize(counted);
    return static_cast<double>(size) / 1e6 / seconds_since(start);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double g_floor_rate = 0, g_write_floor_rate = 0;

void read_floor(benchmark::State &state) {
    size_t size = 0;
    std::FILE *f = backup_file(state.range(0), size);
    std::vector<double> rates;
    for (auto _ : state) rates.push_back(floor_rate(f, size));
    g_floor_rate = median(rates);
    report_figure(state, g_floor_rate, "MB/s", "fread of the same file, bytes counted: the floor the parser is measured against");
}

// The writer's floor: the same text, made beforehand, handed to a fresh file in 64-KiB writes.
void write_floor(benchmark::State &state) {
    size_t size = 0;
    std::FILE *source = backup_file(state.range(0), size);
    std::vector<char> text(size);
    std::rewind(source);
    if (std::fread(text.data(), 1, size, source) != size) {
        state.SkipWithError("the backup could not be read back");
        return;
    }
    std::vector<double> rates;
    for (auto _ : state) {
        std::FILE *f = std::tmpfile();
        const auto start = std::chrono::steady_clock::now();
        for (size_t at = 0; at < size; at += 1 << 16) std::fwrite(text.data() + at, 1, std::min<size_t>(1 << 16, size - at), f);
        std::fflush(f);
        rates.push_back(static_cast<double>(size) / 1e6 / seconds_since(start));
        std::fclose(f);
    }
    g_write_floor_rate = median(rates);
    report_figure(state, g_write_floor_rate, "MB/s", "fwrite of the same text made beforehand: the floor the writer is measured against");
}

void parse_throughput(benchmark::State &state) {
    size_t size = 0;
    std::FILE *f = backup_file(state.range(0), size);
    std::vector<double> rates;
    bool ok = true;
    for (auto _ : state) {
        rates.push_back(parse_rate(f, size, ok));
        if (!ok) state.SkipWithError("the backup did not parse");
    }
    if (state.error_occurred()) return;
    const double rate = median(rates);
    char note[120] = "";
    if (g_floor_rate > 0) std::snprintf(note, sizeof note, "%.2f of the floor (%.0f MB/s)", rate / g_floor_rate, g_floor_rate);
    report_row(state, rate, "MB/s", ">= 300 MB/s", rate >= 300, note);
}

// Parsing stays linear: 1 MB and 100 MB parsed in interleaved rounds, the median rate of
// each size compared, so that a load on the machine falls on both alike.
void parse_linearity(benchmark::State &state) {
    size_t small_size = 0, large_size = 0;
    std::FILE *small = backup_file(1, small_size);
    std::FILE *large = backup_file(100, large_size);
    std::vector<double> small_rates, large_rates;
    bool ok = true;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) small_rates.push_back(parse_rate(small, small_size, ok));
        large_rates.push_back(parse_rate(large, large_size, ok));
    }
    if (!ok) {
        state.SkipWithError("a backup did not parse");
        return;
    }
    const double ratio = median(large_rates) / median(small_rates);
    char note[160];
    std::snprintf(note, sizeof note, "median MB/s at 100 MB (%.0f) over 1 MB (%.0f), %zu interleaved rounds",
                  median(large_rates), median(small_rates), large_rates.size());
    report_row(state, ratio, "", ">= 0.9 (linear)", ratio >= 0.9, note);
}

void write_throughput(benchmark::State &state) {
    std::vector<double> rates;
    for (auto _ : state) {
        std::FILE *f = std::tmpfile();
        const auto start = std::chrono::steady_clock::now();
        const size_t size = write_backup(f, static_cast<size_t>(state.range(0)) << 20);
        std::fflush(f);
        rates.push_back(static_cast<double>(size) / 1e6 / seconds_since(start));
        std::fclose(f);
    }
    const double rate = median(rates);
    char note[120] = "";
    if (g_write_floor_rate > 0)
        std::snprintf(note, sizeof note, "%.2f of the floor (%.0f MB/s)", rate / g_write_floor_rate, g_write_floor_rate);
    report_row(state, rate, "MB/s", ">= 300 MB/s", rate >= 300, note);
}

} // namespace

BENCHMARK(read_floor)->Arg(100)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(parse_throughput)->Arg(1)->Arg(10)->Arg(100)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(parse_linearity)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(write_floor)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(write_throughput)->Arg(1)->Arg(10)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace qvx::bench
