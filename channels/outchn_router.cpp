/*
 * Builds a window with one column widget per channel and lays row labels and bars out beneath
 * them. setParam ties the columns to their channel records and has to come before refresh, which
 * passes over an unbound column. Edits travel upward: a column writes the record itself and then
 * signals, and the slots here pass that on and update the other columns. Row positions are
 * measured in resizeEvent and handed down, so labels and cells share the same centres.
 */
#include "outchn_router.h"

#include "DesignScale.h"
#include "LanguageManager.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "WhiteText.h"
#include "mLabel.h"

#include <QLabel>
#include <algorithm>

namespace
{
// Indexed by row minus 8, so the order must follow the matrix rows: row 10 reads entry 2,
// router.opticleft.
const char *const kRouterDigitalKeys[6] = {"router.btleft",     "router.btright",
                                           "router.opticleft",  "router.opticright",
                                           "router.playerleft", "router.playerright"};

} // namespace

outchn_router::outchn_router()
    : m_title(new mLabel(this)), m_close(new mLabel(this)), m_topBar(new QLabel(this)),
      m_inactiveBar(QStringLiteral(
          "QLabel{\nbackground-color:rgba(66, 66, 66,166);\nborder-radius:6px;\ncolor:white;\n}")),
      m_activeBar(QStringLiteral("QLabel{\nbackground-color:rgba(233, 233, "
                                 "233,166);\nborder-radius:6px;\ncolor:white;\n}"))
{
    setUpTitleStrip(m_topBar, m_close);
    setWhiteText(m_title);
    for (int r = 0; r < outchn_router_out::kRows; ++r) {
        m_bars[r] = new QLabel(this);
        m_bars[r]->setStyleSheet(m_inactiveBar);
        m_bars[r]->lower();
        m_labels[r] = new QLabel(this);
        m_labels[r]->setObjectName(QStringLiteral("inputLabel"));
        m_labels[r]->setAlignment(Qt::AlignCenter);
    }
    for (int k = 0; k < kChannels; ++k) {
        auto *c = new outchn_router_out(this);
        m_columns[k] = c;
        connect(c, &outchn_router_out::selectChannel, this, &outchn_router::slot_selectChannel);
        connect(c, &outchn_router_out::channelNameIdChanged, this,
                &outchn_router::slot_channelNameIdChanged);
        connect(c, &outchn_router_out::inLevelChanged_chn, this,
                &outchn_router::slot_inLevelChanged_chn);
        connect(c, &outchn_router_out::spekerTypeChanged, this,
                &outchn_router::slot_speakerTypeChanged);
    }
    connect(m_close, &mLabel::onclicked, this, &outchn_router::slot_onclicked_close);
    m_title->setText(langText("router"));
    showSourceAndLabels();
    updateVisibility();
}

// Keeps the pointer, so the record must not be null and has to live as long as the window uses it.
// The levels on screen change only with the next refresh.
void outchn_router::setParam(gcsx_param *param)
{
    m_param = param;
    for (int k = 0; k < kChannels; ++k)
        m_columns[k]->setChannel(&param->chn[k], k);
}

void outchn_router::syncTakenTypes()
{
    if (m_param)
        outchn_router_out::recomputeTakenTypes(*m_param);
    for (outchn_router_out *c : m_columns)
        c->updateTypeList();
}

void outchn_router::refresh()
{
    for (int k = 0; k < shownOutputs(); ++k)
        m_columns[k]->refresh();
    // Comes after the loop because updateTypeList spares the entry each list currently shows,
    // which is up to date only once the column is refreshed. Flags left over from a replaced
    // record are cleared here too.
    syncTakenTypes();
    if (isVisible())
        placeOnShow();
}

void outchn_router::cancelPendingLevels()
{
    for (outchn_router_out *c : m_columns)
        c->cancelPendingLevels();
}

void outchn_router::markSelected(int ci)
{
    for (int k = 0; k < kChannels; ++k)
        m_columns[k]->setSelected(k == ci);
}

void outchn_router::retranslate()
{
    m_title->setText(langText("router"));
    for (outchn_router_out *c : m_columns)
        c->retranslate();
    // The columns have just refilled their lists, so the taken types have to be hidden anew.
    syncTakenTypes();
    showSourceAndLabels();
}

void outchn_router::updateVisibility()
{
    for (int k = 0; k < kChannels; ++k) {
        m_columns[k]->setVisible(k < shownOutputs());
        m_columns[k]->updateVisibility();
    }
    for (int r = 0; r < outchn_router_out::kRows; ++r) {
        const bool shown = r == outchn_router_out::kCells || outchn_router_out::rowShown(r);
        m_labels[r]->setVisible(shown);
        m_bars[r]->setVisible(shown);
    }
}

void outchn_router::slot_onclicked_close(int, const QString &)
{
    close();
}

void outchn_router::slot_selectChannel(int chn)
{
    markSelected(chn);
    emit channelchanged(chn);
}

void outchn_router::slot_channelNameIdChanged(int ci)
{
    emit channelNameIdChanged(ci);
}

// Editing a level also selects its column: listeners get inLevelChanged_chn first, then
// channelchanged.
void outchn_router::slot_inLevelChanged_chn(int ci, int inSrc)
{
    emit inLevelChanged_chn(ci, inSrc);
    slot_selectChannel(ci);
}

void outchn_router::slot_speakerTypeChanged()
{
    for (outchn_router_out *c : m_columns)
        c->updateTypeList();
}

QSize outchn_router::designSize()
{
    const int n = paramStore().outputCount;
    // Nine or more outputs fall through to 1900. With 10 outputs and 6 inputs the size is 1900 x
    // 850, or 1900 x 650 when aux is selected, whatever the input count.
    const int w = n == 8 ? 1500 : n >= 4 && n <= 7 ? 1100 : n <= 3 ? 500 : 1900;
    const int in = paramStore().inputCount;
    int h = in == 6 ? 850 : in <= 4 ? 700 : 1000;
    if (auxSelected())
        h = 650;
    return QSize(w, h);
}

void outchn_router::showSourceAndLabels()
{
    const int s = paramStore().param.in_source;
    if (s == 0 || s == 1) {
        const char *key = s == 0 ? "router.high" : isAuxModel() ? "router.aux" : "router.low";
        for (int r = 0; r < 8; ++r)
            m_labels[r]->setText(langText(key) + QStringLiteral(" %1").arg(r + 1));
    }
    for (int r = 0; r < outchn_router_out::kCells; ++r) {
        bool active;
        // Rows 8 to 13 belong in pairs to sources 2, 3 and 4: for row 11, 2 + 3 / 2 gives 3, so
        // its bar lights up on source 3.
        if (r < 8)
            active = s == 0 || s == 1;
        else
            active = s == 2 + (r - 8) / 2;
        m_bars[r]->setStyleSheet(active ? m_activeBar : m_inactiveBar);
    }
    for (int r = 8; r < outchn_router_out::kCells; ++r)
        m_labels[r]->setText(langText(kRouterDigitalKeys[r - 8]));
    m_labels[outchn_router_out::kCells]->setText(langText("router.channelname"));
    m_bars[outchn_router_out::kCells]->setStyleSheet(m_inactiveBar);
}

void outchn_router::placeOnShow()
{
    updateVisibility();
    showSourceAndLabels();
    const QSize d = designSize();
    resize(scaleRect(0, 0, d.width(), d.height()).size());
    centerOnDesktop();
}

void outchn_router::showEvent(QShowEvent *event)
{
    placeOnShow();
    MoveableWidget::showEvent(event);
}

void outchn_router::resizeEvent(QResizeEvent *event)
{
    MoveableWidget::resizeEvent(event);
    const double w = toDesignX(width());
    const double h = toDesignY(height());
    placeTitleStrip(m_topBar, m_title, QRectF(9, 6, 160, 29), m_close, 6, 60);

    int visible = 0;
    for (int r = 0; r < outchn_router_out::kCells; ++r)
        visible += outchn_router_out::rowShown(r);
    // The two extra shares are the type row and the free space above the first row. With h 700 and
    // 6 visible rows the pitch is 680 / 8 = 85, and the first label starts at 85 + 29 = 114.
    const double pitch = (h - 20) / (visible + 2);
    QFont f = scaledFont(16);
    QVector<double> centres(outchn_router_out::kRows, -1.0);
    int j = 0;
    for (int r = 0; r < outchn_router_out::kRows; ++r) {
        if (r < outchn_router_out::kCells && !outchn_router_out::rowShown(r))
            continue;
        ++j;
        m_labels[r]->setGeometry(scaleRect(13, j * pitch + 29, 119, 33));
        m_labels[r]->setFont(f);
        m_bars[r]->setGeometry(scaleRect(135, j * pitch + 23, w - 141, 46));
        centres[r] = j * pitch + 29 + 16.5;
    }
    const double c = (w - 147) / shownOutputs();
    for (int k = 0; k < kChannels; ++k) {
        // The centres go first, since setGeometry can trigger the column's own layout, which reads
        // them. When the size stays the same, setRowCentres has already done the layout.
        m_columns[k]->setRowCentres(centres);
        m_columns[k]->setGeometry(scaleRect(141 + k * c, 0, c - 6, h));
        m_columns[k]->raise();
    }
    // The columns start at y 0 and span the full height, so without this they would cover the
    // title and take the clicks meant for the close label.
    m_title->raise();
    m_close->raise();
}
