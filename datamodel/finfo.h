#pragma once

#include <QList>
#include <QString>

// One node of a firmware tree: a card, or one firmware part of a card. Created on the
// heap; a node owns its children.
struct FInfo
{
    explicit FInfo(FInfo *parentNode = nullptr) : parent(parentNode) {}
    ~FInfo() { qDeleteAll(children); }
    FInfo(const FInfo &) = delete;
    FInfo &operator=(const FInfo &) = delete;

    // Takes ownership; the child's row becomes its index under this node.
    void appendChild(FInfo *child)
    {
        child->parent = this;
        child->row = children.size();
        children.append(child);
    }

    QString name;
    QString version;
    double progress = 0;
    QList<FInfo *> children;
    FInfo *parent = nullptr;
    int row = -1;
    bool checked = false;
    int slot = -1;
    QString date;
    int cardType = 0;
    int partType = 0;
    QString fileName;
    bool selectable = true;
    QString statusText;
    bool checkable = true;
    QString portName;
    bool spare = false;
    // The package's column of a part: the version the chosen package names for its image
    // (empty when it names none or offers no image for the part), the text shown (empty
    // before a package is read and for a part it offers nothing for; the unknown text for
    // an image without a version), and whether that version is older than the installed.
    QString packageVersion;
    QString packageText;
    bool packageOlder = false;
    // The part cannot run: its board sits in its bootloader without a firmware. Its
    // version column says so, in red.
    bool needsFirmware = false;
};
