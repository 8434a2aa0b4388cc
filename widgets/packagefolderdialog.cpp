#include "widgets/packagefolderdialog.h"

#include "common/languagetable.h"
#include "widgets/resourcefiles.h"

PackageFolderDialog::PackageFolderDialog(const QString &startFolder, QWidget *parent)
    : QFileDialog(parent, languageTable().zhFolderDialogTitle, startFolder)
{
    setObjectName(QStringLiteral("packageFolderDialog"));
    // Qt's dialog can be dressed; a native one follows the desktop, not this window.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::ShowDirsOnly, true);
    setFileMode(QFileDialog::Directory);
    setAcceptMode(QFileDialog::AcceptOpen);

    // Qt's translations (loaded at start when installed) cover the rest of the dialog; the
    // labels an operator reads first come from the program's own texts in any case.
    const LanguageTable &t = languageTable();
    setLabelText(QFileDialog::LookIn, t.zhFolderDialogLookIn);
    setLabelText(QFileDialog::FileName, t.zhFolderDialogFolder);
    setLabelText(QFileDialog::FileType, t.zhFolderDialogFileType);
    setLabelText(QFileDialog::Accept, t.zhFolderDialogChoose);
    setLabelText(QFileDialog::Reject, t.zhCancel);

    setStyleSheet(ResourceFiles::styleSheet(QStringLiteral("filedialog.qss")));
}

QString PackageFolderDialog::chosenFolder() const
{
    if (result() != QDialog::Accepted)
        return QString();
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}
