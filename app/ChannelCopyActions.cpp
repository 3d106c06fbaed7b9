/*
 * Copies channel settings from one output to others, through a clipboard, a dialog or by mirroring
 * left outputs onto right ones. Each way reads the whole tune into a TuneState, changes that copy
 * with copyOnto(), which also carries linked outputs along, and passes it to m_apply with a text
 * for the step. Nothing is passed on when the tune comes out unchanged. The store is only read
 * here, so applying and recording the step rest with m_apply.
 */
#include "ChannelCopyActions.h"

#include "ChannelLinker.h"
#include "DarkLook.h"
#include "LanguageManager.h"
#include "ParamStore.h"
#include "StatusLine.h"
#include "TuneState.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace
{

QString outputName(int ci)
{
    // A code of zero or less means that the output has no position, so only its number is shown.
    const int code = working().chn[ci].name_type;
    return code > 0 ? QStringLiteral("%1 (%2)").arg(langText("norva.ch").arg(ci + 1),
                                                    speakerPositionName(code))
                    : langText("norva.ch").arg(ci + 1);
}

// Onto `to` and what shares its settings: bands to its Link EQ group and bridge partner,
// crossovers to its Link X group.
void copyOnto(TuneState &t, const gcsx_chn &source, int to, unsigned parts)
{
    // The target is written first because the loop copies from it, not from the source, to the
    // outputs linked with it.
    channelcopy::copy(source, t.param.chn[to], parts);
    for (int i = 0; i < shownOutputs(); ++i) {
        if (i == to)
            continue;
        // Collects only what this output really shares. Pasting bands and crossovers onto an
        // output linked for EQ alone passes on just the bands. Delay and volume are never added,
        // so they stay with the target.
        unsigned shared = 0;
        if (ChannelLinker::linkedEQ(to, i))
            shared |= parts & channelcopy::EqBands;
        if (ChannelLinker::linkedX(to, i))
            shared |= parts & channelcopy::Crossovers;
        if (shared)
            channelcopy::copy(t.param.chn[to], t.param.chn[i], shared);
    }
}

} // namespace

// m_current and m_apply are called without a test, so both must be given. The actions belong to
// the window, as this object does.
ChannelCopyActions::ChannelCopyActions(QWidget *window, std::function<int()> currentChannel,
                                       ApplyTune apply)
    : QObject(window), m_window(window), m_current(std::move(currentChannel)),
      m_apply(std::move(apply))
{
    auto add = [window](const QString &text, const QKeySequence &key = QKeySequence()) {
        auto *a = new QAction(text, window);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // A text field with the focus keeps its own Ctrl+C and Ctrl+V.
            a->setShortcutContext(Qt::WindowShortcut);
            // A shortcut works only once its action is added to a widget. The actions without a
            // key are left to whoever takes them from actions().
            window->addAction(a);
        }
        return a;
    };
    m_copy = add(QString(), QKeySequence::Copy);
    m_paste = add(QString(), QKeySequence::Paste);
    m_pasteEq = add(QString());
    m_pasteX = add(QString());
    m_copyTo = add(QString());
    m_mirror = add(QString());
    retranslate();
    m_mirror->setToolTip(langText("norva.ui.eachLeftSpeakerSEqBandsAnd"));

    connect(m_copy, &QAction::triggered, this, [this] {
        const int c = m_current();
        if (!validChannel(c))
            return;
        // The whole channel is kept, and the parts are chosen when pasting, so one copy serves all
        // three paste actions.
        m_clipboard = working().chn[c];
        m_clipboardFrom = c;
        updateEnabled();
        // Nothing else shows that it happened.
        StatusLine::say(langText("norva.ui.copied"), langText("norva.ui.copiedWhat").arg(c + 1));
    });
    auto paste = [this](unsigned parts) {
        const int c = m_current();
        if (!m_clipboard || !validChannel(c))
            return;
        // The target may be the output that was copied from: pasting then takes it back to its
        // state at the time of the copy.
        TuneState t = TuneState::fromStore();
        const TuneState before = t;
        // The clipboard is pasted as it was copied, not as its output is now.
        copyOnto(t, *m_clipboard, c, parts);
        if (t != before)
            m_apply(t, langText("norva.step.paste")
                           .arg(m_clipboardFrom + 1)
                           .arg(channelcopy::partsText(parts))
                           .arg(c + 1));
    };
    // The lambda is captured by value, as the local one is gone when the constructor returns.
    connect(m_paste, &QAction::triggered, this, [paste] { paste(channelcopy::EqAndCrossovers); });
    connect(m_pasteEq, &QAction::triggered, this, [paste] { paste(channelcopy::EqBands); });
    connect(m_pasteX, &QAction::triggered, this, [paste] { paste(channelcopy::Crossovers); });
    connect(m_copyTo, &QAction::triggered, this, [this] { openCopyTo(m_current()); });
    connect(m_mirror, &QAction::triggered, this, [this] {
        if (!mirror())
            QMessageBox::information(m_window, QStringLiteral("NORVA"),
                                     langText("norva.ui.nothingToMirrorNoOutputPairIs"));
    });
    updateEnabled();
}

QList<QAction *> ChannelCopyActions::actions() const
{
    return {m_copy, m_paste, m_pasteEq, m_pasteX, m_copyTo, m_mirror};
}

void ChannelCopyActions::updateEnabled()
{
    for (QAction *a : {m_paste, m_pasteEq, m_pasteX})
        a->setEnabled(m_clipboard.has_value());
}

void ChannelCopyActions::retranslate()
{
    m_copy->setText(langText("norva.copyEqX"));
    m_paste->setText(langText("norva.pasteEqX"));
    m_pasteEq->setText(langText("norva.pasteEq"));
    m_pasteX->setText(langText("norva.pasteX"));
    m_copyTo->setText(langText("norva.copyTo"));
    m_mirror->setText(langText("norva.mirror"));
}

// True only when a step was made. The changes for all targets are gathered in t first, so copying
// to several outputs is a single step.
bool ChannelCopyActions::copy(int from, const QList<int> &to, unsigned parts)
{
    if (!validChannel(from) || parts == 0)
        return false;
    TuneState t = TuneState::fromStore();
    const TuneState before = t;
    QStringList names;
    for (int c : to) {
        // Skipped targets are left out of the step's text too: from 0 to {0, 1, 3} it names
        // outputs 2 and 4.
        if (!validChannel(c) || c == from || c >= shownOutputs())
            continue;
        // A copy of its own, as copyOnto() writes into t and an output linked to the target may be
        // `from` itself.
        const gcsx_chn source = t.param.chn[from];
        copyOnto(t, source, c, parts);
        names << QString::number(c + 1);
    }
    // Also true when no target was valid or when the targets already had these settings.
    if (t == before)
        return false;
    m_apply(t, langText("norva.step.copy")
                   .arg(from + 1)
                   .arg(channelcopy::partsText(parts))
                   .arg(names.join(QStringLiteral(", "))));
    return true;
}

bool ChannelCopyActions::mirror()
{
    TuneState t = TuneState::fromStore();
    const TuneState before = t;
    QStringList names;
    // The first of a pair is the source and the second the target. Later pairs work on t as the
    // earlier ones left it, links included.
    for (const auto &pair : channelcopy::mirrorPairs(t.param, shownOutputs())) {
        const gcsx_chn left = t.param.chn[pair.first];
        copyOnto(t, left, pair.second, channelcopy::EqAndCrossovers);
        names << langText("norva.step.mirrorPair").arg(pair.first + 1).arg(pair.second + 1);
    }
    // Both a tune without pairs and pairs that already match end here, with no step made.
    if (t == before)
        return false;
    m_apply(t, langText("norva.step.mirror").arg(names.join(QStringLiteral(", "))));
    return true;
}

void ChannelCopyActions::openCopyTo(int from)
{
    // Must come before the dialog, whose title looks the channel up by this index.
    if (!validChannel(from))
        return;
    CopyDialog dialog(from, m_window);
    if (dialog.exec() == QDialog::Accepted)
        copy(from, dialog.targets(), dialog.parts());
}

CopyDialog::CopyDialog(int from, QWidget *parent) : QDialog(parent), m_from(from)
{
    setWindowTitle(langText("norva.ui.copy1To").arg(outputName(from)));
    applyDarkLook(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(langText("norva.ui.copyToTheseOutputs"), this));
    auto *grid = new QGridLayout;
    const int n = shownOutputs();
    for (int ci = 0; ci < n; ++ci) {
        auto *box = new QCheckBox(outputName(ci), this);
        // The source has a box too, so that the numbering has no gap, but it cannot be ticked and
        // targets() passes over it.
        box->setEnabled(ci != from);
        m_targets[ci] = box;
        // Six to a column: channel 7 goes to row 1 of the second column.
        grid->addWidget(box, ci % 6, ci / 6);
    }
    layout->addLayout(grid);
    layout->addWidget(new QLabel(langText("norva.ui.theseSettings"), this));
    // The order is that of the bits in parts(), and copy() takes those as its part flags, so the
    // names must not be rearranged on their own.
    const char *names[4] = {"norva.ui.eqBands", "norva.ui.crossovers", "delay", "norva.ui.volume"};
    for (int i = 0; i < 4; ++i) {
        m_parts[i] = new QCheckBox(langText(names[i]), this);
        m_parts[i]->setChecked(i < 2);
        layout->addWidget(m_parts[i]);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(langText("norva.ui.copy"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QList<int> CopyDialog::targets() const
{
    QList<int> out;
    // Channels beyond the shown outputs got no box in the constructor, so the pointer is tested
    // first.
    for (int ci = 0; ci < kChannels; ++ci)
        if (m_targets[ci] && m_targets[ci]->isEnabled() && m_targets[ci]->isChecked())
            out << ci;
    return out;
}

unsigned CopyDialog::parts() const
{
    unsigned p = 0;
    // Box i sets bit i: bands and delay ticked give 1 + 4 = 5. With nothing ticked the result is
    // 0, which copy() refuses.
    for (int i = 0; i < 4; ++i)
        if (m_parts[i]->isChecked())
            p |= 1u << i;
    return p;
}
