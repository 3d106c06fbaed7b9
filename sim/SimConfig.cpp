/*
 * Turns the simulator's command line into a SimConfig and its daemon options. parseSimArguments()
 * takes the arguments in order: flags are settled first, then the name is checked, its value
 * fetched, and the value handed to one of the small parsers, which write their result only on
 * success. The first bad argument stops the run with a message, but options stored before it stay
 * stored, so the structures are not to be used after a false return.
 */
#include "SimConfig.h"

#include "ProductModel.h"

namespace
{

bool parseU64(const QString &s, uint64_t *out)
{
    bool ok = false;
    const qulonglong v = s.toULongLong(&ok, 10);
    // The first character must be a digit, which refuses a sign or leading space that the
    // conversion itself may accept.
    if (!ok || s.isEmpty() || !s[0].isDigit())
        return false;
    *out = v;
    return true;
}

bool parseCode(const QString &s, uint32_t *out)
{
    bool ok = false;
    // Base 0 follows the C prefixes: "0x0101" is hexadecimal, 257, while "0101" is octal, 65.
    const qulonglong v = s.toULongLong(&ok, 0);
    // Checked before the cast, which would silently drop the upper bits.
    if (!ok || v > 0xFFFFFFFFull)
        return false;
    *out = uint32_t(v);
    return true;
}

// Packs the three parts into one number, a byte each with the major version highest: "1.2.3"
// becomes 0x010203. Numbers packed this way compare in version order.
bool parseVersion(const QString &s, uint32_t *out)
{
    const QStringList parts = s.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    uint32_t v = 0;
    for (const QString &p : parts) {
        bool ok = false;
        const uint n = p.toUInt(&ok, 10);
        // A part over 255 would spill into its neighbour's byte. An empty part, as in "1..3",
        // fails the conversion.
        if (!ok || n > 255)
            return false;
        v = (v << 8) | n;
    }
    *out = v;
    return true;
}

bool parseMs(const QString &s, int *out)
{
    bool ok = false;
    const int v = s.toInt(&ok, 10);
    // From 0 up to one hour, 3,600,000 ms.
    if (!ok || v < 0 || v > 3600 * 1000)
        return false;
    *out = v;
    return true;
}

struct FaultOption {
    const char *name;
    SimFault::Kind kind;
};
// Drives both the check for known names and the storing of faults, so a new kind needs a row here
// and no branch below; the text in simUsage() is separate.
const FaultOption kFaultOptions[] = {
    {"--no-reply", SimFault::NoReply},
    {"--short-reply", SimFault::ShortReply},
    {"--bad-crc", SimFault::BadCrc},
    {"--wrong-code", SimFault::WrongCode},
    {"--wrong-addr", SimFault::WrongAddr},
    {"--wrong-slot", SimFault::WrongSlot},
    {"--lost", SimFault::Lost},
};

} // namespace

// Reads which requests a fault hits, both ends included: "4" gives 4 to 4, "3-7" gives 3 to 7, and
// "5+" runs from 5 to the largest 64-bit number. Requests count from 1, so a start of 0 is
// refused. The outputs are written only on success.
bool parseFaultRange(const QString &text, uint64_t *first, uint64_t *last)
{
    uint64_t a = 0, b = 0;
    if (text.endsWith(QLatin1Char('+'))) {
        if (!parseU64(text.chopped(1), &a) || a == 0)
            return false;
        *first = a;
        *last = std::numeric_limits<uint64_t>::max();
        return true;
    }
    const int dash = text.indexOf(QLatin1Char('-'));
    // A dash in first place is no range; such text falls through to the single number, where
    // parseU64() refuses it.
    if (dash > 0) {
        // A reversed range such as "7-3" is refused rather than swapped; "3-5-7" fails because
        // "5-7" is no number.
        if (!parseU64(text.left(dash), &a) || !parseU64(text.mid(dash + 1), &b) || a == 0 || b < a)
            return false;
        *first = a;
        *last = b;
        return true;
    }
    if (!parseU64(text, &a) || a == 0)
        return false;
    *first = *last = a;
    return true;
}

bool parseSimArguments(const QStringList &args, SimConfig *cfg, SimDaemonOptions *daemon,
                       QString *error)
{
    // Returns false itself, so a caller can set the message and leave in one statement.
    auto fail = [error](const QString &msg) {
        *error = msg;
        return false;
    };
    for (int i = 0; i < args.size(); ++i) {
        QString opt = args[i];
        QString value;
        bool hasInline = false;
        const int eq = opt.indexOf(QLatin1Char('='));
        // Splits at the first '=' only, so "--state=a=b" keeps "a=b" as its value. "--state="
        // counts as a value that is empty.
        if (opt.startsWith(QLatin1String("--")) && eq > 0) {
            value = opt.mid(eq + 1);
            opt = opt.left(eq);
            hasInline = true;
        }
        // Uses the inline value, or else the next argument, moving i on so that the loop doesn't
        // read it again as an option. That argument is taken whatever it looks like, even with
        // leading dashes.
        auto takeValue = [&](QString *out) {
            if (hasInline) {
                *out = value;
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            *out = args[++i];
            return true;
        };
        // Fails on "--karaoke=1": a flag is switched on by its name alone.
        auto flag = [&](bool *target) {
            if (hasInline)
                return false;
            *target = true;
            return true;
        };

        QString v;
        if (opt == QLatin1String("--refuse-open")) {
            if (!flag(&cfg->refuseOpen))
                return fail(QStringLiteral("--refuse-open takes no value"));
            continue;
        }
        if (opt == QLatin1String("--in-loader")) {
            if (!flag(&cfg->startInLoader))
                return fail(QStringLiteral("--in-loader takes no value"));
            continue;
        }
        if (opt == QLatin1String("--karaoke")) {
            if (!flag(&cfg->karaoke))
                return fail(QStringLiteral("--karaoke takes no value"));
            continue;
        }
        if (opt == QLatin1String("--no-device-info")) {
            // Doesn't go through flag(), which can only set true; this option switches off
            // something that is otherwise on.
            if (hasInline)
                return fail(QStringLiteral("--no-device-info takes no value"));
            cfg->deviceInfo = false;
            continue;
        }
        if (!opt.startsWith(QLatin1String("--")))
            return fail(QStringLiteral("unexpected argument '%1'").arg(args[i]));
        // A name listed here also needs a branch in the chain below, or it ends in that chain's
        // last "unknown option". Checking names before fetching values means a mistyped last
        // option is reported as unknown, not as lacking a value.
        static const char *const kValued[] = {
            "--socket", "--state",        "--log",       "--model", "--pid",       "--firmware",
            "--name",   "--unplug-after", "--replug-ms", "--delay", "--reboot-ms", "--car"};
        bool known = false;
        for (const char *name : kValued)
            known = known || opt == QLatin1String(name);
        for (const FaultOption &f : kFaultOptions)
            known = known || opt == QLatin1String(f.name);
        if (!known)
            return fail(QStringLiteral("unknown option %1").arg(opt));
        if (!takeValue(&v))
            return fail(QStringLiteral("%1 needs a value").arg(opt));

        bool matchedFault = false;
        for (const FaultOption &f : kFaultOptions) {
            if (opt == QLatin1String(f.name)) {
                SimFault fault{f.kind, 0, 0};
                if (!parseFaultRange(v, &fault.first, &fault.last))
                    return fail(QStringLiteral("%1: '%2' is not N, N+ or N-M (requests count "
                                               "from 1)")
                                    .arg(opt, v));
                // Faults add up when repeated, whereas a repeated option of another kind replaces
                // the earlier value.
                cfg->faults.push_back(fault);
                matchedFault = true;
            }
        }
        // Fault options have no branch in the chain below and would be refused there as unknown.
        if (matchedFault)
            continue;

        if (opt == QLatin1String("--socket")) {
            if (v.isEmpty())
                return fail(QStringLiteral("--socket needs a path"));
            daemon->socketPath = v;
        } else if (opt == QLatin1String("--state")) {
            daemon->statePath = v;
        } else if (opt == QLatin1String("--log")) {
            daemon->logPath = v;
        } else if (opt == QLatin1String("--car")) {
            daemon->carPath = v;
        } else if (opt == QLatin1String("--model")) {
            // The code must parse before it is looked up, as findModel() reads it from cfg.
            if (!parseCode(v, &cfg->modelCode) || !findModel(cfg->modelCode))
                return fail(QStringLiteral("--model: '%1' is not a known model code").arg(v));
        } else if (opt == QLatin1String("--pid")) {
            // Parsed into a local first, so productId only ever receives one of the two accepted
            // ids from here.
            uint32_t pid = 0;
            if (!parseCode(v, &pid) || (pid != 0x0101 && pid != 0x0102))
                return fail(QStringLiteral("--pid: '%1' is neither 0x0101 nor 0x0102").arg(v));
            cfg->productId = int(pid);
        } else if (opt == QLatin1String("--firmware")) {
            if (!parseVersion(v, &cfg->version))
                return fail(QStringLiteral("--firmware: '%1' is not MAJOR.MINOR.PATCH").arg(v));
        } else if (opt == QLatin1String("--name")) {
            // Counts UTF-8 bytes, not characters: 15 two-byte letters take 30 bytes and fit, 16
            // take 32 and are refused.
            if (v.toUtf8().size() >= 32)
                return fail(QStringLiteral("--name: at most 31 bytes"));
            cfg->modelName = v;
        } else if (opt == QLatin1String("--unplug-after")) {
            uint64_t n = 0;
            // Zero is refused, as the count starts at 1.
            if (!parseU64(v, &n) || n == 0)
                return fail(QStringLiteral("--unplug-after: '%1' is not a request count").arg(v));
            cfg->unplugAfter = n;
        } else if (opt == QLatin1String("--replug-ms")) {
            if (!parseMs(v, &cfg->replugMs))
                return fail(QStringLiteral("--replug-ms: '%1' is not milliseconds").arg(v));
        } else if (opt == QLatin1String("--delay")) {
            if (!parseMs(v, &cfg->replyDelayMs))
                return fail(QStringLiteral("--delay: '%1' is not milliseconds").arg(v));
        } else if (opt == QLatin1String("--reboot-ms")) {
            if (!parseMs(v, &cfg->rebootMs))
                return fail(QStringLiteral("--reboot-ms: '%1' is not milliseconds").arg(v));
        } else {
            return fail(QStringLiteral("unknown option %1").arg(opt));
        }
    }
    // Can be checked only after the loop, since --socket may stand anywhere among the arguments.
    if (daemon->socketPath.isEmpty())
        return fail(QStringLiteral("--socket PATH is required"));
    return true;
}

QString simUsage()
{
    // The defaults quoted here are plain text, not taken from SimConfig, so a change to either
    // must be made in both.
    return QStringLiteral(
        "usage: norva-sim --socket PATH [options]\n"
        "A virtual NORVA amplifier on a Unix socket.\n"
        "  --model CODE        model code (default 0x8C00AA01)\n"
        "  --pid 0x0101|0x0102 product id (default 0x0101)\n"
        "  --firmware X.Y.Z    firmware version (default 1.2.3)\n"
        "  --name TEXT         product model name (default: the model's)\n"
        "  --no-device-info    answer no device-information request (older firmware)\n"
        "  --karaoke           report the microphone section\n"
        "  --state FILE        load the amplifier's state at start, save it on exit\n"
        "  --log FILE          every request and reply, one hex line each\n"
        "  --car FILE          the virtual car its hosts measure (JSON; default the demo car)\n"
        "  --reboot-ms MS      how long a reset keeps the device away (default 1500)\n"
        "  --in-loader         start in the firmware loader (an upgrade that did not finish)\n"
        "faults (N = request number from 1; N, N+ or N-M; repeatable):\n"
        "  --no-reply N  --short-reply N  --bad-crc N  --wrong-code N\n"
        "  --wrong-addr N  --wrong-slot N  --lost N (a request that never arrives)\n"
        "  --unplug-after N    drop off after answering request N\n"
        "  --replug-ms MS      come back that long after unplugging\n"
        "  --refuse-open       never accept a host\n"
        "  --delay MS          wait before every reply\n"
        "  --version           the program's version\n");
}
