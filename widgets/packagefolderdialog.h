#pragma once

#include <QFileDialog>

// The firmware page's folder choice: Qt's own folder dialog (never the desktop's, whose
// language and colours are not the window's), with its labels in the window's language
// and the window's dark look. GUI thread only.
class PackageFolderDialog : public QFileDialog
{
    Q_OBJECT
public:
    explicit PackageFolderDialog(const QString &startFolder, QWidget *parent = nullptr);

    // The chosen folder after an accepted run; empty otherwise.
    QString chosenFolder() const;
};
