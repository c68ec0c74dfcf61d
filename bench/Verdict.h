#pragma once

// Figures of a benchmark program and its verdicts: each figure is printed with
// its median and maximum over the runs, the target, and "met" or "missed"; the
// program exits with 1 when any target was missed.
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Samples {
    std::vector<double> values;

    void add(double value) { values.push_back(value); }
    double quantile(double q) const
    {
        if (values.empty())
            return 0;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const auto at = size_t(std::min(double(sorted.size() - 1), q * double(sorted.size() - 1) + 0.5));
        return sorted[at];
    }
    double median() const { return quantile(0.5); }
    double maximum() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

// Milliseconds of `runs` runs of `work`, each after `prepare` (not timed).
inline Samples time(int runs, const std::function<void()>& work, const std::function<void()>& prepare = {})
{
    Samples samples;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        samples.add(double(timer.nsecsElapsed()) / 1e6);
    }
    return samples;
}

class Verdicts {
public:
    // A figure whose maximum (or median, with `onMedian`) must stay below `target`.
    void below(const std::string& what, const Samples& samples, double target, const char* unit, bool onMedian = false)
    {
        below(what, samples.median(), samples.maximum(), target, unit, onMedian);
    }
    void below(
        const std::string& what, double median, double maximum, double target, const char* unit, bool onMedian = false)
    {
        const double judged = onMedian ? median : maximum;
        const bool met = judged < target;
        missed_ = missed_ || !met;
        std::printf("%-58s median %9.3f %s  max %9.3f %s  target %s < %.3f %s  %s\n", what.c_str(), median, unit,
            maximum, unit, onMedian ? "median" : "max", target, unit, met ? "met" : "MISSED");
    }
    // A single figure below a target.
    void value(const std::string& what, double value, double target, const char* unit)
    {
        const bool met = value < target;
        missed_ = missed_ || !met;
        std::printf(
            "%-58s %9.3f %s  target < %.3f %s  %s\n", what.c_str(), value, unit, target, unit, met ? "met" : "MISSED");
    }
    int exitCode() const
    {
        std::printf("verdict: %s\n", missed_ ? "a target was missed" : "every target met");
        return missed_ ? 1 : 0;
    }

private:
    bool missed_ = false;
};

} // namespace bench
