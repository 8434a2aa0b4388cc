/*
 * Builds a scrollable page of three alarm groups: CPU, GPU and memory. Each group has a header
 * check box that turns it on, two percentage spin boxes for the normal and first-level bounds,
 * labels that echo those bounds, and three colour swatches. The groups sit on a fixed-size content
 * widget that a separate scroll bar moves; the scroll bar or the page's wheel handler drives it.
 * Spin box text changes refresh the echo labels and keep the level box's minimum above the normal
 * value; check box changes restyle the group. alarm() reads a group back as a UserSettings::Alarm.
 */
#include "widgets/equipmentalarmwidget.h"

#include "common/languagetable.h"
#include "datamodel/controldatamodel.h"
#include "widgets/spinbox.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// Indices into m_groups; alarm() maps UserSettings measures onto them.
constexpr int Cpu = 0;
constexpr int Gpu = 1;
constexpr int Memory = 2;
constexpr int MaxPercent = 100;
// Divisor in slot_SetVerticalScrollBar; it is not read from the scroll bar, so the mapping assumes
// the two agree.
constexpr int ScrollMax = 99; // the scroll bar's default range, 0..99

const char *checkBoxStyle =
    "QCheckBox{color: #FFFFFF;border: solid #686868;}QCheckBox::indicator{width: 16px;height: 16px;}"
    "QCheckBox::indicator:unchecked{image:url(:/img/Resources/image/checkbox_normal.png);}"
    "QCheckBox::indicator:checked{image:url(:/img/Resources/image/checkbox_choice.png);}";
const char *spinBoxEnabledStyle =
    "QSpinBox{color:#FFFFFF;background: #161616;border: 1px solid #686868;border-radius: 2px;border-radius: "
    "2px;}"
    "QSpinBox::up-button{border: none;image:url(:/img/Resources/image/up_arrow.png);}"
    "QSpinBox::down-button{border: none;image:url(:/img/Resources/image/down_arrow.png);}";
const char *spinBoxDisabledStyle =
    "QSpinBox{color:#7F8182;background: #323232;border: 1px solid #686868;border-radius: 2px;border-radius: "
    "2px;}"
    "QSpinBox::up-button{border: none;image:url(:/img/Resources/image/up_arrow_disable.png);}"
    "QSpinBox::down-button{border: none;image:url(:/img/Resources/image/down_arrow_disable.png);}";
// Swatches: normal, first level, second level; lit and, for a measure that is off, pale.
const char *swatchLit[3] = {
    "QPushButton{background: #247DF6;border-radius: 2px;border-radius: 2px;border:none;}",
    "QPushButton{background: #E98F07;border-radius: 2px;border-radius: 2px;border:none;}",
    "QPushButton{background: #D91D05;border-radius: 2px;border-radius: 2px;border:none;}"};
const char *swatchPale[3] = {
    "QPushButton{background: #75B0FF;border-radius: 2px;border-radius: 2px;border:none;}",
    "QPushButton{background: #F7CD8D;border-radius: 2px;border-radius: 2px;border:none;}",
    "QPushButton{background:#E48A7E;border-radius: 2px;border-radius: 2px;border:none;}"};
// Drawn over a pale swatch while its measure is off.
const char *lightOffIcon = ":/img/Resources/image/icon_lightClose.png";
const char *scrollBarStyle =
    "QScrollBar:vertical{background:transparent;width:8;}"
    "QScrollBar::handle{ background: #555555;width:8;min-height:120;border-radius:4px;border-radius:4px;}"
    "QScrollBar::add-line{border:0px;height: 0px;}QScrollBar::sub-line{border:0px;height: 0px;}"
    "QScrollBar::add-page,QScrollBar::sub-page{background:#303030;}";
// The body's frame rule reaches every child widget; the labels draw no frame.
const char *labelStyle = "QLabel{color:#FFFFFF;border:none;background:transparent;}";

// Every label is 20 px high at an absolute position and width; the page uses no layouts.
QLabel *label(QWidget *parent, const QString &text, int x, int y, int width)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QString::fromLatin1(labelStyle));
    l->setGeometry(x, y, width, 20);
    return l;
}

} // namespace

EQuipmentAlarmWidget::EQuipmentAlarmWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("EQuipmentAlarmWidget"));
    // Decides label positions and widths in buildGroup; English uses wider columns.
    m_english = InforOfConfig::isEnglish(InforOfConfig::languageSetting());

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("alarmContent"));
    // The content is a fixed 700 px wide and ContentHeight high; the scroll bar beside it moves it
    // within ViewHeight.
    m_content->setGeometry(0, 0, 700, ContentHeight);
    m_content->setStyleSheet(QStringLiteral("QWidget{background: #262626;}"));
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setObjectName(QStringLiteral("alarmScrollBar"));
    m_scrollBar->setGeometry(700, 0, 8, ViewHeight);
    m_scrollBar->setStyleSheet(QString::fromLatin1(scrollBarStyle));

    // The page starts from what the reports send: the operator's saved choice, read as the
    // reporters read it, with the program configuration's value for whatever was never
    // saved (or cannot be used). So an Apply that changes one field keeps the others.
    using M = UserSettings::Measure;
    const InforOfConfig &config = ControlDataModel::instance()->inforOfConfig;
    const UserSettings saved;
    const UserSettings::Alarm cpu = saved.alarm(M::Cpu, UserSettings::programDefault(M::Cpu, config));
    const UserSettings::Alarm gpu = saved.alarm(M::Gpu, UserSettings::programDefault(M::Gpu, config));
    const UserSettings::Alarm memory =
        saved.alarm(M::Memory, UserSettings::programDefault(M::Memory, config));
    // Each body starts just below its 34 px header, and the groups stack at fixed offsets inside
    // the content.
    buildGroup(Cpu, QStringLiteral("CPU"), 22, 56, cpu.check, cpu.normal, cpu.level);
    buildGroup(Gpu, QStringLiteral("GPU"), 208, 242, gpu.check, gpu.normal, gpu.level);
    buildGroup(Memory, QStringLiteral("Memory"), 391, 424, memory.check, memory.normal, memory.level);

    // Connected only after every group is built, so the values set in buildGroup reach no slot;
    // buildGroup fills the labels itself.
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &EQuipmentAlarmWidget::slot_SetVerticalScrollBar);
    connect(m_groups[Cpu].check, &QCheckBox::stateChanged, this,
            &EQuipmentAlarmWidget::slot_SetCpuWidgetControl);
    connect(m_groups[Gpu].check, &QCheckBox::stateChanged, this,
            &EQuipmentAlarmWidget::slot_SetGpuWidgetControl);
    connect(m_groups[Memory].check, &QCheckBox::stateChanged, this,
            &EQuipmentAlarmWidget::slot_SetMemoryWidgetControl);
    connect(m_groups[Cpu].normal, &QSpinBox::textChanged, this,
            &EQuipmentAlarmWidget::slot_SetCpuSetLevel1Label);
    connect(m_groups[Gpu].normal, &QSpinBox::textChanged, this,
            &EQuipmentAlarmWidget::slot_SetGpuSetLevel1Label);
    connect(m_groups[Memory].normal, &QSpinBox::textChanged, this,
            &EQuipmentAlarmWidget::slot_SetMemorySetLevel1Label);
    connect(m_groups[Cpu].level, &QSpinBox::textChanged, this,
            &EQuipmentAlarmWidget::slot_SetCpuSetLevel2Label);
    connect(m_groups[Gpu].level, &QSpinBox::textChanged, this,
            &EQuipmentAlarmWidget::slot_SetGpuSetLevel2Label);
    connect(m_groups[Memory].level, &QSpinBox::textChanged, this,
            &EQuipmentAlarmWidget::slot_SetMemorySetLevel2Label);
    // Done last, so each group's two spin boxes already exist; the filter swallows their wheel
    // events.
    for (SpinBox *box : findChildren<SpinBox *>())
        box->installEventFilter(this);
}

void EQuipmentAlarmWidget::buildGroup(int index, const QString &name, int headerTop, int bodyTop, bool check,
                                      int normal, int level)
{
    const LanguageTable &t = languageTable();
    // The lower-cased name prefixes each child's object name, for example "cpuCheck" or
    // "memoryLevelSpin".
    const QString objectPrefix = name.toLower();
    Group &g = m_groups[index];

    auto *header = new QWidget(m_content);
    header->setObjectName(objectPrefix + QStringLiteral("Header"));
    header->setGeometry(11, headerTop, 687, 34);
    header->setStyleSheet(QStringLiteral("QWidget{background: #404040;}"));
    g.check = new QCheckBox(name + t.zhUsageState, header);
    g.check->setObjectName(objectPrefix + QStringLiteral("Check"));
    // The memory check box is wider for its longer name.
    g.check->setGeometry(9, 9, index == Memory ? 180 : 119, 20);
    g.check->setStyleSheet(QString::fromLatin1(checkBoxStyle));
    g.check->setChecked(check);
    // The note appears once, in the CPU header, placed further left and wider in English.
    if (index == Cpu) {
        QLabel *note = m_english ? label(header, t.zhDataGreateValueAlarmProduce, 280, 7, 400)
                                 : label(header, t.zhDataGreateValueAlarmProduce, 452, 7, 228);
        note->setObjectName(QStringLiteral("alarmNoteLabel"));
    }

    auto *body = new QWidget(m_content);
    body->setObjectName(objectPrefix + QStringLiteral("Body"));
    body->setGeometry(11, bodyTop, 687, 138);
    body->setStyleSheet(QStringLiteral("QWidget{background: #181818;border: 1px solid #404040;}"));

    // Row tops for normal, first and second level; the spin boxes at 17 and 57 sit 4 px above the
    // first two rows.
    const int rowY[3] = {21, 61, 98};
    const int spinX = m_english ? 195 : 165;
    const int alarmTitleWidth = m_english ? 110 : 64;
    label(body, t.zhNormalOperating, 29, rowY[0], 64);
    label(body, t.zhFirstLevelAlarm, 29, rowY[1], alarmTitleWidth);
    label(body, t.zhSecondLevelAlarm, 29, rowY[2], alarmTitleWidth);

    const int zeroX = m_english ? 150 : 117;
    const int level1X = m_english ? 140 : 109;
    const int level2X = m_english ? 145 : 109;
    label(body, QStringLiteral("0%") + t.zhTo, zeroX, rowY[0], spinX - zeroX);
    g.level1Label = label(body, QString(), level1X, rowY[1], spinX - level1X);
    g.level1Label->setObjectName(objectPrefix + QStringLiteral("Level1Label"));
    // The third row has no spin box: its label, built from the level value, reaches to the colour
    // text at x 376.
    g.level2Label = label(body, QString(), level2X, rowY[2], 376 - level2X);
    g.level2Label->setObjectName(objectPrefix + QStringLiteral("Level2Label"));

    g.normal = new SpinBox(body);
    g.normal->setObjectName(objectPrefix + QStringLiteral("NormalSpin"));
    g.normal->setGeometry(spinX, 17, 106, 26);
    g.level = new SpinBox(body);
    g.level->setObjectName(objectPrefix + QStringLiteral("LevelSpin"));
    g.level->setGeometry(spinX, 57, 106, 26);
    for (SpinBox *box : {g.normal, g.level}) {
        box->setSuffix(QStringLiteral("%"));
        box->setSingleStep(1);
        box->setStyleSheet(QString::fromLatin1(spinBoxEnabledStyle));
    }
    g.normal->setRange(0, MaxPercent);
    // setValue clamps to 0..100, so a stored 130 shows as 100.
    g.normal->setValue(normal);
    // Set after normal's value so the minimum follows it: normal 80 gives a level range of
    // 81..100, normal 100 gives 100..100, and setValue below clamps the level into it.
    g.level->setRange(qMin(g.normal->value() + 1, MaxPercent), MaxPercent);
    g.level->setValue(level);
    // No textChanged connection exists yet, so the labels are filled directly from the boxes'
    // text, suffix included (for example "80%").
    setLevel1Label(g, g.normal->text());
    setLevel2Label(g, g.level->text());

    static const char *swatchNames[3] = {"NormalSwatch", "Level1Swatch", "Level2Swatch"};
    for (int i = 0; i < 3; ++i) {
        label(body, t.zhLightColor, 376, rowY[i], 78);
        auto *swatch = new QPushButton(body);
        swatch->setObjectName(objectPrefix + QLatin1String(swatchNames[i]));
        swatch->setGeometry(456, rowY[i] - 1, 102, 20);
        swatch->setEnabled(false); // a colour, not a button
        g.swatches[i] = swatch;
    }
    // Applies the on or greyed look that matches the saved check state.
    setGroupEnabled(g, check ? Qt::Checked : Qt::Unchecked);
}

UserSettings::Alarm EQuipmentAlarmWidget::alarm(UserSettings::Measure measure) const
{
    // Any measure other than Cpu and Gpu reads the memory group.
    const Group &g = m_groups[measure == UserSettings::Measure::Cpu   ? Cpu
                              : measure == UserSettings::Measure::Gpu ? Gpu
                                                                      : Memory];
    // The values come from the boxes, so they are already clamped, and level is above normal
    // unless normal is 100.
    return UserSettings::Alarm{g.check->isChecked(), g.normal->value(), g.level->value()};
}

void EQuipmentAlarmWidget::setGroupEnabled(Group &g, int state)
{
    // Qt::PartiallyChecked counts as off.
    const bool on = state == Qt::Checked;
    for (SpinBox *box : {g.normal, g.level}) {
        box->setEnabled(on);
        box->setStyleSheet(QString::fromLatin1(on ? spinBoxEnabledStyle : spinBoxDisabledStyle));
    }
    for (int i = 0; i < 3; ++i) {
        g.swatches[i]->setStyleSheet(QString::fromLatin1(on ? swatchLit[i] : swatchPale[i]));
        // Off swatches also get the light-off icon; turning the measure on clears it.
        g.swatches[i]->setIcon(on ? QIcon() : QIcon(QString::fromLatin1(lightOffIcon)));
    }
}

void EQuipmentAlarmWidget::setLevel1Label(Group &g, const QString &text)
{
    // text includes the % suffix, so normal 80 reads "80%" followed by zhTo. Raising the minimum
    // pulls a lower level value up, which fires the level box's textChanged and refreshes the
    // second label too.
    g.level1Label->setText(text + languageTable().zhTo);
    // The second level starts above the first; a level below it moves up with the range.
    g.level->setMinimum(qMin(g.normal->value() + 1, MaxPercent));
}

void EQuipmentAlarmWidget::setLevel2Label(Group &g, const QString &text)
{
    // For example, level 90 gives zhGreate followed by "90%".
    g.level2Label->setText(languageTable().zhGreate + text);
}

void EQuipmentAlarmWidget::slot_SetVerticalScrollBar(int value)
{
    // Value 0 gives y 0, with the content's top at the page's top. Value 99 gives ViewHeight -
    // ContentHeight, negative when the content is taller, so its bottom meets the view's bottom.
    // Values in between scale linearly.
    const int y = int((ViewHeight - ContentHeight) * (value / double(ScrollMax)));
    m_content->move(m_content->x(), y);
}

void EQuipmentAlarmWidget::slot_SetCpuWidgetControl(int state)
{
    // Receives stateChanged's int, which setGroupEnabled compares with Qt::Checked.
    setGroupEnabled(m_groups[Cpu], state);
}

void EQuipmentAlarmWidget::slot_SetGpuWidgetControl(int state)
{
    setGroupEnabled(m_groups[Gpu], state);
}

void EQuipmentAlarmWidget::slot_SetMemoryWidgetControl(int state)
{
    setGroupEnabled(m_groups[Memory], state);
}

void EQuipmentAlarmWidget::slot_SetCpuSetLevel1Label(QString text)
{
    setLevel1Label(m_groups[Cpu], text);
}

void EQuipmentAlarmWidget::slot_SetGpuSetLevel1Label(QString text)
{
    setLevel1Label(m_groups[Gpu], text);
}

void EQuipmentAlarmWidget::slot_SetMemorySetLevel1Label(QString text)
{
    setLevel1Label(m_groups[Memory], text);
}

void EQuipmentAlarmWidget::slot_SetCpuSetLevel2Label(QString text)
{
    setLevel2Label(m_groups[Cpu], text);
}

void EQuipmentAlarmWidget::slot_SetGpuSetLevel2Label(QString text)
{
    setLevel2Label(m_groups[Gpu], text);
}

void EQuipmentAlarmWidget::slot_SetMemorySetLevel2Label(QString text)
{
    setLevel2Label(m_groups[Memory], text);
}

bool EQuipmentAlarmWidget::eventFilter(QObject *watched, QEvent *event)
{
    // A threshold is never changed by the wheel; the page does not scroll either.
    if (event->type() == QEvent::Wheel && qobject_cast<SpinBox *>(watched))
        return true;
    // Wheel events on the page itself, and every other event, take the normal path.
    return QWidget::eventFilter(watched, event);
}

void EQuipmentAlarmWidget::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore(); // a sideways wheel does not scroll the page
        return;
    }
    // A negative delta (wheel turned toward the user) moves down by WheelSteps; a positive one
    // moves up.
    int value = m_scrollBar->value() + (delta < 0 ? WheelSteps : -WheelSteps);
    // Results out of range snap to the scroll bar's own minimum or maximum.
    if (value > MaxPercent)
        value = m_scrollBar->maximum();
    else if (value < 0)
        value = m_scrollBar->minimum();
    // Emitting valueChanged directly runs slot_SetVerticalScrollBar with the new value;
    // setSliderPosition then moves the handle to match.
    emit m_scrollBar->valueChanged(value);
    m_scrollBar->setSliderPosition(value);
    // Accepted, so the wheel does not reach the parent.
    event->accept();
}
