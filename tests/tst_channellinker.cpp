// The link rules end to end: make the change, then look at the working copy and at what the
// virtual amplifier received and holds. And the link configuration file.
#include "ChannelLinker.h"
#include "LinkConfig.h"
#include "ServiceBench.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

namespace
{

// A connected and synced in-process amplifier with a linker on its service. The constructor clears
// the recorded traffic after the sync, so the packet lists the tests compare hold only what the
// link calls caused. The linker belongs to the derived struct and is therefore destroyed before
// the service it was given.
struct LinkBench : ServiceBench {
    LinkBench() : ServiceBench(false, SimConfig()), linker(service.get())
    {
        // A constructor has no result to hand back, so a failed sync aborts the program instead of
        // letting every later comparison fail for the wrong reason.
        if (!connectAndSync())
            qFatal("no sync");
        amp().clearHistory();
    }
    // Channels the amplifier received `code` for, in order.
    QList<int> sentFor(uint32_t code)
    {
        QList<int> out;
        // Data word 0 is the channel in the commands looked up here. For a command that carries
        // something else there, the list would mean nothing.
        for (const CommPacket &p : amp().received())
            if (p.CmdCode == code)
                out << int(p.data[0]);
        return out;
    }
    ChannelLinker linker;
};

// Returns a reference into the global working copy. Writing through it sends nothing, so the
// amplifier keeps its old value until a linker call transmits. The index is used as it is and must
// be a real channel.
gcsx_chn &working(int i)
{
    return paramStore().param.chn[i];
}

} // namespace

// Most tests set link groups in the store, change one channel of the working copy, call the linker
// and compare the amplifier's record and packet list. The configuration test needs no amplifier
// and works on the store and a file.
class tst_channellinker : public QObject
{
    Q_OBJECT
private slots:
    void linkXVolumeClampsAndSkipsOthers()
    {
        LinkBench b;
        ParamStore &s = paramStore();
        s.linkX[0] = 1;
        s.linkX[1] = 1;
        s.linkX[2] = 2;
        // Three dB above the lower limit would still be in range, but this is two: -38 - 3 = -41,
        // which has to come out as -40.
        working(1).volOut = -38.0f;
        working(2).volOut = -10.0f;
        working(0).volOut -= 3.0f; // the strip writes its own value
        QSignalSpy refreshed(&b.linker, &ChannelLinker::channelChanged);
        // The second argument is the change in dB, not the new volume, so linked channels keep
        // their offset to each other until one reaches a limit.
        b.linker.linkxVolume(0, -3.0f);
        QCOMPARE(working(1).volOut, -40.0f);
        QCOMPARE(b.amp().param().chn[1].volOut, -40.0f);
        QCOMPARE(b.amp().param().chn[2].volOut, 0.0f); // untouched on the amplifier
        // Channel 0 is absent because linkxVolume serves the other members only. Sending the
        // channel that was moved is left to the caller.
        QCOMPARE(b.sentFor(CmdCode_OutChnVol), QList<int>{1});
        QCOMPARE(refreshed.count(), 1);
    }

    void bridgedPairSharesVolumeAndCrossover()
    {
        LinkBench b;
        // Pair p covers channels 2p and 2p + 1 and is stored as p + 1, so channels 4 and 5 carry
        // 3. No Link X group is set: the bridge alone has to link them.
        paramStore().btlPair[4] = paramStore().btlPair[5] = 3;
        b.linker.linkxVolume(4, -6.0f);
        QCOMPARE(b.amp().param().chn[5].volOut, -6.0f);
        working(4).filter[kHpfIndex] = paramfilter{3, 120, -3, crossoverQ(2), 3};
        // The two channels start with different crossover types, 2 and 1. Otherwise a copied type
        // could not be told from a kept one.
        working(5).filter[kHpfIndex].Q = crossoverQ(1);
        b.linker.linkxCrossover(4, kHpfIndex);
        const paramfilter &h = b.amp().param().chn[5].filter[kHpfIndex];
        QCOMPARE(h.enable, 3.0f);
        QCOMPARE(h.freq, 120.0f);
        QCOMPARE(crossoverType(h.Q), 1); // the type is the channel's own
        QCOMPARE(b.sentFor(CmdCode_HpfFilter), QList<int>{5});
    }

    void eqBandFollowsLinkEqOnly()
    {
        LinkBench b;
        ParamStore &s = paramStore();
        // Channel 0 shares Link EQ with channel 3 and Link X with channel 6, so whichever channel
        // moves shows which of the two links was consulted.
        s.linkEQ[0] = s.linkEQ[3] = 2;
        s.linkX[0] = s.linkX[6] = 1;
        working(0).filter[7] = paramfilter{1, 333, 5.5f, 2.2f, 0};
        b.linker.linkeqFilter(0, 7);
        QCOMPARE(b.amp().param().chn[3].filter[7].freq, 333.0f);
        QCOMPARE(b.amp().param().chn[3].filter[7].G, 5.5f);
        QCOMPARE(b.amp().param().chn[6].filter[7].G, 0.0f);
        QCOMPARE(b.sentFor(CmdCode_PeqFilter), QList<int>{3});

        // A crossover change through the same slot follows Link X, not Link EQ.
        working(0).filter[kLpfIndex].freq = 2500;
        b.linker.linkeqFilter(0, kLpfIndex);
        QCOMPARE(b.sentFor(CmdCode_LpfFilter), QList<int>{6});
        QCOMPARE(b.amp().param().chn[3].filter[kLpfIndex].freq, 20000.0f);
    }

    void unlinkedChannelChangesNothingElse()
    {
        LinkBench b;
        working(9).filter[2].G = 3.0f;
        b.linker.linkeqFilter(9, 2);
        b.linker.linkxVolume(9, -2.0f);
        // Both lists stay empty: without a group there is nobody to follow, and the linker does
        // not send channel 9 itself.
        QCOMPARE(b.sentFor(CmdCode_PeqFilter), QList<int>{});
        QCOMPARE(b.sentFor(CmdCode_OutChnVol), QList<int>{});
    }

    void bypassFollowsLinkEq()
    {
        LinkBench b;
        paramStore().linkEQ[1] = paramStore().linkEQ[8] = 4;
        b.linker.eqBypass(1, true);
        QCOMPARE(b.amp().param().chn[1].eq_bypass, 1.0f);
        QCOMPARE(b.amp().param().chn[8].eq_bypass, 1.0f);
        // Unlike linkxVolume, eqBypass also sends the channel it is called for, first. The bypass
        // flag travels in the output volume packet, hence this command code.
        QCOMPARE(b.sentFor(CmdCode_OutChnVol), (QList<int>{1, 8}));
    }

    void speakerPositionPresets_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<float>("hpfSlope");
        QTest::addColumn<float>("hpfFreq");
        QTest::addColumn<float>("lpfSlope");
        QTest::addColumn<float>("lpfFreq");
        // A slope of 0 goes with a frequency at the end of the band, 20 or 20000 Hz. Position 99
        // gets the same values as a full-range speaker.
        QTest::newRow("SUB1") << 17 << 0.f << 20.f << 4.f << 150.f;
        QTest::newRow("FL TW") << 3 << 4.f << 5000.f << 0.f << 20000.f;
        QTest::newRow("CENTER MR") << 21 << 4.f << 500.f << 4.f << 6000.f;
        QTest::newRow("RR WF") << 16 << 4.f << 60.f << 4.f << 800.f;
        QTest::newRow("ROUND R") << 24 << 4.f << 500.f << 4.f << 5000.f;
        QTest::newRow("CENTER FULL") << 19 << 0.f << 20.f << 0.f << 20000.f;
        QTest::newRow("out of range") << 99 << 0.f << 20.f << 0.f << 20000.f;
    }
    void speakerPositionPresets()
    {
        QFETCH(int, position);
        QFETCH(float, hpfSlope);
        QFETCH(float, hpfFreq);
        QFETCH(float, lpfSlope);
        QFETCH(float, lpfFreq);
        LinkBench b;
        paramStore().linkX[2] = paramStore().linkX[10] = 5;
        working(2).name_type = position;
        // Gives the linked channel another type beforehand, so that the check for type 0 below
        // proves it was overwritten. linkxCrossover would have kept it.
        working(10).filter[kHpfIndex].Q = crossoverQ(2);
        b.linker.speakerPosition(2);
        for (int ch : {2, 10}) {
            const gcsx_chn &c = b.amp().param().chn[ch];
            QCOMPARE(c.filter[kHpfIndex].enable, hpfSlope);
            QCOMPARE(c.filter[kHpfIndex].freq, hpfFreq);
            QCOMPARE(c.filter[kLpfIndex].enable, lpfSlope);
            QCOMPARE(c.filter[kLpfIndex].freq, lpfFreq);
        }
        // The linked channel takes all ten words, the type with them.
        QCOMPARE(crossoverType(b.amp().param().chn[10].filter[kHpfIndex].Q), 0);
        QCOMPARE(b.amp().param().chn[2].name_type, position);
        // Order on the wire: HPF, LPF, then the position; then the linked channel.
        QList<uint32_t> codes;
        // Takes the whole history rather than one code, since the order across commands matters.
        // It also shows that the position itself is sent once, for channel 2 only.
        for (const CommPacket &p : b.amp().received())
            codes << p.CmdCode;
        QCOMPARE(codes, (QList<uint32_t>{CmdCode_HpfFilter, CmdCode_LpfFilter, CmdCode_ChnNameId,
                                         CmdCode_HpfFilter, CmdCode_LpfFilter}));
    }

    void bridgingClearsLinks()
    {
        LinkBench b;
        ParamStore &s = paramStore();
        s.linkX[2] = s.linkX[3] = 2;
        s.linkEQ[2] = 1;
        b.linker.bridge(1, true);
        QCOMPARE(s.btlPair[2], 2);
        QCOMPARE(s.btlPair[3], 2);
        QCOMPARE(s.linkX[2] + s.linkX[3] + s.linkEQ[2] + s.linkEQ[3], 0);
        // Linked although both linkEQ entries are now 0: the bridge counts as a link by itself.
        // Removing it below does not bring the old groups back.
        QVERIFY(ChannelLinker::linkedEQ(2, 3));
        b.linker.bridge(1, false);
        QCOMPARE(s.btlPair[2] + s.btlPair[3], 0);
        QVERIFY(!ChannelLinker::linkedX(2, 3));
    }

    void linksOnlyWithinTheOutputCount()
    {
        LinkBench b;
        paramStore().outputCount = 8;
        // With 8 outputs the valid channels are 0 to 7, so channel 9 must be passed over despite
        // sharing group 1.
        paramStore().linkX[0] = paramStore().linkX[9] = 1;
        b.linker.linkxVolume(0, -5.0f);
        QCOMPARE(b.sentFor(CmdCode_OutChnVol), QList<int>{});
    }

    void configFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.dat"));
        initParamStore();
        paramStore().btlPair[0] = 1;
        LinkConfig missing;
        QVERIFY(!missing.load(path)); // missing: zeros, written at once
        // 144 bytes are three runs of twelve 32-bit words: linkX at 0, the reserved bytes at 48
        // and linkEQ at 96.
        QCOMPARE(QFileInfo(path).size(), 144);
        QCOMPARE(paramStore().btlPair[0], 0);

        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A partly read file would put 0x01010101 into linkX[4]. The expected 0 shows that a short
        // file is dropped whole.
        f.write(QByteArray(100, '\x01'));
        f.close();
        paramStore().linkX[4] = 3;
        LinkConfig shortFile;
        QVERIFY(!shortFile.load(path));
        QCOMPARE(paramStore().linkX[4], 0);
        QCOMPARE(QFileInfo(path).size(), 144);

        // Reserved middle bytes survive a load and a save.
        QByteArray image(144, '\0');
        // linkX[7] lies at byte 28 and linkEQ[11] at 96 + 44 = 140, the last word of the file.
        const int32_t x7 = 2, eq11 = 5;
        image.replace(7 * 4, 4, reinterpret_cast<const char *>(&x7), 4);
        image.replace(96 + 11 * 4, 4, reinterpret_cast<const char *>(&eq11), 4);
        for (int i = 48; i < 96; ++i)
            image[i] = char(i);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(image);
        f.close();
        LinkConfig cfg;
        QVERIFY(cfg.load(path));
        QCOMPARE(paramStore().linkX[7], 2);
        QCOMPARE(paramStore().linkEQ[11], 5);
        paramStore().linkX[0] = 4;
        QTest::ignoreMessage(QtDebugMsg, "saveconfigfile ok ...");
        QVERIFY(cfg.save(path));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray back = f.readAll();
        QCOMPARE(back.mid(48, 48), image.mid(48, 48));
        int32_t x0;
        std::memcpy(&x0, back.constData(), 4);
        QCOMPARE(x0, 4);
        // Only the first outputCount entries are written from the arrays.
        f.close();
        paramStore().outputCount = 4;
        // Entry 11 is outside the first four, so this 0 must not reach the file, which keeps the 5
        // loaded earlier.
        paramStore().linkEQ[11] = 0;
        QVERIFY(cfg.save(path));
        QVERIFY(f.open(QIODevice::ReadOnly));
        int32_t eq;
        std::memcpy(&eq, f.readAll().constData() + 96 + 11 * 4, 4);
        QCOMPARE(eq, 5);
        f.close();

        // A write that fails part way (the disk fills up: files are limited to 100 bytes here)
        // leaves the old file whole, so the next start keeps every link group.
        const QByteArray before = [&] {
            QFile in(path);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        }();
        paramStore().linkX[1] = 6;
        struct rlimit old;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        // By default this signal ends the process when a write passes the size limit. Ignored, it
        // lets the write fail with an error that save can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
        // without privileges.
        small.rlim_cur = 100;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is kept and checked only after the limit and the handler are restored,
        // because a failing QVERIFY returns at once and would leave both in force.
        const bool saved = cfg.save(path);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!saved);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }
};

QTEST_MAIN(tst_channellinker)
#include "tst_channellinker.moc"
