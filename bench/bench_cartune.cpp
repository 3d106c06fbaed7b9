// The car tune on virtual cars, end to end against the virtual amplifier: a tweeter tuned from
// one and from six microphone positions; then how long the whole
// run takes with 2 s sweeps (each take lasting as long as it plays), and what the car itself
// then says about it: how every crossover and left/right pair sums, levels and each output's
// response against its target. First, twelve outputs measured one after another as the Measure
// window does it.
#include "../tests/CarTuneGoals.h"
#include "../tests/SixPositions.h"
#include "DemoAmplifier.h"
#include "DemoTuning.h"
#include "MeasureRun.h"
#include "ParamStore.h"
#include "SimBackend.h"
#include "VirtualAmp.h"
#include "VirtualAudio.h"
#include "dspctrlservice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace
{

bool tuneCar(dspctrlservice &service, VirtualAmp &amp, const CarModel &car, const char *name)
{
    std::printf("\n## %s\n\n", name);
    VirtualAudio audio(car, [&amp] { return amp.heldParam(); });
    CarTune tune(service, shownOutputs());
    CarTuneOptions options;
    QString error;
    QEventLoop loop;
    QObject::connect(&tune, &CarTune::finished, &loop, &QEventLoop::quit);
    int tuneTakes = 0;
    QObject::connect(&tune, &CarTune::progress, [&tuneTakes](const QString &text) {
        tuneTakes += text.startsWith(QLatin1String("Measuring")) ? 1 : 0;
    });
    QElapsedTimer clock;
    clock.start();
    if (!tune.start(options, audio, &error)) {
        std::printf("%s\n", qPrintable(error));
        return false;
    }
    loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const CarTuneReport &r = tune.report();
    std::printf("%s\n", qPrintable(r.toMarkdown()));
    const CarTuneGoals g = CarTuneGoals::judge(audio.car(), amp.heldParam(), r);
    for (const CarTuneGoals::Output &o : g.outputs)
        std::printf("output %2d: level %6.2f dB, worst %5.2f dB from the target at %.0f Hz\n",
                    o.output, o.level, o.worst, o.worstHz);
    std::printf("%zu outputs tuned, %zu pairs checked and the whole system measured in %.1f s with "
                "2 s sweeps, %d takes (goal: under 90 s)\n",
                r.outputs.size(), r.pairs.size(), seconds, tuneTakes);
    for (const CarTuneGoals::Sum &x : g.sums)
        std::printf(
            "outputs %2d + %2d sum: worst %.2f dB from the ideal at %.0f Hz, mean %.2f dB\n", x.a,
            x.b, x.worst, x.worstHz, x.mean);
    std::printf("sums: worst pair %.2f dB (goal 1.5), worst mean %.2f dB (goal 1)\n", g.sumWorst,
                g.sumMean);
    std::printf("levels: pairs %.2f dB apart (goal 0.5), all outputs %.2f dB (goal 1)\n",
                g.pairLevel, g.levelSpread);
    std::printf("response: worst %.2f dB from the target, output %d at %.0f Hz (goal 1.5, outside "
                "named cancellations)\n",
                g.response, g.responseOutput, g.responseHz);
    return r.ok;
}

// The left tweeter alone, tuned from the centre alone and from six positions: the EQ's boost
// at each notch only one position shows, and each position against the target after each.
bool sixPositions(dspctrlservice &service, VirtualAmp &amp)
{
    std::printf("\n## six microphone positions\n\n");
    const CarModel car = sixpositions::car();
    const gcsx_param start = amp.param();
    gcsx_param held[2];
    for (int run = 0; run < 2; ++run) {
        amp.param() = start;
        service.syncAll();
        VirtualAudio audio(car, [&amp] { return amp.heldParam(); });
        audio.setRealTime(false);
        CarTune tune(service, shownOutputs());
        CarTuneOptions options;
        options.outputs = {0};
        options.align = options.levels = false;
        options.positions = run ? 6 : 1;
        QObject::connect(&tune, &CarTune::moveMicrophone, &tune,
                         [&tune] { QTimer::singleShot(0, &tune, &CarTune::microphoneMoved); });
        QEventLoop loop;
        QObject::connect(&tune, &CarTune::finished, &loop, &QEventLoop::quit);
        QString error;
        if (!tune.start(options, audio, &error)) {
            std::printf("%s\n", qPrintable(error));
            return false;
        }
        loop.exec();
        if (!tune.report().ok)
            return false;
        held[run] = amp.heldParam();
    }
    double worst = -1e9;
    for (const double ms : sixpositions::kReflectionMs)
        if (const double f = 1.0 / (2.0 * ms * 1e-3); f <= 12000.0)
            worst = std::max(worst, sixpositions::eqBoostDb(held[1], f));
    std::printf("the EQ's largest boost at a notch one position shows: %.2f dB from six positions "
                "(goal: 1), %.2f dB at the centre's own from the centre alone\n",
                worst, sixpositions::eqBoostDb(held[0], 5000.0));
    for (int k = 0; k < car.positionCount(); ++k)
        std::printf("position %d (%s): %.2f dB RMS from the target after a six-position tune, "
                    "%.2f dB after a tune at the centre alone\n",
                    k + 1, qPrintable(car.positionName(k)), sixpositions::rmsDb(car, held[1], k),
                    sixpositions::rmsDb(car, held[0], k));
    amp.param() = start;
    service.syncAll();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The journal of temporary changes lives in a data folder of the run's own: a run never
    // meets one left by the program, nor leaves one behind.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    initParamStore();
    DemoAmplifier demo;
    if (!demo.open())
        return 1;
    const std::shared_ptr<VirtualAmp> &amp = demo.amp;
    dspctrlservice &service = demo.service;
    {
        // Outputs 11 and 12 as a second pair of rear speakers.
        CarModel twelve = CarModel::demo();
        const gcsx_chn spare[2] = {amp->param().chn[10], amp->param().chn[11]};
        for (int from : {8, 9}) {
            CarModel::Speaker s = twelve.speakers[size_t(from)];
            s.output = from + 3;
            s.distanceM += 0.4;
            twelve.speakers.push_back(s);
            amp->param().chn[from + 2] = amp->param().chn[from];
        }
        service.syncAll();
        VirtualAudio audio(twelve, [amp] { return amp->heldParam(); });
        MeasureRun run(service, shownOutputs());
        QList<int> outputs;
        for (int ci = 0; ci < kChannels; ++ci)
            outputs << ci;
        int measured = 0, takes = 0;
        QObject::connect(&run, &MeasureRun::measuring, [&takes](int, double) { ++takes; });
        QObject::connect(&run, &MeasureRun::taken, [&measured](int, const TakeResult &r, double) {
            measured += r.ok ? 1 : 0;
        });
        QEventLoop wait;
        QObject::connect(&run, &MeasureRun::finished, &wait, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        QString error;
        MeasureRunSettings settings;
        if (!run.start(outputs, settings, audio, &error)) {
            std::printf("%s\n", qPrintable(error));
            return 1;
        }
        wait.exec();
        std::printf("%d of 12 outputs measured in %.1f s with 2 s sweeps, %d takes (goal: under "
                    "12 x (2 s + 0.5 s) = 30 s)\n",
                    measured, double(clock.nsecsElapsed()) / 1e9, takes);
        amp->param().chn[10] = spare[0];
        amp->param().chn[11] = spare[1];
        service.syncAll();
    }
    // The demo car (its right woofer wired the wrong way round), then twelve outputs: the
    // demo car with a second pair of rear speakers as ROUND L/R, its right mid wired the wrong
    // way round instead and the subwoofers 2.6 m behind the listener.
    bool ok = sixPositions(service, *amp);
    ok = tuneCar(service, *amp, CarModel::demo(), "the demo car") && ok;
    applyDemoTuning(*amp);
    for (gcsx_chn &c : amp->param().chn)
        c.phase = 0.0f; // the first run turned a switch
    CarModel twelve = CarModel::demo();
    for (CarModel::Speaker &sp : twelve.speakers) {
        sp.inverted = sp.output == 4;
        if (sp.output == 7 || sp.output == 8)
            sp.distanceM = 2.6 + (sp.output - 7) * 0.1;
    }
    for (int from : {8, 9}) {
        CarModel::Speaker sp = twelve.speakers[size_t(from)];
        sp.output = from + 3;
        sp.distanceM += 0.4;
        twelve.speakers.push_back(sp);
        amp->param().chn[from + 2] = amp->param().chn[from];
        amp->param().chn[from + 2].name_type = from == 8 ? 23 : 24; // ROUND L, ROUND R
    }
    service.syncAll();
    ok = tuneCar(service, *amp, twelve,
                 "twelve outputs, an inverted mid, subwoofers 2.6 m behind") &&
         ok;
    return ok ? 0 : 1;
}
