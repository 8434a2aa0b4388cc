// How long the main window's GUI thread is kept from its events while the chassis works:
// a 10 ms heartbeat timer runs on the GUI thread, and the largest gap between two beats
// is reported for the start-up against the simulator (port scan, greeting, identity,
// versions), a version refresh, a read and an apply of the output page (the controller's
// 1.2 s read and 0.7 s write sequences), a factory reset of the output card (the reset,
// the board's restart through its adapter with its waits, the read after it), and a whole
// upgrade of a 512 KiB FPGA image at the paced line rate. Building the window is reported
// on its own. Prints its figures; the target is no gap above 50 ms.
#include "../tools/kestrel-screenshots/windowsession.h"

#include "outputsetwidget.h"
#include "systemcontrol/controllercallqueue.h"
#include "systemcontrol/resultmodel.h"
#include "widgets/dialogwidget.h"

#include <QAbstractButton>
#include <QComboBox>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// Largest gap between heartbeats since the last reset.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_largest = qMax(m_largest, now - m_last);
            m_last = now;
            ++m_beats;
        });
        m_clock.start();
        m_timer.start();
    }
    void reset()
    {
        m_last = m_clock.nsecsElapsed();
        m_largest = 0;
        m_beats = 0;
        m_phase.start();
    }
    void report(const char *phase, bool finished) const
    {
        std::printf("%-16s %s  longest GUI stall %6.1f ms  (%lld beats, %.2f s)\n", phase,
                    finished ? "done  " : "FAILED", m_largest / 1e6, m_beats, m_phase.elapsed() / 1000.0);
    }
    double largestMs() const { return m_largest / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    QElapsedTimer m_phase;
    qint64 m_last = 0;
    qint64 m_largest = 0;
    long long m_beats = 0;
};

QString packFpga(const WindowHarness::WindowSession &session)
{
    const QString folder = session.folder();
    const QString raw = folder + "/raw-fpga";
    QFile f(raw);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    QByteArray image(512 * 1024, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 7) & 0xFF);
    const QByteArray marker = QByteArray("KESTREL-VERSION=F9.9.9") + '\0';
    image.replace(64, marker.size(), marker);
    f.write(image);
    f.close();
    QProcess pack;
    pack.start(QCoreApplication::applicationDirPath() + "/kestrel-pack",
               {"--out", folder + "/package", "--version", "BENCH", "--config", session.config(), "--image",
                "FPGA_A.dat=" + raw + ":01-02-03-04"});
    if (!pack.waitForFinished(60000) || pack.exitCode() != 0)
        return QString();
    return folder + "/package";
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    WindowHarness::WindowSession session(true, {QStringLiteral("--pace")});
    if (!session.ready()) {
        std::fprintf(stderr, "window_bench: the chassis simulator did not start\n");
        return 1;
    }
    Heartbeat beat;
    double worst = 0;

    // Building the widgets is the GUI thread's own work, before any chassis is asked; it
    // is reported on its own and not held to the target.
    beat.reset();
    Widget *window = session.createWindow();
    session.waitFor([] { return false; }, 300);
    beat.report("window built", true);

    beat.reset();
    MainController::instance()->startControllers();
    bool ok = session.waitFor([&] { return session.versionsShown("V1.0.0", "F1.0.0"); }, 30000);
    session.waitFor([] { return false; }, 300);
    beat.report("start-up", ok);
    worst = qMax(worst, beat.largestMs());

    int versionAnswers = 0;
    QObject::connect(ResultModel::instance(), qOverload<int, int>(&ResultModel::signal_autoSyncModelData_Changed),
                     [&](int type, int) { versionAnswers += type == 5 ? 1 : 0; });
    beat.reset();
    window->checkVersion_clicked();
    ok = session.waitFor([&] { return versionAnswers >= 2; }, 15000);
    session.waitFor([] { return false; }, 300);
    beat.report("version refresh", ok);
    worst = qMax(worst, beat.largestMs());

    // The output page: a read of the card, then an apply of a preset timing.
    auto *page = window->findChild<OutputSetWidget *>(QStringLiteral("OutputSetWidget"));
    const auto outputDone = [&] {
        return session.waitFor([] { return !MainController::instance()->callQueue()->busy(); }, 15000) &&
               session.waitFor([page] { return !page->loadingShown(); }, 15000);
    };
    ok = page && session.waitFor([page] { return !page->readBack().isEmpty(); }, 15000) && outputDone();
    session.waitFor([] { return false; }, 300);
    int readBacks = 0;
    QObject::connect(ResultModel::instance(), qOverload<int, int>(&ResultModel::sigOutputInfoChanged),
                     [&](int, int subType) { readBacks += subType == 0 ? 1 : 0; });
    beat.reset();
    if (ok)
        page->findChild<QAbstractButton *>(QStringLiteral("outputRefreshButton"))->click();
    ok = ok && session.waitFor([&] { return readBacks >= 1; }, 15000) && outputDone();
    session.waitFor([] { return false; }, 300);
    beat.report("output read", ok);
    worst = qMax(worst, beat.largestMs());

    int outputResults = 0;
    QObject::connect(ResultModel::instance(), &ResultModel::signal_ResultModel_Changed,
                     [&](bool, ST_ResultData r) { outputResults += r.resultType == ResultCode::OutputSetting ? 1 : 0; });
    beat.reset();
    if (ok) {
        page->findChild<QComboBox *>(QStringLiteral("frameRateSelector"))->setCurrentText(QStringLiteral("59.94"));
        page->findChild<QAbstractButton *>(QStringLiteral("timingApplyButton"))->click();
    }
    ok = ok && session.waitFor([&] { return outputResults >= 1; }, 15000) && outputDone();
    session.waitFor([] { return false; }, 300);
    beat.report("output apply", ok);
    worst = qMax(worst, beat.largestMs());

    // The factory reset: the confirmation is accepted, then the overlay runs modally until
    // the restarted card has been read again.
    auto *confirm = page ? page->findChild<DialogWidget *>(QStringLiteral("resetDialog")) : nullptr;
    const int readsBefore = readBacks;
    beat.reset();
    if (ok && confirm) {
        QTimer::singleShot(200, confirm, [confirm] { confirm->slotAccept(); });
        page->findChild<QAbstractButton *>(QStringLiteral("resetFactoryButton"))->click();
    }
    ok = ok && confirm && session.waitFor([&] { return readBacks > readsBefore; }, 30000) && outputDone();
    session.waitFor([] { return false; }, 300);
    beat.report("factory reset", ok);
    worst = qMax(worst, beat.largestMs());

    const QString package = packFpga(session);
    bool read = false;
    QObject::connect(window, &Widget::packageRead, [&] { read = true; });
    window->selectPackageFolder(package);
    session.waitFor([&] { return read; }, 30000);
    beat.reset();
    window->button1_clicked();
    ok = window->upgrading() && session.waitFor([&] { return !window->upgrading(); }, 180000) &&
         session.waitFor([&] { return session.versionsShown("V1.0.0", "F9.9.9"); }, 15000);
    beat.report("512 KiB upgrade", ok);
    worst = qMax(worst, beat.largestMs());

    std::printf("longest GUI stall overall: %.1f ms (target: at most 50 ms)\n", worst);
    return 0;
}
