// norva-ctl's commands that read files: show, curve and diff.
#include "ChannelResponse.h"
#include "CtlText.h"
#include "NorvaCtl.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "SceneDescriber.h"
#include "TuneDiff.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <cstring>
#include <vector>

// Decodes tune files and prints them as a description, a response curve or a list of differences.
// Each command reads the file whole, up to 1 MiB, guesses its kind from name and size, and hands
// both to a decoder that reports failure through an error text. The amplifier is needed only by
// cmdDiff, and there only when a single file is given. Results go to out, and cmdDiff also answers
// through its exit code.
int NorvaCtl::cmdShow(const QStringList &a)
{
    const bool json = a.contains(QLatin1String("--json"));
    QStringList files = a;
    files.removeAll(QStringLiteral("--json"));
    if (files.size() != 1)
        return fail(UsageError, QStringLiteral("usage: norva-ctl show FILE [--json]"));
    QByteArray image;
    if (!readFile(files[0], &image, 1 << 20))
        return UsageError;
    QString error;
    // An empty object means that the image could not be described; the reason is then in error.
    const QJsonObject d = describeImage(image, guessImageKind(files[0], int(image.size())), &error);
    if (d.isEmpty())
        return fail(UsageError, QStringLiteral("%1: %2").arg(files[0], error));
    out(json ? QString::fromUtf8(QJsonDocument(d).toJson(QJsonDocument::Indented))
             : describeText(d));
    return Ok;
}

int NorvaCtl::cmdCurve(const QStringList &a)
{
    const QString usageText =
        QStringLiteral("usage: norva-ctl curve FILE CHANNEL [--scene N] [--width PX]");
    QStringList pos;
    // Scene 0 means that --scene was not given, since the values accepted below start at 1.
    int scene = 0, width = 1700;
    for (int i = 0; i < a.size(); ++i) {
        const bool hasValue = i + 1 < a.size();
        if (a[i] == QLatin1String("--scene") && hasValue) {
            if (!parseInt(a[++i], 1, kSceneSlots, &scene))
                return fail(UsageError, QStringLiteral("--scene: 1 to %1").arg(kSceneSlots));
        } else if (a[i] == QLatin1String("--width") && hasValue) {
            if (!parseInt(a[++i], 200, 20000, &width))
                return fail(UsageError, QStringLiteral("--width: 200 to 20000 pixels"));
        } else if (a[i].startsWith(QLatin1String("--"))) {
            return fail(UsageError, unknownOption(a[i], !hasValue, QStringLiteral("curve")));
        } else {
            pos << a[i];
        }
    }
    if (pos.size() != 2)
        return fail(UsageError, usageText);
    QByteArray image;
    if (!readFile(pos[0], &image, 1 << 20))
        return UsageError;
    QString error;
    std::vector<gcsx_chn> chn;
    // Has to come before the channel number is checked: how many channels there are is known only
    // once the image is decoded.
    if (!channelsOfImage(image, guessImageKind(pos[0], int(image.size())), scene, &chn, &error))
        return fail(UsageError, QStringLiteral("%1: %2").arg(pos[0], error));
    int ch = 0;
    if (!parseInt(pos[1], 1, int(chn.size()), &ch))
        return fail(UsageError, QStringLiteral("CHANNEL: 1 to %1").arg(chn.size()));
    // Channels are counted from 1 on the command line, so CHANNEL 1 is chn[0]. The check above
    // keeps the index inside the vector.
    out(channelResponseCsv(chn[size_t(ch - 1)], width));
    return Ok;
}

int NorvaCtl::cmdDiff(const QStringList &a)
{
    const QString usageText = QStringLiteral("usage: norva-ctl diff FILE [FILE] [--scene N]");
    QStringList pos;
    int scene = 0;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i] == QLatin1String("--scene") && i + 1 < a.size()) {
            if (!parseInt(a[++i], 1, kSceneSlots, &scene))
                return fail(UsageError, QStringLiteral("--scene: 1 to %1").arg(kSceneSlots));
        } else if (a[i].startsWith(QLatin1String("--"))) {
            return fail(UsageError, unknownOption(a[i], i + 1 == a.size(), QStringLiteral("diff")));
        } else {
            pos << a[i];
        }
    }
    if (pos.isEmpty() || pos.size() > 2)
        return fail(UsageError, usageText);

    // Both sides start equal, so what neither holds (links, the sub record) never differs.
    struct Side {
        // One side of the comparison. whole says that all the parameters were filled in; otherwise
        // only the channels were, and the rest is still zero.
        TuneState tune;
        bool whole = false;
        QString name;
    };
    auto zero = [] {
        Side s;
        std::memset(&s.tune, 0, sizeof s.tune);
        return s;
    };
    auto load = [&](const QString &path, Side *side) {
        QByteArray image;
        if (!readFile(path, &image, 1 << 20))
            return false;
        const ImageKind kind = guessImageKind(path, int(image.size()));
        side->name = QFileInfo(path).fileName();
        // The size test keeps the copy inside the image. A dump that is too short goes on to
        // channelsOfImage like the other kinds.
        if (kind == ImageKind::Dump && image.size() >= kParamBytes) {
            std::memcpy(&side->tune.param, image.constData(), kParamBytes);
            side->whole = true;
            return true;
        }
        QString error;
        std::vector<gcsx_chn> chn;
        // --scene picks the scene of an .amx; the other side may be any kind.
        if (!channelsOfImage(image, kind, kind == ImageKind::Amx ? scene : 0, &chn, &error)) {
            // fail is called here for its message only; the callers return UsageError themselves.
            fail(UsageError, QStringLiteral("%1: %2").arg(path, error));
            return false;
        }
        // Stops at the shorter of the two channel counts, so an image with more channels cannot
        // write past the array, and one with fewer leaves the others zero.
        for (size_t c = 0; c < chn.size() && c < size_t(kChannels); ++c)
            side->tune.param.chn[c] = chn[c];
        return true;
    };
    Side left = zero(), right = zero();
    if (!load(pos[0], &left))
        return UsageError;
    // Two files are compared over all the channels. Against the amplifier the count is narrowed to
    // its shown outputs, known only after connecting.
    int outputs = kChannels;
    if (pos.size() == 2) {
        if (!load(pos[1], &right))
            return UsageError;
        // Files of the same name in two folders would make the lines impossible to tell apart, so
        // old/a.amx and new/a.amx are then named by the paths typed.
        if (right.name == left.name) {
            left.name = pos[0];
            right.name = pos[1];
        }
    } else {
        if (const int r = connectAndSync())
            return r;
        // Against a dump everything synced is compared. Against a scene file only the channels are
        // copied, so that the rest stays zero on both sides.
        if (left.whole) {
            right.tune.param = m_synced;
        } else {
            std::memcpy(right.tune.param.chn, m_synced.chn, sizeof m_synced.chn);
        }
        right.whole = true;
        right.name = QStringLiteral("amplifier");
        outputs = shownOutputs();
    }
    // One partial side is enough to limit the comparison to the scene: a dump against an .amp file
    // must not report settings that the .amp never held.
    const TuneScope scope = left.whole && right.whole ? TuneScope::Whole : TuneScope::Scene;
    const std::vector<TuneChange> changes = tuneChanges(left.tune, right.tune, scope, outputs);
    QString text;
    for (const TuneChange &c : changes)
        text += c.line(left.name, right.name) + QLatin1Char('\n');
    out(text);
    // Lets a script test for equality without reading the text, which is empty when nothing
    // differs.
    return changes.empty() ? Ok : Differ;
}
