/*
 * Converts scenes to and from file images by copying raw record bytes. An .amx image starts in
 * newAmxImage(), takes scenes through setAmxScene() and gets its mask and slot count from
 * finishAmxImage(). The parse functions check just the length; the read functions demand exact
 * sizes and pass the scenes they accept through checkScene().
 */
#include "SceneFiles.h"

#include "ParamLimits.h"

#include <cstring>

QByteArray ampImage(const void *scenePart)
{
    return QByteArray(static_cast<const char *>(scenePart), kAmpBytes);
}

bool parseAmp(const QByteArray &image, gcsx_scene *out)
{
    if (image.size() < kAmpBytes)
        return false;
    std::memcpy(out, image.constData(), kAmpBytes);
    return true;
}

// The slot count is still 0 in the returned image, which readAmxFile() refuses, so
// finishAmxImage() has to follow.
QByteArray newAmxImage(const gcsx_param &working)
{
    QByteArray image(kAmxBytes, '\0');
    const gcsx_scene defaults = defaultScene();
    for (int n = 0; n < kSceneSlots; ++n)
        setAmxScene(image, n, &defaults);
    // The 92 bytes end just before `version`: 119080 + 92 = 119172, where the empty word starts.
    // They include the working record's scene_mask, which finishAmxImage() overwrites.
    image.replace(kAmxTailOffset, kAmxTailBytes,
                  reinterpret_cast<const char *>(&working) + kSceneBytes, kAmxTailBytes);
    return image;
}

void setAmxScene(QByteArray &image, int slot, const void *scenePart)
{
    if (slot < 0 || slot >= kSceneSlots || image.size() < kAmxBytes)
        return;
    // Old and new lengths are equal, so nothing behind the slot shifts.
    image.replace(slot * kSceneBytes, kSceneBytes, static_cast<const char *>(scenePart),
                  kSceneBytes);
}

void finishAmxImage(QByteArray &image, uint32_t mask, int32_t slotCount)
{
    if (image.size() < kAmxBytes)
        return;
    const uint32_t empty = 0;
    image.replace(kAmxMaskOffset, 4, reinterpret_cast<const char *>(&mask), 4);
    image.replace(kAmxVersionOffset, 4, reinterpret_cast<const char *>(&empty), 4);
    image.replace(kAmxSlotsOffset, 4, reinterpret_cast<const char *>(&slotCount), 4);
}

bool parseAmx(const QByteArray &image, AmxFile *out)
{
    if (image.size() < kAmxBytes)
        return false;
    const char *p = image.constData();
    for (int n = 0; n < kSceneSlots; ++n)
        std::memcpy(&out->scenes[size_t(n)], p + n * kSceneBytes, kSceneBytes);
    std::memcpy(out->tail, p + kAmxTailOffset, kAmxTailBytes);
    std::memcpy(&out->mask, p + kAmxMaskOffset, 4);
    std::memcpy(&out->slotCount, p + kAmxSlotsOffset, 4);
    return true;
}

namespace
{

QString sizeProblem(qsizetype size, int expected)
{
    return QStringLiteral("it holds %1 bytes; a scene file of this kind holds %2")
        .arg(size)
        .arg(expected);
}

} // namespace

bool readAmpFile(const QByteArray &image, gcsx_scene *out, QString *problem)
{
    // A whole parameter record (k7.dat, a dump) starts with a scene and is taken as one.
    if (image.size() != kAmpBytes && image.size() != kParamBytes) {
        *problem = sizeProblem(image.size(), kAmpBytes);
        return false;
    }
    // Checked in a local copy, so *out keeps its old content when the scene is refused.
    gcsx_scene scene;
    parseAmp(image, &scene);
    const ParamProblem p = checkScene(scene);
    if (!p.ok()) {
        *problem = p.text();
        return false;
    }
    *out = scene;
    return true;
}

// Fills *out before the checks on its content, so what it holds counts only when true is returned.
bool readAmxFile(const QByteArray &image, AmxFile *out, QString *problem)
{
    if (image.size() != kAmxBytes) {
        *problem = sizeProblem(image.size(), kAmxBytes);
        return false;
    }
    parseAmx(image, out);
    // Has to come before the mask tests, which shift by this count: a shift of 32 or more, or a
    // negative one, is undefined.
    if (out->slotCount != 6 && out->slotCount != kSceneSlots) {
        *problem = QStringLiteral("its slot count is %1 (6 or 10 expected)").arg(out->slotCount);
        return false;
    }
    // With 6 slots the low bits are 0x3F: mask 0x40 leaves none and stops here, while 0x41 passes
    // and is refused below because 0x41 >> 6 is 1.
    if ((out->mask & ((1u << out->slotCount) - 1)) == 0) {
        *problem = QStringLiteral("the file holds no scenes");
        return false;
    }
    if (out->mask >> out->slotCount) {
        *problem = QStringLiteral("it marks scene slots beyond its %1").arg(out->slotCount);
        return false;
    }
    // Unmarked slots are skipped, so their scenes reach the caller unchecked.
    for (int n = 0; n < out->slotCount; ++n) {
        if (!(out->mask & (1u << n)))
            continue;
        const ParamProblem p = checkScene(out->scenes[size_t(n)]);
        if (!p.ok()) {
            *problem = QStringLiteral("scene %1: %2").arg(n + 1).arg(p.text());
            return false;
        }
    }
    return true;
}
