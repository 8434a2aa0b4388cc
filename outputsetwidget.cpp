// The output settings page: construction, geometry and connections.
#include "outputsetwidget.h"

#include "common/languagetable.h"
#include "datamodel/inforofconfig.h"
#include "systemcontrol/resultmodel.h"
#include "widgets/combobox.h"
#include "widgets/dialogwidget.h"
#include "widgets/disablealteventfilter.h"
#include "widgets/loadtipwidget.h"
#include "widgets/resourcefiles.h"
#include "widgets/spinbox.h"
#include "widgets/splitmoderadiobutton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

// Fixed pixel geometry. English words are wider than Chinese ones, so the label widths
// and what follows them come in two variants: the English value first.
struct Geometry
{
    int cardLabelWidth;
    int resetX, resetWidth;
    int passThroughWidth;
    int customX;
    int resolutionLabelWidth;
    int widthLabelWidth, heightX, heightLabelWidth;
    int frameRateX, frameRateLabelWidth;
    int advancedX;
    // Advanced rows: front porch, sync, total, polarity columns (label x, label width).
    int frontLabelWidth;
    int syncX, syncLabelWidth;
    int totalX, totalLabelWidth;
    int polarityX, polarityLabelWidth;
};

constexpr Geometry English{42, 570, 140, 260, 130, 82,  52, 182, 56, 352,
                           82, 566, 98,  212, 54,  358, 54, 500, 78};
constexpr Geometry Chinese{70, 600, 110, 200, 120, 72,  72, 190, 72, 360,
                           72, 560, 66,  164, 66,  324, 66, 484, 66};

constexpr int Left = 20;
constexpr int GroupWidth = 690;
constexpr int RowHeight = 26;
constexpr int ButtonWidth = 90;
constexpr int BoxWidth = 74;
constexpr int LabelGap = 6;

// Group tops: header bar, then its body.
constexpr int OutputHeaderY = 50;
constexpr int ResolutionHeaderY = 126;
constexpr int SplitHeaderY = 304;
constexpr int HeaderHeight = 26;

QLabel *label(QWidget *parent, const QString &objectName, const QString &text, int x, int y, int w)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(objectName);
    l->setGeometry(x, y, w, RowHeight);
    return l;
}

QPushButton *button(QWidget *parent, const QString &objectName, const QString &text, int x, int y, int w)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setGeometry(x, y, w, RowHeight);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

SpinBox *spinBox(QWidget *parent, const QString &objectName, int x, int y, int lower, int upper, int value)
{
    auto *b = new SpinBox(parent);
    b->setObjectName(objectName);
    b->setGeometry(x, y, BoxWidth, RowHeight);
    b->setLowerClamp(lower);
    b->setUpperClamp(upper);
    b->setValue(value);
    // A value nobody reported is shown as unknown: the box holds 0, below every bound.
    b->setSpecialValueText(QStringLiteral("\u2014"));
    return b;
}

} // namespace

OutputSetWidget::OutputSetWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OutputSetWidget"));
    m_english = InforOfConfig::isEnglish(InforOfConfig::languageSetting());
    setStyleSheet(ResourceFiles::styleSheet(QStringLiteral("outputset.qss")));
    m_altFilter = new DisableAltEventFilter(this);

    buildCardRow();
    buildOutputGroup();
    buildResolutionGroup();
    buildSplitGroup();

    m_resetDialog = new DialogWidget(this);
    m_resetDialog->setObjectName(QStringLiteral("resetDialog"));
    m_loadingDialog = new DialogWidget(this);
    m_loadingDialog->setObjectName(QStringLiteral("outputLoadingDialog"));
    m_loadTip = new LoadTipWidget(m_loadingDialog);
    m_loadTip->setObjectName(QStringLiteral("outputLoadTip"));
    m_loadingDialog->setContentWidget(m_loadTip);
    m_loadingDialog->setButtons(0);
    m_watchdog = new QTimer(this);
    m_watchdog->setObjectName(QStringLiteral("outputWatchdog"));

    for (QRadioButton *r :
         {m_presetRadio, m_customRadio, m_hPlus, m_hMinus, m_vPlus, m_vMinus, m_mode2KRadio, m_mode4KRadio})
        r->installEventFilter(m_altFilter);
    for (SplitModeRadioButton *s : m_splitButtons)
        s->radioButton()->installEventFilter(m_altFilter);

    connectSignals();

    // Start-up: the custom layout, and nothing shown as set until a card reports it.
    m_customRadio->setChecked(true);
    slot_CustomButtonClicked(true);
    slot_ChildCardSelected(QStringList());
}

OutputSetWidget::~OutputSetWidget()
{
    m_watchdog->stop();
    m_loadTip->stopLoading();
}

QWidget *OutputSetWidget::groupHeader(const QString &objectName, const QString &title, int y)
{
    auto *header = new QWidget(this);
    header->setObjectName(objectName);
    header->setProperty("groupHeader", true);
    header->setGeometry(Left, y, GroupWidth, HeaderHeight);
    auto *text = new QLabel(title, header);
    text->setObjectName(objectName + QStringLiteral("Label"));
    text->setGeometry(10, 0, GroupWidth - 20, HeaderHeight);
    return header;
}

QWidget *OutputSetWidget::groupBody(const QString &objectName, int y, int height)
{
    auto *body = new QWidget(this);
    body->setObjectName(objectName);
    body->setProperty("groupBody", true);
    body->setGeometry(Left, y, GroupWidth, height);
    body->lower();
    return body;
}

void OutputSetWidget::buildCardRow()
{
    const LanguageTable &t = languageTable();
    const Geometry &g = m_english ? English : Chinese;
    m_cardLabel = label(this, QStringLiteral("cardLabel"), t.zhChildCardSelect, Left, 12, g.cardLabelWidth);
    m_cardSelector = new ComboBox(this);
    m_cardSelector->setObjectName(QStringLiteral("cardSelector"));
    m_cardSelector->setGeometry(Left + g.cardLabelWidth + LabelGap, 12, 340, RowHeight);
    m_resetButton =
        button(this, QStringLiteral("resetFactoryButton"), t.zhResetFactory, g.resetX, 12, g.resetWidth);
}

void OutputSetWidget::buildOutputGroup()
{
    const LanguageTable &t = languageTable();
    const Geometry &g = m_english ? English : Chinese;
    groupHeader(QStringLiteral("outputHeader"), t.zhoutPutSet, OutputHeaderY);
    QWidget *body = groupBody(QStringLiteral("outputBody"), OutputHeaderY + HeaderHeight, 44);
    const int y = OutputHeaderY + HeaderHeight + 9;
    m_interfaceSelector = new QComboBox(this);
    m_interfaceSelector->setObjectName(QStringLiteral("interfaceSelector"));
    m_interfaceSelector->setGeometry(Left + 10, y, 170, RowHeight);
    m_passThroughBox = new QCheckBox(t.zhResolutionTransmission, this);
    m_passThroughBox->setObjectName(QStringLiteral("passThroughBox"));
    m_passThroughBox->setGeometry(Left + 200, y, g.passThroughWidth, RowHeight);
    m_outputRefreshButton = button(this, QStringLiteral("outputRefreshButton"), t.zhRefresh,
                                   Left + GroupWidth - ButtonWidth - 10, y, ButtonWidth);
    body->lower();
}

void OutputSetWidget::buildResolutionGroup()
{
    const LanguageTable &t = languageTable();
    const Geometry &g = m_english ? English : Chinese;
    groupHeader(QStringLiteral("resolutionHeader"), t.zhResolutionSet, ResolutionHeaderY);
    groupBody(QStringLiteral("resolutionBody"), ResolutionHeaderY + HeaderHeight, 152);
    const int rowA = ResolutionHeaderY + HeaderHeight + 8;
    const int rowB = rowA + 36;
    const int x = Left + 10;

    m_presetRadio = new QRadioButton(t.zhPerdictSet, this);
    m_presetRadio->setObjectName(QStringLiteral("presetRadio"));
    m_presetRadio->setGeometry(x, rowA, g.customX - 10, RowHeight);
    m_customRadio = new QRadioButton(t.zhCustom, this);
    m_customRadio->setObjectName(QStringLiteral("customRadio"));
    m_customRadio->setGeometry(x + g.customX, rowA, 110, RowHeight);
    m_timingRefreshButton = button(this, QStringLiteral("timingRefreshButton"), t.zhRefresh,
                                   Left + GroupWidth - 2 * ButtonWidth - 20, rowA, ButtonWidth);
    m_applyButton = button(this, QStringLiteral("timingApplyButton"), t.zhApply,
                           Left + GroupWidth - ButtonWidth - 10, rowA, ButtonWidth);

    m_resolutionLabel =
        label(this, QStringLiteral("resolutionLabel"), t.zhResolution, x, rowB, g.resolutionLabelWidth);
    m_resolutionSelector = new QComboBox(this);
    m_resolutionSelector->setObjectName(QStringLiteral("resolutionSelector"));
    m_resolutionSelector->setGeometry(x + g.resolutionLabelWidth + LabelGap, rowB, 180, RowHeight);

    m_widthLabel = label(this, QStringLiteral("widthLabel"), t.zhHorizontalWidth, x, rowB, g.widthLabelWidth);
    m_widthBox =
        spinBox(this, QStringLiteral("widthBox"), x + g.widthLabelWidth + LabelGap, rowB, 800, 8192, 1920);
    m_heightLabel = label(this, QStringLiteral("heightLabel"), t.zhVerticalHeight, x + g.heightX, rowB,
                          g.heightLabelWidth);
    m_heightBox = spinBox(this, QStringLiteral("heightBox"), x + g.heightX + g.heightLabelWidth + LabelGap,
                          rowB, 600, 4095, 1080);

    m_frameRateLabel = label(this, QStringLiteral("frameRateLabel"), t.zhFrameRate, x + g.frameRateX, rowB,
                             g.frameRateLabelWidth);
    m_frameRateSelector = new QComboBox(this);
    m_frameRateSelector->setObjectName(QStringLiteral("frameRateSelector"));
    m_frameRateSelector->setGeometry(x + g.frameRateX + g.frameRateLabelWidth + LabelGap, rowB, 90,
                                     RowHeight);

    m_advancedBox = new QCheckBox(t.zhAdvancedSetting, this);
    m_advancedBox->setObjectName(QStringLiteral("advancedBox"));
    m_advancedBox->setGeometry(x + g.advancedX, rowB, GroupWidth - g.advancedX - 20, RowHeight);

    buildAdvancedBoxes();
}

void OutputSetWidget::buildAdvancedBoxes()
{
    // The boxes the custom layout shows, with their defaults.
    const LanguageTable &t = languageTable();
    const Geometry &g = m_english ? English : Chinese;
    const int x = Left + 10;
    const int rows[2] = {ResolutionHeaderY + HeaderHeight + 80, ResolutionHeaderY + HeaderHeight + 114};
    const QString frontText[2] = {t.zhHorizonFrontPorch, t.zhVerticalFrontPorch};
    const QString syncText[2] = {t.zhHorizontalSync, t.zhVerticalSync};
    const QString totalText[2] = {t.zhHorizontalTotalWidth, t.zhVerticalTotalHeight};
    const QString polarityText[2] = {t.zhHorizontalPolarity, t.zhVerticalPolarity};
    const char *prefix[2] = {"h", "v"};
    const int bounds[2][4][3] = {{{16, 8192, 48}, {16, 8192, 32}, {848, 8800, 2080}},
                                 {{4, 7680, 4}, {1, 7680, 5}, {609, 8800, 1111}}};
    SpinBox **front[2] = {&m_hFrontBox, &m_vFrontBox};
    SpinBox **sync[2] = {&m_hSyncBox, &m_vSyncBox};
    SpinBox **total[2] = {&m_hTotalBox, &m_vTotalBox};
    QRadioButton **plus[2] = {&m_hPlus, &m_vPlus};
    QRadioButton **minus[2] = {&m_hMinus, &m_vMinus};
    QButtonGroup **group[2] = {&m_hPolarityGroup, &m_vPolarityGroup};

    for (int d = 0; d < 2; ++d) {
        const QString p = QLatin1String(prefix[d]);
        const int y = rows[d];
        m_advancedWidgets << label(this, p + QStringLiteral("FrontLabel"), frontText[d], x, y,
                                   g.frontLabelWidth);
        *front[d] = spinBox(this, p + QStringLiteral("FrontBox"), x + g.frontLabelWidth + LabelGap, y,
                            bounds[d][0][0], bounds[d][0][1], bounds[d][0][2]);
        m_advancedWidgets << label(this, p + QStringLiteral("SyncLabel"), syncText[d], x + g.syncX, y,
                                   g.syncLabelWidth);
        *sync[d] = spinBox(this, p + QStringLiteral("SyncBox"), x + g.syncX + g.syncLabelWidth + LabelGap, y,
                           bounds[d][1][0], bounds[d][1][1], bounds[d][1][2]);
        m_advancedWidgets << label(this, p + QStringLiteral("TotalLabel"), totalText[d], x + g.totalX, y,
                                   g.totalLabelWidth);
        *total[d] = spinBox(this, p + QStringLiteral("TotalBox"), x + g.totalX + g.totalLabelWidth + LabelGap,
                            y, bounds[d][2][0], bounds[d][2][1], bounds[d][2][2]);
        m_advancedWidgets << label(this, p + QStringLiteral("PolarityLabel"), polarityText[d],
                                   x + g.polarityX, y, g.polarityLabelWidth);
        const int px = x + g.polarityX + g.polarityLabelWidth + LabelGap;
        *plus[d] = new QRadioButton(QStringLiteral("+"), this);
        (*plus[d])->setObjectName(p + QStringLiteral("PlusRadio"));
        (*plus[d])->setGeometry(px, y, 44, RowHeight);
        *minus[d] = new QRadioButton(QStringLiteral("-"), this);
        (*minus[d])->setObjectName(p + QStringLiteral("MinusRadio"));
        (*minus[d])->setGeometry(px + 48, y, 44, RowHeight);
        *group[d] = new QButtonGroup(this);
        (*group[d])->addButton(*plus[d]);
        (*group[d])->addButton(*minus[d]);
        (*plus[d])->setChecked(true);
        m_advancedWidgets << *front[d] << *sync[d] << *total[d] << *plus[d] << *minus[d];
    }
}

void OutputSetWidget::buildSplitGroup()
{
    const LanguageTable &t = languageTable();
    groupHeader(QStringLiteral("splitHeader"), t.zhsplitSet, SplitHeaderY);
    groupBody(QStringLiteral("splitBody"), SplitHeaderY + HeaderHeight, 92);
    const int rowA = SplitHeaderY + HeaderHeight + 8;
    const int x = Left + 10;
    m_mode2KRadio = new QRadioButton(t.zh2KMode, this);
    m_mode2KRadio->setObjectName(QStringLiteral("mode2KRadio"));
    m_mode2KRadio->setGeometry(x, rowA, 140, RowHeight);
    m_mode4KRadio = new QRadioButton(t.zh4KMode, this);
    m_mode4KRadio->setObjectName(QStringLiteral("mode4KRadio"));
    m_mode4KRadio->setGeometry(x + 150, rowA, 140, RowHeight);
    m_modeGroup = new QButtonGroup(this);
    m_modeGroup->setExclusive(true);
    m_modeGroup->addButton(m_mode2KRadio);
    m_modeGroup->addButton(m_mode4KRadio);

    m_splitGroup = new QButtonGroup(this);
    m_splitGroup->setExclusive(true);
    for (const OutputChoices::SplitModeInfo &info : OutputChoices::splitModes()) {
        auto *b = new SplitModeRadioButton(info.code, t.text(QLatin1String(info.labelKey)),
                                           QLatin1String(info.picture), this);
        b->setObjectName(QStringLiteral("splitButton%1").arg(info.code));
        b->move(x + info.code * (b->width() + 2), rowA + 34);
        m_splitGroup->addButton(b->radioButton(), info.code);
        m_splitButtons << b;
    }
}

void OutputSetWidget::connectSignals()
{
    ResultModel *hub = ResultModel::instance();
    connect(hub, qOverload<int, int>(&ResultModel::signal_sendOutputSetInfo_changed), this,
            &OutputSetWidget::slot_SetOutPutData);
    connect(hub, qOverload<int, int>(&ResultModel::sigOutputInfoChanged), this,
            &OutputSetWidget::slot_infoChanged);

    connect(m_cardSelector, &QComboBox::currentTextChanged, this,
            &OutputSetWidget::slot_ChildCardSelectedWdiget);
    connect(m_presetRadio, &QRadioButton::clicked, this, &OutputSetWidget::slot_PresetButtonClicked);
    connect(m_customRadio, &QRadioButton::clicked, this, &OutputSetWidget::slot_CustomButtonClicked);
    connect(m_advancedBox, &QCheckBox::stateChanged, this, &OutputSetWidget::slot_AdvancedSettingCheck);
    connect(m_resolutionSelector, &QComboBox::currentTextChanged, this,
            &OutputSetWidget::slot_SetAdvancedConfiguration);
    connect(m_frameRateSelector, &QComboBox::currentTextChanged, this, &OutputSetWidget::slot_SetFrame);
    connect(m_widthBox, qOverload<int>(&QSpinBox::valueChanged), this, &OutputSetWidget::slot_HVConfig);
    connect(m_heightBox, qOverload<int>(&QSpinBox::valueChanged), this, &OutputSetWidget::slot_HVConfig);
    for (SpinBox *b : {m_hFrontBox, m_vFrontBox})
        connect(b, qOverload<int>(&QSpinBox::valueChanged), this,
                &OutputSetWidget::slot_HFrontShoulderConfig);
    for (SpinBox *b : {m_hSyncBox, m_vSyncBox})
        connect(b, qOverload<int>(&QSpinBox::valueChanged), this,
                &OutputSetWidget::slot_SynchronizationConfig);
    connect(m_passThroughBox, &QCheckBox::clicked, this, &OutputSetWidget::slot_ResolutionTransmissionClick);
    connect(m_interfaceSelector, &QComboBox::currentTextChanged, this,
            &OutputSetWidget::slot_EquipmentInterface);
    connect(m_modeGroup, qOverload<QAbstractButton *>(&QButtonGroup::buttonClicked), this,
            [this](QAbstractButton *b) { slot_HDMIInterfaceChanged(b->isChecked()); });
    connect(m_splitGroup, qOverload<QAbstractButton *>(&QButtonGroup::buttonClicked), this,
            [this](QAbstractButton *b) { slot_ApplySplitMode(b->isChecked()); });
    connect(m_applyButton, &QPushButton::clicked, this, &OutputSetWidget::slot_ApplyOutputInfo);
    connect(m_outputRefreshButton, &QPushButton::clicked, this, &OutputSetWidget::slot_RefreshOutputInfo);
    connect(m_timingRefreshButton, &QPushButton::clicked, this, &OutputSetWidget::slot_CustomRefreshInfo);
    connect(m_resetButton, &QPushButton::clicked, this, &OutputSetWidget::slot_resetFacttory);
    connect(m_watchdog, &QTimer::timeout, this, &OutputSetWidget::onWatchdog);
    connect(hub, &ResultModel::signal_ResultModel_Changed, this, &OutputSetWidget::onResult);
}
