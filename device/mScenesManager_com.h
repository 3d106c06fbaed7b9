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
    // Slots the connected model keeps: 6 or 10.
    static int slotCount();

    // Device operations; each first waits for the device (30 tries, 100 ms apart).
    bool recallScene(int idx);
    bool readSceneSlot(int idx);
    bool writeSceneSlot(int idx, gcsx_param *src);
    bool deleteSceneSlot(int idx);
    bool sceneModified();

    // What the scene manager does around them, on the working copy.
    bool recallIntoWorking(int idx);  // scene_index := idx, recall; caller takes record()
    bool storeWorkingInSlot(int idx); // write; then the slot's mask bit and scene_index
    bool deleteStoredSlot(int idx);   // delete; then clear the slot's mask bit
    bool readAndShow(int idx);        // read; caller takes record()'s scene part

    // Save all: reads every stored slot; status(n) is called before slot n is read. A slot
    // whose read fails keeps the default scene in the image and is listed in *failed (from 0):
    // such an image is no backup, and callers write none.
    QByteArray saveAllImage(const std::function<void(int)> &status,
                            std::vector<int> *failed = nullptr);
    // Load all: writes the file's stored slots the model has; status(n) before slot n.
    // Returns how many writes failed.
    int loadAll(const AmxFile &file, const std::function<void(int)> &status);

private:
    bool waitForDevice();
    bool readPairsInto(int idx, uint32_t total);

    dspctrlservice *m_service;
    gcsx_param m_record;
};
