// The delay window's distance mode: each speaker's distance to the listening position, and the
// delays that make them all arrive together (the farthest gets none), set as one undo step.
// The distances, unit and temperature are remembered per amplifier.
#pragma once

#include "gcsx_param.h"

#include <QDialog>
#include <QPointer>
#include <array>
#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
struct TuneState;
class dspctrlservice;

class DistanceDialog : public QDialog
{
    Q_OBJECT
public:
    // `applyTune` makes the tune with the new delays current as one undo step and sends it.
    DistanceDialog(dspctrlservice *service,
                   std::function<void(const TuneState &, const QString &)> applyTune,
                   QWidget *parent = nullptr);

    // Distance of output ci (from 0) in the chosen unit; a negative value: none given.
    void setDistance(int ci, double value);
    void setUnit(bool inches);
    void setTemperature(double celsius);
    // Sets the delays; false (and nothing sent) with the reason shown.
    bool setDelays();
    QString status() const;
    QPushButton *setButton() const { return m_set; }
    QDoubleSpinBox *distanceField(int ci) const { return m_distance[size_t(ci)]; }

private:
    QString settingsGroup() const;
    void load();
    void save() const;

    QPointer<dspctrlservice> m_service;
    std::function<void(const TuneState &, const QString &)> m_applyTune;
    std::array<QDoubleSpinBox *, kChannels> m_distance{};
    QComboBox *m_unit;
    QDoubleSpinBox *m_temperature;
    QLabel *m_status;
    QPushButton *m_set;
};
