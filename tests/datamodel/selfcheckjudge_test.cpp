// Self-check answers decoded into the health record, and how each row is judged.
#include "datamodel/componentinfo.h"
#include "datamodel/selfcheckjudge.h"
#include "systemcontrol/controllercheck.h"
#include "systemcontrol/selfcheckoutcome.h"

#include <gtest/gtest.h>

namespace {

QByteArray answer(quint8 subCode, const QByteArray &values)
{
    return QByteArray(1, '\0') + char(subCode) + QByteArray(1, '\0') + values;
}

TEST(SelfCheckDecode, AnswersFillTheirFields)
{
    ComponentInfo c;
    ControllerCheck::decodeAnswer(answer(12, QByteArray::fromHex("0c")), &c);
    ControllerCheck::decodeAnswer(answer(11, QByteArray::fromHex("2d")), &c);
    ControllerCheck::decodeAnswer(answer(1, QByteArray::fromHex("e8070300f09050703")), &c);
    ControllerCheck::decodeAnswer(answer(5, QByteArray::fromHex("01")), &c);
    ControllerCheck::decodeAnswer(answer(3, QByteArray::fromHex("5f")), &c);
    ControllerCheck::decodeAnswer(answer(10, QByteArray::fromHex("3c01e9070c1f173b3b2c01")), &c);
    EXPECT_EQ(c.supplyVoltage, 12);
    EXPECT_EQ(c.temperature, 45);
    EXPECT_EQ(c.spiFlashState, 1);
    EXPECT_EQ(c.icStates, "1,0,1,1,1,1,1");
    EXPECT_EQ(c.fpgaTemperature, 60);
    EXPECT_EQ(c.ddrState, 1);
    EXPECT_EQ(c.fpgaCodeTime, "2025/12/31 23:59:59:300");
    EXPECT_EQ(c.vccInt, -1); // no answer sets it
}

TEST(SelfCheckDecode, McuBuildTime)
{
    ComponentInfo c;
    ControllerCheck::decodeAnswer(answer(1, QByteArray::fromHex("e807030f090507")), &c);
    EXPECT_EQ(c.mcuCodeTime, "2024/3/15 9:5:7");
    ControllerCheck::decodeAnswer(answer(3, QByteArray::fromHex("7f")), &c);
    EXPECT_EQ(c.icStates, "1,1,1,1,1,1,1");
}

TEST(SelfCheckDecode, AFieldTheAnswerDoesNotHoldStaysUnreported)
{
    const QStringList all{"supplyVoltage", "temperature", "spiFlashState", "mcuCodeTime",
                          "icStates",      "ddrState",    "fpgaCodeTime",  "fpgaTemperature"};
    const struct
    {
        const char *what;
        QByteArray data;
        QStringList reported; // fields the answer sets
    } rows[] = {
        {"voltage cut", answer(12, QByteArray()), {}},
        {"temperature cut", answer(11, QByteArray()), {}},
        {"spi flash cut", answer(5, QByteArray()), {}},
        {"ic states cut", answer(3, QByteArray()), {}},
        {"mcu time without its seconds", answer(1, QByteArray::fromHex("e807030f0905")), {}},
        {"fpga answer cut after the temperature", answer(10, QByteArray::fromHex("3c")), {"fpgaTemperature"}},
        {"fpga time without its last byte",
         answer(10, QByteArray::fromHex("3c01e9070c1f173b3b2c")),
         {"ddrState", "fpgaTemperature"}},
        {"fpga answer without values", answer(10, QByteArray()), {}},
        {"no sub-code", QByteArray(1, '\0'), {}},
        {"nothing at all", QByteArray(), {}},
        // Whole answers, for contrast.
        {"whole temperature", answer(11, QByteArray::fromHex("00")), {"temperature"}},
        {"whole mcu time", answer(1, QByteArray(7, '\0')), {"mcuCodeTime"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ComponentInfo c;
        ControllerCheck::decodeAnswer(row.data, &c);
        QStringList unreported = all;
        for (const QString &field : row.reported)
            unreported.removeAll(field);
        EXPECT_EQ(ControllerCheck::unreportedFields(c), unreported);
        // What is not reported is not shown, so nothing calls it normal.
        for (const SelfCheckJudge::Row &shown : SelfCheckJudge::rows(c, "C"))
            EXPECT_TRUE(row.reported.contains(shown.field)) << shown.field.toStdString();
    }
    // A cut temperature is not 0 degrees (a normal value), nor a cut MCU time one of
    // zeros.
    ComponentInfo c;
    ControllerCheck::decodeAnswer(answer(11, QByteArray()), &c);
    ControllerCheck::decodeAnswer(answer(1, QByteArray::fromHex("0000")), &c);
    EXPECT_EQ(c.temperature, -1);
    EXPECT_TRUE(c.mcuCodeTime.isEmpty());
}

struct JudgeCase
{
    const char *name;
    int cardType;
    std::function<void(ComponentInfo &)> set;
    const char *field;
    const char *value;
    bool normal;
    bool judged;
};

TEST(SelfCheckJudge, RowsAndVerdicts)
{
    const JudgeCase cases[] = {
        {"12 V output unit", 13, [](ComponentInfo &c) { c.supplyVoltage = 12; }, "supplyVoltage", "12", true,
         true},
        {"16 V output unit", 13, [](ComponentInfo &c) { c.supplyVoltage = 16; }, "supplyVoltage", "16", false,
         true},
        {"tenths on a backplane", 6, [](ComponentInfo &c) { c.supplyVoltage = 121; }, "supplyVoltage", "12.1",
         true, true},
        {"3.3 V on type 2", 2, [](ComponentInfo &c) { c.supplyVoltage = 37; }, "supplyVoltage", "3.7", false,
         true},
        {"unjudged type", 12, [](ComponentInfo &c) { c.supplyVoltage = 50; }, "supplyVoltage", "5", true,
         false},
        {"hot board", 13, [](ComponentInfo &c) { c.temperature = 80; }, "temperature", "80", false, true},
        {"SPI flash 0 on the output unit", 13, [](ComponentInfo &c) { c.spiFlashState = 0; }, "spiFlashState",
         "0", false, true},
        {"SPI flash 0 elsewhere", 6, [](ComponentInfo &c) { c.spiFlashState = 0; }, "spiFlashState", "0",
         true, true},
        {"IC states all good", 13, [](ComponentInfo &c) { c.icStates = "1,1,1,1,1,1,1"; }, "icStates",
         "1,1,1,1,1,1,1", true, true},
        {"one IC down", 13, [](ComponentInfo &c) { c.icStates = "1,0,1,1,1,1,1"; }, "icStates",
         "1,0,1,1,1,1,1", false, true},
        {"MCU time zero", 13, [](ComponentInfo &c) { c.mcuCodeTime = "0/0/0 0:0:0"; }, "mcuCodeTime",
         "0/0/0 0:0:0", false, true},
        // All zero is as empty an answer for the FPGA as for the MCU.
        {"FPGA time zero", 13, [](ComponentInfo &c) { c.fpgaCodeTime = "0/0/0 0:0:0:0"; }, "fpgaCodeTime",
         "0/0/0 0:0:0:0", false, true},
        {"FPGA time set", 13, [](ComponentInfo &c) { c.fpgaCodeTime = "2025/1/2 3:4:5:0"; }, "fpgaCodeTime",
         "2025/1/2 3:4:5:0", true, true},
        {"DDR fault", 13, [](ComponentInfo &c) { c.ddrState = 0; }, "ddrState", "0", false, true},
        {"FPGA at 95", 13, [](ComponentInfo &c) { c.fpgaTemperature = 95; }, "fpgaTemperature", "95", false,
         true},
        {"core rail", 13, [](ComponentInfo &c) { c.vccInt = 1000; }, "vccInt", "1", true, true},
        {"aux rail low", 13, [](ComponentInfo &c) { c.vccAux = 1700; }, "vccAux", "1.7", false, true},
        {"PGM clock", 13, [](ComponentInfo &c) { c.pgmClock = 14850; }, "pgmClock", "148.5", true, true},
        {"PCIe fault", 13, [](ComponentInfo &c) { c.pcieLinkState = 1; }, "pcieLinkState", "1", false, true},
        {"blank FPGA version", 13, [](ComponentInfo &c) { c.fpgaVersion = "V0.0.0.0"; }, "fpgaVersion",
         "V0.0.0.0", false, true},
    };
    for (const JudgeCase &jc : cases) {
        SCOPED_TRACE(jc.name);
        ComponentInfo c;
        c.cardType = jc.cardType;
        jc.set(c);
        const QList<SelfCheckJudge::Row> rows = SelfCheckJudge::rows(c, "C");
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].field, jc.field);
        EXPECT_EQ(rows[0].value, jc.value);
        EXPECT_EQ(rows[0].normal, jc.normal);
        EXPECT_EQ(rows[0].judged, jc.judged);
        EXPECT_EQ(SelfCheckJudge::allNormal(rows), jc.normal || !jc.judged);
    }
}

TEST(SelfCheckJudge, UnreportedFieldsMakeNoRows)
{
    ComponentInfo c;
    c.cardType = 13;
    EXPECT_TRUE(SelfCheckJudge::rows(c, "C").isEmpty());
    c.refClock = 25000; // only shown for card types 10 and 11
    EXPECT_TRUE(SelfCheckJudge::rows(c, "C").isEmpty());
    c.cardType = 10;
    ASSERT_EQ(SelfCheckJudge::rows(c, "C").size(), 1);
    EXPECT_EQ(SelfCheckJudge::rows(c, "C")[0].unit, "MHZ");
}

// The page lays out a run's rows, not-reported ones included, by this order: every field
// a record can show is in it, in the order the rows come.
TEST(SelfCheckJudge, FieldOrderIsTheOrderOfTheRows)
{
    ComponentInfo c;
    c.cardType = 10;
    c.supplyVoltage = 120;
    c.temperature = 40;
    c.spiFlashState = 0;
    c.pcieLinkState = 0;
    c.mcuCodeTime = "2024/1/1 0:0:1";
    c.fpgaVersion = "V1.0.0.0";
    c.icStates = "0";
    c.ddrState = 1;
    c.fpgaCodeTime = "2024/1/1 0:0:1:0";
    c.fpgaTemperature = 50;
    c.vccInt = 1000;
    c.vccAux = 1800;
    c.vccBram = 1000;
    c.pgmClock = 14850;
    c.refClock = 27000;
    QStringList fields;
    for (const SelfCheckJudge::Row &row : SelfCheckJudge::rows(c, "C"))
        fields << row.field;
    EXPECT_EQ(fields,
              (QStringList{"supplyVoltage", "temperature", "spiFlashState", "pcieLinkState", "mcuCodeTime",
                           "fpgaVersion", "icStates", "ddrState", "fpgaCodeTime", "fpgaTemperature", "vccInt",
                           "vccAux", "vccBram", "pgmClock", "refClock"}));
    EXPECT_EQ(SelfCheckJudge::fieldOrder(), fields);
}

// A run is complete only with every sub-query answered, every output-unit value held and
// one record; the command line and the page both judge by it.
TEST(SelfCheckOutcome, CompleteOnlyWithEveryAnswerAndEveryValue)
{
    ComponentInfo full;
    full.cardType = 13;
    full.supplyVoltage = 12;
    full.temperature = 45;
    full.spiFlashState = 1;
    full.mcuCodeTime = "2026/11/2 10:20:30";
    full.icStates = "1,1,1,1,1,1,1";
    full.ddrState = 1;
    full.fpgaCodeTime = "2026/11/2 10:20:30:0";
    full.fpgaTemperature = 60;
    ComponentInfo cut = full;
    cut.temperature = -1; // its answer came, cut short
    const QList<int> all{12, 11, 1, 5, 3, 10};
    const QList<int> without11and3{12, 1, 5, 10};

    const struct
    {
        const char *name;
        QList<int> answered;
        QList<ComponentInfo *> results;
        bool complete;
        QStringList missing;
        QStringList unreported;
        bool nothing;
    } cases[] = {
        {"everything", all, {&full}, true, {}, {}, false},
        {"two records", all, {&full, &full}, false, {}, {}, false},
        {"cut short", all, {&cut}, false, {}, {"temperature"}, false},
        {"two unanswered",
         without11and3,
         {&cut},
         false,
         {"board temperature (11)", "IC states (3)"},
         {"temperature"},
         false},
        {"silent",
         {},
         {},
         false,
         {"supply voltage (12)", "board temperature (11)", "MCU build time (1)", "SPI flash state (5)",
          "IC states (3)", "FPGA temperature, DDR state and FPGA build time (10)"},
         {"supplyVoltage", "temperature", "spiFlashState", "mcuCodeTime", "icStates", "ddrState",
          "fpgaCodeTime", "fpgaTemperature"},
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SelfCheckOutcome outcome(c.answered, c.results);
        EXPECT_EQ(outcome.complete(), c.complete);
        EXPECT_EQ(outcome.missingNames(), c.missing);
        EXPECT_EQ(outcome.unreportedFields(), c.unreported);
        EXPECT_EQ(outcome.nothingAnswered(), c.nothing);
    }
}

} // namespace
