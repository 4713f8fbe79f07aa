// Block text files: parse and write throughput on generated backups from 1 MB to 64 MB, the
// size a whole EEFULL store's backup can reach. The figures must not fall as files grow.
#include "bench_support.h"

#include "stores/block_files/reader.h"
#include "stores/block_files/writer.h"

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

// MB/s of parsing by file size, for the linearity row.
std::map<int64_t, double> g_parse_rates;

void parse_throughput(benchmark::State &state) {
    std::FILE *f = std::tmpfile();
    const size_t size = write_backup(f, static_cast<size_t>(state.range(0)) << 20);
    std::FILE *quiet = std::fopen("/dev/null", "w");
    double seconds = 0;
    for (auto _ : state) {
        std::rewind(f);
        const auto start = std::chrono::steady_clock::now();
        stores::block_files::BlockFile file;
        if (!stores::block_files::read_block_file(f, file, {quiet, quiet})) state.SkipWithError("the backup did not parse");
        seconds += seconds_since(start);
    }
    std::fclose(quiet);
    std::fclose(f);
    if (state.error_occurred()) return;
    const double rate = static_cast<double>(size) * static_cast<double>(state.iterations()) / 1e6 / seconds;
    g_parse_rates[state.range(0)] = rate;
    report_row(state, rate, "MB/s", ">= 50 MB/s", rate >= 50);
}

// Parsing stays linear: the rate on the largest file against the smallest.
void parse_linearity(benchmark::State &state) {
    for (auto _ : state) {
    }
    if (g_parse_rates.size() < 2) {
        state.SkipWithError("run after parse_throughput");
        return;
    }
    const double ratio = g_parse_rates.rbegin()->second / g_parse_rates.begin()->second;
    char note[120];
    std::snprintf(note, sizeof note, "MB/s at %lld MB over MB/s at %lld MB",
                  static_cast<long long>(g_parse_rates.rbegin()->first), static_cast<long long>(g_parse_rates.begin()->first));
    report_row(state, ratio, "", ">= 0.8 (linear)", ratio >= 0.8, note);
}

void write_throughput(benchmark::State &state) {
    size_t size = 0;
    double seconds = 0;
    for (auto _ : state) {
        std::FILE *f = std::tmpfile();
        const auto start = std::chrono::steady_clock::now();
        size = write_backup(f, static_cast<size_t>(state.range(0)) << 20);
        std::fflush(f);
        seconds += seconds_since(start);
        std::fclose(f);
    }
    const double rate = static_cast<double>(size) * static_cast<double>(state.iterations()) / 1e6 / seconds;
    report_row(state, rate, "MB/s", "none set (reported)", true);
}

} // namespace

BENCHMARK(parse_throughput)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(parse_linearity)->Iterations(1);
BENCHMARK(write_throughput)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace qvx::bench
