// Taking over what a sync read: the counts and the master section, repairs of values no
// channel can play, the loaded parameters shown everywhere, and whether the unit is one this
// program may edit (or one waiting in its loader).
#include "AboutForm.h"
#include "ChannelLinker.h"
#include "InputVolume.h"
#include "LanguageManager.h"
#include "Logging.h"
#include "MenuCommands.h"
#include "MicMainPanel.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "ampform.h"
#include "dspctrlservice.h"
#include "eqParam.h"
#include "eqSet.h"
#include "eqwin.h"
#include "mBTL.h"
#include "mHlpf.h"
#include "mScenesManager.h"
#include "mScenesManager_com.h"
#include "mVolume.h"
#include "menuindex.h"
#include "outchn_delay.h"
#include "outchn_main.h"
#include "outchn_router.h"
#include "upgrade_firmware.h"

#include <QDebug>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <cmath>

// A volume outside -40..0 dB, or not a number, is nothing a channel can play: -6 dB is put in
// its place and sent, so the screen and the amplifier agree.
void ampform::repairVolumes()
{
    for (int i = 0; i < kChannels; ++i) {
        const float v = working().chn[i].volOut;
        if (!std::isfinite(v) || v < -40.0f || v > 0.0f) {
            working().chn[i].volOut = -6.0f;
            if (service()->SenOutChnVol(i))
                m_sceneWin->companion()->acceptRepair(i);
        }
    }
}

void ampform::takeCounts()
{
    ParamStore &s = paramStore();
    int outputs = s.devinfoLoaded ? s.devinfo.outputs : s.outputCount;
    int inputs = s.devinfoLoaded ? s.devinfo.inputs : s.inputCount;
    if (s.param.model_code != 0) {
        inputs = modelInputs(s.param.model_code);
        outputs = modelOutputs(s.param.model_code);
    }
    // The counts come from the amplifier; nothing beyond what the records hold is shown.
    s.outputCount = std::clamp(outputs, 1, kChannels);
    s.inputCount = std::clamp(inputs, 1, 8);
    if (s.outputCount != outputs || s.inputCount != inputs)
        qCDebug(lcUi, "channel counts %d x %d out of range, using %d x %d", inputs, outputs,
                s.inputCount, s.outputCount);
}

void ampform::slot_updateParamScene(gcsx_param *xx)
{
    if (xx != &working())
        std::memcpy(&working(), xx, kParamBytes);
    repairVolumes();
    showLoadedParams();
}

// The master volume and mute, the input volume and the top bar's source, as the store has them;
// a level pending in the router was meant for values that are gone.
void ampform::showMasterSection()
{
    m_router->cancelPendingLevels();
    m_masterVolume->setValue(working().vol_output);
    {
        const QSignalBlocker block(m_mute);
        m_mute->setChecked(working().on_output == 0.0f);
    }
    m_inputVolume->setValue(working().vol_input);
    m_topBar->reReadParams();
}

// Everything that shows the whole parameter set takes it up again, for the counts it carries.
void ampform::showLoadedParams()
{
    m_router->close();
    m_delay->close();
    showMasterSection();
    refreshAll();
    m_sceneWin->refreshScenes();
    takeCounts();
    relayout();
}

void ampform::slot_paramChanged(gcsx_param *param)
{
    slot_updateParamScene(param);
}

void ampform::slot_sceneChanged(gcsx_scene *scene)
{
    // The scene manager may hand over the working copy itself (a loaded scene file).
    if (reinterpret_cast<const void *>(scene) != &working())
        std::memcpy(&working(), scene, kSceneBytes);
    m_router->cancelPendingLevels();
    repairVolumes();
    refreshAll();
}

void ampform::setControlsEnabled(bool on)
{
    m_topBar->enableControls(on);
    m_masterVolume->setEnabled(on);
    m_mute->setEnabled(on);
    for (mBTL *b : m_btl)
        b->setEnabled(on);
    // The second strip of a bridged pair stays disabled: its partner drives it.
    for (outchn_main *strip : m_strips)
        strip->setEnabled(on && !strip->isBridged());
    m_eqwin->setEnabled(on);
    m_bandEditors->setEnabled(on);
    m_eqModeBar->setEnabled(on);
    m_hpf->setEnabled(on);
    m_lpf->setEnabled(on);
    m_router->setEnabled(on);
    m_delay->setEnabled(on);
    m_sceneWin->setEnabled(on);
    m_mic->setEnabled(on);
    m_inputVolume->setEnabled(on);
    m_about->setEnabled(on);
    // A unit that does not match may need new firmware: the upgrade window stays usable.
    m_upgradeWin->setEnabled(true);
}

void ampform::slot_getVersion(gcsx_param *)
{
    const ParamStore &s = paramStore();
    // Only information this connection read counts: a unit that does not identify itself is
    // not taken for ours on the strength of an earlier unit's family byte.
    const bool matched = debugMode || (s.devinfoLoaded && s.devinfo.family == 0x11);
    setControlsEnabled(matched);
    m_topBar->setDeviceNotMatched(!matched);
    if (!matched && !m_notMatchedBox) {
        // Not exec(): this runs inside the sync, which must not be paused by a nested loop.
        // One box at a time: a unit that reconnects every few seconds must not stack them.
        m_notMatchedBox =
            new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Tips"),
                            QStringLiteral("The Device is not matched"), QMessageBox::Ok, this);
        m_notMatchedBox->setObjectName(QStringLiteral("deviceNotMatched"));
        m_notMatchedBox->setAttribute(Qt::WA_DeleteOnClose);
        m_notMatchedBox->setWindowModality(Qt::ApplicationModal);
        m_notMatchedBox->show();
    }
    m_about->refreshText();
}

void ampform::slot_loaderWaiting(int mode)
{
    setControlsEnabled(false);
    m_upgradeWin->offerRecovery(mode);
    m_menu->showUpgradeWindow();
}
