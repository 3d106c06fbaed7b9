// The Car tune window's vehicle file: saving the run (or the file opened) with the notes for
// this car, and opening one again to read its report.
#include "CarTuneWindow.h"
#include "LanguageManager.h"
#include "SceneFiles.h"

#include <QLabel>
#include <QPlainTextEdit>

bool CarTuneWindow::saveVehicle(const QString &dir)
{
    const CarTuneReport *r = report();
    if (!r || r->outputs.empty() || running()) {
        m_status->setText(langText("norva.ui.vehicleNothing"));
        return false;
    }
    Vehicle v;
    if (m_opened) {
        v = *m_opened;
    } else {
        v.report = m_shown;
        v.before = ampImage(&m_tune->before().param);
        v.after = ampImage(&m_tune->after().param);
    }
    v.notes = m_carNotes->toPlainText();
    QString why;
    if (!vehiclefile::save(dir, v, &why)) {
        m_status->setText(why);
        return false;
    }
    if (m_opened)
        m_opened->notes = v.notes;
    m_status->setText(langText("norva.ui.vehicleSaved").arg(dir));
    return true;
}

bool CarTuneWindow::openVehicle(const QString &path)
{
    // A proposal the amplifier plays is the installer's to apply or discard first: the window
    // shows one report at a time.
    if (running() || m_proposal) {
        m_status->setText(langText("norva.ui.vehicleBusy"));
        return false;
    }
    auto v = std::make_unique<Vehicle>();
    QString why;
    if (!vehiclefile::open(path, v.get(), &why)) {
        m_status->setText(why);
        return false;
    }
    m_opened = std::move(v);
    m_carNotes->setPlainText(m_opened->notes);
    showReport(false);
    const QDateTime when = m_opened->report.header.when;
    m_status->setText(langText("norva.ui.vehicleOpened")
                          .arg(when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                              : QStringLiteral("?"),
                               path));
    setRunning(false);
    return true;
}
