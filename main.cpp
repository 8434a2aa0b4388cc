// Entry point: the start sequence of the program, in order.
#include "common/appfolders.h"
#include "common/languagetable.h"
#include "datamodel/controldatamodel.h"
#include "platform/autostart.h"
#include "platform/kvexceptionhandler.h"
#include "platform/singleinstance.h"
#include "shell/localcontrolclient.h"
#include "shell/logsetup.h"
#include "shell/markerfile.h"
#include "systemcontrol/maincontroller.h"
#include "widgets/applicationlook.h"
#include "widgets/widget.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <memory>

namespace {

const QString instanceMutexName = QStringLiteral("['{EFEB2EF6-F8E0-AE44-BABE-1BBEF2C7FD56}']");

// Second start: ask the running instance to show itself, then stamp the marker file,
// which the running instance watches as a second way in.
int runSecondInstance()
{
    const LocalControlClient::Outcome outcome = LocalControlClient::requestShow();
    if (!outcome.connected) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Kestrel"),
                        languageTable().zhSoftwareRunningTip, QMessageBox::NoButton, nullptr,
                        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.exec();
    }
    MarkerFile::stamp(MarkerFile::path());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Declared before the application object so that it goes after it: a crash while Qt
    // tears down still writes its dump.
    std::unique_ptr<KVExceptionHandler> crashHandler;

    // 1. Application object; closing the window hides it to the tray.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrel"));
    QApplication::setQuitOnLastWindowClosed(false);

    // 2. Logging: the file keeps every level; the terminal shows warnings and above unless
    // the operator asks for everything with --verbose.
    LogSetup::init(LogSetup::verboseRequested(QCoreApplication::arguments()));

    // 3-4. Program data folder and crash handler.
    QDir().mkpath(AppFolders::programDataFolder());
    crashHandler =
        KVExceptionHandler::install(AppFolders::dumpFolder(), AppFolders::productVersion(), QString(), 0,
                                    AppFolders::organisationName(), &LogSetup::crashBanner);

    // 5. Start with the session, hidden in the tray; failures are not reported.
    Autostart::write(QDir::toNativeSeparators(QApplication::applicationFilePath()));

    // 6-7. Window icon from the program folder, which becomes the current directory (an
    // installed program's read-only files live in share/kestrel).
    const QString programFolder = AppFolders::programFilesFolder();
    const QIcon windowIcon(QDir(programFolder).filePath(QStringLiteral("Kestrel.ico")));
    QApplication::setWindowIcon(windowIcon);
    QDir::setCurrent(programFolder);

    // 8. Language texts.
    languageTable().loadFile(LanguageTable::fileForLanguage(InforOfConfig::languageSetting()));

    // 9. Single instance.
    SingleInstance instance(instanceMutexName);
    if (!instance.acquire())
        return runSecondInstance();

    // 10. First instance.
    ApplicationLook::apply();
    ApplicationLook::loadQtTranslations(InforOfConfig::isEnglish(InforOfConfig::languageSetting()));
    ControlDataModel::instance();
    Widget window(MarkerFile::path());
    window.setWindowIcon(windowIcon);
    // Finds the chassis' port and creates the controllers; the greeting runs on the
    // controllers' call queue, so the window is up while the chassis answers.
    MainController::instance()->startControllers();
    window.setWindowTitle(QStringLiteral("Kestrel"));
    window.setFixedSize(901, 551);

    window.show();
    if (argc > 1 && argv[1][0] == '1')
        window.hide();
    return app.exec();
}
