// Runs the benchmarks and prints one table: each figure beside its goal. `--details` adds
// Google Benchmark's own console output; other flags are Google Benchmark's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Row {
    std::string name, figure, goal, met, note;
};

// "parse_throughput/16/min_time:0.500" reads as "parse_throughput/16".
std::string short_name(std::string name) {
    // Each knob is cut from its slash up to the next slash or the end.
    // "silent_line_wait/iterations:2/real_time" loses "/iterations:2" first, then "/real_time",
    // and leaves "silent_line_wait".
    for (const char *knob : {"/min_time:", "/iterations:", "/real_time"}) {
        const size_t at = name.find(knob);
        if (at == std::string::npos) continue;
        const size_t end = name.find('/', at + 1);
        name.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return name;
}

// Gathers rows while the benchmarks run and prints them only in Finalize, so the table comes out
// in one piece after any console details.
class TableReporter final : public benchmark::BenchmarkReporter {
  public:
    explicit TableReporter(bool details) : details_(details) {}

    bool ReportContext(const Context &context) override {
        machine_ = std::to_string(context.cpu_info.num_cpus) + " CPUs at " +
                   std::to_string(static_cast<int>(context.cpu_info.cycles_per_second / 1e6)) + " MHz";
        // Returning false here would keep the benchmarks from running.
        return details_ ? console_.ReportContext(context) : true;
    }

    void ReportRuns(const std::vector<Run> &runs) override {
        if (details_) console_.ReportRuns(runs);
        for (const Run &run : runs) {
            // Runs that ended in SkipWithError get no row, nor do aggregates such as a mean over
            // repetitions.
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            auto figure = run.counters.find("figure");
            if (figure == run.counters.end()) continue;
            // The label carries "unit|goal|note".
            std::string label = run.report_label, parts[3];
            for (int i = 0; i < 3; ++i) {
                const size_t bar = label.find('|');
                parts[i] = label.substr(0, bar);
                // Without the npos test, npos + 1 would wrap to 0 and the last part would be read
                // again. "kB/s|(none)|" gives "kB/s", "(none)" and an empty note.
                label = bar == std::string::npos ? "" : label.substr(bar + 1);
            }
            char value[64];
            const double v = figure->second.value;
            // Larger figures get fewer decimals: 312.4 prints as 312, 45.67 as 45.7 and 0.953 as
            // 0.953.
            std::snprintf(value, sizeof value, v >= 100 ? "%.0f %s" : v >= 10 ? "%.1f %s" : "%.3f %s", v,
                          parts[0].c_str());
            // A figure without a goal is reported; only a goal can be met or not.
            const double met = run.counters.at("met").value;
            // at() throws when "met" is absent, so whoever sets "figure" must set "met" too, as
            // both report functions do.
            rows_.push_back({short_name(run.benchmark_name()), value, parts[1],
                             met < 0 ? "reported" : met != 0 ? "yes" : "**no**", parts[2]});
        }
    }

    void Finalize() override {
        if (details_) console_.Finalize();
        std::printf("Machine: %s\n\n", machine_.c_str());
        std::printf("| Benchmark | Figure | Goal | Met | Note |\n|---|---|---|---|---|\n");
        for (const Row &r : rows_)
            std::printf("| %s | %s | %s | %s | %s |\n", r.name.c_str(), r.figure.c_str(), r.goal.c_str(),
                        r.met.c_str(), r.note.c_str());
        std::fflush(stdout);
    }

  private:
    bool details_;
    benchmark::ConsoleReporter console_;
    std::string machine_;
    std::vector<Row> rows_;
};

} // namespace

int main(int argc, char **argv) {
    bool details = false;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        // Taken out before Initialize sees the arguments, since an unknown flag left in the list
        // ends the program with 1. The program name stays in front, where Initialize expects it.
        if (std::strcmp(argv[i], "--details") == 0)
            details = true;
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    // Removes the flags it recognises and lowers count to match, so what remains after the program
    // name is unrecognised.
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    TableReporter table(details);
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();
    return 0;
}
