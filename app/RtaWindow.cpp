/*
 * Plays noise through the chosen outputs and draws the live spectrum the microphone hears, beside
 * a target and a held trace. refresh() lists outputs and devices and creates the audio backend;
 * start() gathers the settings, pauses the undo history and hands both to LiveRta, whose updates
 * lead to draw(). Stopping, by button, closing, lost connection or failure, ends in
 * setRunning(false), which resumes the history only once the amplifier has taken back every mute.
 */
#include "RtaWindow.h"

#include "ChannelMeasurements.h"
#include "EqMatch.h"
#include "LanguageManager.h"
#include "MeasureRun.h"
#include "ParamStore.h"
#include "ScrollingBody.h"
#include "SumView.h"
#include "TakeAnalysis.h"
#include "TargetCurve.h"
#include "TuneHistory.h"
#include "dspctrlservice.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace
{
// Where the target is set level with the live trace, and the held one compared with it.
constexpr double kLevelLo = 100.0, kLevelHi = 10000.0;
} // namespace

RtaWindow::RtaWindow(dspctrlservice *service, TuneHistory *history,
                     ChannelMeasurements *measurements,
                     std::function<std::unique_ptr<AudioBackend>()> audio, QWidget *parent)
    : QDialog(parent), m_service(service), m_history(history), m_measurements(measurements),
      m_makeAudio(std::move(audio)), m_fields(this)
{
    setWindowTitle(langText("norva.ui.rta"));
    auto *buttons = new QHBoxLayout;
    // No scrolling body: the spectrum takes whatever height the settings leave it.
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // The label is created further down and read only when this is called, so m_fields must not
    // report a refusal while its rows are being added.
    m_fields.refused = [this](const QString &why) { m_status->setText(why); };
    m_fields.addLiveRows(form);
    m_resolution = new QComboBox(this);
    // Each entry carries its number as item data, which start() and viewChanged() read, so the
    // texts can change freely. Index 1 preselects 1/6.
    for (int fraction : {3, 6, 12, 24})
        m_resolution->addItem(QStringLiteral("1/%1").arg(fraction), fraction);
    m_resolution->setCurrentIndex(1);
    m_averaging = new QComboBox(this);
    m_averaging->addItem(langText("norva.ui.none"), 1);
    m_averaging->addItem(QStringLiteral("4"), 4);
    m_averaging->addItem(QStringLiteral("16"), 16);
    m_averaging->addItem(langText("norva.ui.rtaInfinite"), RtaAverage::kInfinite);
    m_averaging->setCurrentIndex(1);
    // A microphone with a loopback beside it may be on either channel, as Measure allows.
    m_microphone = new QComboBox(this);
    for (int channel : {1, 2})
        m_microphone->addItem(langText("norva.ui.rtaMicChannel").arg(channel), channel);
    form->addRow(langText("norva.ui.rtaMicrophone"), m_microphone);
    form->addRow(langText("norva.ui.rtaResolution"), m_resolution);
    form->addRow(langText("norva.ui.rtaAveraging"), m_averaging);
    // The settings beside the outputs, so that the spectrum has the window's height.
    auto *top = new QHBoxLayout;
    top->addLayout(form, 3);
    auto *outputs = new QVBoxLayout;
    m_outputs = new QListWidget(this);
    outputs->addWidget(new QLabel(langText("norva.ui.rtaOutputs"), this));
    outputs->addWidget(m_outputs);
    top->addLayout(outputs, 2);
    layout->addLayout(top);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    m_view = new SumView(this);
    m_view->setScale({std::nan(""), 50.0, 10.0, QStringLiteral("dB"), false});
    m_view->setMinimumHeight(200);
    layout->addWidget(m_view, 1);
    // Added last so that the buttons sit below the spectrum, though their layout was created
    // first.
    layout->addLayout(buttons);
    m_start = new QPushButton(langText("norva.ui.rtaStart"), this);
    m_stop = new QPushButton(langText("norva.ui.rtaStop"), this);
    m_hold = new QPushButton(langText("norva.ui.rtaHold"), this);
    m_hold->setToolTip(langText("norva.ui.rtaHoldTip"));
    m_clearHeld = new QPushButton(langText("norva.ui.rtaClearHeld"), this);
    auto *close = new QPushButton(langText("norva.ui.close"), this);
    buttons->addWidget(m_hold);
    buttons->addWidget(m_clearHeld);
    buttons->addStretch();
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addWidget(close);
    connect(m_start, &QPushButton::clicked, this, [this] { start(); });
    connect(m_stop, &QPushButton::clicked, this, &RtaWindow::stop);
    connect(m_hold, &QPushButton::clicked, this, &RtaWindow::hold);
    connect(m_clearHeld, &QPushButton::clicked, this, &RtaWindow::clearHeld);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    for (QComboBox *box : {m_resolution, m_averaging})
        connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &RtaWindow::viewChanged);
    if (m_service) {
        // The amplifier gone: the noise stops (what it would play through is no longer known);
        // once it is read again it gets back the mutes it still owes.
        connect(m_service, &dspctrlservice::usbstatuschanged, this, [this](bool connected) {
            if (!connected && running())
                stop();
        });
        connect(
            m_service, &dspctrlservice::updateSceneParams, this,
            [this] {
                // stop() on an idle LiveRta tries again to give back the owed mutes. It stands
                // last in the condition because it acts, and only its success resumes the history
                // through setRunning(false). The queued connection lets the emitting call return
                // before the amplifier is written to.
                if (m_rta && !m_rta->running() && !m_rta->owed().isEmpty() && m_rta->stop()) {
                    m_status->setText(langText("norva.ui.everyOutputIsBackAsIt"));
                    setRunning(false);
                }
            },
            Qt::QueuedConnection);
    }
    setRunning(false);
    m_clearHeld->setEnabled(false);
    // The height is capped: an opening height of 600 is used as it is, while 900 becomes 680.
    resize(820, std::min(680, openingHeight(this)));
    refresh();
}

// Stops while the members and child widgets still exist, since stop() uses both.
RtaWindow::~RtaWindow()
{
    stop();
}

// Does nothing during a run, as it would replace the m_audio that start() handed to the live
// analyser.
void RtaWindow::refresh()
{
    if (running())
        return;
    listOutputs(m_outputs);
    // Without a factory m_audio is null, so listDevices() has to return false for null: name() is
    // called on it after a success.
    m_audio = m_makeAudio ? m_makeAudio() : nullptr;
    QString error;
    if (!m_fields.listDevices(m_audio.get(), &error)) {
        error[0] = error[0].toUpper();
        m_status->setText(error + QLatin1Char('.'));
        return;
    }
    m_status->setText(langText("norva.ui.audioThrough1").arg(m_audio->name()));
}

// Returns false with the reason in the status line, or silently when already running. The checks
// come first, so a refusal there leaves the history and the outputs untouched.
bool RtaWindow::start()
{
    if (running())
        return false;
    LiveRtaSettings s;
    s.outputs = checkedOutputs(m_outputs);
    if (s.outputs.isEmpty()) {
        m_status->setText(langText("norva.ui.rtaChooseOutputs"));
        return false;
    }
    // An empty answer means nothing stands in the way. It must be asked before m_audio and
    // m_service are dereferenced below.
    if (const QString why = cannotMeasure(m_audio.get(), m_service); !why.isEmpty()) {
        m_status->setText(why);
        return false;
    }
    // The fields fill the settings of a measuring run; only what the live analyser shares with it
    // is copied over.
    MeasureRunSettings fields;
    m_fields.fill(*m_audio, &fields);
    s.playback = fields.playback;
    s.record = fields.record;
    s.sampleRate = fields.sweep.sampleRate;
    s.input = fields.input;
    s.levelDbfs = fields.sweep.levelDbfs;
    s.ceilingDbfs = fields.ceilingDbfs;
    s.calibration = fields.microphone.calibration;
    s.sensitivityDbfs = fields.microphone.sensitivityDbfs;
    s.microphoneChannel = m_microphone->currentData().toInt();
    s.fraction = m_resolution->currentData().toInt();
    s.averages = m_averaging->currentData().toInt();
    // The first output's target, as its graph has it loaded: not read again at every update.
    m_target = Measurement();
    if (m_measurements)
        m_target = m_measurements->at(s.outputs.first()).target;
    // An output without a target of its own is compared with the built-in flat one.
    if (m_target.empty())
        TargetCurve::builtIn(QStringLiteral("flat"), &m_target);
    // Created at the first start and kept afterwards, because it remembers the mutes still owed.
    // Connecting here, once, also keeps draw() from running several times for each update.
    if (!m_rta) {
        m_rta = std::make_unique<LiveRta>(*m_service, shownOutputs());
        connect(m_rta.get(), &LiveRta::updated, this, &RtaWindow::draw);
        connect(m_rta.get(), &LiveRta::failed, this, [this](const QString &why) {
            setRunning(false);
            m_status->setText(langText("norva.ui.rtaFailed").arg(why) + givenBack());
        });
    }
    // Whatever was edited before is a step of its own; the solo is none, and what is edited
    // while the noise plays becomes one step when it stops.
    if (m_history) {
        m_history->checkpoint();
        m_history->setPaused(true);
    }
    QString error;
    if (!m_rta->start(s, *m_audio, &error)) {
        if (m_history)
            m_history->setPaused(false);
        error[0] = error[0].toUpper();
        m_status->setText(error + QLatin1Char('.'));
        return false;
    }
    setRunning(true);
    m_status->setText(langText("norva.ui.rtaPlaying").arg(s.levelDbfs, 0, 'f', 1));
    return true;
}

// May be called repeatedly, as closing and destruction both come here. With nothing playing it
// still lets LiveRta retry owed mutes but leaves the status text alone; wasRunning is therefore
// read before the stop.
void RtaWindow::stop()
{
    if (!m_rta)
        return;
    const bool wasRunning = m_rta->running();
    m_rta->stop();
    setRunning(false);
    if (!wasRunning)
        return;
    m_status->setText(langText("norva.ui.rtaStopped") + givenBack());
}

// The sentence added to a stop or failure message. Outputs count from 0 inside and from 1 on
// screen, so owed outputs 0 and 3 read "1, 4".
QString RtaWindow::givenBack() const
{
    const QList<int> owedOutputs = m_rta ? m_rta->owed() : QList<int>();
    if (owedOutputs.isEmpty())
        return QLatin1Char(' ') + langText("norva.ui.everyOutputIsBackAsIt");
    QStringList owed;
    for (int ci : owedOutputs)
        owed << QString::number(ci + 1);
    return langText("norva.ui.mutesOwed").arg(owed.join(QStringLiteral(", ")));
}

// Switches the controls between playing and idle. Resolution and averaging stay enabled, since
// viewChanged() applies them during a run. If an output's mute is still owed, the history stays
// paused until a later call finds nothing owed.
void RtaWindow::setRunning(bool on)
{
    m_start->setEnabled(!on);
    m_stop->setEnabled(on);
    m_hold->setEnabled(on);
    m_outputs->setEnabled(!on);
    m_microphone->setEnabled(!on);
    m_fields.setEnabled(!on);
    // Mutes the amplifier still owes are no edit of the installer's: the history waits for
    // them to go back.
    if (!on && m_history && m_history->paused() && (!m_rta || m_rta->owed().isEmpty())) {
        // Resumed before the checkpoint, which then records everything edited during the run as
        // one step.
        m_history->setPaused(false);
        m_history->checkpoint();
    }
}

// Keeps a copy of the current spectrum in place of any earlier one. start() does not clear it, so
// one output can be held and then compared with another in the next run. Before the first spectrum
// the copy is empty and there is nothing to clear.
void RtaWindow::hold()
{
    if (!m_rta)
        return;
    m_held = m_rta->spectrum();
    m_clearHeld->setEnabled(!m_held.empty());
    draw();
}

void RtaWindow::clearHeld()
{
    m_held = Measurement();
    m_clearHeld->setEnabled(false);
    draw();
}

// When idle nothing needs doing: the next start() reads both boxes.
void RtaWindow::viewChanged()
{
    if (m_rta && m_rta->running())
        m_rta->setView(m_resolution->currentData().toInt(), m_averaging->currentData().toInt());
}

// Runs on each update and after the held trace changes, so it may be called with the analyser
// stopped or the spectrum still empty.
void RtaWindow::draw()
{
    if (!m_rta)
        return;
    const Measurement live = m_rta->spectrum();
    std::vector<SumView::Curve> curves;
    if (!live.empty() && !m_target.empty()) {
        // Level with the live trace, where the installer reads it against the target.
        Measurement target = m_target;
        // One offset for the whole curve, so the target keeps its shape: a live mean of -30 dB and
        // a target mean of 2 dB shift it by -32 dB. The copy leaves m_target as loaded.
        const double shift = EqMatch::meanLevel(live, kLevelLo, kLevelHi) -
                             EqMatch::meanLevel(target, kLevelLo, kLevelHi);
        for (double &db : target.db)
            db += shift;
        curves.push_back({target, langText("norva.ui.target"), QColor(120, 120, 120), true});
    }
    if (!m_held.empty())
        curves.push_back({m_held, langText("norva.ui.rtaHeld"), QColor(230, 140, 30), true});
    curves.push_back({live, langText("norva.ui.rtaLive"), QColor(40, 110, 220), false});
    QString title = langText("norva.ui.rtaTitle")
                        .arg(m_rta->settings().fraction)
                        .arg(m_rta->periods())
                        .arg(m_rta->peakDbfs(), 0, 'f', 1);
    // The held trace is looked up at the live trace's frequencies, as the two may have been taken
    // at different resolutions. The title gives the mean difference, positive when the live one is
    // louder: -28 dB against -31 dB shows 3.0.
    if (!m_held.empty() && !live.empty()) {
        Measurement difference = live;
        for (size_t i = 0; i < difference.freq.size(); ++i)
            difference.db[i] -= m_held.dbAt(difference.freq[i]);
        title += langText("norva.ui.rtaAgainstHeld")
                     .arg(EqMatch::meanLevel(difference, kLevelLo, kLevelHi), 0, 'f', 1);
    }
    m_view->setCurves(curves, 0, 0, title);
    // A redraw after the stop, such as clearing the held trace, must not overwrite the message
    // about the mutes.
    if (!m_rta->running())
        return;
    const double peak = m_rta->peakDbfs();
    // kClip is a linear amplitude, converted here to compare with a peak in dBFS; 0.5 would be
    // about -6 dBFS. The last branch restores the normal text once the level is back in range.
    if (peak >= 20.0 * std::log10(TakeAnalysis::kClip))
        m_status->setText(langText("norva.ui.rtaClipped"));
    else if (peak <= TakeAnalysis::kSilenceDbfs)
        m_status->setText(langText("norva.ui.rtaSilent"));
    else
        m_status->setText(
            langText("norva.ui.rtaPlaying").arg(m_rta->settings().levelDbfs, 0, 'f', 1));
}

QString RtaWindow::status() const
{
    return m_status->text();
}

// Accepts the event itself without calling QDialog's handler, so done() is not relied on to stop
// the noise.
void RtaWindow::closeEvent(QCloseEvent *event)
{
    stop();
    event->accept();
}

// Esc arrives here through reject() without a close event, so the run has to be ended here as
// well.
void RtaWindow::done(int result)
{
    stop();
    QDialog::done(result);
}
