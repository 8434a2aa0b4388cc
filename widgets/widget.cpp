/*
 * Builds the program's frameless main window and wires it to the controllers. The constructor
 * stacks a title row above a horizontal splitter that holds the navigation column and a content
 * area, which is the page stack plus the status row. It then adds the dim overlay, loading tip,
 * tray, timers, drag helper, keyboard hook and power-resume watcher, and only then calls
 * connectSignals. That call connects through the member pointers the builders stored, so it must
 * come after all of them. Last, the local control server and the marker-file watch are started.
 * Closing the window hides or minimises it; the tray's quit action is the route to
 * slot_CloseWidget.
 */
#include "widgets/widget.h"

#include "common/languagetable.h"
#include "datamodel/controldatamodel.h"
#include "outputsetwidget.h"
#include "platform/powerresume.h"
#include "shell/localcontrolserver.h"
#include "shell/markerfile.h"
#include "systemcontrol/resultmodel.h"
#include "widgets/branchdelegate.h"
#include "widgets/dialogwidget.h"
#include "widgets/equipmentalarmwidget.h"
#include "widgets/equipmentselftestwidget.h"
#include "widgets/filesystemwatcher.h"
#include "widgets/framelesshelper.h"
#include "widgets/keybroadhook.h"
#include "widgets/loadtipwidget.h"
#include "widgets/mydelegate.h"
#include "widgets/mymodel.h"
#include "widgets/resourcefiles.h"
#include "widgets/upgradeactivity.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The fixed design size. Each splitter size below is computed from it, minus 1 for the 1-pixel
// handle between the two panes.
constexpr int WindowWidth = 901;
constexpr int WindowHeight = 551;
// Height of the title row and also of the frameless drag area, so the window can be dragged only
// by its title.
constexpr int TitleHeight = 38;
// English labels are longer; the Chinese layout gives the firmware page's wider path
// field the room instead.
int navWidth(bool english)
{
    // This one value sets the navigation column, the width of every nav button and the body
    // splitter's first size, so the three always agree.
    return english ? 182 : 150;
}
// Fixed height of the status row under the page stack.
constexpr int StatusHeight = 40;

// The checked state marks the current page. The four page buttons are checkable, so the one
// showing stays brown.
const char *navButtonStyle = "QPushButton{border:none;color:white;background:transparent;text-align:left;}"
                             "QPushButton:pressed,QPushButton:checked{background-color:rgb(72,52,30);}";

// A navigation button: its text sits on a child label so it can be placed beside the icon.
QPushButton *navButton(QWidget *parent, const QString &objectName, const QString &text, const QString &icon,
                       bool english)
{
    // Worked numbers: in English the button is 182 wide and the label starts at x 44, so it is 138
    // wide. In Chinese the button is 150, the label starts at 52 and is 98 wide.
    auto *b = new QPushButton(parent);
    b->setObjectName(objectName);
    const int width = navWidth(english);
    b->setFixedSize(width, 52);
    b->setStyleSheet(QString::fromLatin1(navButtonStyle));
    b->setIcon(QIcon(QStringLiteral(":/img/Resources/image/") + icon));
    b->setIconSize(QSize(22, 22));
    auto *label = new QLabel(text, b);
    label->setObjectName(objectName + QStringLiteral("Label"));
    label->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
    // Clicks on the label fall through to the button beneath it, so the whole row stays clickable.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // English words are longer: the label starts nearer the icon.
    const int x = english ? 44 : 52;
    label->setGeometry(x, 0, width - x, 52);
    // The padding is appended to the base style rather than replacing it, so the pressed and
    // checked rules still apply and the icon is indented 14 px.
    b->setStyleSheet(b->styleSheet() + QStringLiteral("QPushButton{padding-left:14px;}"));
    return b;
}

// Every page button gets the same 80x26 size whatever its text, so a row of them lines up.
QPushButton *pageButton(QWidget *parent, const QString &objectName, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setFixedSize(80, 26);
    return b;
}

} // namespace

// The control server and marker watcher are created in the initialiser list with this window as
// parent, so Qt deletes them with it.
Widget::Widget(const QString &markerFilePath, quint16 controlPort, QWidget *parent)
    : QWidget(parent), m_controlServer(new LocalControlServer(this)),
      m_markerWatcher(new FileSystemWatcher(this))
{
    setObjectName(QStringLiteral("Widget"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setMinimumSize(WindowWidth, WindowHeight);
    resize(WindowWidth, WindowHeight);
    // Read once. Every builder below sizes widgets from m_english and the status row uses
    // m_producerMode, so both must be set before the builders run.
    m_english = InforOfConfig::isEnglish(InforOfConfig::languageSetting());
    m_producerMode = InforOfConfig::producerModeOf();
    setStyleSheet(ResourceFiles::styleSheet(QStringLiteral("mainwindow.qss")));

    auto *outer = new QSplitter(Qt::Vertical, this);
    outer->setObjectName(QStringLiteral("outerSplitter"));
    // The window has no layout, so the outer splitter is placed by hand; resizeEvent keeps it at
    // rect() afterwards.
    outer->setGeometry(0, 0, WindowWidth, WindowHeight);
    outer->setHandleWidth(1);
    outer->setChildrenCollapsible(false);
    // The black 1-pixel handle serves as the separator line between the panes.
    outer->setStyleSheet(
        QStringLiteral("QSplitter {border: 0px solid black;}QSplitter::handle {background-color: black; }"));

    auto *titleRow = new QWidget(outer);
    buildTitleRow(titleRow);

    auto *body = new QSplitter(Qt::Horizontal, outer);
    body->setObjectName(QStringLiteral("bodySplitter"));
    body->setHandleWidth(1);
    body->setChildrenCollapsible(false);
    body->addWidget(buildNavigation());

    auto *content = new QWidget(body);
    content->setObjectName(QStringLiteral("contentArea"));
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    m_stack = new QStackedWidget(content);
    m_stack->setObjectName(QStringLiteral("pageStack"));
    m_outputPage = new OutputSetWidget;
    m_stack->addWidget(m_outputPage);
    m_alarmPage = new EQuipmentAlarmWidget;
    m_stack->addWidget(m_alarmPage);
    m_selfTestPage = new EQuipmentSelfTestWidget;
    m_stack->addWidget(m_selfTestPage);
    m_stack->addWidget(buildFirmwarePage());
    // The stack order must match the Page enum (output 0, alarm 1, self-check 2, firmware 3),
    // because page() and showPage index the stack by those values.
    m_stack->setCurrentIndex(OutputPage);
    contentLayout->addWidget(m_stack, 1);
    contentLayout->addWidget(buildStatusRow());
    body->addWidget(content);
    // Example in English: 182 for the navigation and 901 - 182 - 1 = 718 for the content.
    body->setSizes({navWidth(m_english), WindowWidth - navWidth(m_english) - 1});
    // The handles are disabled so the user cannot drag the dividers; the splitters only draw
    // separator lines.
    for (int i = 0; i < body->count(); ++i)
        body->handle(i)->setEnabled(false);
    // 38 for the title row and 551 - 38 - 1 = 512 for the body.
    outer->setSizes({TitleHeight, WindowHeight - TitleHeight - 1});
    for (int i = 0; i < outer->count(); ++i)
        outer->handle(i)->setEnabled(false);

    // Created after the splitter, so it stacks above it. It stays hidden until needed and
    // resizeEvent keeps it at full size.
    m_overlay = new QWidget(this);
    m_overlay->setObjectName(QStringLiteral("dimOverlay"));
    m_overlay->setGeometry(rect());
    m_overlay->hide();

    buildLoadingTip();
    buildTray();

    // The timers are created with no interval and are not started here; their timeouts are
    // connected in connectSignals.
    m_tipTimer = new QTimer(this);
    m_tipTimer->setObjectName(QStringLiteral("tipTimer"));
    m_buttonTimer = new QTimer(this);
    m_buttonTimer->setObjectName(QStringLiteral("buttonTimer"));
    m_loadingTimer = new QTimer(this);
    m_loadingTimer->setObjectName(QStringLiteral("loadingTimer"));

    m_frameless = new FramelessHelper(this);
    m_frameless->setDragArea(QRect(0, 0, WindowWidth, TitleHeight));

    m_keyHook = new KeyBroadHook(this);
    // The hook's int argument is ignored: any trigger moves the cursor to the next screen.
    m_keyHook->installHook([this](int) { jumpCursorToNextScreen(); });
    m_powerResume = new PowerResume(this);

    // Must run after every builder and timer above, since it dereferences their member pointers.
    connectSignals();

    connect(m_controlServer, &LocalControlServer::showRequested, this, &Widget::showFromControlChannel);
    // The port defaults to 40160 when the caller gives none.
    m_controlServer->listen(controlPort);

    // The watcher needs an existing file; a second start then writes into it in place.
    MarkerFile::ensureExists(markerFilePath);
    connect(m_markerWatcher, &FileSystemWatcher::signalFileChange, this, &Widget::showFromMarkerFile);
    // The watch is added after the connection is made, so a change made right after the watch
    // starts still reaches showFromMarkerFile.
    m_markerWatcher->addWatchPath(markerFilePath);
}

Widget::~Widget()
{
    // wait() blocks until the package thread finishes, because destroying a QThread that is still
    // running aborts the program.
    if (m_packageThread) {
        m_packageThread->wait();
        delete m_packageThread;
    }
    // Stops the loading animation before its widget goes away with the dialog.
    if (m_loadTip)
        m_loadTip->stopLoading();
}

void Widget::buildTitleRow(QWidget *row)
{
    row->setObjectName(QStringLiteral("titleRow"));
    row->setFixedHeight(TitleHeight);
    row->setStyleSheet(QStringLiteral("QWidget#titleRow{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,"
                                      "stop:0 rgb(62,62,62),stop:1 rgb(34,34,34));}"));
    // The version text comes from the configuration model once; versionText() reads it back from
    // this label.
    m_versionLabel = new QLabel(ControlDataModel::instance()->inforOfConfig.versionLabel(), row);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    m_versionLabel->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
    m_versionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Presses on the label pass through to the title row beneath it.
    m_versionLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hideButton = new QPushButton(row);
    m_hideButton->setObjectName(QStringLiteral("hideButton"));
    m_hideButton->setFixedSize(30, 30);
    m_hideButton->setStyleSheet(QStringLiteral(
        "QPushButton{image:url(:/img/Resources/image/icon_clear.png);background:transparent;border:none;}"
        "QPushButton:hover{background-color:rgba(255,255,255,0.10);}"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 0, 6, 0);
    // Stretch factor 1 gives the label all the spare width, which pushes the hide button to the
    // right edge.
    layout->addWidget(m_versionLabel, 1);
    layout->addSpacing(12);
    layout->addWidget(m_hideButton);
}

// The nav order (output, firmware, alarm, self-check) differs from the stack order, in which
// firmware is index 3. Each button is mapped through its own click slot, not by its position.
QWidget *Widget::buildNavigation()
{
    const LanguageTable &t = languageTable();
    auto *nav = new QWidget;
    nav->setObjectName(QStringLiteral("navigation"));
    nav->setFixedWidth(navWidth(m_english));
    auto *layout = new QVBoxLayout(nav);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(2);
    m_navOutput = navButton(nav, QStringLiteral("navOutput"), t.zhOutPutSet, QStringLiteral("nav_output.png"),
                            m_english);
    m_navFirmware = navButton(nav, QStringLiteral("navFirmware"), t.zhFirmwareUpgrade,
                              QStringLiteral("nav_firmware.png"), m_english);
    m_navAlarm = navButton(nav, QStringLiteral("navAlarm"), t.zhEquipementAlarm,
                           QStringLiteral("nav_alarm.png"), m_english);
    m_navSelfCheck = navButton(nav, QStringLiteral("navSelfCheck"), t.zhEquipmentSelfCheck,
                               QStringLiteral("nav_selfcheck.png"), m_english);
    m_navHelp =
        navButton(nav, QStringLiteral("navHelp"), t.zhHelpManual, QStringLiteral("nav_help.png"), m_english);
    // Help is left out of this loop, so it is not checkable and does not stay highlighted. The
    // stretch added after the loop pushes it to the bottom of the column.
    for (QPushButton *b : {m_navOutput, m_navFirmware, m_navAlarm, m_navSelfCheck}) {
        b->setCheckable(true);
        layout->addWidget(b);
    }
    // Matches the stack's first page, OutputPage.
    m_navOutput->setChecked(true);
    layout->addStretch(1);
    layout->addWidget(m_navHelp);
    return nav;
}

QWidget *Widget::buildFirmwarePage()
{
    const LanguageTable &t = languageTable();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("firmwarePage"));

    auto *fileLabel = new QLabel(t.zhUpgradeFile + QStringLiteral(":"), page);
    fileLabel->setObjectName(QStringLiteral("upgradeFileLabel"));
    fileLabel->setStyleSheet(QStringLiteral("color:rgb(182,182,182);"));
    m_pathEdit = new QLineEdit(page);
    m_pathEdit->setObjectName(QStringLiteral("packagePathEdit"));
    m_pathEdit->setReadOnly(true);
    // The path field is narrower in English, leaving room for the wider navigation column.
    m_pathEdit->setFixedSize(m_english ? 220 : 300, 27);
    m_signerLabel = new QLabel(page);
    m_signerLabel->setObjectName(QStringLiteral("packageSignerLabel"));
    m_signerLabel->setStyleSheet(QStringLiteral("color:rgb(182,182,182);"));
    m_selectButton = pageButton(page, QStringLiteral("selectFileButton"), t.zhSelectFile);
    m_startButton = pageButton(page, QStringLiteral("startRenewButton"), t.zhStartRenew);
    // Starts disabled and follows the path text through setStartUpdateButton, connected in
    // connectSignals.
    m_startButton->setEnabled(false);
    m_checkVersionButton = pageButton(page, QStringLiteral("checkVersionButton"), t.zhCheckVersion);
    m_reconnectButton = pageButton(page, QStringLiteral("reconnectButton"), t.zhReconnect);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(fileLabel);
    top->addWidget(m_pathEdit);
    top->addWidget(m_selectButton);
    top->addWidget(m_startButton);
    top->addWidget(m_checkVersionButton);
    top->addWidget(m_reconnectButton);
    top->addStretch(1);
    // The signer line starts under the path field.
    auto *signerRow = new QHBoxLayout;
    // The left margin equals the file label's width plus the row spacing of 6. With a label hint
    // of 70, for example, the signer text starts 76 px in.
    signerRow->setContentsMargins(fileLabel->sizeHint().width() + top->spacing(), 0, 0, 0);
    signerRow->addWidget(m_signerLabel, 1);
    auto *packageRows = new QVBoxLayout;
    packageRows->setSpacing(4);
    packageRows->addLayout(top);
    packageRows->addLayout(signerRow);

    const QStringList headers{t.zhComponent, t.zhVersionNumber, t.zhPackageColumn, t.zhProgress};
    // Both models take the same headers. Only m_model is set on the tree here; m_captureModel is
    // exposed through captureModel().
    m_model = new MyModel(headers, this);
    m_captureModel = new MyModel(headers, this);
    m_delegate = new MyDelegate(this);
    m_branchDelegate = new BranchDelegate(this);

    m_tree = new QTreeView(page);
    m_tree->setObjectName(QStringLiteral("firmwareTree"));
    // The tree gives up rows of its empty space to a notice of several lines below it.
    m_tree->setFixedWidth(680);
    m_tree->setMinimumHeight(240);
    m_tree->setModel(m_model);
    // The progress column is drawn by MyDelegate and column 0 by BranchDelegate; the other columns
    // use the default delegate.
    m_tree->setItemDelegateForColumn(MyModel::ProgressColumn, m_delegate);
    m_tree->setItemDelegateForColumn(0, m_branchDelegate);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setFocusPolicy(Qt::NoFocus);
    QHeaderView *header = m_tree->header();
    // The sections are fixed because the header widgets below sit at absolute pixels that match
    // these widths. Columns start at 0, 250, 380 and 510, and the overlays sit at 23, 255, 385 and
    // 515, each 5 px in.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(true);
    header->setFixedHeight(30);
    m_tree->setColumnWidth(MyModel::NameColumn, 250);
    m_tree->setColumnWidth(MyModel::VersionColumn, 130);
    m_tree->setColumnWidth(MyModel::PackageColumn, 130);

    // This check box covers the header's own text in column 0; its stateChanged drives
    // header_checkbutton_click.
    m_headerCheck = new QCheckBox(t.zhComponent, header);
    m_headerCheck->setObjectName(QStringLiteral("headerCheckBox"));
    m_headerCheck->setGeometry(23, 1, 220, 28);
    auto *versionHeader = new QLabel(t.zhVersionNumber, header);
    versionHeader->setObjectName(QStringLiteral("versionHeaderLabel"));
    versionHeader->setGeometry(255, 1, 125, 28);
    auto *packageHeader = new QLabel(t.zhPackageColumn, header);
    packageHeader->setObjectName(QStringLiteral("packageHeaderLabel"));
    packageHeader->setGeometry(385, 1, 125, 28);
    auto *progressHeader = new QLabel(t.zhProgress, header);
    progressHeader->setObjectName(QStringLiteral("progressHeaderLabel"));
    progressHeader->setGeometry(515, 2, 160, 27);

    m_noticeLabel = new QLabel(page);
    m_noticeLabel->setObjectName(QStringLiteral("firmwareNoticeLabel"));
    m_noticeLabel->setWordWrap(true);
    m_noticeLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_noticeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);     // a fingerprint can be copied
    m_noticeLabel->setStyleSheet(QStringLiteral("color:rgb(255,96,96);")); // 5.1:1 on the page's grey
    auto *treeRows = new QVBoxLayout;
    treeRows->setSpacing(4);
    // The tree takes all the spare height; the notice below it keeps only what its wrapped text
    // needs.
    treeRows->addWidget(m_tree, 1);
    treeRows->addWidget(m_noticeLabel);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(14, 16, 14, 8);
    layout->setSpacing(14);
    layout->addLayout(packageRows);
    layout->addLayout(treeRows, 1);
    return page;
}

QWidget *Widget::buildStatusRow()
{
    const LanguageTable &t = languageTable();
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("statusRow"));
    row->setFixedHeight(StatusHeight);
    m_statusLabel = new QLabel(row);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_producerLabel = new QLabel(row);
    m_producerLabel->setObjectName(QStringLiteral("producerLabel"));
    m_producerLabel->setStyleSheet(QStringLiteral("color:red;"));
    // Outside producer mode the red label stays empty, so the row shows only the status text.
    if (m_producerMode)
        m_producerLabel->setText(t.zhProduceModel);
    m_applyButton = pageButton(row, QStringLiteral("applyButton"), t.zhApply);
    m_cancelButton = pageButton(row, QStringLiteral("cancelButton"), t.zhCancel);
    // Both buttons are created hidden; only the apply button gets a click connection in
    // connectSignals.
    m_applyButton->hide();
    m_cancelButton->hide();
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 4, 20, 8);
    layout->addWidget(m_statusLabel, 1);
    layout->addWidget(m_producerLabel);
    layout->addWidget(m_applyButton);
    layout->addWidget(m_cancelButton);
    return row;
}

void Widget::buildTray()
{
    const LanguageTable &t = languageTable();
    // The tray icon is parented to the window, so it is deleted with it.
    m_tray = new QSystemTrayIcon(QIcon(QStringLiteral(":/icon/Resources/icon/Kestrel.ico")), this);
    m_tray->setObjectName(QStringLiteral("trayIcon"));
    m_tray->setToolTip(QStringLiteral("Kestrel"));
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("trayMenu"));
    QAction *open = m_trayMenu->addAction(t.zhPanelOpen);
    open->setObjectName(QStringLiteral("trayOpenAction"));
    QAction *quit = m_trayMenu->addAction(t.zhQuit);
    quit->setObjectName(QStringLiteral("trayQuitAction"));
    // Opening from the tray uses the same restore, raise and activate path as the control channel.
    connect(open, &QAction::triggered, this, &Widget::showFromControlChannel);
    // Quitting goes through slot_CloseWidget; closeEvent itself only hides or minimises.
    connect(quit, &QAction::triggered, this, &Widget::slot_CloseWidget);
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, &Widget::on_activatedSysTrayIcon);
    // The tray is shown only where one exists. closeEvent checks the same condition to choose
    // between hiding and minimising.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_tray->show();
    else
        qInfo() << "no system tray on this desktop: closing the window minimises it";
}

void Widget::buildLoadingTip()
{
    m_loadingDialog = new DialogWidget(this);
    m_loadingDialog->setObjectName(QStringLiteral("loadingDialog"));
    // The tip lives inside the loading dialog as its content, parented to it.
    m_loadTip = new LoadTipWidget(m_loadingDialog);
    m_loadTip->setObjectName(QStringLiteral("loadTip"));
    m_loadingDialog->setContentWidget(m_loadTip);
    m_loadingDialog->setButtons(0);
}

void Widget::connectSignals()
{
    ResultModel *hub = ResultModel::instance();
    connect(hub, &ResultModel::signal_ResultModel_Changed, this, &Widget::get_resultModel);
    connect(hub, &ResultModel::signal_Processing_Changed, this, &Widget::change_progressbar);
    // qOverload picks the (int, int) form of the overloaded signal, because a pointer to an
    // overloaded member is ambiguous.
    connect(hub, qOverload<int, int>(&ResultModel::signal_autoSyncModelData_Changed), this,
            &Widget::firewaremodel_data_change);
    connect(hub, &ResultModel::signal_UpdateBackboardPort, this, &Widget::slot_updateBoardPort);
    connect(hub, &ResultModel::signal_UpdateVideoCapturePort, this, &Widget::slot_updateVideoCapturePort);
    connect(hub, &ResultModel::signal_AddFirewareToVideoCaptureModel, this,
            &Widget::slot_addVideoCaptureInfo);
    connect(hub, &ResultModel::signal_AddFirewareToBackboardModel, this, &Widget::slot_addBackboardInfo);
    connect(hub, &ResultModel::signal_StartSendEquipmentAlarm, this, &Widget::slot_StartEquipAlarm);

    // The output page.
    connect(this, &Widget::sendfirewaretooutputwidget, m_outputPage,
            &OutputSetWidget::slot_FrommainwidgetTodata);
    connect(hub, &ResultModel::signal_readOutputCardInfo, m_outputPage,
            &OutputSetWidget::slot_readOutputCardInfo);
    // slot_loadingSetWindStyle has an int and a no-argument overload; qOverload<int> chooses the
    // one that takes the signal's value.
    connect(m_outputPage, &OutputSetWidget::sigLoadding, this,
            qOverload<int>(&Widget::slot_loadingSetWindStyle));
    connect(m_outputPage, &OutputSetWidget::setMainWidgetData, this, &Widget::slot_OutputTipInfo);

    connect(m_selectButton, &QPushButton::clicked, this, &Widget::button_clicked);
    connect(m_startButton, &QPushButton::clicked, this, &Widget::button1_clicked);
    connect(m_checkVersionButton, &QPushButton::clicked, this, &Widget::checkVersion_clicked);
    connect(m_reconnectButton, &QPushButton::clicked, this, &Widget::againConnectButton_clicked);
    connect(m_applyButton, &QPushButton::clicked, this, &Widget::button3_clicked);
    connect(m_pathEdit, &QLineEdit::textChanged, this, &Widget::setStartUpdateButton);
    connect(m_headerCheck, &QCheckBox::stateChanged, this, &Widget::header_checkbutton_click);
    // With a direct connection the header check follows inside the model's own emit, before the
    // model's code goes on.
    connect(m_model, &MyModel::headerCheck, this, &Widget::ChangeHeaderCheck, Qt::DirectConnection);
    connect(m_captureModel, &MyModel::headerCheck, this, &Widget::VideoCaptureChangeHeaderCheck,
            Qt::DirectConnection);

    connect(UpgradeActivity::instance(), &UpgradeActivity::runningChanged, this, &Widget::onUpgradeActivity);

    connect(m_navOutput, &QPushButton::clicked, this, &Widget::button_set_clicked);
    connect(m_navAlarm, &QPushButton::clicked, this, &Widget::button_alarm_clicked);
    connect(m_navSelfCheck, &QPushButton::clicked, this, &Widget::button_check_clicked);
    connect(m_navFirmware, &QPushButton::clicked, this, &Widget::button_up_clicked);
    connect(m_navHelp, &QPushButton::clicked, this, &Widget::button_help_clicked);
    connect(m_hideButton, &QPushButton::clicked, this, &Widget::close_widget);
    connect(m_selfTestPage, &EQuipmentSelfTestWidget::sigLoadding, this,
            qOverload<int>(&Widget::slot_loadingSetWindStyle), Qt::DirectConnection);

    connect(m_tipTimer, &QTimer::timeout, this, &Widget::clearStatus);
    connect(m_buttonTimer, &QTimer::timeout, this, &Widget::buttonTimerFunc);
    // Fires once per start: the tip is closed only if still open, the timer stops itself, then
    // alarms resume and the device link is released.
    connect(m_loadingTimer, &QTimer::timeout, this, [this] {
        if (!m_loadingDialog->isClosed())
            closeLoadingTip();
        m_loadingTimer->stop();
        setAlarmPaused(false);
        releaseDeviceLink();
    });
    connect(m_powerResume, &PowerResume::resumed, this,
            [this] { QTimer::singleShot(5000, this, &Widget::againConnectButton_clicked); });
}

QString Widget::versionText() const
{
    return m_versionLabel->text();
}

// The index is a Page value and relies on the stack order set in the constructor.
QWidget *Widget::page(Page page) const
{
    return m_stack->widget(page);
}

QString Widget::noticeText() const
{
    return m_noticeLabel->text();
}

void Widget::showFromControlChannel()
{
    // showNormal restores a minimised or hidden window; raise and activateWindow then bring it in
    // front and give it focus.
    showNormal();
    raise();
    activateWindow();
}

void Widget::showFromMarkerFile()
{
    // Unlike the control-channel path, this calls neither showNormal, raise nor activateWindow.
    show();
}

void Widget::showEvent(QShowEvent *event)
{
    qInfo() << "main window shown";
    QWidget::showEvent(event);
}

void Widget::hideEvent(QHideEvent *event)
{
    // Spontaneous hides (minimising) are the window system's, not ours.
    if (!event->spontaneous())
        qInfo() << "main window hidden";
    // The base handler is called in both cases, so Qt's own hide handling always runs.
    QWidget::hideEvent(event);
}

void Widget::closeEvent(QCloseEvent *event)
{
    // The program keeps running; only the tray's quit ends it. Without a tray nobody
    // could bring a hidden window back, so it is minimised instead.
    event->ignore();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        hide();
    } else {
        qInfo() << "no system tray: the window is minimised instead of hidden";
        // Minimised rather than hidden, so the taskbar can still restore the window.
        showMinimized();
    }
}

void Widget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // m_overlay is created after the constructor's first resize(), so it can still be null when a
    // resize event arrives.
    if (m_overlay)
        m_overlay->setGeometry(rect());
    // Looked up by the object name the constructor gave it. Without this step the splitter would
    // keep its first 901x551 geometry when the window grows.
    if (auto *outer = findChild<QSplitter *>(QStringLiteral("outerSplitter")))
        outer->setGeometry(rect());
}
