#pragma once

// Verdicts of a program of google-benchmark figures: a benchmark whose label
// begins with "target < N unit" (ns, us, ms or s) is judged on the median of its
// repetitions' time per iteration; its median and maximum are printed with the
// target and "met" or "missed", and the program exits with 1 when any target was
// missed. Five repetitions unless the command line asks for another number.
#include "Verdict.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace bench {

class TargetReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            Figure& figure = figures_[run.run_name.str()];
            if (figure.samples.values.empty())
                order_.push_back(run.run_name.str());
            figure.label = run.report_label;
            figure.samples.add(run.GetAdjustedRealTime() * toMs(run.time_unit));
        }
    }

    // Prints the verdicts; the program's exit code.
    int finish()
    {
        std::printf("\n");
        Verdicts verdicts;
        static const std::regex target(R"(^target < ([0-9.]+) ?(ns|us|ms|s)\b)");
        for (const std::string& name : order_) {
            const Figure& figure = figures_[name];
            std::smatch found;
            if (!std::regex_search(figure.label, found, target)) {
                std::printf("%-58s median %9.3f ms  max %9.3f ms  (no target)\n", name.c_str(), figure.samples.median(),
                    figure.samples.maximum());
                continue;
            }
            const double scale = unitMs(found[2].str());
            Samples inUnit;
            for (double value : figure.samples.values)
                inUnit.add(value / scale);
            verdicts.below(name, inUnit, std::stod(found[1].str()), found[2].str().c_str(), true);
        }
        return verdicts.exitCode();
    }

private:
    struct Figure {
        std::string label;
        Samples samples; // ms per iteration, one per repetition
    };
    static double toMs(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1e-6;
        case benchmark::kMicrosecond:
            return 1e-3;
        case benchmark::kMillisecond:
            return 1;
        case benchmark::kSecond:
            return 1e3;
        }
        return 1;
    }
    static double unitMs(const std::string& unit)
    {
        if (unit == "ns")
            return 1e-6;
        if (unit == "us")
            return 1e-3;
        if (unit == "s")
            return 1e3;
        return 1;
    }

    std::map<std::string, Figure> figures_;
    std::vector<std::string> order_;
};

// Runs the registered benchmarks with five repetitions unless the command line
// names a number; returns 1 when a target was missed (or the flags were wrong).
inline int runWithTargets(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    bool repetitions = false;
    for (char* arg : args)
        repetitions = repetitions || std::strncmp(arg, "--benchmark_repetitions", 23) == 0;
    static char five[] = "--benchmark_repetitions=5";
    if (!repetitions)
        args.push_back(five);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.finish();
}

} // namespace bench
