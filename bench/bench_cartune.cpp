// The car tune on two virtual cars, end to end against the virtual amplifier: how long the whole
// run takes with 2 s sweeps (each take lasting as long as it plays), and what the car itself
// then says about it: how every crossover and left/right pair sums, levels and each output's
// response against its target. First, twelve outputs measured one after another as the Measure
// window does it.
#include "../tests/CarTuneGoals.h"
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

} // namespace

int main(int argc, char **argv)
{
    // The journal of temporary changes lives in a data folder of the run's own: a run never
    // meets one left by the program, nor leaves one behind.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    initParamStore();
    auto amp = std::make_shared<VirtualAmp>();
    applyDemoTuning(*amp);
    dspctrlservice service(nullptr, std::make_unique<SimBackend>(amp));
    QObject::connect(&service, &dspctrlservice::updateSceneParams,
                     [](gcsx_param *p) { std::memcpy(&paramStore().param, p, kParamBytes); });
    service.usbcon(true);
    if (!service.isOpen() || !service.syncAll()) {
        std::printf("the virtual amplifier did not answer\n");
        return 1;
    }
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
    bool ok = tuneCar(service, *amp, CarModel::demo(), "the demo car");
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
