// Test fixture: the main window on an in-process virtual amplifier, and a helper that answers
// the message box the window is about to open.
#pragma once

#include "ParamStore.h"
#include "SimRig.h"
#include "TuneBackup.h"
#include "ampform.h"
#include "dspctrlservice.h"
#include "filterinput_lineedit.h"
#include "menuindex.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <memory>

namespace
{

// Answers the next message box that opens with the given button (looking for it every 50 ms
// for up to 10 s).
void answerNextBox(QMessageBox::StandardButton button, QString *seenText = nullptr,
                   int triesLeft = 200)
{
    QTimer::singleShot(50, [button, seenText, triesLeft] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->isVisible() && box->button(button)) {
                // The question, and under it what it overwrites where it says so.
                if (seenText)
                    *seenText = box->informativeText().isEmpty()
                                    ? box->text()
                                    : box->text() + QLatin1Char('\n') + box->informativeText();
                box->button(button)->click();
                return;
            }
        }
        if (triesLeft > 0)
            answerNextBox(button, seenText, triesLeft - 1);
    });
}

// Answers every message box that opens, for as long as it lives, with the box's default button
// (Ok when it has none) and writes down what each said: a user who reads and accepts the
// program's proposal.
struct BoxAnswerer {
    BoxAnswerer()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { answer(); });
        timer.start(20);
    }
    void answer()
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(top);
            // Marked on the box itself: the next box may be built at the same address.
            if (!box || !box->isVisible() || box->property("answered").toBool())
                continue;
            box->setProperty("answered", true);
            seen << box->text();
            QAbstractButton *b = box->defaultButton();
            if (!b)
                b = box->button(QMessageBox::Ok);
            if (b)
                QTimer::singleShot(0, b, &QAbstractButton::click);
        }
    }
    QTimer timer;
    QStringList seen;
};

// A mouse event as the window system delivers it (press, move with the button held, release).
[[maybe_unused]] void mouse(QWidget *w, QEvent::Type type, QPoint at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// One wheel notch (delta 120) or more, up or down.
[[maybe_unused]] void wheel(QWidget *w, QPoint at, int delta)
{
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Types text into a number field as a user would, then presses Enter.
[[maybe_unused]] void typeInto(filterinput_lineedit *field, const QString &text)
{
    field->setReadOnly(false);
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

struct Window {
    explicit Window(const SimConfig &cfg = SimConfig()) : rig(false, {cfg})
    {
        TuneBackup::setRootDir(backups.path());
        initParamStore();
        w = std::make_unique<ampform>(rig.backend());
        w->exitProcess = [this](int code) { exitCode = code; };
        w->resize(1366, 768);
    }
    bool sync()
    {
        w->topBar()->usbcon(true);
        return w->service()->isOpen() && paramStore().param.version != 0;
    }
    VirtualAmp &amp() { return rig.amp(); }
    QTemporaryDir backups;
    SimRig rig;
    std::unique_ptr<ampform> w;
    int exitCode = -100;
};

} // namespace
