// "Match target..." for the current channel: the bands a match chooses and the deviation it
// predicts, drawn on the graph as a proposal before anything is sent. "Apply" makes them the
// channel's bands (one undo step), "Cancel" changes nothing.
#pragma once

#include "EqMatch.h"
#include "eqwin.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class ChannelMeasurements;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class MatchDialog : public QDialog
{
    Q_OBJECT
public:
    MatchDialog(const ChannelMeasurements *measurements, eqwin *graph, QWidget *parent = nullptr);

    // Matches channel `ch` as it is now with the options shown.
    bool run(int ch);
    const MatchResult &result() const { return m_result; }
    QStringList lines() const;
    QString summary() const;
    QPushButton *applyButton() const { return m_apply; }
    QLineEdit *protectField() const { return m_protect; }
    QDoubleSpinBox *maxBoostField() const { return m_maxBoost; }

    // Called with the channel and its new bands on Apply.
    std::function<void(int ch, const std::array<paramfilter, kEqBands> &bands)> apply;

protected:
    void done(int r) override;

private:
    const ChannelMeasurements *m_measurements;
    QPointer<eqwin> m_graph;
    int m_channel = 0;
    MatchResult m_result;
    QDoubleSpinBox *m_maxBoost;
    QLineEdit *m_protect;
    QLabel *m_summary;
    QListWidget *m_list;
    QPushButton *m_apply;
};
