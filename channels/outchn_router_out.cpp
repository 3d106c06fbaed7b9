/*
 * Shows one channel record as a column of level cells and a type list, and writes edits straight
 * back into it. refresh carries the record to the widgets; the slots carry a change the other way
 * and then emit, so listeners find the new value in the record. Which types are in use is shared
 * by all columns through one static array, so after a type change every column has to run
 * updateTypeList, which spekerTypeChanged asks for. setChannel comes first: without a record,
 * refresh and the edit slots return at once.
 */
#include "outchn_router_out.h"

#include "DesignScale.h"
#include "LanguageManager.h"
#include "Logging.h"
#include "ParamLimits.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "outchn_router_out_inlevel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDebug>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

namespace
{
// One flag per speaker type, common to all columns. Entry 0 stays false, so any number of outputs
// can have type 0.
bool g_taken[kSpeakerPositions];

// The router numbers the digital pairs' inputs 8/9, 10/11 and 12/13.
float &pairLevel(gcsx_chn &c, int idx)
{
    // For idx 11 the pair is (11 - 8) / 2 = 1 and the side 11 % 2 = 1. Callers pass only rows 8 to
    // 13.
    return digitalLevel(c.in2[(idx - 8) / 2], idx % 2);
}
} // namespace

outchn_router_out::outchn_router_out(QWidget *parent)
    : QWidget(parent), m_button(new QPushButton(this)), m_types(new QComboBox(this))
{
    m_button->setObjectName(QStringLiteral("outChnBtn"));
    m_button->setCursor(Qt::PointingHandCursor);
    // A real list view, so single items can be hidden.
    m_types->setView(new QListView(m_types));
    m_types->view()->setMinimumHeight(120);
    for (int i = 0; i < kCells; ++i) {
        m_cells[i] = new outchn_router_out_inlevel(this);
        m_cells[i]->setIndex(i);
        m_cells[i]->setRange(limits::kInputLevel.min, limits::kInputLevel.max);
        m_cells[i]->setEnabled(false);
        connect(m_cells[i], &outchn_router_out_inlevel::valueChanged, this,
                &outchn_router_out::slot_inLevelChanged);
    }
    fillTypeList();
    connect(m_button, &QPushButton::clicked, this, &outchn_router_out::slot_onclicked_btn);
    connect(m_types, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &outchn_router_out::slot_typechanged);
}

void outchn_router_out::fillTypeList()
{
    QStringList names;
    names = speakerPositionNames();
    // Qt selects item 0 when items enter an empty box. Without the blocker slot_typechanged would
    // take that for a choice and store type 0 in the record. Callers set the right index
    // afterwards.
    const QSignalBlocker block(m_types);
    m_types->clear();
    m_types->addItems(names);
}

void outchn_router_out::setChannel(gcsx_chn *record, int k)
{
    m_record = record;
    m_k = k;
    m_button->setText(QStringLiteral("CH %1").arg(k + 1));
}

bool outchn_router_out::typeTaken(int type)
{
    return type > 0 && type < kSpeakerPositions && g_taken[type];
}

void outchn_router_out::recomputeTakenTypes(const gcsx_param &param)
{
    std::fill(std::begin(g_taken), std::end(g_taken), false);
    // Only shown outputs count, so a type held by a hidden output stays available.
    const int n = shownOutputs();
    for (int i = 0; i < n; ++i) {
        const int t = param.chn[i].name_type;
        if (t > 0 && t < kSpeakerPositions)
            g_taken[t] = true;
    }
}

bool outchn_router_out::rowShown(int r)
{
    if (r < 8) {
        // The limits only ever lower the count: 6 inputs with aux selected leave rows 0 and 1. The
        // clamp keeps row 0 visible even for a count of 0.
        int n = std::clamp(paramStore().inputCount, 1, 8);
        if (auxSelected())
            n = std::min(n, 2);
        if (lowSourceHasSixInputs())
            n = std::min(n, 6);
        return r < n;
    }
    if (r == 10 || r == 11)
        return hasOpticalInput();
    if (r == 12 || r == 13)
        return hasPlayerInput();
    return true;
}

void outchn_router_out::refresh()
{
    if (!m_record)
        return;
    const int s = paramStore().param.in_source;
    for (outchn_router_out_inlevel *c : m_cells)
        c->setSource(s);
    if (s == 0 || s == 1) {
        for (int i = 0; i < kCells; ++i) {
            m_cells[i]->setEnabled(i < 8);
            m_cells[i]->setValue(i < 8 ? m_record->in[s].InLevels[i] : -40.0f);
        }
    } else if (s >= 2 && s <= 4) {
        // Source 3 gives 8 + 2 * 1 = 10, so cells 10 and 11 are live. The others are disabled and
        // show -40, while their levels in the record stay as they are.
        const int left = 8 + 2 * (s - 2);
        for (int i = 0; i < kCells; ++i) {
            const bool mine = i == left || i == left + 1;
            m_cells[i]->setEnabled(mine);
            m_cells[i]->setValue(mine ? pairLevel(*m_record, i) : -40.0f);
        }
    }
    // setCurrentIndex runs slot_typechanged when the index changes. The flag keeps a loaded type
    // from going out through channelNameIdChanged as if the user had picked it.
    m_updating = true;
    const int t = m_record->name_type;
    // A type outside the list shows as no selection. slot_typechanged ignores -1, so the record
    // keeps its number.
    m_types->setCurrentIndex(t >= 0 && t < kSpeakerPositions ? t : -1);
    m_updating = false;
}

void outchn_router_out::slot_onclicked_btn()
{
    emit selectChannel(m_k);
}

void outchn_router_out::cancelPendingLevels()
{
    for (outchn_router_out_inlevel *c : m_cells)
        c->cancelPending();
}

// The level goes to the cell that was edited: a source that changed in between does not take it.
void outchn_router_out::slot_inLevelChanged(int idx, float value, int source)
{
    if (!m_record || idx < 0 || idx >= kCells)
        return;
    const int s = paramStore().param.in_source;
    // The value arrives up to 300 ms after the edit. One made on source 0 that arrives on source 1
    // would otherwise land in in[1].
    if (source != s) {
        qCDebug(lcUi, "router level for source %d dropped, source is now %d", source, s);
        return;
    }
    if (idx < 8) {
        if (s == 0 || s == 1)
            m_record->in[s].InLevels[idx] = value;
    } else {
        pairLevel(*m_record, idx) = value;
    }
    emit inLevelChanged_chn(m_k, idx);
}

void outchn_router_out::slot_typechanged(int ti)
{
    // Only the 25 positions exist; an index past them is ignored like a negative one.
    if (ti < 0 || ti >= kSpeakerPositions || !m_record)
        return;
    const int old = m_record->name_type;
    // The old flag is cleared before the new one is set, so a type replaced by itself ends up
    // taken.
    if (old > 0 && old < kSpeakerPositions)
        g_taken[old] = false;
    m_record->name_type = ti;
    qCDebug(lcUi, "slot_typechanged idx=%d,ti=%d", m_k, ti);
    if (ti > 0)
        g_taken[ti] = true;
    // Sent for programmatic changes too, because the lists must follow the flags in either case;
    // only the signal below is kept for user choices.
    emit spekerTypeChanged();
    if (!m_updating)
        emit channelNameIdChanged(m_k);
}

void outchn_router_out::updateTypeList()
{
    const QSignalBlocker block(m_types);
    auto *view = qobject_cast<QListView *>(m_types->view());
    const int own = m_types->currentIndex();
    // The flags include this column's own type, so without the test against own the selected entry
    // would vanish from its own list.
    for (int i = 0; i < m_types->count(); ++i)
        view->setRowHidden(i, i != own && typeTaken(i));
}

void outchn_router_out::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void outchn_router_out::updateVisibility()
{
    const bool shown = m_k < paramStore().outputCount;
    m_types->setVisible(shown);
    for (int i = 0; i < kCells; ++i)
        m_cells[i]->setVisible(rowShown(i));
}

void outchn_router_out::retranslate()
{
    fillTypeList();
    m_updating = true;
    // Refilling left the list on its first item, so the selection is taken from the record again.
    if (m_record) {
        const int t = m_record->name_type;
        m_types->setCurrentIndex(t >= 0 && t < kSpeakerPositions ? t : -1);
    }
    m_updating = false;
    fitComboFont(m_types, 16);
    refresh();
}

void outchn_router_out::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(m_selected ? QPen(QColor(255, 79, 0), 4) : QPen(QColor(66, 66, 66), 3));
    p.setBrush(Qt::NoBrush);
    const int top = int(scaleY(40));
    const int bottom = m_types->geometry().bottom() + int(scaleY(7));
    // The frame runs from just above the button to just below the type list. Before the first
    // layout the list can lie higher than the top, hence the lower bound of 0 for the height.
    p.drawRoundedRect(QRectF(2, top, width() - 4, std::max(0, bottom - top)), 9, 9);
}

void outchn_router_out::setRowCentres(const QVector<double> &centres)
{
    m_rowCentres = centres;
    layoutContents();
}

void outchn_router_out::resizeEvent(QResizeEvent *)
{
    layoutContents();
}

void outchn_router_out::layoutContents()
{
    const double w = toDesignX(width());
    m_button->setGeometry(scaleRect(3, 43, w - 6, 33));
    QFont f = scaledFont(16);
    m_button->setFont(f);
    // Row r's centre; rows without a measured centre keep their place off the matrix.
    for (int i = 0; i < kCells; ++i) {
        // Takes off half the cell height: a centre of 130.5 puts the top at 114, level with the
        // row's label in the window.
        if (i < m_rowCentres.size() && m_rowCentres[i] >= 0)
            m_cells[i]->setGeometry(scaleRect(0, m_rowCentres[i] - 16.5, w, 33));
    }
    if (m_rowCentres.size() > kCells && m_rowCentres[kCells] >= 0)
        m_types->setGeometry(scaleRect(3, m_rowCentres[kCells] - 16.5, w - 6, 33));
    fitComboFont(m_types, 16);
}
