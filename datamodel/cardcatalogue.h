#pragma once

#include <QList>
#include <QString>

// The card types of the chassis: name prefixes, display names, tags, configuration
// switches, firmware parts and image file names. Pure lookups; display names take
// their words from the language table.
class CardCatalogue
{
public:
    enum CardType
    {
        InputSdi = 1,
        Input4k = 2,
        OutputDvi = 3,
        Output4k = 4,
        FrontPanel = 5,
        Backplane = 6,
        OutputHdmi = 8,
        OutputSdi = 9,
        Pcie10 = 10,
        Pcie11 = 11,
        CaptureCard = 12,
        OutputUnit = 13
    };

    // True for the type codes 1..13 the catalogue knows (7 is not one of them).
    static bool isKnownType(int cardType);
    // Name prefix of a card kind ("OUT_DVI_"); empty where the kind has none.
    static QString kindPrefix(int cardType);
    // Name shown in the firmware tree; n is the card's number on the chassis.
    static QString displayName(int cardType, int n);
    // Tag of the card ("VK4800"); image file names of types 1..9 and 12 start with it.
    static QString tag(int cardType);
    // "Component/..." switch of the program configuration; empty where there is none.
    static QString configKey(int cardType);
    // Parts (CommonType::SubProgramType values) a part group stands for, in part order.
    static QList<int> partsOfGroup(int partGroup);
    // Text name of a part type ("MCU", "IC2"); empty for a value that is not a part.
    static QString partName(int partType);
    // Image file of one part of a card; empty when the card kind has no image files or
    // the part does not belong to it.
    static QString imageFileName(int cardType, int partGroup, int partType);
};
