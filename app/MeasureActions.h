// The graph's right-click menu for measured tuning: load or clear a measurement of the current
// channel, choose its smoothing, target and target level, match the target, and import or
// export the channel's filters as REW or Equalizer APO text.
#pragma once

#include "ChannelMeasurements.h"
#include "MatchDialog.h"
#include "eqwin.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QMenu;
class QWidget;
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

private:
    void popup(const QPoint &at);

    QWidget *m_window;
    QPointer<eqwin> m_graph; // goes before this when the window closes
    std::function<void(const TuneState &, const QString &)> m_applyTune;
    ChannelMeasurements m_measurements;
    QPointer<MatchDialog> m_match;
    QPointer<QMenu> m_menu;
};
