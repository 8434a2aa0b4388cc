// Writes one picture per page of the main window, in one language, as an operator sees
// it against the chassis simulator. Used by scripts/screenshots.sh.
#include "windowsession.h"

#include "datamodel/usersettings.h"
#include "outputsetwidget.h"
#include "systemcontrol/controllercallqueue.h"
#include "widgets/dialogwidget.h"
#include "widgets/equipmentselftestwidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <functional>

namespace {

// Runs kestrel-pack; true when it succeeded.
bool runPack(const QStringList &args)
{
    QProcess pack;
    pack.start(QDir(QCoreApplication::applicationDirPath()).filePath("kestrel-pack"), args);
    return pack.waitForFinished(30000) && pack.exitStatus() == QProcess::NormalExit && pack.exitCode() == 0;
}

// A package with three images, so the firmware page shows ticks, signed with a key that
// the configuration trusts, so the signer shows under the path. The configuration still
// allows unsigned packages, for the page of two unsigned archives.
QString makePackage(const QString &folder, const QString &config)
{
    const QString key = folder + "/vendor";
    if (!runPack({"--gen-key", key, "--key-name", "Acme Firmware"}))
        return QString();
    QFile pub(key + ".pub");
    QFile ini(config);
    if (!pub.open(QIODevice::ReadOnly) || !ini.open(QIODevice::Append))
        return QString();
    ini.write("[Package]\ntrustedKeys=" + pub.readAll().trimmed() + "\nallowUnsigned=true\n");
    ini.close();
    QStringList args{"--out", folder + "/package", "--version", "PKG-2026.12", "--config",
                     config,  "--sign-key",        key + ".key"};
    for (const char *name : {"FPGA_A.dat", "IC_00.dat", "IC_01.dat"}) {
        const QString raw = folder + "/raw-" + name;
        QFile f(raw);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(QByteArray(4096, 'k'));
        f.close();
        args << "--image" << QStringLiteral("%1=%2:01-02-03-04").arg(QLatin1String(name), raw);
    }
    // Newer versions than the board's, so the Package column shows them without a mark.
    args << "--image-version"
         << "FPGA_A.dat=V2.0.0"
         << "--image-version"
         << "IC_00.dat=V1.1.0"
         << "--image-version"
         << "IC_01.dat=V1.1.0";
    return runPack(args) ? folder + "/package" : QString();
}

// A package whose IC1 image is older than what the board runs (V0.9.0 below V1.0.0), whose
// FPGA image is newer and whose IC2 image names no version: the Package column shows the
// three cases, and a start asks about the older part.
QString makeOlderPackage(const QString &folder, const QString &config)
{
    const QString raw = folder + "/raw-older";
    QFile f(raw);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(QByteArray(4096, 'o'));
    f.close();
    QStringList args{"--out", folder + "/older", "--version", "PKG-2026.11", "--config", config};
    for (const char *name : {"FPGA_A.dat", "IC_00.dat", "IC_01.dat"})
        args << "--image" << QStringLiteral("%1=%2:01-02-03-04").arg(QLatin1String(name), raw);
    args << "--image-version"
         << "FPGA_A.dat=V2.0.0"
         << "--image-version"
         << "IC_00.dat=V0.9.0";
    return runPack(args) ? folder + "/older" : QString();
}

// The window with the modal box over it, as the operator sees them together.
QPixmap grabWithBox(QWidget *window, QWidget *box)
{
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    const QPoint at = box->frameGeometry().topLeft() - window->frameGeometry().topLeft();
    painter.drawPixmap(at, box->grab());
    return picture;
}

// A folder with two package archives: the firmware page names the one it uses and the one
// it passes over.
QString makeTwoPackages(const QString &folder, const QString &config)
{
    const QString raw = folder + "/raw-two";
    QFile f(raw);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(QByteArray(4096, 't'));
    f.close();
    for (const char *name : {"KESTREL_M620_A", "KESTREL_M620_B"}) {
        if (!runPack({"--out", folder + "/two", "--zip", QLatin1String(name), "--version", "PKG-2026.12", "--config",
                      config, "--image", QStringLiteral("FPGA_A.dat=%1:01-02-03-04").arg(raw)}))
            return QString();
    }
    return folder + "/two";
}

// A package with a whole MCU program for the board, as the last upgrade used.
QString makeMcuPackage(const QString &folder, const QString &config)
{
    QByteArray program(4096, 'm');
    const QByteArray markers = QByteArray("KESTREL-VERSION=V1.1.0") + '\0' + "KESTREL-LENGTH=4096" + '\0';
    program.replace(64, markers.size(), markers);
    QByteArray header(256, '\0');
    header[0] = char(program.size() & 0xFF);
    header[1] = char((program.size() >> 8) & 0xFF);
    const QString raw = folder + "/raw-MCU_A.dat";
    QFile f(raw);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(header + program);
    f.close();
    return runPack({"--out", folder + "/mcu-package", "--version", "PKG-2026.12", "--config", config, "--image",
                    QStringLiteral("MCU_A.dat=%1:01-02-03-04").arg(raw)})
               ? folder + "/mcu-package"
               : QString();
}

// Waits until the controller calls are done, their replies in and the overlays closed.
// A write's reply starts a read of its own, so quiet means quiet twice in a row.
void settle(WindowHarness::WindowSession &session, OutputSetWidget *page)
{
    const auto quiet = [page] { return !MainController::instance()->callQueue()->busy() && !page->loadingShown(); };
    for (int round = 0; round < 40; ++round) {
        session.waitFor(quiet, 15000);
        session.waitFor([] { return false; }, 500);
        if (quiet())
            break;
    }
    session.waitFor([] { return false; }, 300);
}

void click(QWidget *page, const char *name)
{
    if (auto *b = page->findChild<QAbstractButton *>(QString::fromLatin1(name)))
        b->click();
}

// Runs the self-check as the operator does and waits until its loading dialog is gone;
// the results leave the tree collapsed, so the card is opened as the operator would.
bool runSelfCheck(WindowHarness::WindowSession &session, Widget *window)
{
    QMetaObject::invokeMethod(window, "button_check_clicked");
    auto *page = qobject_cast<EQuipmentSelfTestWidget *>(window->page(Widget::SelfCheckPage));
    auto *button = page ? page->findChild<QPushButton *>(QStringLiteral("selfTestButton")) : nullptr;
    if (!button)
        return false;
    button->click();
    const bool answered = session.waitFor(
        [page] {
            EquipmentSelfTestDataModel *m = page->serverModel();
            return m->rowCount() == 1 && m->rowCount(m->index(0, 0)) == 8;
        },
        5000);
    auto *dialog = page->findChild<DialogWidget *>(QStringLiteral("selfTestLoadingDialog"));
    session.waitFor([dialog] { return !dialog->isVisible(); }, EQuipmentSelfTestWidget::GuardMs + 2000);
    page->findChild<QTreeView *>(QStringLiteral("selfTestTree"))->expandAll();
    return answered;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Writes the main window's pages as PNG files.");
    parser.addHelpOption();
    const QCommandLineOption out("out", "Folder for the pictures.", "folder", "docs/images");
    const QCommandLineOption lang("lang", "en or cn.", "language", "en");
    parser.addOptions({out, lang});
    parser.process(app);
    const bool english = parser.value(lang) == QLatin1String("en");
    const QString suffix = english ? QStringLiteral("en") : QStringLiteral("cn");

    // The board reports a temperature above its limit, so the self-check page shows one
    // abnormal row. It refuses the first block of every image: only the failed upgrade at
    // the end sends one.
    WindowHarness::WindowSession session(english,
                                         {QStringLiteral("--selfcheck"), QStringLiteral("temperature=85"),
                                          QStringLiteral("--refuse-block"), QStringLiteral("0:3")});
    if (!session.ready()) {
        std::fprintf(stderr, "kestrel-screenshots: the chassis simulator did not start\n");
        return 1;
    }
    Widget *window = session.open();
    if (!session.waitFor([&] { return session.versionsShown("V1.0.0", "F1.0.0"); }, 20000)) {
        std::fprintf(stderr, "kestrel-screenshots: the versions did not arrive\n");
        return 1;
    }
    const QString package = makePackage(session.folder(), session.config());
    if (!package.isEmpty()) {
        bool read = false;
        QObject::connect(window, &Widget::packageRead, [&] { read = true; });
        window->selectPackageFolder(package);
        session.waitFor([&] { return read; }, 15000);
    }
    session.waitFor([] { return false; }, 600); // let the loading tip close and the tree settle
    if (!runSelfCheck(session, window)) {
        std::fprintf(stderr, "kestrel-screenshots: the self-check brought no results\n");
        return 1;
    }
    // The GPU alarm is switched off, so the alarm page shows a greyed group too.
    if (auto *gpu = window->page(Widget::AlarmPage)->findChild<QCheckBox *>(QStringLiteral("gpuCheck")))
        gpu->setChecked(false);

    QDir().mkpath(parser.value(out));
    const struct
    {
        Widget::Page page;
        const char *name;
    } pages[] = {{Widget::OutputPage, "output"},
                 {Widget::AlarmPage, "alarm"},
                 {Widget::SelfCheckPage, "selfcheck"},
                 {Widget::FirmwarePage, "firmware"}};
    const QStringList pageSlots{"button_set_clicked", "button_alarm_clicked", "button_check_clicked",
                            "button_up_clicked"};
    for (const auto &p : pages) {
        QMetaObject::invokeMethod(window, pageSlots.at(p.page).toLatin1().constData());
        session.waitFor([] { return false; }, 200);
        const QString file = QDir(parser.value(out)).filePath(QStringLiteral("%1_%2.png").arg(p.name, suffix));
        if (!window->grab().save(file)) {
            std::fprintf(stderr, "kestrel-screenshots: cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }

    // The output page in its three faces: the preset the card reported, a custom timing
    // with the advanced box open, and 2K mode with a split mode.
    QMetaObject::invokeMethod(window, "button_set_clicked");
    auto *page = window->findChild<OutputSetWidget *>(QStringLiteral("OutputSetWidget"));
    if (!page) {
        std::fprintf(stderr, "kestrel-screenshots: no output page\n");
        return 1;
    }
    const struct
    {
        const char *name;
        std::function<void()> prepare;
    } faces[] = {
        {"output_preset", [] {}},
        {"output_custom",
         [&] {
             click(page, "customRadio");
             click(page, "advancedBox");
         }},
        {"output_split",
         [&] {
             click(page, "mode2KRadio");
             settle(session, page);
             click(page, "splitRadio1");
         }},
    };
    for (const auto &face : faces) {
        face.prepare();
        settle(session, page);
        const QString file = QDir(parser.value(out)).filePath(QStringLiteral("%1_%2.png").arg(face.name, suffix));
        if (!window->grab().save(file)) {
            std::fprintf(stderr, "kestrel-screenshots: cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }

    // The firmware page after a folder with two packages was chosen.
    const QString two = makeTwoPackages(session.folder(), session.config());
    if (!two.isEmpty()) {
        bool read = false;
        QObject::connect(window, &Widget::packageRead, [&] { read = true; });
        window->selectPackageFolder(two);
        session.waitFor([&] { return read; }, 15000);
        QMetaObject::invokeMethod(window, "button_up_clicked");
        session.waitFor([] { return false; }, 600);
        const QString file = QDir(parser.value(out)).filePath(QStringLiteral("firmware_two_packages_%1.png").arg(suffix));
        if (!window->grab().save(file)) {
            std::fprintf(stderr, "kestrel-screenshots: cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }

    // The quit question over the dimmed window, as the tray's quit shows it.
    {
        QMetaObject::invokeMethod(window, "button_set_clicked");
        session.waitFor([] { return false; }, 200);
        QPixmap picture;
        QTimer::singleShot(400, window, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (box && box->objectName() == QLatin1String("quitBox")) {
                picture = window->grab();
                QPainter painter(&picture);
                const QPoint at = box->frameGeometry().topLeft() - window->frameGeometry().topLeft();
                painter.drawPixmap(at, box->grab());
            }
            // Never quit: the question is answered with its cancel button.
            auto *cancel = box ? box->findChild<QPushButton *>(QStringLiteral("msgboxCancelBtn")) : nullptr;
            if (cancel)
                cancel->click();
            else if (box)
                box->close();
        });
        window->slot_CloseWidget();
        const QString name = QStringLiteral("quit_warning_%1.png").arg(suffix);
        const QString file = QDir(parser.value(out)).filePath(name);
        if (picture.isNull() || !picture.save(file)) {
            std::fprintf(stderr, "kestrel-screenshots: cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }

    // The firmware page with a package that holds an older part, and the question a start
    // asks about it (answered with its cancel button: nothing is written).
    const QString older = makeOlderPackage(session.folder(), session.config());
    if (!older.isEmpty()) {
        bool read = false;
        QObject::connect(window, &Widget::packageRead, [&] { read = true; });
        window->selectPackageFolder(older);
        session.waitFor([&] { return read; }, 15000);
        QMetaObject::invokeMethod(window, "button_up_clicked");
        session.waitFor([] { return false; }, 600);
        const QString column =
            QDir(parser.value(out)).filePath(QStringLiteral("firmware_package_column_%1.png").arg(suffix));
        if (!window->grab().save(column)) {
            std::fprintf(stderr, "kestrel-screenshots: cannot write %s\n", qPrintable(column));
            return 1;
        }
        std::printf("%s\n", qPrintable(column));
        QPixmap picture;
        QTimer::singleShot(400, window, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (box && box->objectName() == QLatin1String("olderBox"))
                picture = grabWithBox(window, box);
            auto *cancel = box ? box->findChild<QPushButton *>(QStringLiteral("msgboxCancelBtn")) : nullptr;
            if (cancel)
                cancel->click();
            else if (box)
                box->close();
        });
        if (auto *start = window->findChild<QPushButton *>(QStringLiteral("startRenewButton")))
            start->click();
        const QString question =
            QDir(parser.value(out)).filePath(QStringLiteral("firmware_older_question_%1.png").arg(suffix));
        if (picture.isNull() || !picture.save(question) || window->upgrading()) {
            std::fprintf(stderr, "kestrel-screenshots: cannot write %s\n", qPrintable(question));
            return 1;
        }
        std::printf("%s\n", qPrintable(question));
    }

    // The firmware page after an upgrade the board refused: the failed part and the reason
    // on the status row, under the tree and on the part's bar.
    if (!package.isEmpty()) {
        bool read = false;
        QObject::connect(window, &Widget::packageRead, [&] { read = true; });
        window->selectPackageFolder(package);
        session.waitFor([&] { return read; }, 15000);
        QMetaObject::invokeMethod(window, "button_up_clicked");
        session.waitFor([] { return false; }, 300);
        if (auto *start = window->findChild<QPushButton *>(QStringLiteral("startRenewButton")))
            start->click();
        if (!session.waitFor([window] { return !window->upgrading(); }, 30000)) {
            std::fprintf(stderr, "kestrel-screenshots: the refused upgrade did not end\n");
            return 1;
        }
        session.waitFor([] { return false; }, 600);
        const QString file =
            QDir(parser.value(out)).filePath(QStringLiteral("firmware_failed_%1.png").arg(suffix));
        if (!window->grab().save(file)) {
            std::fprintf(stderr, "kestrel-screenshots: cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }

    // The self-check page after a run in which the board left two sub-queries unanswered
    // (board temperature and IC states): a chassis of its own, the first window's
    // controllers stopped and the window hidden.
    {
        window->hide();
        MainController::instance()->stopControllers();
        WindowHarness::WindowSession dropping(english,
                                              {QStringLiteral("--selfcheck-silent"), QStringLiteral("11"),
                                               QStringLiteral("--selfcheck-silent"), QStringLiteral("3")});
        if (!dropping.ready()) {
            std::fprintf(stderr, "kestrel-screenshots: the second chassis simulator did not start\n");
            return 1;
        }
        Widget *w = dropping.open();
        if (!dropping.waitFor([&] { return dropping.versionsShown("V1.0.0", "F1.0.0"); }, 20000)) {
            std::fprintf(stderr,
                         "kestrel-screenshots: the versions did not arrive from the second chassis\n");
            return 1;
        }
        // The start's own calls (versions, the output card) go first on the call queue.
        dropping.waitFor([] { return !MainController::instance()->callQueue()->busy(); }, 15000);
        dropping.waitFor([] { return false; }, 600);
        QMetaObject::invokeMethod(w, "button_check_clicked");
        auto *check = qobject_cast<EQuipmentSelfTestWidget *>(w->page(Widget::SelfCheckPage));
        auto *button = check ? check->findChild<QPushButton *>(QStringLiteral("selfTestButton")) : nullptr;
        auto *dialog =
            check ? check->findChild<DialogWidget *>(QStringLiteral("selfTestLoadingDialog")) : nullptr;
        auto *status = w->findChild<QLabel *>(QStringLiteral("statusLabel"));
        if (!button || !dialog || !status) {
            std::fprintf(stderr, "kestrel-screenshots: no self-check page\n");
            return 1;
        }
        // The loading box would stand for its whole guard; the picture needs only the result.
        check->findChild<QTimer *>(QStringLiteral("selfTestGuardTimer"))->setInterval(3000);
        button->click();
        if (!dropping.waitFor([&] { return status->text().contains(dropping.pty()); }, 5000)) {
            std::fprintf(stderr, "kestrel-screenshots: the incomplete self-check was not reported\n");
            return 1;
        }
        dropping.waitFor([dialog] { return !dialog->isVisible(); }, 4000);
        check->findChild<QTreeView *>(QStringLiteral("selfTestTree"))->expandAll();
        dropping.waitFor([] { return false; }, 300);
        const QString file =
            QDir(parser.value(out)).filePath(QStringLiteral("selfcheck_incomplete_%1.png").arg(suffix));
        if (!w->grab().save(file)) {
            std::fprintf(stderr, "kestrel-screenshots: cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
        w->hide();
        MainController::instance()->stopControllers();
    }

    // The firmware page after an upgrade whose board took the write but whose bootloader
    // refused to read it back (read protection): written, not verified, in amber.
    {
        WindowHarness::WindowSession guarded(english, {QStringLiteral("--read-protected")});
        if (!guarded.ready()) {
            std::fprintf(stderr, "kestrel-screenshots: the read-protected chassis simulator did not start\n");
            return 1;
        }
        Widget *w = guarded.open();
        if (!guarded.waitFor([&] { return guarded.versionsShown("V1.0.0", "F1.0.0"); }, 20000)) {
            std::fprintf(stderr, "kestrel-screenshots: the versions did not arrive from the third chassis\n");
            return 1;
        }
        guarded.waitFor([] { return !MainController::instance()->callQueue()->busy(); }, 15000);
        const QString mcu = makeMcuPackage(guarded.folder(), guarded.config());
        if (mcu.isEmpty()) {
            std::fprintf(stderr, "kestrel-screenshots: no MCU package\n");
            return 1;
        }
        bool read = false;
        QObject::connect(w, &Widget::packageRead, [&] { read = true; });
        w->selectPackageFolder(mcu);
        guarded.waitFor([&] { return read; }, 15000);
        QMetaObject::invokeMethod(w, "button_up_clicked");
        guarded.waitFor([] { return false; }, 600);
        if (auto *start = w->findChild<QPushButton *>(QStringLiteral("startRenewButton")))
            start->click();
        guarded.waitFor([w] { return w->upgrading(); }, 5000);
        if (!guarded.waitFor([w] { return !w->upgrading(); }, 90000)) {
            std::fprintf(stderr, "kestrel-screenshots: the read-protected upgrade did not end\n");
            return 1;
        }
        guarded.waitFor([] { return false; }, 600);
        const QString file =
            QDir(parser.value(out)).filePath(QStringLiteral("firmware_not_verified_%1.png").arg(suffix));
        if (!w->grab().save(file)) {
            std::fprintf(stderr, "kestrel-screenshots: cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }

    // The firmware page at a start that finds the board in its bootloader with a half-written
    // flash: its MCU in red, and the package of the last upgrade loaded for it.
    {
        WindowHarness::WindowSession stuck(english, {QStringLiteral("--flash-erased")});
        if (!stuck.ready()) {
            std::fprintf(stderr, "kestrel-screenshots: the third chassis simulator did not start\n");
            return 1;
        }
        const QString last = makeMcuPackage(stuck.folder(), stuck.config());
        {
            UserSettings settings;
            settings.setLastPackage(last);
            settings.sync();
        }
        Widget *w = stuck.open();
        QMetaObject::invokeMethod(w, "button_up_clicked");
        auto *startButton = w->findChild<QPushButton *>(QStringLiteral("startRenewButton"));
        const auto shown = [w, startButton] {
            const FInfo *root = w->firmwareModel()->root();
            return !root->children.isEmpty() && root->children.first()->needsFirmware && startButton &&
                   startButton->isEnabled();
        };
        if (!stuck.waitFor(shown, 40000)) {
            std::fprintf(stderr, "kestrel-screenshots: the board in its bootloader was not shown\n");
            return 1;
        }
        stuck.waitFor([] { return false; }, 600);
        const QString file =
            QDir(parser.value(out)).filePath(QStringLiteral("firmware_in_bootloader_%1.png").arg(suffix));
        if (!w->grab().save(file)) {
            std::fprintf(stderr, "kestrel-screenshots: cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
