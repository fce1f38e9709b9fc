// A benchmark reporter that keeps each run's time, so that a program can print, after the console
// output, each call's time as a ratio of its peer's on the same work.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace hlx::test {

class TimeKeepingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                times_[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
    }

protected:
    // Time of `ours` over time of `peer`; negative when either did not run.
    double ratio(const std::string& ours, const std::string& peer) const {
        auto a = times_.find(ours);
        auto b = times_.find(peer);
        if (a == times_.end() || b == times_.end() || b->second <= 0) return -1;
        return a->second / b->second;
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace hlx::test
