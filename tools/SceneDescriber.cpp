/*
 * Converts a saved image to JSON, and prints the readable text from that JSON alone, so both forms
 * show the same values. guessImageKind() picks the layout, then describeImage() or
 * channelsOfImage() parses or copies the bytes into local structs before reading a field.
 * describeText() takes describeImage()'s object and finds its parts by key, so the keys written
 * here and those read further down must change together. Nothing is kept between calls. A failure
 * gives an empty object or false with *error written, so error must point to a string.
 */
#include "SceneDescriber.h"

#include "ProductModel.h"
#include "SceneFiles.h"
#include "gcsx_param.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{

// Indexed by what crossoverType() returns; crossover() tests the index against 3, so a name added
// here needs that bound raised with it.
const char *const kTypeNames[] = {"butterworth", "bessel", "linkwitz-riley"};

// A non-finite value becomes JSON null, which fmt() later prints as "?".
QJsonValue number(float v)
{
    // JSON has no NaN or infinity; a hostile file may hold them.
    return std::isfinite(v) ? QJsonValue(double(v)) : QJsonValue();
}

// A code without a text keeps its number in the output rather than being dropped.
QString position(int32_t code)
{
    const char *t = speakerPositionText(code);
    return t ? QString::fromLatin1(t) : QStringLiteral("code %1").arg(code);
}

// Crossovers use the same struct as the EQ bands but read it differently: enable carries the slope
// index and Q the type. The slope is clamped before the cast because converting a float outside
// int's range is undefined. NaN and infinity become 0, which crossoverText() prints as off.
QJsonObject crossover(const paramfilter &f)
{
    QJsonObject o;
    // Slope indexes run 0-8; anything a file holds beyond that is shown as it is, within reason.
    const int slope = std::isfinite(f.enable) ? int(std::clamp(f.enable, -1000.0f, 1000.0f)) : 0;
    o[QStringLiteral("slope")] = slope;
    o[QStringLiteral("frequency")] = number(f.freq);
    const int t = crossoverType(f.Q);
    o[QStringLiteral("type")] =
        t < 3 ? QString::fromLatin1(kTypeNames[t]) : QStringLiteral("type %1").arg(t);
    return o;
}

QJsonObject channel(const gcsx_chn &c, int index)
{
    QJsonObject o;
    o[QStringLiteral("channel")] = index + 1;
    o[QStringLiteral("position")] = position(c.name_type);
    o[QStringLiteral("volume")] = number(c.volOut);
    // Only a value above zero counts as playing.
    o[QStringLiteral("mute")] = !(c.enable > 0);
    o[QStringLiteral("phase")] = number(c.phase);
    o[QStringLiteral("delay")] = number(c.delay);
    o[QStringLiteral("hpf")] = crossover(c.filter[kHpfIndex]);
    o[QStringLiteral("lpf")] = crossover(c.filter[kLpfIndex]);
    QJsonArray bands;
    for (int b = 0; b < kEqBands; ++b) {
        const paramfilter &f = c.filter[b];
        // Skipped bands make the array shorter than the band list, so each entry carries its own
        // number: gain on bands 3 and 7 alone gives two entries, numbered 3 and 7. A NaN gain is
        // not equal to zero, so that band stays in and its gain shows as null.
        if (f.G == 0.0f)
            continue; // flat, wherever it sits
        QJsonObject band;
        band[QStringLiteral("band")] = b + 1;
        band[QStringLiteral("frequency")] = number(f.freq);
        band[QStringLiteral("gain")] = number(f.G);
        band[QStringLiteral("q")] = number(f.Q);
        // A band with gain that is switched off is still listed; the text form marks it "(off)".
        band[QStringLiteral("enabled")] = f.enable > 0;
        bands.append(band);
    }
    o[QStringLiteral("bands")] = bands;
    return o;
}

QJsonArray channels(const gcsx_chn *chn, int count)
{
    QJsonArray a;
    for (int i = 0; i < count; ++i)
        a.append(channel(chn[i], i));
    return a;
}

// The model code comes from the image, and the result bounds reads over an array of kChannels
// entries. A zero code, or a model count below 1 or above kChannels, therefore falls back to all
// channels instead of passing a bad count on.
int outputsOf(uint32_t modelCode)
{
    const int n = modelOutputs(modelCode);
    return (modelCode == 0 || n < 1 || n > kChannels) ? kChannels : n;
}

QString hexCode(uint32_t code)
{
    // toUpper() applies to the digits alone, so the prefix stays lower case: 0x1a2b gives
    // 0x00001A2B.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0')).toUpper();
}

QJsonObject tailObject(const uint8_t *tail)
{
    // The tail as it lies from vol_input on (offset 11908 of the record).
    gcsx_param p{};
    // Copying the tail to its own offset in a zeroed record lets the fields be read by name,
    // whatever the alignment of the source. A dump and an .amx share this path: one passes a
    // pointer into its record, the other its separate tail.
    std::memcpy(reinterpret_cast<uint8_t *>(&p) + kSceneBytes, tail, kAmxTailBytes);
    QJsonObject o;
    o[QStringLiteral("master_volume")] = number(p.vol_output);
    o[QStringLiteral("master_mute")] = !(p.on_output > 0);
    o[QStringLiteral("input_volume")] = number(p.vol_input);
    o[QStringLiteral("source")] = p.in_source;
    o[QStringLiteral("scene")] = double(qint64(p.scene_index) + 1); // any int32, no overflow
    o[QStringLiteral("model_code")] = hexCode(p.model_code);
    return o;
}

} // namespace

ImageKind guessImageKind(const QString &fileName, int size)
{
    // The extension wins even over a size that fits another kind; refusing a mismatch is left to
    // the checks made when the image is read. Lower-casing lets ".AMP" match too.
    const QString lower = fileName.toLower();
    if (lower.endsWith(QLatin1String(".amp")))
        return ImageKind::Amp;
    if (lower.endsWith(QLatin1String(".amx")))
        return ImageKind::Amx;
    if (size == kParamBytes)
        return ImageKind::Dump;
    if (size == kAmpBytes)
        return ImageKind::Amp;
    if (size == kAmxBytes)
        return ImageKind::Amx;
    return ImageKind::Unknown;
}

QJsonObject describeImage(const QByteArray &image, ImageKind kind, QString *error)
{
    QJsonObject out;
    switch (kind) {
    case ImageKind::Amp: {
        gcsx_scene s;
        if (!parseAmp(image, &s)) {
            *error = QStringLiteral("Inactive file");
            return {};
        }
        out[QStringLiteral("kind")] = QStringLiteral("scene");
        // No model code is read for this kind, so every channel is listed.
        out[QStringLiteral("channels")] = channels(s.chn, kChannels);
        return out;
    }
    case ImageKind::Dump: {
        // Bytes beyond the record are ignored here, while channelsOfImage() takes a dump of the
        // exact size only. The check must come before the memcpy, which reads kParamBytes whatever
        // the image holds.
        if (image.size() < kParamBytes) {
            *error = QStringLiteral("a parameter dump holds %1 bytes, this has %2")
                         .arg(kParamBytes)
                         .arg(image.size());
            return {};
        }
        gcsx_param p;
        std::memcpy(&p, image.constData(), kParamBytes);
        out[QStringLiteral("kind")] = QStringLiteral("parameters");
        out[QStringLiteral("settings")] =
            tailObject(reinterpret_cast<const uint8_t *>(&p) + kSceneBytes);
        out[QStringLiteral("firmware")] = QStringLiteral("V%1.%2.%3")
                                              .arg(versionMajor(p.version))
                                              .arg(versionMinor(p.version))
                                              .arg(versionPatch(p.version));
        out[QStringLiteral("channels")] = channels(p.chn, outputsOf(p.model_code));
        return out;
    }
    case ImageKind::Amx: {
        auto file = std::make_unique<AmxFile>();
        if (!parseAmx(image, file.get())) {
            *error = QStringLiteral("Inactive file");
            return {};
        }
        // One model code in the tail covers all the scenes, so it is decoded before them to know
        // how many channels each one shows.
        gcsx_param tail{};
        std::memcpy(reinterpret_cast<uint8_t *>(&tail) + kSceneBytes, file->tail, kAmxTailBytes);
        const int outputs = outputsOf(tail.model_code);
        out[QStringLiteral("kind")] = QStringLiteral("all scenes");
        out[QStringLiteral("settings")] = tailObject(file->tail);
        out[QStringLiteral("slot_count")] = file->slotCount;
        QJsonArray storedSlots;
        // slot_count above reports the file's number unchanged, but the loop needs a bounded one:
        // a negative count lists nothing and one above kSceneSlots stops at the last slot.
        const int count = std::clamp<int32_t>(file->slotCount, 0, kSceneSlots);
        for (int n = 0; n < count; ++n) {
            // Bit n stands for slot n + 1: with a count of 4, a mask of 0x5 lists slots 1 and 3.
            if (!(file->mask & (1u << n)))
                continue;
            QJsonObject slot;
            slot[QStringLiteral("slot")] = n + 1;
            slot[QStringLiteral("channels")] = channels(file->scenes[size_t(n)].chn, outputs);
            storedSlots.append(slot);
        }
        // Set even when no slot is stored, because describeText() tells this kind from the others
        // by the key's presence.
        out[QStringLiteral("stored")] = storedSlots;
        return out;
    }
    case ImageKind::Unknown:
        break;
    }
    *error = QStringLiteral("not a scene file, an all-scenes file or a parameter dump (%1 bytes)")
                 .arg(image.size());
    return {};
}

// *out is replaced only on the paths that return true. A break leads to the shared message at the
// end; cases with a more exact reason write it and return at once.
bool channelsOfImage(const QByteArray &image, ImageKind kind, int scene, std::vector<gcsx_chn> *out,
                     QString *error)
{
    // Scene 0 means none was asked for. It passes here for an .amp or a dump, and for an .amx it
    // reaches the range check below, which has its own message for it.
    if (kind != ImageKind::Amx && scene != 0) {
        *error = QStringLiteral("--scene is for .amx files");
        return false;
    }
    switch (kind) {
    case ImageKind::Amp: {
        gcsx_scene s;
        if (!parseAmp(image, &s))
            break;
        out->assign(s.chn, s.chn + kChannels);
        return true;
    }
    case ImageKind::Dump: {
        if (image.size() != kParamBytes)
            break;
        auto p = std::make_unique<gcsx_param>();
        std::memcpy(p.get(), image.constData(), kParamBytes);
        out->assign(p->chn, p->chn + outputsOf(p->model_code));
        return true;
    }
    case ImageKind::Amx: {
        auto file = std::make_unique<AmxFile>();
        if (!parseAmx(image, file.get()))
            break;
        const int stored = std::clamp<int32_t>(file->slotCount, 0, kSceneSlots);
        // The range tests must stay ahead of the mask test, as scene 0 would otherwise shift by
        // -1. With a slotCount of 4 and a mask of 0x9, scene 4 is accepted, scene 2 is not stored
        // and scene 5 is out of range.
        if (scene < 1 || scene > stored || !(file->mask & (1u << (scene - 1)))) {
            *error = scene == 0 ? QStringLiteral("an .amx file needs --scene N")
                                : QStringLiteral("scene %1 is not stored in this file").arg(scene);
            return false;
        }
        gcsx_param tail{};
        std::memcpy(reinterpret_cast<uint8_t *>(&tail) + kSceneBytes, file->tail, kAmxTailBytes);
        const gcsx_chn *chn = file->scenes[size_t(scene - 1)].chn;
        // chn points into *file, which is freed on return, so the channels are copied out.
        out->assign(chn, chn + outputsOf(tail.model_code));
        return true;
    }
    case ImageKind::Unknown:
        break;
    }
    *error = QStringLiteral("not a scene file, an all-scenes file or a parameter dump (%1 bytes)")
                 .arg(image.size());
    return false;
}

namespace
{

QString fmt(const QJsonValue &v, int decimals)
{
    // A missing key prints "?" as well, since it is no number either.
    return v.isDouble() ? QString::number(v.toDouble(), 'f', decimals) : QStringLiteral("?");
}

QString crossoverText(const QJsonObject &x)
{
    const int slope = x[QStringLiteral("slope")].toInt();
    // Each slope step is 6 dB per octave, so index 4 prints as 24 dB/oct. At zero or below, type
    // and frequency are not printed.
    if (slope <= 0)
        return QStringLiteral("off");
    return QStringLiteral("%1, %2 dB/oct, %3 Hz")
        .arg(x[QStringLiteral("type")].toString())
        .arg(slope * 6)
        .arg(fmt(x[QStringLiteral("frequency")], 0));
}

// Reads the keys channel() writes. A key renamed on one side only raises no error: it prints as 0,
// "?" or an empty text.
void channelsText(QString &out, const QJsonArray &chans, const QString &indent)
{
    for (const QJsonValue &cv : chans) {
        const QJsonObject c = cv.toObject();
        out += indent + QStringLiteral("channel %1: %2, volume %3 dB, %4, phase %5, delay %6 ms\n")
                            .arg(c[QStringLiteral("channel")].toInt())
                            .arg(c[QStringLiteral("position")].toString())
                            .arg(fmt(c[QStringLiteral("volume")], 1))
                            .arg(c[QStringLiteral("mute")].toBool() ? QStringLiteral("muted")
                                                                    : QStringLiteral("playing"))
                            .arg(fmt(c[QStringLiteral("phase")], 0))
                            .arg(fmt(c[QStringLiteral("delay")], 2));
        out += indent + QStringLiteral("  high-pass: ") +
               crossoverText(c[QStringLiteral("hpf")].toObject()) + QLatin1Char('\n');
        out += indent + QStringLiteral("  low-pass: ") +
               crossoverText(c[QStringLiteral("lpf")].toObject()) + QLatin1Char('\n');
        for (const QJsonValue &bv : c[QStringLiteral("bands")].toArray()) {
            const QJsonObject b = bv.toObject();
            out +=
                indent + QStringLiteral("  band %1: %2 Hz, %3 dB, Q %4%5\n")
                             .arg(b[QStringLiteral("band")].toInt())
                             .arg(fmt(b[QStringLiteral("frequency")], 0))
                             .arg(fmt(b[QStringLiteral("gain")], 1))
                             .arg(fmt(b[QStringLiteral("q")], 2))
                             .arg(b[QStringLiteral("enabled")].toBool() ? QString()
                                                                        : QStringLiteral(" (off)"));
        }
    }
}

void settingsText(QString &out, const QJsonObject &s)
{
    // The order follows the in_source codes, 0 to 4; any other code is printed as a number instead
    // of indexing the table.
    static const char *const sources[] = {"high", "low", "bluetooth", "optical", "player"};
    const int src = s[QStringLiteral("source")].toInt();
    out += QStringLiteral("model-code: %1\n").arg(s[QStringLiteral("model_code")].toString());
    out += QStringLiteral("master-volume: %1 dB%2\n")
               .arg(fmt(s[QStringLiteral("master_volume")], 1))
               .arg(s[QStringLiteral("master_mute")].toBool() ? QStringLiteral(" (muted)")
                                                              : QString());
    out += QStringLiteral("source: %1\n")
               .arg(src >= 0 && src <= 4 ? QString::fromLatin1(sources[src])
                                         : QStringLiteral("code %1").arg(src));
    out += QStringLiteral("scene: %1\n").arg(s[QStringLiteral("scene")].toInt());
}

} // namespace

// Check describeImage()'s error first: its empty object would still print a bare "kind:" line.
QString describeText(const QJsonObject &d)
{
    QString out;
    const QString kind = d[QStringLiteral("kind")].toString();
    out += QStringLiteral("kind: %1\n").arg(kind);
    if (d.contains(QStringLiteral("firmware")))
        out += QStringLiteral("firmware: %1\n").arg(d[QStringLiteral("firmware")].toString());
    if (d.contains(QStringLiteral("settings")))
        settingsText(out, d[QStringLiteral("settings")].toObject());
    if (d.contains(QStringLiteral("stored"))) {
        const QJsonArray storedSlots = d[QStringLiteral("stored")].toArray();
        QStringList numbers;
        // The slots are walked twice, first for the summary line ("stored-scenes: 1,3"), then for
        // their channels.
        for (const QJsonValue &v : storedSlots)
            numbers << QString::number(v.toObject()[QStringLiteral("slot")].toInt());
        out += QStringLiteral("slots: %1\n").arg(d[QStringLiteral("slot_count")].toInt());
        out += QStringLiteral("stored-scenes: %1\n").arg(numbers.join(QLatin1Char(',')));
        for (const QJsonValue &v : storedSlots) {
            const QJsonObject slot = v.toObject();
            out += QStringLiteral("slot %1:\n").arg(slot[QStringLiteral("slot")].toInt());
            channelsText(out, slot[QStringLiteral("channels")].toArray(), QStringLiteral("  "));
        }
    } else {
        channelsText(out, d[QStringLiteral("channels")].toArray(), QString());
    }
    return out;
}
