// Copying settings between outputs in the window: Ctrl+C / Ctrl+V of the current output's EQ
// bands and crossovers, "Copy to..." from a strip, and "Mirror left to right". Each is one undo
// step; an output in a Link EQ group (or a bridge) passes the bands on to the group, one in a
// Link X group the crossovers, as an edit by hand would.
#pragma once

#include "ChannelCopy.h"
#include "LanguageManager.h"
#include "gcsx_param.h"

#include <QDialog>
#include <QList>
#include <QObject>
#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QWidget;
struct TuneState;

class ChannelCopyActions : public QObject
{
    Q_OBJECT
public:
    using ApplyTune = std::function<void(const TuneState &, const QString &)>;
    ChannelCopyActions(QWidget *window, std::function<int()> currentChannel, ApplyTune apply);

    QList<QAction *> actions() const;
    QAction *copyAction() const { return m_copy; }
    QAction *pasteAction() const { return m_paste; }
    QAction *pasteEqAction() const { return m_pasteEq; }
    QAction *pasteCrossoversAction() const { return m_pasteX; }
    QAction *mirrorAction() const { return m_mirror; }

    // Copies the parts of output `from` onto each of `to` as one step; false when nothing
    // changed.
    bool copy(int from, const QList<int> &to, unsigned parts);
    // Left onto right for every left/right pair of speaker positions (EQ bands and crossovers).
    bool mirror();
    // The "Copy to..." dialog for output `from`.
    void openCopyTo(int from);
    void retranslate();

private:
    void updateEnabled();

    QWidget *m_window;
    std::function<int()> m_current;
    ApplyTune m_apply;
    std::optional<gcsx_chn> m_clipboard;
    int m_clipboardFrom = -1;
    QAction *m_copy;
    QAction *m_paste;
    QAction *m_pasteEq;
    QAction *m_pasteX;
    QAction *m_copyTo;
    QAction *m_mirror;
};

// Which outputs and which of their settings "Copy to..." takes.
class CopyDialog : public QDialog
{
    Q_OBJECT
public:
    CopyDialog(int from, QWidget *parent = nullptr);

    QList<int> targets() const;
    unsigned parts() const;
    QCheckBox *targetBox(int ci) const { return m_targets[ci]; }
    QCheckBox *partBox(int i) const { return m_parts[i]; } // EQ, crossovers, delay, volume

private:
    int m_from;
    QCheckBox *m_targets[kChannels] = {};
    QCheckBox *m_parts[4] = {};
};
