#pragma once
// A chassis simulator with its adapter socket, a link to it, a program configuration that
// names the socket and the image key, and a record of what the upgrade controller
// reports: the common ground of the upgrade tests.
#include "cli/chassisconnect.h"
#include "datamodel/controldatamodel.h"
#include "filecipher/cryptrc2.h"
#include "support/simprocess.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/controllerfirewareupgrade.h"
#include "systemcontrol/resultmodel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace UpgradeTesting {

inline bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    return ChassisConnect::waitFor(done, timeoutMs);
}

// A recognisable image: every byte depends on its position and the seed.
inline QByteArray testImage(int length, int seed)
{
    QByteArray image(length, '\0');
    for (int i = 0; i < length; ++i)
        image[i] = char((i * 7 + seed * 31 + (i >> 8)) & 0xFF);
    return image;
}

struct Progress
{
    int partType;
    int percent;
    int slot;
    bool progressFlag;
};

// One simulator, one link to it, a program configuration naming the simulator's adapter
// socket and the image key, and everything the controller reports.
class UpgradeRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_key = QByteArray(CryptRc2::KeyBytes, '\x5a');
        m_socket = m_dir.filePath(QStringLiteral("adapter.sock"));
        m_dump = m_dir.filePath(QStringLiteral("received"));
        QDir().mkpath(m_dump);
        m_hadConfig = qEnvironmentVariableIsSet("KESTREL_CONFIG");
        m_previousConfig = qgetenv("KESTREL_CONFIG");
        writeConfig(QStringLiteral("sim:") + m_socket);

        // The context object makes the worker's signals arrive here queued, on the test's
        // thread, instead of racing with it.
        ResultModel *hub = ResultModel::instance();
        m_connections << QObject::connect(
            hub, &ResultModel::signal_Processing_Changed, &m_receiver, [this](ST_UpgradeProcessData p) {
                m_progress.append({p.partType, int(p.percent), p.slot, p.progressFlag});
            });
        m_connections << QObject::connect(hub, &ResultModel::signal_ResultModel_Changed, &m_receiver,
                                          [this](bool ok, ST_ResultData r) {
                                              if (r.resultType == ResultCode::UpgradeFinished ||
                                                  r.resultType == ResultCode::AdapterOrProbe ||
                                                  r.resultType == ResultCode::AdapterNotPrepared ||
                                                  r.resultType == ResultCode::UpgradeRestartFailed ||
                                                  r.resultType == ResultCode::UpgradeNotVerified)
                                                  m_results.append({ok, r.resultType});
                                          });
    }

    void TearDown() override
    {
        for (const QMetaObject::Connection &c : m_connections)
            QObject::disconnect(c);
        m_link.reset();
        ControlDataModel::instance()->upgradePlan = UpgradePlan();
        if (m_hadConfig)
            qputenv("KESTREL_CONFIG", m_previousConfig);
        else
            qunsetenv("KESTREL_CONFIG");
    }

    // The program configuration: the image key and the adapter setting.
    void writeConfig(const QString &adapter)
    {
        const QString config = m_dir.filePath(QStringLiteral("Config.ini"));
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[TimeOut]\ntimeout=2000\n[Package]\nkey=" + m_key.toHex() +
                "\n[Device]\nadapter=" + QFile::encodeName(adapter) + "\n");
        f.close();
        qputenv("KESTREL_CONFIG", QFile::encodeName(config));
    }

    // Starts the simulator with the given options and links to it; without the greeting
    // the link is made but left closed (a board in its bootloader would not answer it).
    void startChassis(const QStringList &options = {}, bool greet = true)
    {
        // The previous simulator goes first: it removes its socket file when it ends.
        m_link.reset();
        m_sim.reset();
        m_sim = std::make_unique<SimProcess>(QStringList{"--control", m_socket, "--dump-images", m_dump} +
                                             options);
        ASSERT_TRUE(m_sim->started()) << m_sim->output().toStdString();
        m_link = std::make_shared<SerialportController>();
        m_link->setPortName(m_sim->pty().toStdString());
        if (!greet)
            return;
        ASSERT_TRUE(m_link->switchMode(0, true));
        ASSERT_TRUE(waitFor([this] { return m_link->handshakeOk(); }, 3000));
    }

    // Encrypts an image into the run's folder and returns the plan item for it.
    UpgradeFileItem item(const QString &fileName, const QByteArray &image, int partType)
    {
        QByteArray sealed;
        EXPECT_TRUE(CryptRc2::encrypt(image, m_key, sealed));
        const QString path = m_dir.filePath(fileName);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sealed);
        UpgradeFileItem it;
        it.portName = m_sim->pty();
        it.moduleCode = QStringLiteral("01020304");
        it.filePath = path;
        it.cardType = 13;
        it.partType = partType;
        return it;
    }

    LinkMap links() const { return {{m_sim->pty(), m_link}}; }

    QByteArray received(int target, int index) const
    {
        QFile f(QDir(m_dump).filePath(QStringLiteral("target%1-index%2.bin").arg(target).arg(index)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QList<int> progressOf(int partType) const
    {
        QList<int> values;
        for (const Progress &p : m_progress) {
            if (p.partType == partType)
                values.append(p.percent);
        }
        return values;
    }

    bool waitForResult(int timeoutMs)
    {
        return waitFor([this] { return !m_results.isEmpty(); }, timeoutMs);
    }

    QTemporaryDir m_dir;
    QByteArray m_key;
    QString m_socket;
    QString m_dump;
    std::unique_ptr<SimProcess> m_sim;
    std::shared_ptr<SerialportController> m_link;
    QList<Progress> m_progress;
    QList<QPair<bool, int>> m_results;
    QList<QMetaObject::Connection> m_connections;
    QObject m_receiver;
    QByteArray m_previousConfig;
    bool m_hadConfig = false;
};

} // namespace UpgradeTesting
