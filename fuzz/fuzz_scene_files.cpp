// Scene files and configuration files come from anywhere: decoding any bytes as any kind of
// file must stay inside the image.
#include "ChannelResponse.h"
#include "LinkConfig.h"
#include "ParamStore.h"
#include "SceneDescriber.h"
#include "SceneFiles.h"

#include <QByteArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return true;
    }();
    (void)quiet;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QString error;
    for (ImageKind kind : {ImageKind::Amp, ImageKind::Amx, ImageKind::Dump, ImageKind::Unknown})
        describeText(describeImage(bytes, kind, &error));
    // The same bytes laid over images of the right size reach the decoders' inner loops.
    for (int want : {kAmpBytes, kAmxBytes, kParamBytes}) {
        QByteArray sized(want, '\0');
        sized.replace(0, std::min(want, int(size)), bytes.left(want));
        const ImageKind kind = guessImageKind(QString(), want);
        describeText(describeImage(sized, kind, &error));
        // Every channel the file holds, drawn as norva-ctl curve draws it (a narrow graph
        // keeps the run short; the math is the same per column).
        std::vector<gcsx_chn> chn;
        for (int scene : {0, 1, int(uint8_t(size ? data[0] : 0) % 12)})
            if (channelsOfImage(sized, kind, scene, &chn, &error))
                for (const gcsx_chn &c : chn)
                    channelResponseCsv(c, 200);
        // The checks that stand between a file and the amplifier.
        QString problem;
        gcsx_scene checked;
        auto all = std::make_unique<AmxFile>();
        readAmpFile(sized, &checked, &problem);
        readAmxFile(sized, all.get(), &problem);
    }
    gcsx_scene scene;
    parseAmp(bytes, &scene);
    auto amx = std::make_unique<AmxFile>();
    parseAmx(bytes, amx.get());

    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.dat"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(bytes.left(200));
        f.close();
    }
    initParamStore();
    LinkConfig cfg;
    cfg.load(path);
    return 0;
}
