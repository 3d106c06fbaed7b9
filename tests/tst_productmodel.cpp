// The model table and the feature rules, with and without device information.
#include "ParamStore.h"
#include "ProductModel.h"

#include <QtTest>
#include <cstring>

// The rules under test have three sources: the model code, the device information once
// devinfoLoaded is set, and the read name once modelNameLoaded is set. The last two override the
// code.
class tst_productmodel : public QObject
{
    Q_OBJECT
private slots:
    // Both loaded flags have to be cleared before each row, or an earlier test's name or device
    // information would hide the table's answers.
    void init() { initParamStore(); }

    void table_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("inputs");
        QTest::addColumn<int>("outputs");
        QTest::addColumn<int>("slotCount");
        // The firmware prefix is stored text of its own and is compared exactly. It cannot be
        // built from the display name: Kelvo-T goes with "KElvo-T", and Wenro_S with "Wenro-S".
        QTest::newRow("Kelvo-T") << 0x6A00A431u << "Kelvo-T"
                                 << "KElvo-T_APP_V1." << 6 << 10 << 10;
        QTest::newRow("Rusk A-1 HD") << 0x6800A001u << "Rusk A-1 HD"
                                     << "" << 6 << 8 << 10;
        QTest::newRow("Quill") << 0x4800A332u << "Quill-R/Quill-T"
                               << "Quill-R_APP_V1." << 4 << 8 << 6;
        QTest::newRow("Wenro") << 0x6800A701u << "Wenro_S"
                               << "Wenro-S_APP_V1." << 6 << 8 << 10;
        QTest::newRow("Brisa-1 old") << 0x68000001u << "Brisa-1"
                                     << "Brisa-1_APP_V1." << 6 << 8 << 10;
        QTest::newRow("Brisa-3") << 0x8C00AA01u << "Brisa-3"
                                 << "Brisa-3_APP_V1." << 8 << 12 << 10;
        QTest::newRow("Ferrol") << 0x22EDAA01u << "Ferrol"
                                << "Ferrol_APP_V1." << 2 << 2 << 10;
        QTest::newRow("Orlo-A") << 0x4800A331u << "Orlo-A"
                                << "Orlo-A_APP_V1." << 4 << 8 << 6;
        // A code outside the table has no name, but still has counts. In all rows the first hex
        // digit equals the inputs and the second the outputs: 0x12345678 gives 1 and 2, 0x8C00AA01
        // gives 8 and 12.
        QTest::newRow("unknown") << 0x12345678u << ""
                                 << "" << 1 << 2 << 10;
        QTest::newRow("nothing read") << 0u << ""
                                      << "" << 0 << 0 << 10;
    }
    void table()
    {
        QFETCH(uint, code);
        QFETCH(QString, name);
        QFETCH(QString, prefix);
        QFETCH(int, inputs);
        QFETCH(int, outputs);
        QFETCH(int, slotCount);
        // The name and the prefix are looked up through the store, while the three counts take the
        // code as an argument.
        paramStore().param.model_code = code;
        QCOMPARE(modelDisplayName(), name);
        QCOMPARE(firmwarePrefix(), prefix);
        QCOMPARE(modelInputs(code), inputs);
        QCOMPARE(modelOutputs(code), outputs);
        QCOMPARE(modelSceneSlots(code), slotCount);
    }

    void tableHasEveryModelOnce()
    {
        int n = 0;
        const ModelInfo *t = modelTable(&n);
        QCOMPARE(n, 26);
        // Comparing each entry with those after it covers each pair once, 325 pairs for 26 models.
        // A doubled code would make one of its entries unreachable for a lookup by code.
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                QVERIFY(t[i].code != t[j].code);
    }

    void predicatesFromModelCode_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("aux");
        QTest::addColumn<bool>("optical");
        QTest::addColumn<bool>("mix");
        QTest::addColumn<bool>("sixLow");
        QTest::newRow("Kelvo-T") << 0x6A00A431u << 0 << true << true << true << false;
        QTest::newRow("Pelk-A") << 0x4800B131u << 0 << false << false << false << false;
        // With no code read yet, optical and mix count as present but AUX does not.
        QTest::newRow("nothing read") << 0u << 0 << false << true << true << false;
        // The same model appears twice because lowSourceHasSixInputs() also depends on the
        // selected source: true on source 1, false on source 0.
        QTest::newRow("Brisa-3 low") << 0x8C00AA01u << 1 << false << true << false << true;
        QTest::newRow("Brisa-3 high") << 0x8C00AA01u << 0 << false << true << false << false;
    }
    void predicatesFromModelCode()
    {
        QFETCH(uint, code);
        QFETCH(int, source);
        QFETCH(bool, aux);
        QFETCH(bool, optical);
        QFETCH(bool, mix);
        QFETCH(bool, sixLow);
        paramStore().param.model_code = code;
        paramStore().param.in_source = source;
        QCOMPARE(isAuxModel(), aux);
        QCOMPARE(hasOpticalInput(), optical);
        // Player input is expected for each row, so it has no column.
        QVERIFY(hasPlayerInput());
        QCOMPARE(hasMixSource(), mix);
        QCOMPARE(lowSourceHasSixInputs(), sixLow);
    }

    void deviceInformationTakesPrecedence()
    {
        ParamStore &s = paramStore();
        s.param.model_code = 0x6A00A431; // AUX, optical and mix by code
        // From here on the record answers in place of the code: AUX, optical and mix, all true by
        // code, must turn false, while the player input stays.
        s.devinfoLoaded = true;
        s.devinfo.lowKind = 1;
        s.devinfo.features = 0x10;
        s.devinfo.options = 0;
        QVERIFY(!isAuxModel());
        QVERIFY(!hasOpticalInput());
        QVERIFY(hasPlayerInput());
        QVERIFY(!hasMixSource());
        s.devinfo.lowKind = 2;
        // auxSelected() is asked with both conditions met: a low input of kind 2 and the low
        // source chosen.
        s.param.in_source = 1;
        QVERIFY(auxSelected());
    }

    void readModelNameWins()
    {
        ParamStore &s = paramStore();
        s.param.model_code = 0x6800A001;
        // By its code this model is "Rusk A-1 HD" with an empty prefix, so both results below can
        // only come from the read name, with "_APP_V1." appended for the prefix.
        std::strcpy(s.modelName, "abc");
        s.modelNameLoaded = true;
        QCOMPARE(modelDisplayName(), QStringLiteral("abc"));
        QCOMPARE(firmwarePrefix(), QStringLiteral("abc_APP_V1."));
    }

    void unterminatedModelNameStaysInside()
    {
        ParamStore &s = paramStore();
        // The whole array is filled and no terminating zero is left, so the reader has to stop by
        // length, at 32 characters, instead of running into the next field.
        std::memset(s.modelName, 'x', sizeof s.modelName);
        s.modelNameLoaded = true;
        QCOMPARE(modelDisplayName().size(), 32);
    }
};

QTEST_GUILESS_MAIN(tst_productmodel)
#include "tst_productmodel.moc"
