#pragma once
// The main window against a running chassis simulator: a program configuration that
// names the simulator's pseudo-terminal and adapter socket, the English texts, and the
// window with its controllers started as the program starts them. The controllers are
// process-wide, so each test needs a process of its own (ctest runs them that way).
#include "common/languagetable.h"
#include "datamodel/controldatamodel.h"
#include "support/simprocess.h"
#include "support/testimages.h"
#include "support/testpaths.h"
#include "systemcontrol/maincontroller.h"
#include "widgets/mymodel.h"
#include "widgets/widget.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace WindowTesting {

using TestImages::versionedImage;

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static bool used = false;
        if (used)
            GTEST_SKIP() << "the window's tests need one process each (run them through ctest)";
        used = true;
        ASSERT_TRUE(m_dir.isValid());
        m_socket = m_dir.filePath("adapter.sock");
        m_config = m_dir.filePath("Config.ini");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath("data")));
        qputenv("KESTREL_CONFIG", QFile::encodeName(m_config));
        ASSERT_TRUE(languageTable().loadFile(QDir(TestPaths::binDir()).filePath("LanguageEN_COMMON.xml")));
    }

    void TearDown() override
    {
        m_window.reset();
        MainController::instance()->stopControllers();
    }

    void writeConfig(const QString &pty, const QByteArray &extra = QByteArray())
    {
        QFile f(m_config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[OptLan]\nlanguage=en\n[Version]\nversion_major=1\nversion_minor=0\nversion_release=0\n"
                "[Component]\nOUTPUT_DVI_SL=true\n[TimeOut]\ntimeout=2000\n[CPU]\ncheck=true\nnormal=60\nlevel=80\n"
                "[Package]\nkey=" +
                QByteArray(64, 'c') + "\n[Device]\nportDescriptions=No Such Adapter Description\nports=" +
                QFile::encodeName(pty) + "\nadapter=sim:" + QFile::encodeName(m_socket) + "\n" + extra);
    }

    // Starts the simulator and the window as the program does.
    void startWindow(const QStringList &simOptions = {}, const QByteArray &extraConfig = QByteArray())
    {
        m_sim = std::make_unique<SimProcess>(
            QStringList{"--control", m_socket, "--mcu-version", "V1.0.0", "--fpga-version", "F1.0.0"} + simOptions);
        ASSERT_TRUE(m_sim->started()) << m_sim->output().toStdString();
        writeConfig(m_sim->pty(), extraConfig);
        ControlDataModel::instance();
        m_window = std::make_unique<Widget>(m_dir.filePath("flag.txt"), quint16(0));
        MainController::instance()->startControllers();
        m_window->show();
    }

    // Waits until the tree shows the output unit with the given MCU and FPGA versions.
    bool waitForVersions(const QString &mcu, const QString &fpga, int timeoutMs = 20000)
    {
        return QTest::qWaitFor(
            [&] {
                const FInfo *unit = card();
                return unit && unit->children.size() == 5 && unit->children.at(0)->version == mcu &&
                       unit->children.at(1)->version == fpga;
            },
            timeoutMs);
    }

    const FInfo *card() const
    {
        const FInfo *root = m_window->firmwareModel()->root();
        return root->children.isEmpty() ? nullptr : root->children.first();
    }

    FInfo *part(int index) const { return m_window->firmwareModel()->root()->children.first()->children.at(index); }

    QModelIndex partIndex(int index) const
    {
        MyModel *m = m_window->firmwareModel();
        return m->index(index, 0, m->index(0, 0));
    }

    template <typename T> T *child(const char *name) const
    {
        return m_window->findChild<T *>(QString::fromLatin1(name));
    }

    QString statusText() const { return child<QLabel>("statusLabel")->text(); }
    QString statusStyle() const { return child<QLabel>("statusLabel")->styleSheet(); }

    // Packs the images with kestrel-pack into a package folder; extraArgs go to
    // kestrel-pack as well (--sign-key FILE).
    QString pack(const QList<QPair<QString, QByteArray>> &images, const QStringList &extraArgs = {})
    {
        const QString out = m_dir.filePath(QStringLiteral("package%1").arg(++m_packages));
        QStringList args =
            QStringList{"--out", out, "--version", "PKG-2026.12", "--config", m_config} + extraArgs;
        for (const auto &image : images) {
            const QString raw = m_dir.filePath(QStringLiteral("raw-%1").arg(image.first));
            QFile f(raw);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(image.second);
            f.close();
            args << "--image" << QStringLiteral("%1=%2:01-02-03-04").arg(image.first, raw);
        }
        QProcess p;
        p.start(TestPaths::pack(), args);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return out;
    }

    // Selects a package folder as the select-file button does and waits until it is read.
    bool choosePackage(const QString &folder)
    {
        QSignalSpy read(m_window.get(), &Widget::packageRead);
        m_window->selectPackageFolder(folder);
        return read.wait(15000);
    }

    QTemporaryDir m_dir;
    QString m_socket;
    QString m_config;
    int m_packages = 0;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<Widget> m_window;
};

} // namespace WindowTesting
