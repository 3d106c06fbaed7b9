// Scene files and configuration files come from anywhere: decoding any bytes as any kind of
// file must stay inside the image. The journal of an interrupted run and the processing a
// measurement file records are files too.
#include "ChangeJournal.h"
#include "ChannelResponse.h"
#include "LinkConfig.h"
#include "MeasuredThrough.h"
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
    {
        // The bytes as a journal, and laid over a whole one so its checks are reached.
        static const QByteArray whole = [] {
            ChangeJournal::Entry e;
            e.amplifier = QStringLiteral("fuzz");
            ChangeJournal::Output o;
            o.ci = 2;
            o.holds = ChangeJournal::Solo | ChangeJournal::Tune;
            o.before = defaultChannel(2);
            e.outputs = {o};
            return ChangeJournal::image(e);
        }();
        QByteArray laid = whole;
        if (!bytes.isEmpty())
            laid.replace(int(size) % whole.size(), std::min(int(size), 24), bytes.left(24));
        for (const QByteArray &text : {bytes, laid}) {
            ChangeJournal::Entry e;
            if (ChangeJournal::parse(text, &e, &error)) {
                auto p = std::make_unique<gcsx_param>();
                ChangeJournal::describe(e, *p);
                ChangeJournal::giveBackInto(e, p.get());
            }
            gcsx_chn channel;
            MeasuredThrough::processing(text, &channel, &error);
        }
    }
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
