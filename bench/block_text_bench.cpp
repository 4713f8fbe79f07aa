// Block text files: parse and write throughput on generated backups from 1 MB to 64 MB, the
// size a whole EEFULL store's backup can reach. The figures must not fall as files grow.
#include "bench_support.h"

#include "stores/block_files/reader.h"
#include "stores/block_files/writer.h"

#include <cstdio>
#include <vector>

namespace qvx::bench {
namespace {

constexpr uint16_t block_size = 2000;

// Appends blocks until the file holds at least `bytes` of text; returns its size.
size_t write_backup(std::FILE *f, size_t bytes) {
    std::vector<uint8_t> content(block_size);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 13 + 5);
    uint16_t id = 0;
    while (static_cast<size_t>(std::ftell(f)) < bytes) block_files::write_block(f, id++, block_size, 1, content.data());
    return static_cast<size_t>(std::ftell(f));
}

void parse_throughput(benchmark::State &state) {
    const size_t megabytes = static_cast<size_t>(state.range(0));
    std::FILE *f = std::tmpfile();
    const size_t size = write_backup(f, megabytes << 20);
    std::FILE *quiet = std::fopen("/dev/null", "w");
    size_t blocks = 0;
    for (auto _ : state) {
        std::rewind(f);
        block_files::BlockFile file;
        if (!block_files::read_block_file(f, file, {quiet, quiet})) state.SkipWithError("the backup did not parse");
        blocks = file.blocks.size();
    }
    std::fclose(quiet);
    std::fclose(f);
    if (state.error_occurred()) return;
    state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
    const double mb_per_s = static_cast<double>(size) * static_cast<double>(state.iterations()) /
                            (1 << 20) / (state.counters.count("seconds") ? 1 : 1);
    (void)mb_per_s;
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(size) * static_cast<double>(state.iterations()) / (1 << 20),
                                                    benchmark::Counter::kIsRate);
}

void write_throughput(benchmark::State &state) {
    const size_t megabytes = static_cast<size_t>(state.range(0));
    size_t size = 0;
    for (auto _ : state) {
        std::FILE *f = std::tmpfile();
        size = write_backup(f, megabytes << 20);
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(size) * static_cast<double>(state.iterations()) / (1 << 20),
                                                    benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(parse_throughput)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(write_throughput)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace qvx::bench
