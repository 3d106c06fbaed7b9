// Whether a recording lost time, from when its buffers arrived. A device that loses audio (a
// sound server frozen for a moment, a computer too busy to read it) hands over fewer frames
// than the time that passed, for good: the frames stay behind the clock from then on. A buffer
// that merely comes late is caught up by the next ones, and a sound server that hands over what
// it had buffered all at once runs ahead of the clock; neither loses anything.
#pragma once

#include <cstddef>
#include <vector>

struct StreamArrival {
    double seconds = 0; // the stream's clock when the buffer arrived
    size_t frame = 0;   // frames recorded before it
};

// Less than this lost is the jitter of a device's clock, not a dropout.
constexpr double kLostSeconds = 0.003;

struct StreamGap {
    size_t frame = 0;   // where in the recording the time was lost
    double seconds = 0; // how much (0: none)
};

// The largest time the recording lost for good, at `rate` frames per second. Only a loss that
// lasts at least `settleSeconds` of recording counts, so a late last buffer is no loss.
StreamGap largestGap(const std::vector<StreamArrival> &arrivals, double rate,
                     double settleSeconds = 0.05);
