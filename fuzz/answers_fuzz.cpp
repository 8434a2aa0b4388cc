// The decoders of the chassis' answers to the version query and to the self-check
// sub-queries (data areas of replies to command 1). Every prefix of an answer is decoded
// too: a field the prefix does not hold completely must stay unreported, so whatever a
// prefix reports equals what the whole answer reports.
#include "fuzz/support/fuzzsupport.h"

#include "datamodel/componentinfo.h"
#include "datamodel/selfcheckjudge.h"
#include "systemcontrol/controllercheck.h"
#include "systemcontrol/controllerfireware.h"

#include <cstddef>
#include <cstdint>

namespace {

// A value the prefix reports is the one the whole answer reports.
void checkInt(int fromPrefix, int fromWhole)
{
    FUZZ_CHECK(fromPrefix == -1 || fromPrefix == fromWhole);
}

void checkText(const QString &fromPrefix, const QString &fromWhole)
{
    FUZZ_CHECK(fromPrefix.isEmpty() || fromPrefix == fromWhole);
}

void checkSelfCheckPrefix(const ComponentInfo &p, const ComponentInfo &w)
{
    checkInt(p.supplyVoltage, w.supplyVoltage);
    checkInt(p.temperature, w.temperature);
    checkInt(p.spiFlashState, w.spiFlashState);
    checkText(p.mcuCodeTime, w.mcuCodeTime);
    checkText(p.icStates, w.icStates);
    checkInt(p.ddrState, w.ddrState);
    checkText(p.fpgaCodeTime, w.fpgaCodeTime);
    checkInt(p.fpgaTemperature, w.fpgaTemperature);
    checkInt(p.vccInt, w.vccInt);
    checkInt(p.vccAux, w.vccAux);
    checkInt(p.vccBram, w.vccBram);
    checkInt(p.pgmClock, w.pgmClock);
    checkInt(p.refClock, w.refClock);
    checkInt(p.cardAddress, w.cardAddress);
    checkInt(p.pcieLinkState, w.pcieLinkState);
    checkText(p.fpgaVersion, w.fpgaVersion);
    checkInt(p.cardType, w.cardType);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1024)
        return -1; // answers are a few dozen bytes
    const QByteArray answer(reinterpret_cast<const char *>(data), int(size));

    ComponentInfo whole;
    ControllerCheck::decodeAnswer(answer, &whole);
    const QList<SelfCheckJudge::Row> rows = SelfCheckJudge::rows(whole, QStringLiteral("\u2103"));
    SelfCheckJudge::allNormal(rows);
    ControllerCheck::unreportedFields(whole);
    const ControllerFireware::VersionAnswer version = ControllerFireware::decodeVersionAnswer(answer);

    for (int cut = 0; cut < answer.size(); ++cut) {
        const QByteArray prefix = answer.left(cut);
        ComponentInfo part;
        ControllerCheck::decodeAnswer(prefix, &part);
        checkSelfCheckPrefix(part, whole);

        const ControllerFireware::VersionAnswer partVersion = ControllerFireware::decodeVersionAnswer(prefix);
        FUZZ_CHECK(partVersion.selector == 0 || partVersion.selector == version.selector);
        checkText(partVersion.version, version.version);
        checkText(partVersion.date, version.date);
    }
    return 0;
}
