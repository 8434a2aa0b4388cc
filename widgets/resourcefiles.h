#pragma once

#include <QString>

// The style sheets and pictures compiled into the program (Resources/resources.qrc).
// The resources live in the static widget library, whose registration the linker would
// drop when nothing refers to it; init() refers to it, and every widget that loads a
// resource goes through here, so they are registered whenever a widget can ask for them.
class ResourceFiles
{
public:
    // Registers the resources; cheap and safe to call again.
    static void init();

    // The content of ":/qss/Resources/qss/" + fileName; empty when it cannot be opened
    // (the caller then keeps the default look).
    static QString styleSheet(const QString &fileName);

    // ":/img/Resources/image/" + fileName.
    static QString imagePath(const QString &fileName);
};
