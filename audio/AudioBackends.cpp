// Which audio a measurement uses: the virtual car when the amplifier is a virtual one (the
// demo amplifier in this process, or a simulator on a socket), or the machine's devices.
#include "AudioBackend.h"
#include "SimBackend.h"
#include "SimHeldState.h"
#include "VirtualAmp.h"
#include "VirtualAudio.h"

#include <QFileInfo>
#include <mutex>

std::unique_ptr<AudioBackend> audioBackendFor(const QString &deviceName, AudioChoice choice,
                                              const QString &carPath, QString *error)
{
    const bool demo = deviceName == QLatin1String("demo");
    const QString sim = simSocketPath(deviceName);
    if (choice == AudioChoice::Real) {
        if (!carPath.isEmpty()) {
            *error = QStringLiteral("a car file plays through the virtual car, not the machine's "
                                    "devices (--audio virtual)");
            return nullptr;
        }
        return createPortAudioBackend();
    }
    if (!demo && sim.isEmpty()) {
        if (choice == AudioChoice::Virtual || !carPath.isEmpty()) {
            *error = QStringLiteral("the virtual car plays through a virtual amplifier "
                                    "(--device demo or sim:PATH)");
            return nullptr;
        }
        return createPortAudioBackend();
    }
    CarModel car = CarModel::demo();
    if (demo) {
        if (!carPath.isEmpty() && !CarModel::readFile(carPath, &car, error))
            return nullptr;
        std::shared_ptr<VirtualAmp> amp = SimBackend::demoAmp();
        return std::make_unique<VirtualAudio>(car, [amp] { return amp->heldParam(); });
    }
    // A simulator: its held state through the socket beside it, and its car unless one is
    // given here.
    SimHeld first;
    if (!readSimHeld(sim, &first, error))
        return nullptr;
    if (!carPath.isEmpty()) {
        if (!CarModel::readFile(carPath, &car, error))
            return nullptr;
    } else if (!first.carJson.isEmpty() &&
               !CarModel::parse(first.carJson, QStringLiteral("the simulator's car"), QString(),
                                &car, error)) {
        return nullptr;
    }
    auto last = std::make_shared<gcsx_param>(first.param);
    return std::make_unique<VirtualAudio>(car, [sim, last] {
        SimHeld now;
        QString why;
        // Between two reads the simulator may be away (unplugged): it holds what it held.
        if (readSimHeld(sim, &now, &why))
            *last = now.param;
        return *last;
    });
}
