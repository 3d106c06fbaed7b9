// The scene work behind the scene manager window and norva-ctl: recall, read, write and
// delete slots on the amplifier, and the save-all / load-all runs. It keeps a companion
// record whose scene part is always the last scene known to be on the device.
#pragma once

#include "SceneFiles.h"
#include "gcsx_param.h"

#include <QObject>
#include <functional>
#include <vector>

class dspctrlservice;

class mScenesManager_com : public QObject
{
    Q_OBJECT
public:
    explicit mScenesManager_com(dspctrlservice *service);

    gcsx_param *record() { return &m_record; }
    // Read back every slot written and compare it with what was sent (on by default).
    bool verifyWrites = true;
    // Called with the slot (from 0) before a written slot is read back.
    std::function<void(int)> onVerify;
    // The slot that last failed its read-back, -1 when none did.
    int lastMismatch() const { return m_mismatch; }
    // A repair the program made to the live scene (a volume nobody can play, replaced and
    // sent) is no change of the user's: the scene does not count as modified for it.
    void acceptRepair(int ci);
    // Slots the connected model keeps: 6 or 10.
    static int slotCount();

    // Device operations; each first waits for the device (30 tries, 100 ms apart).
    bool recallScene(int idx);
    bool readSceneSlot(int idx);
    bool writeSceneSlot(int idx, gcsx_param *src);
    bool deleteSceneSlot(int idx);
    // Whether the playing scene differs from what the device last held for it. Reads of other
    // slots (Save One, Save All, backups, read-backs) do not change what it compares with.
    bool sceneModified();

    // What the scene manager does around them, on the working copy.
    bool makeCurrentAndRecall(int idx); // scene_index := idx, recall; caller takes record()
    bool storeWorkingInSlot(int idx);   // write; then the slot's mask bit and scene_index
    bool deleteStoredSlot(int idx);     // delete; then clear the slot's mask bit
    bool readAndShow(int idx);          // read; caller takes record()'s scene part

    // Save all: reads every stored slot; status(n) is called before slot n is read. A slot
    // whose read fails keeps the default scene in the image and is listed in *failed (from 0):
    // such an image is no backup, and callers write none.
    QByteArray saveAllImage(const std::function<void(int)> &status,
                            std::vector<int> *failed = nullptr);
    // One stored slot as a scene file image; empty when it could not be read.
    QByteArray slotImage(int idx);
    // Load all: writes the file's stored slots the model has; status(n) before slot n.
    // Returns how many writes failed (a read-back that differs is a failure); the slots in
    // *failed (from 0) when given.
    int loadAll(const AmxFile &file, const std::function<void(int)> &status,
                std::vector<int> *failed = nullptr);
    // Whether the last loadAll's final command (the playing slot set back) was taken.
    bool playingRestored() const { return m_playingRestored; }

private:
    bool writeSlotOnly(int idx, gcsx_param *src);
    bool readsBack(int idx, const gcsx_param &written);
    bool waitForDevice();
    bool readPairsInto(int idx, uint32_t total);

    dspctrlservice *m_service;
    gcsx_param m_record;  // the transfer buffer: the last slot read or written
    gcsx_scene m_playing; // the playing scene as the device last held it
    int m_mismatch = -1;
    // The slot the unit plays, as the last read-back reported it (-1: it did not say).
    int m_playingRead = -1;
    bool m_playingRestored = true;
};
