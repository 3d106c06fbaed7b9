/*
 * Converts between scene structs in memory and two file images: a single scene and a full set of
 * slots. A set is built in order: newAmxImage fills every slot with the default scene, setAmxScene
 * overwrites chosen slots, and finishAmxImage stamps the mask and slot count that parseAmx reads
 * back.
 */
#include "SceneFiles.h"

#include <cstring>

QByteArray ampImage(const void *scenePart)
{
    return QByteArray(static_cast<const char *>(scenePart), kAmpBytes);
}

bool parseAmp(const QByteArray &image, gcsx_scene *out)
{
    // Only a short image is refused; bytes past kAmpBytes are ignored.
    if (image.size() < kAmpBytes)
        return false;
    std::memcpy(out, image.constData(), kAmpBytes);
    return true;
}

QByteArray newAmxImage(const gcsx_param &working)
{
    QByteArray image(kAmxBytes, '\0');
    const gcsx_scene defaults = defaultScene();
    for (int n = 0; n < kSceneSlots; ++n)
        setAmxScene(image, n, &defaults);
    // The tail is what follows the scene part in gcsx_param, so it comes from the working set, not
    // from a slot.
    image.replace(kAmxTailOffset, kAmxTailBytes,
                  reinterpret_cast<const char *>(&working) + kSceneBytes, kAmxTailBytes);
    return image;
}

void setAmxScene(QByteArray &image, int slot, const void *scenePart)
{
    if (slot < 0 || slot >= kSceneSlots || image.size() < kAmxBytes)
        return;
    // Replacing equal lengths keeps the image's size, so the offsets after this slot stay valid.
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
