// One output channel strip: which inputs of the current source feed the channel, its volume,
// mute, phase, delay and link groups, and the button that names and selects it. A strip never
// talks to the amplifier: it writes the channel record and signals; the main window sends.
#pragma once

#include "gcsx_param.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class filterinput_lineedit;
class mCheckBox;
class mVolume;

// Give a strip its index and record first, then call refresh and applyLinkStyles. The index
// selects the channel's groups in the shared store; without a record refresh shows nothing, and
// the volume, mute, phase and delay slots return at once.
class outchn_main : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLowBoxes = 8;
    // Ids 0 to 7 are analog inputs in both sets; ids 8 to 13 exist only among the high boxes and
    // are the digital pairs.
    static constexpr int kHighBoxes = 14;

    explicit outchn_main(QWidget *parent = nullptr);

    void setIndex(int index) { m_index = index; }
    int index() const { return m_index; }
    // The record is borrowed, and not shown until refresh runs.
    void setChannelRecord(gcsx_chn *record) { m_record = record; }

    void refresh();
    void retranslate();
    void updateVisibility();
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setBridged(bool bridged);
    bool isBridged() const { return m_bridged; }
    // Works one way: edits here go to the partner, but edits there come back only if it is given
    // this strip as its own partner.
    void setBtlPartner(outchn_main *partner, gcsx_chn *record, int partnerIndex);
    int btlPartnerIndex() const { return m_partnerIndex; }
    // For a level changed outside the strip; call it after the record has been written.
    void updateInLevel(int inSrc);
    void applyLinkStyles();
    void clearLinks();

    // For tests and screenshots.
    QPushButton *channelButton() const { return m_channelBtn; }
    mCheckBox *lowBox(int i) const { return m_low[i]; }
    mCheckBox *highBox(int i) const { return m_high[i]; }
    mVolume *volume() const { return m_volume; }
    QPushButton *phaseButton() const { return m_phaseBtn; }
    QPushButton *muteButton() const { return m_muteBtn; }
    QToolButton *linkXCheck() const { return m_linkXCheck; }
    QPushButton *linkXButton() const { return m_linkXBtn; }
    QToolButton *linkEQCheck() const { return m_linkEQCheck; }
    QPushButton *linkEQButton() const { return m_linkEQBtn; }
    filterinput_lineedit *delayField() const { return m_delay; }
    static QString linkStyle(int group);

signals:
    void channelChanged(int id);
    void InEnablesChanged(int ci, int inSrc);
    void ChnVolChanged(int ci);
    // delta is the new volume minus the old one in dB, sent only if the channel has an X group or
    // a btlPair entry.
    void linkx_vol(int ci, float delta);
    void inLevelChanged(int ci, int inSrc);
    // This strip passes false for s in both link signals.
    void linkeq_changed(int ci, bool s);
    void linkx_changed(int ci, bool s);

public slots:
    void slot_clicked_btchn();
    void slot_cbs_EnableChanged(int i, const QString &text, bool enable);
    void slot_level_db(float vol);
    void slot_mute(bool muted);
    void slot_phase(bool checked);
    void slot_delayEnter();
    void slot_focusIn();
    void slot_linkx();
    void slot_linkeq();
    void doLinkCheckBoxClicked(bool isChecked);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The common end of the volume, mute, phase and delay edits; needs a record.
    void outputChanged();
    void copyToPartner();
    void showPhaseText();
    void showChecks(int source);

    int m_index = 0;
    gcsx_chn *m_record = nullptr;
    bool m_selected = false;
    // While this is true, setSelected has no effect.
    bool m_bridged = false;
    outchn_main *m_partner = nullptr;
    gcsx_chn *m_partnerRecord = nullptr;
    // Stays -1 while there is no partner.
    int m_partnerIndex = -1;
    QStringList m_speakerNames;
    QStringList m_highNames;
    QStringList m_lowNames;
    // Takes the place of m_lowNames on an aux model.
    QStringList m_auxNames;

    QPushButton *m_channelBtn;
    QWidget *m_boxes;
    mCheckBox *m_low[kLowBoxes];
    mCheckBox *m_high[kHighBoxes];
    mVolume *m_volume;
    QPushButton *m_phaseBtn;
    QPushButton *m_muteBtn;
    QToolButton *m_linkXCheck;
    QPushButton *m_linkXBtn;
    QToolButton *m_linkEQCheck;
    QPushButton *m_linkEQBtn;
    QLabel *m_delayCaption;
    filterinput_lineedit *m_delay;
};
