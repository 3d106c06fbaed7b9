// The graph's right-click menu for measured tuning: load or clear a measurement of the current
// channel, choose its smoothing, target and target level, match the target, and import or
// export the channel's filters as REW or Equalizer APO text.
#pragma once

#include "AudioBackend.h"
#include "CarTuneWindow.h"
#include "ChannelMeasurements.h"
#include "MatchDialog.h"
#include "MeasureWindow.h"
#include "RtaWindow.h"
#include "eqwin.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QMenu;
class QWidget;
class TuneHistory;
class dspctrlservice;
struct TuneState;

class MeasureActions : public QObject
{
    Q_OBJECT
public:
    // `applyTune` makes a changed tune current as one undo step named by its text and sends
    // what differs.
    MeasureActions(QWidget *window, eqwin *graph,
                   std::function<void(const TuneState &, const QString &)> applyTune);
    ~MeasureActions() override;

    ChannelMeasurements *measurements() { return &m_measurements; }
    QMenu *menu(); // for the current channel, built afresh
    MatchDialog *matchDialog() const { return m_match; }

    // What the menu entries do, for the current channel.
    bool loadMeasurement(const QString &path, QString *error);
    void openMatch();
    // Imports filter text; `chooseChannel` picks among the Equalizer APO channels the file
    // names, `acceptSkipped` decides on lines that cannot be placed. False when nothing changed.
    bool importFilters(const QString &path, QString *error,
                       const std::function<QString(const QStringList &)> &chooseChannel,
                       const std::function<bool(const QStringList &)> &acceptSkipped);
    bool exportFilters(const QString &path, bool apo, QString *error);

    // Measuring through the amplifier: the service and history it works with, and where its
    // audio comes from (by default the virtual car with the demo amplifier, else the machine's
    // devices).
    void setMeasuring(dspctrlservice *service, TuneHistory *history);
    // The window's shortcuts (undo, redo, A/B), which a modal window would otherwise block.
    void setShortcuts(const QList<QAction *> &actions) { m_shortcuts = actions; }
    // After a language change: a window not in use is made again in the new language when it
    // is next opened (one that measures, or holds a car tune's proposal, stays as it is).
    void retranslate();
    void setAudioFactory(std::function<std::unique_ptr<AudioBackend>()> audio)
    {
        m_audio = std::move(audio);
    }
    void openMeasure();
    MeasureWindow *measureWindow() const { return m_measureWindow; }
    void openCarTune();
    CarTuneWindow *carTuneWindow() const { return m_carTuneWindow; }
    // The live analyser leaves the main window free to edit while it plays; a measurement or
    // a car tune opened meanwhile stops it first (one solo at a time).
    void openRta();
    // Stops the live analyser, if it plays (before anything that would fight its solo: a
    // scene, the router, an upgrade).
    void stopRta();
    RtaWindow *rtaWindow() const { return m_rtaWindow; }
    // After each read of an amplifier: what an interrupted measurement or tune left on it is
    // named and, once the installer agrees, given back (no undo step: it was never a tune).
    void checkInterrupted();
    // Asks whether to give back; the text names what the amplifier was left holding (tests
    // answer it).
    std::function<bool(const QString &)> confirmRecovery;
    // Ends every run and proposal, giving the amplifier back what they hold, while it can
    // still be reached (the program is closing).
    void endRuns();
    // The car `norva --device demo --car FILE` names (empty: the demo car).
    static void setCarFile(const QString &path);
    static std::unique_ptr<AudioBackend> defaultAudio();

private:
    void popup(const QPoint &at);
    static void copyBandsToLinked(TuneState &t, int ch);

    QWidget *m_window;
    QPointer<eqwin> m_graph; // goes before this when the window closes
    std::function<void(const TuneState &, const QString &)> m_applyTune;
    ChannelMeasurements m_measurements;
    QPointer<MatchDialog> m_match;
    dspctrlservice *m_service = nullptr;
    TuneHistory *m_history = nullptr;
    QList<QAction *> m_shortcuts;
    std::function<std::unique_ptr<AudioBackend>()> m_audio = &MeasureActions::defaultAudio;
    QPointer<MeasureWindow> m_measureWindow;
    QPointer<CarTuneWindow> m_carTuneWindow;
    QPointer<RtaWindow> m_rtaWindow;
    QPointer<QMenu> m_menu;
    bool m_recovering = false; // the question is open
};
