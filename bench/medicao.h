// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the benchmarks time a piece of work: the median of several runs, in milliseconds of wall time.
#include <QElapsedTimer>

#include <algorithm>
#include <vector>

template <class Work> double median_ms(int runs, Work work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
