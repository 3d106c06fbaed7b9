// Measuring on the virtual car: the deconvolution of a 2 s sweep, and every output of the demo
// car measured one after another (each alone, as the solo leaves it), against the car's own
// answer: repeatability, truth of the response, arrival differences and levels between outputs;
// then the analyser's pink noise against a sweep, and two outputs summed against the two played
// together.
#include "ChannelResponse.h"
#include "Fft.h"
#include "ImpulseAnalysis.h"
#include "PairSum.h"
#include "ParamLimits.h"
#include "Rta.h"
#include "Smoothing.h"
#include "Sweep.h"
#include "TakeAnalysis.h"
#include "VirtualCar.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

// Turns seconds into sample counts below: half a second is 24000 samples.
constexpr double kRate = 48000.0;

// The level of a response over its pass band (power mean in log frequency).
double bandLevel(const Measurement &m, PassBand b)
{
    // Decibels are turned into power before averaging, so peaks weigh more than dips. Equal ratio
    // steps give each octave the same weight. The band is clipped to 30 Hz to 16 kHz: 20 to 80 Hz
    // is read from 30 Hz up, at 34 points.
    double sum = 0;
    int n = 0;
    for (double f = std::max(30.0, b.lo); f <= std::min(16000.0, b.hi);
         f *= std::exp2(1.0 / 24), ++n)
        sum += std::pow(10.0, m.dbAt(f) / 10);
    // A band with no point inside the clipped range gives 0 instead of a division by zero.
    return n ? 10 * std::log10(sum / n) : 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The journal of temporary changes lives in a data folder of the run's own: a run never
    // meets one left by the program, nor leaves one behind.
    QTemporaryDir home;
    // Set before anything can look up the data folder. Being declared first, home is destroyed
    // last, so the folder outlives everything that might write to it.
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    const Sweep sweep = Sweep::make(SweepSettings());
    std::vector<float> recording = sweep.signal;
    // The added samples are zeros, so the recording ends in half a second of silence, as if the
    // microphone had kept running after the sweep.
    recording.resize(recording.size() + size_t(kRate / 2));
    QElapsedTimer clock;
    constexpr int kRuns = 5;
    clock.start();
    for (int i = 0; i < kRuns; ++i)
        (void)impulseResponse(sweep, recording, int(kRate / 2));
    std::printf("deconvolution of a 2 s sweep: %.1f ms\n",
                double(clock.nsecsElapsed()) / 1e6 / kRuns);

    VirtualCar car;
    // The baseline tune. Later stages change copies of it, so no solo leaks into the next
    // measurement.
    gcsx_param p = defaultParam();
    for (int ci = 0; ci < kChannels; ++ci) {
        p.chn[ci].in[0].InEnables[0] = 1;
        p.chn[ci].in[0].InLevels[0] = 0;
    }
    // The subwoofers behind an 80 Hz low-pass, as a tune has them.
    for (int ci : {6, 7})
        p.chn[ci].filter[kLpfIndex] = paramfilter{4, 80, -3, crossoverQ(2), 4};
    double worstRepeat = 0, worstTruth = 0, worstArrivalRepeat = 0;
    // Arrivals are in milliseconds and levels in dB. In each pair the first value is measured and
    // the second is the car's own.
    struct Row {
        int output;
        double arrival, model, level, modelLevel;
        bool wide;
    };
    std::vector<Row> rows;
    clock.restart();
    for (const CarModel::Speaker &s : car.model().speakers) {
        // Speaker outputs count from 1 and channels from 0, so output 7 is chn[6], one of the two
        // with the low-pass.
        gcsx_param solo = p;
        for (int ci = 0; ci < kChannels; ++ci)
            solo.chn[ci].enable = ci + 1 == s.output ? 1.0f : 0.0f;
        const PassBand band = passBand(solo.chn[s.output - 1]);
        // Two takes with identical settings: their spread is the repeatability, and the first
        // alone stands for the output in every other figure.
        TakeResult t[2];
        for (TakeResult &r : t) {
            const VirtualCar::Take take = car.record(sweep.signal, solo);
            r = TakeAnalysis::analyse(sweep, take.microphone, take.loopback, 0, band, s.output);
        }
        // An output with a failed take is reported and gets no row, so it stays out of the pair
        // comparisons below.
        if (!t[0].ok || !t[1].ok) {
            std::printf("output %d: %s\n", s.output, qPrintable(t[0].error + t[1].error));
            continue;
        }
        // The model gets the same smoothing as the takes, otherwise the difference in resolution
        // would count as error.
        const Measurement model = smoothed(car.outputMeasurement(solo, s.output), Smoothing{6});
        const Measurement a = smoothed(t[0].response, Smoothing{6}),
                          b = smoothed(t[1].response, Smoothing{6});
        const double peak = *std::max_element(model.db.begin(), model.db.end());
        for (double f = 30; f <= 16000; f *= std::exp2(1.0 / 24)) {
            // Points more than 20 dB under the model's peak are skipped, so the roll-off outside
            // the band cannot set the worst figures: with a peak of 85 dB, nothing below 65 dB
            // counts.
            if (model.dbAt(f) < peak - 20)
                continue;
            worstRepeat = std::max(worstRepeat, std::fabs(a.dbAt(f) - b.dbAt(f)));
            worstTruth = std::max(worstTruth, std::fabs(a.dbAt(f) - model.dbAt(f)));
        }
        worstArrivalRepeat =
            std::max(worstArrivalRepeat, std::fabs(t[0].arrivalMs - t[1].arrivalMs));
        rows.push_back({s.output, t[0].arrivalMs, car.outputArrivalSeconds(solo, s.output) * 1000,
                        bandLevel(a, band), bandLevel(model, band), band.hi > 1000});
        std::printf("output %2d: arrival %7.3f ms (the car's %7.3f), snr %5.1f dB, level %6.2f dB "
                    "(the car's %6.2f)\n",
                    s.output, rows.back().arrival, rows.back().model, t[0].snrDb, rows.back().level,
                    rows.back().modelLevel);
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    double worstWide = 0, worstSub = 0, worstLevel = 0;
    for (const Row &x : rows)
        for (const Row &y : rows) {
            // Comparing differences cancels any offset common to all takes. Arrivals of 5.10 and
            // 3.00 ms against the car's 4.10 and 2.02 give 2.10 against 2.08, an error of 0.02 ms.
            // An output paired with itself adds 0.
            const double d = std::fabs((x.arrival - y.arrival) - (x.model - y.model));
            // A pair counts as wide only if both pass bands reach above 1 kHz; one low-passed
            // output puts it in the other figure.
            if (x.wide && y.wide)
                worstWide = std::max(worstWide, d);
            else
                worstSub = std::max(worstSub, d);
            // Levels are compared the same way, so a constant gain between measurement and model
            // drops out.
            worstLevel = std::max(worstLevel,
                                  std::fabs((x.level - y.level) - (x.modelLevel - y.modelLevel)));
        }
    std::printf(
        "repeatability: %.3f dB, %.4f ms; truth: %.2f dB; arrival differences: %.4f ms "
        "(pass band above 1 kHz), %.3f ms (with a subwoofer); levels between outputs: %.2f dB\n",
        worstRepeat, worstArrivalRepeat, worstTruth, worstWide, worstSub, worstLevel);
    // Two takes per output, each a sweep plus half a second: ten outputs and a 2 s sweep make 50
    // s.
    std::printf("%zu outputs measured twice in %.1f s (the sweeps alone would take %.1f s)\n",
                rows.size(), seconds, 2.0 * double(rows.size()) * (sweep.settings.seconds + 0.5));

    // The analyser against the sweep: output 9 with ten seconds of pink noise, third octaves.
    auto soloed = [&p](std::initializer_list<int> outputs) {
        // Works on a copy with every channel off, then enables the listed outputs: {3, 5} switches
        // on chn[2] and chn[4].
        gcsx_param solo = p;
        for (int ci = 0; ci < kChannels; ++ci)
            solo.chn[ci].enable = 0.0f;
        for (int output : outputs)
            solo.chn[output - 1].enable = 1.0f;
        return solo;
    };
    auto swept = [&](const gcsx_param &solo, int output) {
        const VirtualCar::Take take = car.record(sweep.signal, solo);
        // The analysis uses the pass band of the one output named, even when several play.
        return TakeAnalysis::analyse(sweep, take.microphone, take.loopback, 0,
                                     passBand(solo.chn[output - 1]), output);
    };
    {
        const gcsx_param solo = soloed({9});
        const Measurement third = smoothed(swept(solo, 9).response, Smoothing{3});
        // The noise is made at the sweep's default level because the two spectra are later
        // compared directly, with no offset removed.
        const PinkNoise noise = PinkNoise::make(kRate, SweepSettings().levelDbfs);
        const VirtualCar::Take heard = car.record(noise.repeated(11.0), solo);
        RtaAverage average(noise, 3, RtaAverage::kInfinite);
        // Skips the first second, while the sound builds up in the car, then steps by whole
        // periods without overlap. Only a pointer is handed over, so the bound must guarantee a
        // full period behind it.
        for (size_t at = size_t(kRate); at + PinkNoise::kPeriod <= heard.microphone.size();
             at += PinkNoise::kPeriod)
            average.add(heard.microphone.data() + at);
        const Measurement rta = average.spectrum();
        double worst = 0;
        for (size_t i = 0; i < rta.freq.size(); ++i)
            if (rta.freq[i] >= 100.0 && rta.freq[i] <= 10000.0)
                worst = std::max(worst, std::fabs(rta.db[i] - third.dbAt(rta.freq[i])));
        std::printf("analyser: %d periods (10 s) of pink noise read output 9 within %.2f dB of its "
                    "sweep, third octaves from 100 Hz to 10 kHz (goal 0.5)\n",
                    average.count(), worst);
    }
    // Two outputs alone added as complex responses against the two playing together.
    {
        const TakeResult a = swept(soloed({3}), 3), b = swept(soloed({5}), 5),
                         both = swept(soloed({3, 5}), 3);
        const auto grid = PairSum::grid();
        // Arrival times go in with the responses because the sum is complex: the delay between the
        // outputs decides where they add and where they cancel.
        const PairSum::Response ha = PairSum::fromMeasurement(a.response, a.arrivalMs, grid),
                                hb = PairSum::fromMeasurement(b.response, b.arrivalMs, grid);
        const PairSum::Loss meet = PairSum::loss(ha, hb);
        const Measurement added =
            smoothed(PairSum::toMeasurement(PairSum::sum(ha, hb)), Smoothing{6});
        // The joint take passes through the same grid and smoothing as the sum, leaving the
        // addition itself as the difference under test.
        const Measurement together = smoothed(
            PairSum::toMeasurement(PairSum::fromMeasurement(both.response, both.arrivalMs, grid)),
            Smoothing{6});
        double worst = 0;
        // Only the range where the two outputs meet is compared; if there is none, the loop does
        // not run and worst stays 0.
        for (double f = meet.lo; meet.ok && f <= meet.hi; f *= std::exp2(1.0 / 24))
            worst = std::max(worst, std::fabs(added.dbAt(f) - together.dbAt(f)));
        std::printf("sum view: outputs 3 and 5 added read as the two played together within %.2f "
                    "dB where they meet, %.0f-%.0f Hz, 1/6 octave (goal 0.5)\n",
                    worst, meet.lo, meet.hi);
    }
    // The goals are only printed: missing one does not change the exit code.
    return 0;
}
