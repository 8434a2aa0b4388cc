#pragma once
// The main window against a chassis simulator, set up as the program sets itself up:
// the simulator started from the tools' folder, a program configuration in a temporary
// folder that names its pseudo-terminal and adapter socket, the texts of one language
// and the controllers started. Shared by the screenshot tool and the window benchmark.
#include "cli/chassisconnect.h"
#include "common/languagetable.h"
#include "datamodel/controldatamodel.h"
#include "systemcontrol/maincontroller.h"
#include "widgets/applicationlook.h"
#include "widgets/mymodel.h"
#include "widgets/widget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

namespace WindowHarness {

class WindowSession
{
public:
    // english: the language of the texts; simOptions: added to the simulator's options.
    WindowSession(bool english, const QStringList &simOptions = {})
    {
        const QDir bin(QCoreApplication::applicationDirPath());
        m_socket = m_dir.filePath(QStringLiteral("adapter.sock"));
        m_sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_sim.start(bin.filePath(QStringLiteral("kestrel-sim")),
                    QStringList{QStringLiteral("--control"), m_socket, QStringLiteral("--mcu-version"),
                                QStringLiteral("V1.0.0"), QStringLiteral("--fpga-version"), QStringLiteral("F1.0.0")} +
                        simOptions);
        if (!m_sim.waitForStarted(5000))
            return;
        while (!m_sim.canReadLine() && m_sim.waitForReadyRead(5000)) {
        }
        const QString line = QString::fromUtf8(m_sim.readLine()).trimmed();
        if (!line.startsWith(QLatin1String("PTY ")))
            return;
        m_pty = line.mid(4);

        m_config = m_dir.filePath(QStringLiteral("Config.ini"));
        QFile f(m_config);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write("[OptLan]\nlanguage=" + QByteArray(english ? "en" : "cn") +
                "\n[Version]\nversion_major=1\nversion_minor=0\nversion_release=0\n"
                "[Component]\nOUTPUT_DVI_SL=true\n[TimeOut]\ntimeout=2000\n[CPU]\ncheck=true\nnormal=60\nlevel=80\n"
                "[GPU]\ncheck=true\nnormal=60\nlevel=80\n[Memory]\ncheck=true\nnormal=60\nlevel=80\n"
                "[Package]\nkey=" +
                QByteArray(64, 'c') + "\n[Device]\nportDescriptions=No Such Adapter Description\nports=" +
                QFile::encodeName(m_pty) + "\nadapter=sim:" + QFile::encodeName(m_socket) + "\n");
        f.close();
        qputenv("KESTREL_CONFIG", QFile::encodeName(m_config));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        languageTable().loadFile(
            bin.filePath(english ? QStringLiteral("LanguageEN_COMMON.xml") : QStringLiteral("LanguageCN_COMMON.xml")));
        ApplicationLook::apply();
        ApplicationLook::loadQtTranslations(english);
        ControlDataModel::instance();
    }

    ~WindowSession()
    {
        m_window.reset();
        MainController::instance()->stopControllers();
        m_sim.terminate();
        m_sim.waitForFinished(5000);
    }

    bool ready() const { return !m_pty.isEmpty(); }
    QString pty() const { return m_pty; }
    QString config() const { return m_config; }
    QString folder() const { return m_dir.path(); }

    // Makes the window and shows it, without the chassis.
    Widget *createWindow()
    {
        m_window = std::make_unique<Widget>(m_dir.filePath(QStringLiteral("flag.txt")), quint16(0));
        m_window->setFixedSize(901, 551);
        m_window->show();
        return m_window.get();
    }

    // Makes the window, starts the controllers and shows it, as the program does.
    Widget *open()
    {
        createWindow();
        MainController::instance()->startControllers();
        return m_window.get();
    }

    Widget *window() const { return m_window.get(); }

    // True once the tree shows the output unit with these MCU and FPGA versions.
    bool versionsShown(const QString &mcu, const QString &fpga) const
    {
        const FInfo *root = m_window->firmwareModel()->root();
        if (root->children.isEmpty() || root->children.first()->children.size() < 2)
            return false;
        const FInfo *unit = root->children.first();
        return unit->children.at(0)->version == mcu && unit->children.at(1)->version == fpga;
    }

    static bool waitFor(const std::function<bool()> &done, int timeoutMs)
    {
        return ChassisConnect::waitFor(done, timeoutMs);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_sim;
    QString m_socket;
    QString m_pty;
    QString m_config;
    std::unique_ptr<Widget> m_window;
};

} // namespace WindowHarness
