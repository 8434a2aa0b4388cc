#include "datamodel/cardcatalogue.h"

#include "common/languagetable.h"
#include "systemcontrol/shared/commontype.h"

#include <QMap>

namespace {

// Built once: card type to kind prefix (ten entries).
const QMap<int, QString> &prefixTable()
{
    static const QMap<int, QString> table = {
        {CardCatalogue::Input4k, QStringLiteral("IN_4K_HDMI_SDI_")},
        {CardCatalogue::OutputDvi, QStringLiteral("OUT_DVI_")},
        {CardCatalogue::Output4k, QStringLiteral("OUT_4K_HDMI_DP_")},
        {CardCatalogue::FrontPanel, QStringLiteral("LED_")},
        {CardCatalogue::Backplane, QStringLiteral("BACK_")},
        {CardCatalogue::OutputHdmi, QStringLiteral("OUT_HDMI_")},
        {CardCatalogue::OutputSdi, QStringLiteral("OUT_SL_SDI_")},
        {CardCatalogue::Pcie10, QStringLiteral("PCIE_SL_")},
        {CardCatalogue::Pcie11, QStringLiteral("PCIE_SL_")},
        {CardCatalogue::CaptureCard, QStringLiteral("PCIE_SL_")},
    };
    return table;
}

// Fixed image names of the output unit, in part order MCU, FPGA, IC1, IC2, IC3.
const QMap<int, QString> &outputUnitImages()
{
    static const QMap<int, QString> table = {
        {CommonType::MCU, QStringLiteral("MCU_A.dat")}, {CommonType::FPGA, QStringLiteral("FPGA_A.dat")},
        {CommonType::IC1, QStringLiteral("IC_00.dat")}, {CommonType::IC2, QStringLiteral("IC_01.dat")},
        {CommonType::IC3, QStringLiteral("IC_02.dat")},
    };
    return table;
}

} // namespace

bool CardCatalogue::isKnownType(int cardType)
{
    return cardType >= InputSdi && cardType <= OutputUnit && cardType != 7;
}

QString CardCatalogue::kindPrefix(int cardType)
{
    return prefixTable().value(cardType);
}

QString CardCatalogue::displayName(int cardType, int n)
{
    const LanguageTable &t = languageTable();
    const QString number = QString::number(n);
    switch (cardType) {
    case InputSdi:
        return QStringLiteral("In0") + number + QStringLiteral(" SDI ") + t.zhInputCard;
    case Input4k:
        return QStringLiteral("In0") + number + QStringLiteral(" 4K ") + t.zhInputCard;
    case OutputDvi:
        return QStringLiteral("Out0") + number + QStringLiteral(" DVI ") + t.zhOutPutCard;
    case Output4k:
        return QStringLiteral("Out0") + number + QStringLiteral(" 4K ") + t.zhOutPutCard;
    case FrontPanel:
        return t.zhFrontPanel;
    case Backplane:
        return t.zhBackPanel;
    case OutputHdmi:
        return QStringLiteral("Out0") + number + QStringLiteral(" HDMI 2K ") + t.zhOutPutCard;
    case OutputSdi:
        return QStringLiteral("Out0") + number + QStringLiteral(" SDI ") + t.zhOutPutCard;
    case CaptureCard:
        return t.zhVideoCapture;
    case OutputUnit:
        return QStringLiteral("OUTPUT_1xDP1.2_1xHDMI2.0_4xHDMI1.3");
    default:
        return QString();
    }
}

QString CardCatalogue::tag(int cardType)
{
    static const QMap<int, QString> tags = {
        {InputSdi, QStringLiteral("IN_SL_HDMI_SDL")}, {Input4k, QStringLiteral("IN_4K_HDMI_SDI")},
        {OutputDvi, QStringLiteral("OUT_DVI")},       {Output4k, QStringLiteral("OUT_4K_HDMI_DP")},
        {FrontPanel, QStringLiteral("LED")},          {Backplane, QStringLiteral("BACK")},
        {OutputHdmi, QStringLiteral("OUT_SL_HDMI")},  {OutputSdi, QStringLiteral("OUT_SL_SDI")},
        {CaptureCard, QStringLiteral("PCIE_SL")},     {OutputUnit, QStringLiteral("VK4800")},
    };
    return tags.value(cardType);
}

QString CardCatalogue::configKey(int cardType)
{
    static const QMap<int, QString> keys = {
        {InputSdi, QStringLiteral("Component/INPUT_SDL_HDMI_SL")},
        {Input4k, QStringLiteral("Component/INPUT_SDI_HDMI_4K")},
        {OutputDvi, QStringLiteral("Component/OUTPUT_DVI_SL")},
        {Output4k, QStringLiteral("Component/OUTPUT_DP_HDMI_4K")},
        {OutputHdmi, QStringLiteral("Component/OUTPUT_HDMI_SL")},
        {OutputSdi, QStringLiteral("Component/OUTPUT_SDI_SL")},
    };
    return keys.value(cardType);
}

QList<int> CardCatalogue::partsOfGroup(int partGroup)
{
    switch (partGroup) {
    case CommonType::MCU:
        return {CommonType::MCU};
    case CommonType::FPGA:
        return {CommonType::FPGA};
    case CommonType::MCU_FPGA:
        return {CommonType::MCU, CommonType::FPGA};
    case CommonType::MCU1_MCU2_IMAGE:
        return {CommonType::MCU1, CommonType::MCU2, CommonType::IMAGE};
    case CommonType::MCU_FPGA_IC1:
        return {CommonType::MCU, CommonType::FPGA, CommonType::IC1};
    case CommonType::MCU_FPGA_IC2:
        return {CommonType::MCU, CommonType::FPGA, CommonType::IC1, CommonType::IC2, CommonType::IC3};
    default:
        return {};
    }
}

QString CardCatalogue::partName(int partType)
{
    static const QMap<int, QString> names = {
        {CommonType::MCU, QStringLiteral("MCU")},   {CommonType::FPGA, QStringLiteral("FPGA")},
        {CommonType::IC1, QStringLiteral("IC1")},   {CommonType::IC2, QStringLiteral("IC2")},
        {CommonType::IC3, QStringLiteral("IC3")},   {CommonType::MCU1, QStringLiteral("MCU1")},
        {CommonType::MCU2, QStringLiteral("MCU2")}, {CommonType::IMAGE, QStringLiteral("IMAGE")},
    };
    return names.value(partType);
}

QString CardCatalogue::imageFileName(int cardType, int partGroup, int partType)
{
    if (cardType == OutputUnit)
        return outputUnitImages().value(partType);
    if (cardType == CaptureCard)
        partGroup = CommonType::MCU_FPGA;
    else if (cardType < InputSdi || cardType > OutputSdi || cardType == 7)
        return QString();
    if (!partsOfGroup(partGroup).contains(partType))
        return QString();
    return tag(cardType) + QLatin1Char('_') + partName(partType) + QStringLiteral(".dat");
}
