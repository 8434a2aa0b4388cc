// The main window's navigation column: the four pages, the help manual, and the alarm
// page's apply button.
#include "widgets/widget.h"

#include "common/appfolders.h"
#include "common/languagetable.h"
#include "datamodel/usersettings.h"
#include "widgets/equipmentalarmwidget.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int ApplyHoldMs = 5000;

} // namespace

void Widget::showPage(int index)
{
    const QList<QPushButton *> buttons{m_navOutput, m_navAlarm, m_navSelfCheck, m_navFirmware};
    for (int i = 0; i < buttons.size(); ++i)
        buttons.at(i)->setChecked(i == index);
    // The status text belongs to the page it came from: another page starts without it.
    if (m_stack->currentIndex() != index)
        clearStatus();
    m_stack->setCurrentIndex(index);
    m_applyButton->setVisible(index == AlarmPage);
}

void Widget::button_set_clicked()
{
    showPage(OutputPage);
}

void Widget::button_alarm_clicked()
{
    showPage(AlarmPage);
}

void Widget::button_check_clicked()
{
    showPage(SelfCheckPage);
}

void Widget::button_up_clicked()
{
    showPage(FirmwarePage);
}

void Widget::button_help_clicked()
{
    const QString path = QDir::cleanPath(AppFolders::programFilesFolder() + QLatin1Char('/') +
                                         languageTable().zhHelpManualPath);
    const LanguageTable &t = languageTable();
    if (!QFileInfo::exists(path)) {
        qWarning().noquote() << "the manual is missing:" << path;
        showTip(t.zhHelpManualMissingTip.arg(QDir::toNativeSeparators(path)), true, false);
        return;
    }
    // Without a URL handler on the desktop (no xdg-open) nothing would open: the operator
    // is told where the manual is.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        qWarning().noquote() << "no program opens the manual:" << path;
        showTip(t.zhHelpNoHandlerTip.arg(QDir::toNativeSeparators(path)), true, false);
    }
}

void Widget::button3_clicked()
{
    // The alarm page's values go into the user settings file, which the reporters read
    // in every cycle.
    const std::initializer_list<UserSettings::Measure> measures{
        UserSettings::Measure::Cpu, UserSettings::Measure::Gpu, UserSettings::Measure::Memory};
    QString path;
    bool saved = false;
    {
        UserSettings settings;
        path = settings.filePath();
        for (const UserSettings::Measure m : measures)
            settings.setAlarm(m, m_alarmPage->alarm(m));
        saved = settings.sync();
    }
    // Saved means on disk: the file is read again and must hold what the page shows.
    if (saved) {
        const UserSettings written(path);
        for (const UserSettings::Measure m : measures) {
            const UserSettings::Alarm want = m_alarmPage->alarm(m);
            const UserSettings::Alarm got = written.alarm(m);
            saved = saved && got.check == want.check && got.normal == want.normal && got.level == want.level;
        }
    }
    const LanguageTable &t = languageTable();
    if (saved) {
        qInfo().noquote() << "alarm settings saved to" << path;
        showTip(t.zhAlarmSettingsSaved, false, false);
    } else {
        qWarning().noquote() << "alarm settings could not be saved to" << path;
        showTip(t.zhAlarmSettingsSaveFailed.arg(QDir::toNativeSeparators(path)), true, false);
    }
    m_applyButton->setEnabled(false);
    m_buttonTimer->start(ApplyHoldMs);
}

void Widget::button4_clicked() {}
