// A real-time analyser's arithmetic: periodic pink noise whose period is a power of two, so
// that any stretch of one period holds all of it and analyses exactly with no window; the
// microphone's spectrum in fractional-octave bands against the noise's own, averaged over the
// periods heard.
#pragma once

#include "Measurement.h"

#include <deque>
#include <memory>
#include <vector>

class RealFft;

struct PinkNoise {
    static constexpr int kPeriod = 16384; // 0.34 s at 48 kHz: 2.9 Hz between bins
    double sampleRate = 48000;
    std::vector<float> period;    // one period; its peak at the level asked for
    std::vector<double> binPower; // each bin's power in that period

    // Equal power per octave from `lo` to `hi` Hz, random phases from `seed`.
    static PinkNoise make(double sampleRate, double levelDbfs, double lo = 20.0,
                          double hi = 20000.0, unsigned seed = 1);
    // As many periods as fill `seconds`, and one more.
    std::vector<float> repeated(double seconds) const;
};

class RtaAverage
{
public:
    static constexpr int kInfinite = 0;
    // `fraction`: 1/N octave bands (3, 6, 12 or 24); `averages`: the last so many periods
    // (1: none), or kInfinite.
    RtaAverage(const PinkNoise &noise, int fraction, int averages);
    ~RtaAverage();

    // One period of the microphone, starting anywhere in the noise's cycle.
    void add(const float *window);
    int count() const { return m_count; }
    // dB per band centre: the microphone's power against the noise's in that band (0 dB: a
    // path that passes the noise unchanged). Bands with no bin between their edges are left
    // out.
    Measurement spectrum() const;

private:
    struct Band {
        double centre;
        int first, last; // bins, inclusive
        double noise;    // the noise's power in them
    };
    std::unique_ptr<RealFft> m_fft;
    std::vector<Band> m_bands;
    int m_averages;
    int m_count = 0;
    std::vector<double> m_sum;              // of what is averaged now
    std::deque<std::vector<double>> m_last; // the periods a finite average holds
};
