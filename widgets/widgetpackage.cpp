// The main window's package selection: the folder dialog, the package loaded off the GUI
// thread, and what the tree, the signer line and the status row make of it.
#include "widgets/widget.h"

#include "common/languagetable.h"
#include "package/packagematcher.h"
#include "widgets/mymodel.h"
#include "widgets/packagefolderdialog.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QThread>

void Widget::button_clicked()
{
    PackageFolderDialog dialog(m_lastFolder, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString folder = dialog.chosenFolder();
    if (folder.isEmpty())
        return;
    selectPackageFolder(folder);
}

void Widget::selectPackageFolder(const QString &folder)
{
    if (m_packageThread)
        return; // one package at a time; the button is disabled meanwhile
    m_lastFolder = folder;
    m_packageEntries.clear();
    m_package.moduleId.clear();
    m_signerLabel->clear();
    // What the last selection said (a refusal, a folder without a package) is about that
    // folder, not this one.
    clearNotice();
    if (m_packageTipShown) {
        m_packageTipShown = false;
        clearStatus();
    }
    m_selectButton->setEnabled(false);

    // Unpacking an archive can take a while: it runs off the GUI thread, and the result
    // comes back to it.
    QPointer<Widget> self(this);
    m_packageThread = QThread::create([self, folder] {
        const PackageLoader::Result loaded = PackageLoader::load(folder);
        QMetaObject::invokeMethod(
            qApp,
            [self, folder, loaded] {
                if (self)
                    self->applyPackage(folder, loaded);
            },
            Qt::QueuedConnection);
    });
    // Set after the thread exists, so the start button stays off until the package is read.
    m_pathEdit->setText(QDir::toNativeSeparators(folder));
    m_packageThread->start();
}

void Widget::applyPackage(const QString &folder, const PackageLoader::Result &loaded)
{
    if (m_packageThread) {
        m_packageThread->wait();
        delete m_packageThread;
        m_packageThread = nullptr;
    }
    m_selectButton->setEnabled(!m_upgrading);
    setStartUpdateButton(m_pathEdit->text());
    qDebug().noquote() << "package folder read:" << folder;
    m_package = loaded.description;
    PackageMatcher::matchTree(m_model->root(), m_package.files);
    applyPackageVersions();
    m_packageEntries = loaded.entries;
    syncHeaderCheck();
    m_model->announceLayoutChange();
    const bool usable = !m_package.files.isEmpty();
    showSigner();
    // A folder without a readable description offers nothing: the operator is told so,
    // and why when the package was refused (signature, image hashes).
    if (!m_package.refusal.isEmpty()) {
        // The reason names a fingerprint and what to do: the status row has one line, the
        // notice under the tree shows all of it.
        const QString refused = languageTable().zhPackageRefusedTip.arg(m_package.refusal);
        showTip(refused, true, false);
        showNotice(refused);
        m_packageTipShown = true;
    } else if (loaded.archiveMissing || !usable) {
        showTip(languageTable().zhUpgradeFileNotExitTip, true, true);
        m_packageTipShown = true;
    } else {
        clearFailureTip(FirmwarePage); // a usable package replaces the complaint about an earlier one
        if (!loaded.ignoredArchives.isEmpty()) {
            // Several packages in one folder: the one used and the ones passed over are
            // named, a warning, not a failure.
            QStringList ignoredNames;
            for (const QString &path : loaded.ignoredArchives)
                ignoredNames << QFileInfo(path).fileName();
            showWarningTip(languageTable().zhPackageIgnoredTip.arg(QFileInfo(loaded.usedPath).fileName(),
                                                                   ignoredNames.join(QStringLiteral(", "))));
            m_packageTipShown = true;
        }
    }
    emit packageRead(usable);
}

void Widget::showSigner()
{
    const LanguageTable &t = languageTable();
    if (m_package.isSigned)
        m_signerLabel->setText(t.zhPackageSignedBy.arg(m_package.signer));
    else if (!m_package.files.isEmpty())
        m_signerLabel->setText(t.zhPackageUnsigned);
    else
        m_signerLabel->clear();
}
