#include "StreamClock.h"

#include <algorithm>
#include <limits>

StreamGap largestGap(const std::vector<StreamArrival> &arrivals, double rate, double settleSeconds)
{
    StreamGap gap;
    if (arrivals.size() < 2 || rate <= 0)
        return gap;
    // How far each buffer lies behind the clock. The least lag from a buffer on is what the
    // recording cannot catch up any more; where that floor steps up, time was lost.
    const size_t n = arrivals.size();
    std::vector<double> floor(n);
    double least = std::numeric_limits<double>::infinity();
    for (size_t k = n; k-- > 0;) {
        const double lag = arrivals[k].seconds - arrivals.front().seconds -
                           double(arrivals[k].frame - arrivals.front().frame) / rate;
        least = std::min(least, lag);
        floor[k] = least;
    }
    // A loss may be spread over a few buffers: the floor's rise within a short stretch counts
    // as one (too short for the clocks' slow drift to add up to anything).
    const double settle = settleSeconds * rate, stretch = 0.1 * rate;
    size_t j = 0, from = 0, to = 0;
    for (size_t k = 0; k + 1 < n; ++k) {
        j = std::max(j, k + 1);
        while (j + 1 < n && double(arrivals[j + 1].frame - arrivals[k].frame) <= stretch)
            ++j;
        if (double(arrivals.back().frame - arrivals[j].frame) < settle)
            break;
        const double rise = floor[j] - floor[k];
        if (rise > gap.seconds) {
            gap.seconds = rise;
            from = k;
            to = j;
        }
    }
    // Where in that stretch the floor steps most.
    double step = -1;
    for (size_t m = from + 1; m <= to && gap.seconds > 0; ++m)
        if (floor[m] - floor[m - 1] > step) {
            step = floor[m] - floor[m - 1];
            gap.frame = arrivals[m].frame;
        }
    return gap;
}
