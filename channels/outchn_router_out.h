// One output column of the routing matrix: the level of every input of the current source in
// this output, and the output's speaker type.
#pragma once

#include "gcsx_param.h"

#include <QStringList>
#include <QVector>
#include <QWidget>

class QComboBox;
class QPushButton;
class outchn_router_out_inlevel;

class outchn_router_out : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCells = 14;
    static constexpr int kRows = kCells + 1; // the speaker-type row last

    explicit outchn_router_out(QWidget *parent = nullptr);

    void setChannel(gcsx_chn *record, int k);
    void refresh();
    void cancelPendingLevels();
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void updateVisibility();
    void retranslate();
    // Hides the types other outputs have taken (the own type and NOTUSED stay).
    void updateTypeList();
    // Where the rows' labels are centred (design units); the window measures them.
    void setRowCentres(const QVector<double> &centres);

    // Speaker types taken by some shown output, index 0 never.
    static bool typeTaken(int type);
    static void recomputeTakenTypes(const gcsx_param &param);
    // Whether matrix row r (0-13 inputs, 14 the speaker type) is shown for this model and
    // source.
    static bool rowShown(int r);

    QPushButton *channelButton() const { return m_button; }
    QComboBox *typeList() const { return m_types; }
    outchn_router_out_inlevel *cell(int i) const { return m_cells[i]; }

signals:
    void selectChannel(int idx);
    void inLevelChanged_chn(int chn, int inSrc);
    void channelNameIdChanged(int ci);
    void spekerTypeChanged();

public slots:
    void slot_onclicked_btn();
    void slot_inLevelChanged(int idx, float value, int source);
    void slot_typechanged(int ti);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fillTypeList();
    void layoutContents();

    QPushButton *m_button;
    QComboBox *m_types;
    outchn_router_out_inlevel *m_cells[kCells];
    int m_k = 0;
    bool m_selected = false;
    gcsx_chn *m_record = nullptr;
    bool m_updating = false;
    QVector<double> m_rowCentres;
};
