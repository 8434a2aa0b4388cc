#pragma once

#include <QList>
#include <QMap>
#include <QString>

struct FInfo;
class ProgramInfo;

// Which parts of the cards a package offers: a part is offered when the description
// map holds its catalogue image file name.
class PackageMatcher
{
public:
    // Marks the parts of every card below root: an offered part becomes selectable and
    // ticked, any other unselectable and unticked; a card with at least one offered part
    // becomes selectable and ticked, one without any unselectable and unticked. Returns
    // the number of offered parts. Runs on the thread that owns the tree.
    static int matchTree(FInfo *root, const QMap<QString, QString> &files);

    // The parts (CommonType::SubProgramType values, in part order) of a card record that
    // the package offers.
    static QList<int> offeredParts(const ProgramInfo &card, const QMap<QString, QString> &files);
};
