/*
 * Runs one norva-ctl command: run takes the device and car options out of the arguments, checks
 * them and hands the remaining words to the handler the command's name selects. To reach the
 * amplifier, connectAndSync opens it, reads its parameters into m_synced and the shared store, and
 * then deals with what an interrupted run left behind. Whether that is given back or just reported
 * depends on m_readsOnly, which run sets before it dispatches. Errors go through fail, which
 * prints them and returns the exit code; the file helpers print the same way but return false,
 * leaving the code to their caller.
 */
#include "NorvaCtl.h"

#include "BackendFactory.h"
#include "CtlSettings.h"
#include "CtlText.h"
#include "EventWait.h"
#include "FirmwareUpgrade.h"
#include "HidBackend.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "RunRecovery.h"
#include "WholeFile.h"
#include "dspctrlservice.h"
#include "mScenesManager_com.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstring>
#include <unistd.h>

namespace
{

// Goes to stdout when help is asked for and to stderr when the command is missing. It is plain
// text that nothing checks against the code, so the commands, options and exit codes in it have to
// be kept in step by hand.
const char kUsage[] =
    "usage: norva-ctl [--device NAME] [--car FILE] COMMAND [ARGS]\n"
    "Talks to a NORVA amplifier without the window.\n"
    "\n"
    "commands:\n"
    "  info                          model, firmware, counts and scenes of the amplifier\n"
    "  dump FILE                     the raw 12 004-byte parameter set as read\n"
    "  scene recall SLOT             make SLOT the amplifier's current scene\n"
    "  scene read SLOT FILE.amp      save the scene stored in SLOT to a file\n"
    "  scene write SLOT FILE.amp     store a scene file in SLOT\n"
    "  scene delete SLOT             delete the scene stored in SLOT\n"
    "  backup FILE.amx               save every stored scene to one file\n"
    "  restore FILE.amx              store every scene of a file on the amplifier\n"
    "  show FILE [--json]            decode a .amp, .amx or dump file\n"
    "  curve FILE CHANNEL [--scene N] [--width PX]\n"
    "                                one channel's EQ and crossover response as CSV\n"
    "  diff FILE [--scene N]         compare a .amp, .amx or dump file with the amplifier\n"
    "  diff FILE FILE [--scene N]    compare two files, without an amplifier\n"
    "  match CHANNEL MEASUREMENT [OPTIONS]\n"
    "                                fit the channel's bands to a target (norva-ctl match --help)\n"
    "  eq import CHANNEL FILE        a channel's bands from REW or Equalizer APO filter text\n"
    "  eq export CHANNEL FILE [--format rew|apo]\n"
    "                                a channel's bands and crossovers as filter text\n"
    "  audio devices [--audio virtual]\n"
    "                                the audio devices a measurement can play and record on\n"
    "  measure CH... [OPTIONS]       measure outputs through the amplifier with a sweep\n"
    "                                (norva-ctl measure --help)\n"
    "  align CH=DISTANCE... [--unit cm|in] [--temperature C]\n"
    "                                set the delays from each speaker's distance\n"
    "  tune [OPTIONS]                measure, align, level and equalise every speaker\n"
    "                                (norva-ctl tune --help)\n"
    "  rta [CH...] [OPTIONS]         the microphone's spectrum with pink noise playing\n"
    "                                (norva-ctl rta --help)\n"
    "  copy FROM TO [--eq] [--crossovers] [--delay] [--volume]\n"
    "                                copy one output's settings to another\n"
    "  set WHAT VALUE...             change one setting (norva-ctl set --help)\n"
    "  upgrade FILE.bin [--remote] [--recover]\n"
    "                                upgrade the amplifier's (or the remote unit's) firmware\n"
    "  recover                       give back what an interrupted measurement or tune left\n"
    "                                on the amplifier (mutes, routing, levels, delays, bands)\n"
    "\n"
    "--device NAME: demo, sim:PATH, or none for a real amplifier (also NORVA_DEVICE).\n"
    "--car FILE: the virtual car audio devices, measure and tune play through (before the\n"
    "command or with it, not both).\n"
    "--version: the program's version.\n"
    "Slots, channels and bands count from 1. Exit codes: 0 done, 1 the amplifier failed,\n"
    "2 a usage or file error, 3 diff found differences. NORVA_DEBUG=1 shows the debug log.\n";

// One command's name and its help. Both point at string literals, which live as long as the
// program, so nothing is copied or freed.
struct CommandHelp {
    const char *name;
    const char *text;
};
// Searched from the top by usage. A command without an entry gets the general text instead; set
// has none because its help is built from the settings table.
const CommandHelp kHelp[] = {
    {"info", "usage: norva-ctl info\nPrints key: value lines: product-id, model-code, model,\n"
             "firmware, outputs, inputs, scene, stored-scenes.\n"},
    {"dump", "usage: norva-ctl dump FILE\nWrites the parameter set (12 004 bytes) as read.\n"},
    {"scene", "usage: norva-ctl scene recall SLOT | read SLOT FILE.amp [--allow-empty] |\n"
              "       write SLOT FILE.amp [--no-verify] | delete SLOT\nSlots count from 1 to the "
              "model's number of slots. A written slot is read back\nand compared (exit 1 when it "
              "differs); --no-verify skips that. An empty slot\nis not read to a file unless "
              "--allow-empty says so.\n"},
    {"backup", "usage: norva-ctl backup FILE.amx\nReads every stored scene into one file.\n"},
    {"restore", "usage: norva-ctl restore FILE.amx [--no-backup] [--no-verify]\nStores the file's "
                "scenes in the slots the amplifier has, after backing up what it holds\n(the path "
                "is printed; --no-backup skips it). Every slot written is read back and\ncompared "
                "(exit 1 naming the slot when it differs; --no-verify skips that).\n"},
    {"show", "usage: norva-ctl show FILE [--json]\nDecodes a .amp, .amx or 12 004-byte dump.\n"},
    {"curve", "usage: norva-ctl curve FILE CHANNEL [--scene N] [--width PX]\n"
              "Prints the summed EQ and crossover response of one channel of a .amp, .amx\n"
              "(scene N, from 1, required) or dump file, as the EQ graph draws it at the plot\n"
              "columns of a graph PX wide (default 1700): a header line\n"
              "column,frequency_hz,db, then one line per column.\n"},
    {"diff", "usage: norva-ctl diff FILE [FILE] [--scene N]\nCompares a .amp, .amx (scene N, "
             "from 1) or 12 004-byte dump file with the\namplifier's current scene, or two files "
             "with each other, and prints one line per\ndifference: \"Ch 2 delay: car.amp 1.25 ms, "
             "amplifier 1.20 ms\". Two parameter sets\n(dumps, or a dump and the amplifier) are "
             "compared whole, master volume and source\nincluded; otherwise the output channels "
             "are. Exit 0 when equal, 3 when they differ.\n"},
    {"match", "usage: norva-ctl match CHANNEL MEASUREMENT [--target FILE|NAME] [--range LO-HI]\n"
              "         [--max-boost DB] [--smoothing 1/N|var] [--protect BANDS] [--level DB]\n"
              "         [--dry-run]\n"
              "Reads the amplifier, fits the channel's bands so the measurement (a REW text\n"
              "export, .frd or calibration-style file) plus the channel's EQ and crossovers\n"
              "follows the target (shaped by the channel's crossovers), prints the bands\n"
              "chosen, the deviation before and after, the bands used and the cancellations\n"
              "left alone, and sends the changed bands (to the whole Link EQ group) unless\n"
              "--dry-run. Targets: a file (taken by its shape), or flat (default), \"bass rise\n"
              "+6 dB below 80 Hz\", \"bass rise +9 dB, treble -3 dB\", \"downward tilt -1 dB\n"
              "per octave\". --range 30-16000 (Hz, at least an octave, clipped to the data;\n"
              "default: what the measurement covers within an octave of the crossovers, short\n"
              "of its roll-offs), --max-boost 6 (dB, per band and for the bands' sum),\n"
              "--smoothing var (or 1/1 .. 1/48), --protect 1,4-6 (bands kept as they are),\n"
              "--level (dB; default: the measurement's mean over the range).\n"},
    {"eq", "usage: norva-ctl eq import CHANNEL FILE [--apo-channel NAME] [--accept]\n"
           "       norva-ctl eq export CHANNEL FILE [--format rew|apo]\n"
           "import: peaking filters (PK, PEQ) become the channel's bands in frequency order,\n"
           "HP/LP (12 dB/oct Butterworth) its crossovers; lines that cannot be placed are\n"
           "listed and nothing is sent unless --accept. A file with Channel: lines needs\n"
           "--apo-channel, and only that channel's lines count. The bands go to the whole\n"
           "Link EQ group. export: REW Generic (default) or Equalizer APO text, whose\n"
           "Preamp: keeps the summed EQ at or under 0 dB.\n"},
    {"audio", "usage: norva-ctl audio devices [--audio virtual|real] [--car FILE]\n"
              "Lists the audio devices a measurement can play and record on: the machine's,\n"
              "or the virtual car's (the default with --device demo).\n"},
    {"measure",
     "usage: norva-ctl measure CH... [--out DIR] [--sweep-seconds S] [--level DBFS]\n"
     "         [--max-level DBFS] [--playback DEV] [--record DEV] [--input N] [--timing "
     "auto|loopback:N|acoustic:CH]\n"
     "         [--cal FILE] [--mic-sensitivity DBFS] [--rate HZ]\n"
     "         [--positions N [--positions-wait S]] [--sum A,B [--sum-delay MS] [--sum-invert]]\n"
     "         [--audio virtual|real] [--car FILE]\n"
     "Measures each output alone (the others muted, the output hearing the sweep's input\n"
     "alone at 0 dB, everything given back afterwards): plays an exponential sweep into the\n"
     "amplifier's analog input, records the microphone, and writes DIR/output-N.txt (REW's\n"
     "text export: frequency, dB, phase) with\n"
     "one line per output: \"output 3: arrival 4.213 ms, snr 52.1 dB\". Arrival times are\n"
     "after the loopback (the recording channel N wired to the playback; the microphone is\n"
     "the other; auto, the default: whichever of the two answers as a wire does in the first\n"
     "take, said once; with neither, a speaker's sound, and with no such speaker the responses\n"
     "untimed, their arrivals unknown), or with acoustic:CH after output CH's, which plays a\n"
     "short sweep before\n"
     "each take (the microphone alone is recorded, on channel 1). --input: the amplifier's\n"
     "analog input the playback is wired to (1). Levels are comparable between the outputs\n"
     "of one run. --sweep-seconds 2 (1 to 8), --level -30 (dBFS: where each output starts),\n"
     "--max-level -10 (dBFS, at most 0: a take the microphone barely hears is played again\n"
     "louder, never above this, nor so loud that the microphone would clip), --cal: the\n"
     "microphone's calibration file, --mic-sensitivity: its dBFS at 94 dB SPL (the levels\n"
     "then read as dB SPL), --rate: 44100, 48000, 88200 or 96000 (the recording device's own\n"
     "rate by default; refused when a device does not run at it). --audio real measures\n"
     "through the machine's devices whatever the amplifier. --positions N measures every\n"
     "output at N microphone positions in turn (asking to move it and press Enter between\n"
     "them, or waiting --positions-wait seconds): DIR/output-N-position-K.txt each, and\n"
     "DIR/output-N.txt their power mean. --sum A,B (again for more pairs) adds outputs A\n"
     "and B as complex responses, as the listener hears them, and says how far the sum lies\n"
     "from the two in phase where they meet; --sum-delay (B's delay to try, ms) and\n"
     "--sum-invert (B turned over) try another before anything is sent (norva-ctl set\n"
     "sends it). DIR/sum-A-B.txt holds the sum as tried.\n"
     "Every take is checked before it counts: a silent microphone, a loopback that is not\n"
     "one (or the two channels swapped), a dropout (played again once) and an arrival no car\n"
     "allows are refused with what to fix; a take too short for the devices' latency is\n"
     "played again longer.\n"
     "--device demo measures the virtual car (--car FILE for another). Exit 0 only when\n"
     "every output was measured.\n"},
    {"align",
     "usage: norva-ctl align CH=DISTANCE... [--unit cm|in] [--temperature C]\n"
     "Sets the delays from each speaker's distance to the listening position (cm, or\n"
     "inches with --unit in): the farthest speaker gets 0 ms, every other the difference\n"
     "over the speed of sound, 331.3 * sqrt(1 + T / 273.15) m/s (343.2 m/s at the default\n"
     "20 C), to 0.01 ms. Outputs without a distance keep their delay. Distances more than\n"
     "10 ms apart are refused and nothing is sent.\n"},
    {"tune",
     "usage: norva-ctl tune [--target NAME|FILE] [--outputs LIST] [--no-align] [--no-levels]\n"
     "         [--no-eq] [--max-boost DB] [--protect BANDS] [--dry-run] [--report FILE]\n"
     "         [--positions N [--positions-wait S]] [--out DIR] [MEASURING OPTIONS]\n"
     "Measures every output with a speaker position (or the --outputs, as 1,3-6) alone at\n"
     "the listening position, then sets its EQ bands by the match to the target\n"
     "(--target: a built-in name or a file; flat; --max-boost and --protect as for match),\n"
     "its volume so all stand at the quietest's level as it plays (the louder cut, none\n"
     "ever raised), and its delay so the direct sounds arrive together; then each crossover\n"
     "and left/right pair gets the delay and phase switch that make it sum closest to the\n"
     "two added in phase, which also finds a speaker wired the wrong way round. Once sent,\n"
     "it measures every output, every pair and the whole system again: the report's\n"
     "\"after\" is measured. --out writes the car's vehicle file into DIR: vehicle.json\n"
     "(the report and its curves, which the Car tune window opens again), report.md, the\n"
     "tune after and before as scenes (tune.amp, before.amp) and the measurements (each\n"
     "output before and after, each pair, the system) as REW text. Crossovers,\n"
     "the master volume and the mutes are never changed; a tweeter without a high-pass at\n"
     "1 kHz or above is refused before anything plays. --dry-run sends nothing. Prints the\n"
     "report as Markdown (--report also writes it). On an error, a cancel, Ctrl+C or a\n"
     "kill everything sent is taken back and the amplifier read back; after a kill -9,\n"
     "norva-ctl recover does it. --positions N measures every output at N microphone\n"
     "positions around the head (asking, between them, to move it and press Enter, or\n"
     "waiting --positions-wait seconds): levels and EQ follow them all, a dip only some\n"
     "positions show is not boosted; arrivals and the pairs' sums are the first position's,\n"
     "where the microphone returns for the rest. The measuring options are those of\n"
     "norva-ctl measure except --out.\n"},
    {"rta",
     "usage: norva-ctl rta [CH...] [--seconds S] [--resolution 1/3|1/6|1/12|1/24] [--out FILE]\n"
     "         [--level DBFS] [--playback DEV] [--record DEV] [--input N] [--cal FILE]\n"
     "         [--mic-sensitivity DBFS] [--audio virtual|real] [--car FILE]\n"
     "A real-time analyser for scripts: plays periodic pink noise (its peak at --level,\n"
     "-30 dBFS) into the amplifier's analog input through the outputs named (played\n"
     "together, the others muted; none named: every output as it is) for S seconds (10),\n"
     "and writes the microphone's spectrum in 1/N-octave bands (1/6), averaged over every\n"
     "period heard, against the noise's own (0 dB: a path that passes it unchanged), to\n"
     "FILE (rta.txt) as REW text, in dB SPL with --mic-sensitivity. Everything is given\n"
     "back afterwards, also on Ctrl+C.\n"},
    {"copy", "usage: norva-ctl copy FROM TO [--eq] [--crossovers] [--delay] [--volume]\n"
             "Copies output FROM's EQ bands, crossovers (on, slope, corner and type), delay\n"
             "or volume to output TO (outputs count from 1); without a choice, the EQ bands\n"
             "and the crossovers. The bands also go to TO's Link EQ group, as an edit in the\n"
             "window does. Everything else of TO (inputs, mute, phase, position) stays.\n"},
    {"recover",
     "usage: norva-ctl recover\nA measurement or a tune that was cut short (kill -9, a crash, a "
     "power cut, a\ncable pulled) leaves outputs muted, rerouted or changed; it keeps what to give "
     "back\nin a journal per amplifier. recover sends those values back, reads the amplifier\nto "
     "check it took them and removes the journal; it says \"nothing to give back\"\nwhen there is "
     "none. Every command that writes to the amplifier does the same first;\nthe others say what "
     "the amplifier was left holding.\n"},
    {"upgrade", "usage: norva-ctl upgrade FILE.bin [--remote] [--recover] [--no-backup]\nThe file "
                "name must fit the connected model (remote unit files start with \"Remote\").\n"
                "The amplifier's scenes and settings are backed up first (--no-backup skips it).\n"
                "--recover flashes a unit waiting in its loader after an upgrade that did not\n"
                "finish: no sync and no model check, the file must be a .bin image.\n"},
};

} // namespace

// The list must still begin with the program's name, because run starts reading at index 1.
NorvaCtl::NorvaCtl(QStringList args) : m_args(std::move(args)) {}

// m_scenes was given a bare pointer to the service, so it goes first, while the service is still
// whole. A command that never connected has no service, hence the null check before closing.
NorvaCtl::~NorvaCtl()
{
    m_scenes.reset();
    if (m_service && m_service->isOpen())
        m_service->closeDevice();
}

int NorvaCtl::fail(int code, const QString &message)
{
    // Ends a progress line that is still being drawn, so the message starts on a line of its own.
    // With no progress running it does nothing, which lets any error path call fail.
    stopProgress();
    err(QStringLiteral("norva-ctl: %1\n").arg(message));
    // Handing the code back lets a caller print and leave in one statement, as in return
    // fail(UsageError, error).
    return code;
}

// Returns Ok whatever the name, so asking for help on a command that does not exist prints the
// general text and still exits with 0.
int NorvaCtl::usage(const QString &command)
{
    if (command == QLatin1String("set")) {
        out(CtlSettings::usage());
        return Ok;
    }
    for (const CommandHelp &h : kHelp) {
        if (command == QLatin1String(h.name)) {
            out(QString::fromUtf8(h.text));
            return Ok;
        }
    }
    out(QString::fromUtf8(kUsage));
    return Ok;
}

// The order of the steps decides what wins: the device option, then --version, an empty line,
// help, the car, and last the command. Each step may assume what the earlier ones settled, above
// all that the list is not empty when its first word is read.
int NorvaCtl::run()
{
    QString device, error;
    if (!BackendFactory::deviceFromArguments(m_args, &device, &error))
        return fail(UsageError, error);
    QStringList rest;
    // Drops the device option wherever it stands, so "info --device demo" and "--device demo info"
    // both leave just "info". Index 0 is the program's name.
    for (int i = 1; i < m_args.size(); ++i) {
        if (m_args[i] == QLatin1String("--device")) {
            // The separate form takes two words, so the name after it is skipped as well;
            // otherwise it would be read as the command.
            ++i;
            continue;
        }
        if (m_args[i].startsWith(QLatin1String("--device=")))
            continue;
        rest << m_args[i];
    }
    if (!rest.isEmpty() && rest.first() == QLatin1String("--version")) {
        // NORVA_VERSION is joined to its neighbours at compile time, so it must be defined as a
        // string literal.
        out(QStringLiteral("norva-ctl " NORVA_VERSION "\n"));
        return Ok;
    }
    // Nothing asked is a usage error: a script that lost its command must not pass.
    if (rest.isEmpty()) {
        // Printed as an error so that a script reading stdout does not take the help for a result.
        err(QString::fromUtf8(kUsage));
        return UsageError;
    }
    // Only the first word counts here; help asked for after a command is caught further down. With
    // no second word an empty name is passed, which matches no entry and gives the general text.
    if (rest.first() == QLatin1String("--help") || rest.first() == QLatin1String("-h") ||
        rest.first() == QLatin1String("help"))
        return usage(rest.size() > 1 ? rest[1] : QString());
    // The virtual car is named as the device is, before the command, or with the command
    // that measures through it; not both.
    QStringList car;
    // Needs both words. A lone --car, or the form --car=FILE, is not taken here and ends as an
    // unknown option below.
    if (rest.size() >= 2 && rest.first() == QLatin1String("--car")) {
        car = rest.mid(0, 2);
        rest = rest.mid(2);
        // Taking the pair away can leave nothing, and the lines below read the first word without
        // asking again.
        if (rest.isEmpty()) {
            err(QString::fromUtf8(kUsage));
            return UsageError;
        }
    }
    if (rest.first().startsWith(QLatin1String("-")))
        return fail(UsageError,
                    QStringLiteral("unknown option '%1' (see --help)").arg(rest.first()));
    // The result is only tested for null, so a device name that cannot be used is a usage error
    // before any command starts. With no device named the test is skipped and the empty name is
    // passed on as the default.
    if (!device.isEmpty() && !BackendFactory::create(device, &error))
        return fail(UsageError, error);
    BackendFactory::setDefaultDevice(device);

    // Takes the command out of the list, so the handlers see only its own arguments.
    m_command = rest.takeFirst();
    // Found anywhere among the arguments and answered before they are checked, so "scene write
    // --help" explains the command instead of complaining of a missing slot.
    if (rest.contains(QLatin1String("--help")) || rest.contains(QLatin1String("-h")))
        return usage(m_command);
    if (!car.isEmpty()) {
        // A car given to another command would change nothing, so it is refused rather than
        // silently dropped.
        if (!QStringList{QStringLiteral("measure"), QStringLiteral("tune"), QStringLiteral("rta"),
                         QStringLiteral("audio")}
                 .contains(m_command))
            return fail(UsageError, QStringLiteral("--car: only measure, tune, rta and audio "
                                                   "devices play through a car"));
        if (rest.contains(QLatin1String("--car")))
            return fail(UsageError,
                        QStringLiteral("--car is given twice: before the command and with it"));
        // Put at the end as if it had been typed with the command: "--car my.car tune --dry-run"
        // reaches cmdTune as "--dry-run --car my.car". The command's own words keep their places.
        rest << car;
    }
    // What only reads the amplifier leaves an interrupted run's changes alone and says so;
    // everything else gives them back first.
    m_readsOnly =
        QStringList{QStringLiteral("info"), QStringLiteral("dump"),  QStringLiteral("backup"),
                    QStringLiteral("diff"), QStringLiteral("curve"), QStringLiteral("show")}
            .contains(m_command) ||
        (m_command == QLatin1String("eq") && rest.value(0) == QLatin1String("export")) ||
        (m_command == QLatin1String("match") && rest.contains(QStringLiteral("--dry-run")));

    // Has to come before the handlers, since connectAndSync copies what it reads into this store.
    initParamStore();
    // The names are compared one after another and the first match returns. The two commands
    // without arguments refuse extra words here; the others get the list and check it themselves.
    if (m_command == QLatin1String("info"))
        return rest.isEmpty() ? cmdInfo()
                              : fail(UsageError, QStringLiteral("info takes no arguments"));
    if (m_command == QLatin1String("dump"))
        return cmdDump(rest);
    if (m_command == QLatin1String("scene"))
        return cmdScene(rest);
    if (m_command == QLatin1String("backup"))
        return cmdBackup(rest);
    if (m_command == QLatin1String("restore"))
        return cmdRestore(rest);
    if (m_command == QLatin1String("show"))
        return cmdShow(rest);
    if (m_command == QLatin1String("curve"))
        return cmdCurve(rest);
    if (m_command == QLatin1String("diff"))
        return cmdDiff(rest);
    if (m_command == QLatin1String("match"))
        return cmdMatch(rest);
    if (m_command == QLatin1String("eq"))
        return cmdEq(rest);
    if (m_command == QLatin1String("audio"))
        return cmdAudio(rest);
    if (m_command == QLatin1String("measure"))
        return cmdMeasure(rest);
    if (m_command == QLatin1String("align"))
        return cmdAlign(rest);
    if (m_command == QLatin1String("tune"))
        return cmdTune(rest);
    if (m_command == QLatin1String("rta"))
        return cmdRta(rest);
    if (m_command == QLatin1String("copy"))
        return cmdCopy(rest);
    if (m_command == QLatin1String("set"))
        return cmdSet(rest);
    if (m_command == QLatin1String("upgrade"))
        return cmdUpgrade(rest);
    if (m_command == QLatin1String("recover"))
        return rest.isEmpty() ? cmdRecover()
                              : fail(UsageError, QStringLiteral("recover takes no arguments"));
    // A new command needs a branch above to avoid ending here, its lines in kUsage and an entry in
    // kHelp. If it writes nothing to the amplifier it also belongs in the m_readsOnly list, or it
    // will give an interrupted run's changes back before it starts.
    return fail(UsageError, QStringLiteral("unknown command '%1' (see --help)").arg(m_command));
}

// ---- device -----------------------------------------------------------------------------

// A lost reply keeps the device's own time-out (up to 70 s): whoever runs the command, on a
// terminal or not, hears every few seconds what is being waited for.
void NorvaCtl::makeService()
{
    m_service = std::make_unique<dspctrlservice>();
    // The callback captures nothing, so it does not depend on how long this object lives.
    m_service->usb.onSlowReply = [](uint32_t code, qint64 waitedMs, int timeoutMs) {
        err(QStringLiteral("norva-ctl: the amplifier is not answering: waited %1 s of up to %2 s "
                           "for its reply to command 0x%3\n")
                .arg(waitedMs / 1000)
                .arg((timeoutMs + 999) / 1000)
                .arg(code, 8, 16, QLatin1Char('0')));
    };
}

// Meant for after a failed open: a unit that another program holds calls for a different remedy
// than one that is not there. Without a service the answer is that none was found.
QString NorvaCtl::notFound() const
{
    return m_service && m_service->usb.heldElsewhere()
               ? QStringLiteral("the amplifier is in use by another program")
               : QStringLiteral("no amplifier found");
}

// Returns Ok with the parameters read, or an exit code whose message has already been printed, so
// a caller only has to pass a nonzero result on.
int NorvaCtl::connectAndSync()
{
    makeService();
    // Holds the service by bare pointer, so the service is made first; the destructor takes them
    // down the other way round.
    m_scenes = std::make_unique<mScenesManager_com>(m_service.get());
    // Connected before the device is opened, so that no parameter set announced during the reading
    // is missed.
    QObject::connect(m_service.get(), &dspctrlservice::updateSceneParams, [this](gcsx_param *p) {
        // The two copies are separate: a later change to the store leaves m_synced as it was last
        // read. Both targets must have room for kParamBytes.
        std::memcpy(&m_synced, p, kParamBytes);
        std::memcpy(&paramStore().param, p, kParamBytes);
    });
    // A unit that is still starting up gets the same 3 s as the scene operations give it.
    if (!m_service->openWithin3s())
        return fail(DeviceError, notFound());
    startProgress(QStringLiteral("reading"));
    const bool ok = m_service->syncAll();
    // Stopped before the result is looked at, so a hint or a note that follows does not run on
    // from the percentage.
    stopProgress();
    if (!ok) {
        // An upgrade that did not finish leaves the unit answering only its loader.
        const int loader = FirmwareUpgrade::loaderWaiting(m_service.get());
        // A negative number means that no loader answers, and the general message applies. Zero is
        // a valid answer, so the test is not for nonzero.
        if (loader >= 0)
            return fail(DeviceError, loaderHint(loader));
        return fail(DeviceError, QStringLiteral("reading the amplifier failed"));
    }
    // Comes last, after a successful reading, and its result becomes this method's own: if giving
    // back fails, the command that asked for the connection must not go on.
    return recoverInterrupted();
}

// Ends in one of four ways: no journal, one that cannot be used, one that is only reported, or one
// that is given back. Only a failed give-back is an error; the others return Ok and let the
// command continue.
int NorvaCtl::recoverInterrupted()
{
    const InterruptedRun run = InterruptedRun::find(*m_service);
    if (!run.error.isEmpty()) {
        err(QStringLiteral("norva-ctl: note: a journal of an interrupted measurement was set "
                           "aside: %1\n")
                .arg(run.error));
        // Kept for cmdRecover, which must not answer "nothing to give back" when a journal was
        // there but could not be read. Other commands here go on after the note.
        m_journalUnusable = true;
    }
    if (run.text.isEmpty())
        return Ok;
    // For example, "match 3 room.txt --dry-run" only prints the note, while the same command
    // without --dry-run gives the changes back first. A tune with --dry-run is not in the
    // read-only list, so it gives them back too.
    if (m_readsOnly) {
        err(QStringLiteral("norva-ctl: note: %1 (norva-ctl recover gives it back)\n")
                .arg(run.text));
        return Ok;
    }
    err(QStringLiteral("norva-ctl: %1: giving it back\n").arg(run.text));
    QString error;
    // Stopping here keeps a writing command from working on top of what the interrupted run left.
    if (!run.giveBack(*m_service, &error))
        return fail(DeviceError, QStringLiteral("could not give back what the interrupted run "
                                                "left: %1")
                                     .arg(error));
    // Set only once the give-back has succeeded, since cmdRecover reports success from it.
    m_recovered = true;
    return Ok;
}

// The work happens inside connectAndSync: recover is not in the read-only list, so a usable
// journal has already been given back when that returns. What is left is to say which way it
// ended.
int NorvaCtl::cmdRecover()
{
    // Relies on Ok being 0; any other code has had its message printed.
    if (const int r = connectAndSync())
        return r;
    // Asked before m_recovered, because with an unusable journal that flag alone would read as
    // nothing to do.
    if (m_journalUnusable)
        return fail(UsageError, QStringLiteral("nothing was given back: the journal could not "
                                               "be used; check the outputs by hand"));
    out(m_recovered ? QStringLiteral("given back: the amplifier holds what it had before the "
                                     "interrupted run\n")
                    : QStringLiteral("nothing to give back\n"));
    return Ok;
}

// Mode 1 is the remote unit and any other value the amplifier. The option carries its own leading
// space because %2 stands right after FILE.bin, so the amplifier's hint has no double space.
QString NorvaCtl::loaderHint(int mode)
{
    return QStringLiteral("the %1 waits in its firmware loader: recover it with norva-ctl upgrade "
                          "FILE.bin%2 --recover")
        .arg(mode == 1 ? QStringLiteral("remote unit") : QStringLiteral("amplifier"),
             mode == 1 ? QStringLiteral(" --remote") : QString());
}

// Turns the slot as typed, counted from 1, into an index counted from 0: "3" gives 2. With 0, a
// number past the last slot or text that is no number, idx is left alone and the usage error is
// returned.
int NorvaCtl::checkSlot(const QString &text, int *idx)
{
    const int slotTotal = mScenesManager_com::slotCount();
    int n = 0;
    if (!parseInt(text, 1, slotTotal, &n))
        return fail(
            UsageError,
            QStringLiteral("slot '%1' is not 1 to %2 on this amplifier").arg(text).arg(slotTotal));
    *idx = n - 1;
    return Ok;
}

// ---- files ------------------------------------------------------------------------------

bool NorvaCtl::readFile(const QString &path, QByteArray *data, qint64 maxBytes)
{
    QString error;
    // The size limit comes from the caller, who knows how large the kind of file asked for may be.
    if (!readRegularFile(path, maxBytes, data, &error)) {
        // fail is called for its message only and its code is dropped; the caller sees false and
        // has to return a code itself, without printing a second message.
        fail(UsageError, QStringLiteral("%1: %2").arg(path, error));
        return false;
    }
    return true;
}

// Before the amplifier is asked anything: a file that cannot be written where it was asked
// for is said at once, with why, rather than after the reading or as another failure.
bool NorvaCtl::canWrite(const QString &path)
{
    const QFileInfo at(path);
    // Taken from the absolute path, so a bare name such as "car.amp" is checked against the
    // current folder.
    const QFileInfo folder(at.absolutePath());
    QString why;
    // Something that exists but is no plain file, such as a folder or /dev/null, is refused first.
    // A name not yet taken passes this test and depends on its folder alone.
    if (at.exists() && !at.isFile())
        why = QStringLiteral("not a regular file");
    else if (!folder.isDir())
        why = QStringLiteral("the folder %1 does not exist").arg(folder.filePath());
    else if (!folder.isWritable())
        why = QStringLiteral("the folder %1 cannot be written to").arg(folder.filePath());
    if (why.isEmpty())
        return true;
    // A pass here is no promise: the disk can fill up or the folder change before the data is
    // ready, so writeFile still reports its own failure.
    fail(UsageError, QStringLiteral("cannot write %1: %2").arg(path, why));
    return false;
}

// The whole image or nothing: an existing file is only replaced once the new one is complete.
bool NorvaCtl::writeFile(const QString &path, const QByteArray &bytes)
{
    QString error;
    // Follows the same rule as readFile: the reason is printed here, and the caller gets false and
    // picks the exit code.
    if (!writeWholeFile(path, bytes, &error)) {
        fail(UsageError, QStringLiteral("%1: %2").arg(path, error));
        return false;
    }
    return true;
}

// Does nothing unless stderr is a terminal, so logs and pipes do not fill with carriage returns.
// stopProgress may still be called afterwards, as it checks for a running timer.
void NorvaCtl::startProgress(const QString &what)
{
    if (!::isatty(STDERR_FILENO))
        return;
    m_progressWhat = what;
    // -1 stands for nothing drawn yet. It makes the first tick print even 0%, and tells
    // stopProgress whether there is a line to end.
    m_lastPercent = -1;
    // The timer is made and connected once and then reused; a second connection would run the
    // drawing twice per tick.
    if (!m_progressTimer) {
        m_progressTimer = std::make_unique<QTimer>();
        m_progressTimer->setInterval(100);
        // Reads the members at each tick, so a later call with another word needs no new
        // connection. The ticks arrive only while an event loop is running.
        QObject::connect(m_progressTimer.get(), &QTimer::timeout, [this] {
            // Held at 100 should the service report more, and 0 when there is no service.
            const int p = std::min(100, m_service ? m_service->progressPercent() : 0);
            // Ten ticks a second would mostly repeat the same figure, so only a change is written.
            if (p != m_lastPercent) {
                m_lastPercent = p;
                // The carriage return goes back to the start of the line and the number is padded
                // to three places, so 7, 42 and 100 take the same width and each overwrites the
                // last completely.
                err(QStringLiteral("\r%1 %2%").arg(m_progressWhat).arg(p, 3));
            }
        });
    }
    m_progressTimer->start();
}

// May be called at any time and more than once: without a running timer it does nothing, so
// connectAndSync can stop the progress and a fail right after adds no second line break.
void NorvaCtl::stopProgress()
{
    if (m_progressTimer && m_progressTimer->isActive()) {
        m_progressTimer->stop();
        // The line break is owed only if something was drawn. A reading that ends before the first
        // tick, 100 ms in, leaves no blank line behind.
        if (m_lastPercent >= 0)
            err(QStringLiteral("\n"));
    }
}
