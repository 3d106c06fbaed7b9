// The two scene file layouts, as pure functions over file images.
//   *.amp: one scene part, 11 908 bytes, no header.
//   *.amx: ten scene parts, then bytes 11908-11999 of the working record (scene_mask at file
//          offset 119164), 4 empty bytes where the version would be, the slot count.
#pragma once

#include "gcsx_param.h"

#include <QByteArray>
#include <QString>
#include <array>

constexpr int kAmpBytes = kSceneBytes;
constexpr int kAmxBytes = 119180;
constexpr int kAmxTailOffset = kSceneSlots * kSceneBytes; // 119080
constexpr int kAmxTailBytes = 92;                         // vol_input .. model_code
constexpr int kAmxMaskOffset = 119164;
constexpr int kAmxVersionOffset = 119172;
constexpr int kAmxSlotsOffset = 119176;

QByteArray ampImage(const void *scenePart);
// False when the image is shorter than a scene; a longer one (a whole parameter record, say)
// gives its first 11 908 bytes.
bool parseAmp(const QByteArray &image, gcsx_scene *out);

struct AmxFile {
    std::array<gcsx_scene, kSceneSlots> scenes;
    uint8_t tail[kAmxTailBytes]; // vol_input .. model_code as the writer had them
    uint32_t mask;
    int32_t slotCount;
};

// A fresh image: default scenes everywhere, the working record's tail in place.
QByteArray newAmxImage(const gcsx_param &working);
void setAmxScene(QByteArray &image, int slot, const void *scenePart);
void finishAmxImage(QByteArray &image, uint32_t mask, int32_t slotCount);
// False when the image is shorter than 119 180 bytes.
bool parseAmx(const QByteArray &image, AmxFile *out);

// The checked readers for files from outside: false, with the reason in *problem (the size, or
// the scene, channel and field whose value no editor could set), when the file must not be
// sent. An .amx must say 6 or 10 slots and mark at least one, and only slots it has.
bool readAmpFile(const QByteArray &image, gcsx_scene *out, QString *problem);
bool readAmxFile(const QByteArray &image, AmxFile *out, QString *problem);
