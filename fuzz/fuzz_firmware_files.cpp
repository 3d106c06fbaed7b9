// Firmware files as a user picks them: any name, any size, any bytes. The checks before sending
// must answer without crashing, and an image they accept must go into a healthy loader whole,
// whatever its length (odd sizes, a last block of one byte). The first input byte chooses the
// mode and the model; the name runs to the first newline; the rest is the image.
#include "FirmwareUpgrade.h"
#include "FuzzApplication.h"
#include "ParamStore.h"
#include "SimBackend.h"
#include "VirtualAmp.h"
#include "dspctrlservice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureFuzzApplication();
    if (size < 1)
        return 0;
    const uint8_t choice = data[0];
    const char *rest = reinterpret_cast<const char *>(data + 1);
    const size_t restSize = size - 1;
    const char *newline = static_cast<const char *>(std::memchr(rest, '\n', restSize));
    const size_t nameBytes = newline ? size_t(newline - rest) : restSize;
    const QString fileName = QString::fromUtf8(rest, int(std::min<size_t>(nameBytes, 4096)));
    const QByteArray image =
        newline ? QByteArray(newline + 1, int(restSize - nameBytes - 1)) : QByteArray();

    const int mode = choice & 1;
    initParamStore();
    static const uint32_t models[] = {0x8C00AA01u, 0x4800A331u, 0x12345678u, 0u};
    paramStore().param.model_code = models[(choice >> 1) & 3];
    paramStore().param.version = uint32_t(choice) << 8;
    FirmwareUpgrade::checkFileName(mode, fileName);
    FirmwareUpgrade::expectedNamePart();
    const QString refusal = FirmwareUpgrade::checkImage(mode, fileName, image);
    // Only small images are flashed: the loader takes 32 bytes a packet.
    if (!refusal.isEmpty() || image.size() > 2048)
        return 0;

    SimConfig cfg;
    cfg.startInLoader = true;
    cfg.rebootMs = 0;
    auto amp = std::make_shared<VirtualAmp>(cfg);
    amp->log = [](const QString &) {};
    dspctrlservice service(nullptr, std::make_unique<SimBackend>(amp));
    service.setTimeouts(50, 50);
    service.usbcon(true);
    FirmwareUpgrade upgrade(&service);
    const int waiting = FirmwareUpgrade::loaderWaiting(&service);
    if (waiting != mode)
        return 0; // the virtual unit waits for the amplifier's firmware only
    if (!upgrade.recover(mode, image)) {
        std::fprintf(stderr, "a healthy loader refused an accepted image of %d bytes\n",
                     int(image.size()));
        std::abort();
    }
    return 0;
}
