// A console reporter that, after the runs, prints the time of each listed benchmark as a ratio of its
// peer's time on the same work (below 1: faster than the peer), beside the goal where one is set. The
// ratio is of CPU time, which a machine busy with other work disturbs less than wall time; with
// repetitions (--benchmark_repetitions), of the medians.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace hlx::bench {

struct RatioPair {
    std::string ours;   // full benchmark names, arguments and threads included
    std::string peer;
    double goal = 0;    // the ratio not to exceed; 0 for none
};

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter(std::string title, std::vector<RatioPair> pairs) : title_(std::move(title)), pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && medians_.count(run.benchmark_name()) == 0) {
                times_[run.benchmark_name()] = seconds(run);
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && run.iterations > 0) {
                const std::string name = run.run_name.str();
                times_[name] = seconds(run);
                medians_.insert(name);
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%s\n", title_.c_str());
        for (const RatioPair& pair : pairs_) {
            const auto ours = times_.find(pair.ours);
            const auto peer = times_.find(pair.peer);
            if (ours == times_.end() || peer == times_.end() || peer->second <= 0) continue;
            const double ratio = ours->second / peer->second;
            std::printf("%-48s / %-40s %7.3f", pair.ours.c_str(), pair.peer.c_str(), ratio);
            if (pair.goal > 0) std::printf("   goal <= %.2f %s", pair.goal, ratio <= pair.goal ? "met" : "MISSED");
            std::printf("\n");
        }
    }

  private:
    static double seconds(const Run& run) { return run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit); }

    std::string title_;
    std::vector<RatioPair> pairs_;
    std::map<std::string, double> times_;
    std::set<std::string> medians_;
};

// Runs the registered benchmarks with the reporter; the body of a benchmark program's main.
inline int runWithRatios(int argc, char** argv, std::string title, std::vector<RatioPair> pairs) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::move(title), std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace hlx::bench
