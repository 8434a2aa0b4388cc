/*
 * Runs the equipment self-check from the page's button and shows the results in one of two tree
 * models, media server or video capture, chosen by setMode. A click clears the old results, pauses
 * host alarm reports, shows a modeless loading dialog, starts the guard and asks the check
 * controller to run on the first card's port. Answers arrive through ResultModel in
 * slot_SelfTestInfo_changed, which builds or updates card nodes with fillRows. A media-server run
 * stays open until the controller stops running or the guard fires; whichever comes first calls
 * judgeRun, which closes the run so the other finds nothing to judge, marks unreported fields in
 * the tree and returns the status text reportRun sends out.
 */
#include "widgets/equipmentselftestwidget.h"

#include "common/languagetable.h"
#include "datamodel/controldatamodel.h"
#include "datamodel/selfcheckjudge.h"
#include "systemcontrol/controllercheck.h"
#include "systemcontrol/maincontroller.h"
#include "systemcontrol/resultmodel.h"
#include "systemcontrol/shared/replykind.h"
#include "widgets/branchdelegate.h"
#include "widgets/dialogwidget.h"
#include "widgets/loadtipwidget.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace {

// Sent together with the check kind and the first card's port when a run starts.
constexpr int CheckStart = 15;
// Card type that gets the fixed output-unit node; in server mode results of any other type are not
// shown.
constexpr int OutputUnit = 13;
// Capture card types that get named nodes; a capture record of any other type gets a node with an
// empty label and no rows.
constexpr int TwoInTwoLoopCapture = 10;
constexpr int FourInCapture = 11;
// At most this many missing fields are named in the status text; e.g. five missing give three
// labels and an ellipsis.
constexpr int StatusFields = 3;
// cardNode finds the output unit's node by this label, so every answer updates the same node.
const QString OutputUnitLabel = QStringLiteral("OUTPUT_1xDP1.2_1xHDMI2.0_4xHDMI1.3");

// A button that waits for the run (disabled) is greyed like the alarm page's disabled
// spin boxes, so it cannot be mistaken for one that takes a click.
const char *buttonStyle =
    "QPushButton{color:#FFFFFF;border: 1px solid #848484;border-radius:4px;border-radius:4px;}"
    "QPushButton:pressed{border:1px solid rgb(255,109,0);}"
    "QPushButton:disabled{color:#7F8182;background:#323232;border:1px solid #4A4A4A;}";
const char *headerStyle = "QHeaderView::section{color:#B6B6B6;background:rgb(36, 36, 36);}";
// Branch arrows come from resource images, and the item height sets the row spacing.
const char *treeStyle =
    "QTreeView{background:rgb(24,24,24);outline: 1px;border:1px solid rgb(64,64,64);}"
    "QTreeView::item{height:30px;}"
    "QTreeView::branch:closed:has-children{image:url(:/img/Resources/image/triangle_right.png);}"
    "QTreeView::branch:open:has-children{image:url(:/img/Resources/image/triangle_down.png);}";
const char *scrollBarStyle =
    "QScrollBar:vertical{background:transparent;width:8;}"
    "QScrollBar::handle{ background: #555555;width:8;min-height:120;border-radius:4px;border-radius:4px;}"
    "QScrollBar::add-line{border:0px;height: 0px;}QScrollBar::sub-line{border:0px;height: 0px;}"
    "QScrollBar::add-page,QScrollBar::sub-page{background:#303030;}";

// The reference clock's row keeps its own Chinese texts whatever the language.
const QString refClockLabel = QStringLiteral("参考时钟");
const QString refClockNormal = QStringLiteral("正常");
const QString refClockAbnormal = QStringLiteral("异常");

// The row label of a judged field.
QString rowLabel(const QString &field)
{
    // Maps a judged field to its row label, partly from the language table; an unknown field keeps
    // its own name. Rows are looked up by label, so two fields mapped to the same text would share
    // one row.
    const LanguageTable &t = languageTable();
    // Built once and reused for every FPGA row label.
    static const QString fpga = QStringLiteral("FPGA");
    if (field == QLatin1String("supplyVoltage"))
        return t.zhVoltageSupply;
    if (field == QLatin1String("temperature"))
        return t.zhVoltageTempreture;
    if (field == QLatin1String("spiFlashState"))
        return QStringLiteral("SPI_FLASH_State");
    if (field == QLatin1String("pcieLinkState"))
        return QStringLiteral("PCIE_LINK_State");
    if (field == QLatin1String("mcuCodeTime"))
        return QStringLiteral("MCU_Code");
    if (field == QLatin1String("fpgaVersion"))
        return fpga + t.zhVersionNumber;
    if (field == QLatin1String("icStates"))
        return QStringLiteral("IC_State");
    if (field == QLatin1String("ddrState"))
        return QStringLiteral("DDR") + t.zhInititalState;
    if (field == QLatin1String("fpgaCodeTime"))
        return QStringLiteral("FPGA_Code");
    if (field == QLatin1String("fpgaTemperature"))
        return fpga + t.zhComponentTempreture;
    if (field == QLatin1String("vccInt"))
        return fpga + t.zhSupplyState + QStringLiteral("Vccint");
    if (field == QLatin1String("vccAux"))
        return fpga + t.zhSupplyState + QStringLiteral("Vccaux");
    if (field == QLatin1String("vccBram"))
        return fpga + t.zhSupplyState + QStringLiteral("Vccbram");
    if (field == QLatin1String("pgmClock"))
        return QStringLiteral("PGM") + t.zhShowClock;
    if (field == QLatin1String("refClock"))
        return refClockLabel;
    return field;
}

} // namespace

EQuipmentSelfTestWidget::EQuipmentSelfTestWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("EQuipmentSelfTestWidget"));
    const LanguageTable &t = languageTable();
    // The language is read only here, so the button geometry and the separator of the status text
    // follow the language at construction.
    const bool english = InforOfConfig::isEnglish(InforOfConfig::languageSetting());
    m_english = english;

    m_button = new QPushButton(t.zhEquipmentCheck, this);
    m_button->setObjectName(QStringLiteral("selfTestButton"));
    // English texts are longer: the button is wider and starts further left.
    if (english)
        m_button->setGeometry(570, 18, 120, 26);
    else
        m_button->setGeometry(615, 18, 80, 26);
    m_button->setStyleSheet(QString::fromLatin1(buttonStyle));

    const QStringList headers{t.zhComponent, t.zhParameter, t.zhState};
    // Both models share one header list; only one of them is attached to the tree at a time.
    m_serverModel = new EquipmentSelfTestDataModel(headers, this);
    m_serverModel->setObjectName(QStringLiteral("selfTestServerModel"));
    m_captureModel = new EquipmentSelfTestDataModel(headers, this);
    m_captureModel->setObjectName(QStringLiteral("selfTestCaptureModel"));
    m_delegate = new BranchDelegate(this);

    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("selfTestTree"));
    m_tree->setGeometry(16, 65, 680, 340);
    m_tree->header()->setStyleSheet(QString::fromLatin1(headerStyle));
    m_tree->setStyleSheet(QString::fromLatin1(treeStyle));
    m_tree->verticalScrollBar()->setStyleSheet(QString::fromLatin1(scrollBarStyle));
    m_tree->setItemDelegateForColumn(0, m_delegate);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setFocusPolicy(Qt::NoFocus);
    // Starts in media-server mode so the tree has a model and column widths before it is first
    // shown.
    setMode(0);

    m_dialog = new DialogWidget(this);
    m_dialog->setObjectName(QStringLiteral("selfTestLoadingDialog"));
    m_loadTip = new LoadTipWidget(m_dialog);
    m_loadTip->setObjectName(QStringLiteral("selfTestLoadTip"));
    m_dialog->setContentWidget(m_loadTip);
    m_dialog->setButtons(0);

    m_guardTimer = new QTimer(this);
    m_guardTimer->setObjectName(QStringLiteral("selfTestGuardTimer"));
    // Single shot: each click restarts the GuardMs window.
    m_guardTimer->setSingleShot(true);
    m_guardTimer->setTimerType(Qt::PreciseTimer); // a coarse timer may end the wait 5 % early
    m_guardTimer->setInterval(GuardMs);
    // Enables the button again ButtonHoldMs after a click, even when no answer has come.
    m_buttonTimer = new QTimer(this);
    m_buttonTimer->setObjectName(QStringLiteral("selfTestButtonTimer"));
    m_buttonTimer->setSingleShot(true);
    m_buttonTimer->setTimerType(Qt::PreciseTimer);
    m_buttonTimer->setInterval(ButtonHoldMs);

    connect(m_button, &QPushButton::clicked, this, &EQuipmentSelfTestWidget::slot_SelfTestButtonClick);
    // qOverload picks the two-int form of the signal; the slot takes one int, so the second
    // argument is dropped.
    connect(ResultModel::instance(), qOverload<int, int>(&ResultModel::signal_sendSelfTextInfo_changed), this,
            &EQuipmentSelfTestWidget::slot_SelfTestInfo_changed);
    connect(m_buttonTimer, &QTimer::timeout, this, &EQuipmentSelfTestWidget::openTestButton);
    connect(m_guardTimer, &QTimer::timeout, this, &EQuipmentSelfTestWidget::guardTimeout);
}

EQuipmentSelfTestWidget::~EQuipmentSelfTestWidget()
{
    // Stops the animation while the load tip still exists, before QObject deletes the children.
    m_loadTip->stopLoading();
}

bool EQuipmentSelfTestWidget::loadingShown() const
{
    return m_dialog->isVisible();
}

void EQuipmentSelfTestWidget::setMode(int mode)
{
    // Any nonzero mode selects capture.
    m_captureMode = mode != 0;
    m_tree->setModel(m_captureMode ? m_captureModel : m_serverModel);
    QHeaderView *header = m_tree->header();
    // Columns 0 and 1 get fixed widths of 250 and 320 px after each model swap; the state column
    // follows them.
    header->setSectionResizeMode(QHeaderView::Fixed);
    m_tree->setColumnWidth(0, 250);
    m_tree->setColumnWidth(1, 320);
}

void EQuipmentSelfTestWidget::slot_SelfTestButtonClick(bool)
{
    // The guard starts first, so every click ends the wait within GuardMs, even one that finds no
    // card.
    m_guardTimer->start();
    // 85 announces the start; the closing side sends 100.
    emit sigLoadding(85);
    m_loadTip->startLoading();
    m_dialog->showModeless();

    // Only the server model is cleared here; the capture model is rebuilt from scratch each time
    // results arrive.
    m_serverModel->clear();
    m_tree->expandAll();

    ControlDataModel *data = ControlDataModel::instance();
    // Set back to false in slot_SelfTestInfo_changed.
    data->equipmentAlarmDataModel.alarmPaused = true;
    QList<ProgramInfo> cards;
    if (m_captureMode) {
        // The chosen list's old results are dropped, so records of an earlier run cannot be shown
        // as this run's.
        SelfCheckModel::clear(data->selfCheckModel.captureResults);
        cards = data->firewareModel.capturePrograms();
    } else {
        SelfCheckModel::clear(data->selfCheckModel.programResults);
        cards = data->firewareModel.programs();
    }
    // Only a media-server run is judged at its end; a capture run never opens one.
    m_runOpen = !m_captureMode;
    // judgeRun treats a run that was never asked as no card found.
    m_runAsked = !cards.isEmpty();
    if (cards.isEmpty())
        return; // nothing to ask: the guard ends the wait
    // Only the first card's port is sent, however many cards there are.
    MainController::instance()->commandController(
        {kindOf(ReplyKind::Check), CheckStart, cards.first().portName()});
    // The button stays disabled until results arrive or the hold timer ends, whichever is first.
    m_button->setEnabled(false);
    m_buttonTimer->start();
}

void EQuipmentSelfTestWidget::slot_SelfTestInfo_changed(int a)
{
    // Only an announcement with a equal to 0 closes the loading dialog; others update the tree
    // with the dialog still up.
    if (a == 0) {
        closeLoading();
        emit sigLoadding(100);
    }
    const LanguageTable &t = languageTable();
    const SelfCheckModel &results = ControlDataModel::instance()->selfCheckModel;
    // Results go to the current mode's model, which is the one the tree shows.
    EquipmentSelfTestDataModel *model = m_captureMode ? m_captureModel : m_serverModel;
    if (!m_captureMode) {
        // Server results update rows in place through cardNode and row, so repeated answers
        // refresh one node instead of adding more.
        for (const ComponentInfo *info : results.programResults) {
            // Only the output unit has a node of its own.
            if (info->cardType != OutputUnit)
                continue;
            fillRows(model, model->cardNode(OutputUnitLabel), *info);
        }
        // The run's last answer: a run that missed some is judged now, not at the guard.
        if (m_runOpen) {
            // The controller no longer running means this was the run's last answer.
            const ControllerCheck *check = checkController();
            if (check && !check->running()) {
                const QString message = judgeRun();
                // ok is an empty message, i.e. a complete run; timedOut is false since the guard
                // did not fire.
                reportRun(message.isEmpty(), false, message);
            }
        }
    } else {
        // Capture mode rebuilds its whole tree from the results on every announcement.
        model->clear();
        for (const ComponentInfo *info : results.captureResults) {
            QString label;
            if (info->cardType == TwoInTwoLoopCapture)
                label = t.zh2In2LooptVideoCapture;
            else if (info->cardType == FourInCapture)
                label = t.zh4InVideoCapture;
            // appendCardNode rather than cardNode, so two capture cards of the same type each get
            // a node.
            EquipmentSelfTestDataModel::Item *node = model->appendCardNode(label);
            if (!label.isEmpty())
                fillRows(model, node, *info);
        }
    }
    // Reports resume on every announcement, also on one from a run still open.
    ControlDataModel::instance()->equipmentAlarmDataModel.alarmPaused = false;
    // Collapsing leaves only card nodes visible; the layout signal then makes the tree fetch the
    // rows added under them.
    m_tree->collapseAll();
    model->announceLayoutChange();
    // Enabled here even while the hold timer runs; its later timeout only enables it again.
    m_button->setEnabled(true);
}

void EQuipmentSelfTestWidget::fillRows(EquipmentSelfTestDataModel *model,
                                       EquipmentSelfTestDataModel::Item *node, const ComponentInfo &info,
                                       const QStringList &notReported)
{
    const LanguageTable &t = languageTable();
    QList<SelfCheckJudge::Row> rows = SelfCheckJudge::rows(info, t.zhTemp);
    if (!notReported.isEmpty()) {
        // The missing values take their places among the others: the rows are laid out
        // again in record order.
        for (const QString &field : notReported)
            rows.append(SelfCheckJudge::Row{field, QString(), QString(), true, false});
        const QStringList order = SelfCheckJudge::fieldOrder();
        // stable_sort keeps the judge's order among fields of equal rank; a field absent from
        // fieldOrder ranks -1 and sorts first.
        std::stable_sort(rows.begin(), rows.end(),
                         [&order](const SelfCheckJudge::Row &a, const SelfCheckJudge::Row &b) {
                             return order.indexOf(a.field) < order.indexOf(b.field);
                         });
        // The old rows are dropped so the sorted ones are appended in order; otherwise row() would
        // find them at their old positions.
        model->clearRows(node);
    }
    for (const SelfCheckJudge::Row &judged : rows) {
        // Every row is found again by its label, so a later answer updates it in place.
        EquipmentSelfTestDataModel::Item *row = model->row(node, rowLabel(judged.field));
        // A not-reported row shows an empty value and the not-reported text, painted amber rather
        // than red.
        if (notReported.contains(judged.field)) {
            row->value.clear();
            row->state = t.zhSelfCheckNotReported;
            row->abnormal = false;
            row->incomplete = true;
            model->itemChanged(row);
            continue;
        }
        // e.g. value "45" and unit "V" give "45V".
        row->value = judged.value + judged.unit;
        row->incomplete = false;
        // A row that was not judged keeps its earlier state and abnormal mark; only its value and
        // incomplete flag change.
        if (judged.judged) {
            const bool refClock = judged.field == QLatin1String("refClock");
            row->abnormal = !judged.normal;
            // The reference clock row takes its fixed texts instead of the language table's.
            if (refClock)
                row->state = judged.normal ? refClockNormal : refClockAbnormal;
            else
                row->state = judged.normal ? t.zhNormal : t.zhUnusual;
        }
        model->itemChanged(row);
    }
    // The card is abnormal while any of its rows is; otherwise a card with a value
    // missing is incomplete, never normal.
    bool abnormal = false;
    bool incomplete = false;
    // All children count, including rows from earlier answers that this record did not touch.
    for (const EquipmentSelfTestDataModel::Item *row : node->children) {
        abnormal = abnormal || row->abnormal;
        incomplete = incomplete || row->incomplete;
    }
    node->abnormal = abnormal;
    node->incomplete = incomplete;
    // e.g. rows normal, normal and not reported give an incomplete card with the incomplete text;
    // one abnormal row makes the card abnormal whatever the others are.
    node->state = abnormal ? t.zhUnusual : incomplete ? t.zhSelfCheckIncomplete : t.zhNormal;
    model->itemChanged(node);
}

ControllerCheck *EQuipmentSelfTestWidget::checkController() const
{
    // qobject_cast gives null when the controller of the check kind is absent or of another type;
    // callers test for it.
    return qobject_cast<ControllerCheck *>(MainController::instance()->controller(kindOf(ReplyKind::Check)));
}

QString EQuipmentSelfTestWidget::judgeRun()
{
    // Cleared first, so whichever of the last answer and the guard comes second judges nothing.
    m_runOpen = false;
    const LanguageTable &t = languageTable();
    // A run never asked has no controller to consult and ends with the no-card text.
    ControllerCheck *check = m_runAsked ? checkController() : nullptr;
    // A run card type of 0 is treated as no card found.
    if (!check || check->runCardType() == 0)
        return t.zhSelfCheckNoCardTip;
    // The run is ended before its outcome is read, so later answers no longer count.
    check->endRun();
    // The same rules as the command line's: every sub-query answered, every value held.
    const SelfCheckOutcome outcome = check->outcome();
    if (outcome.complete())
        return QString();

    const QStringList missing = outcome.unreportedFields();
    // Only an output-unit run marks its missing fields in the tree.
    if (check->runCardType() == OutputUnit) {
        const QList<ComponentInfo *> &results = ControlDataModel::instance()->selfCheckModel.programResults;
        // The first program result, or an empty record when none came, is filled again with the
        // missing fields added; cardType is set so the record matches the node.
        ComponentInfo record;
        if (!results.isEmpty())
            record = *results.first();
        record.cardType = OutputUnit;
        fillRows(m_serverModel, m_serverModel->cardNode(OutputUnitLabel), record, missing);
        m_serverModel->announceLayoutChange();
    }
    // No answer at all, or a gap with no field named, gives the no-answer text with the port.
    if (outcome.nothingAnswered() || missing.isEmpty())
        return t.zhSelfCheckNoAnswerTip.arg(check->runPort());
    // The status row names a few; the tree shows them all.
    QStringList labels;
    // e.g. missing fields a to e give three labels and an ellipsis, joined by ", " in English or
    // by the ideographic comma otherwise.
    for (const QString &field : missing.mid(0, StatusFields))
        labels << rowLabel(field);
    if (missing.size() > StatusFields)
        labels << QStringLiteral("\u2026");
    return t.zhSelfCheckIncompleteTip.arg(
        check->runPort(), labels.join(m_english ? QStringLiteral(", ") : QStringLiteral("\u3001")));
}

void EQuipmentSelfTestWidget::reportRun(bool ok, bool timedOut, const QString &message)
{
    ST_ResultData r;
    r.resultType = ResultCode::SelfCheck;
    r.timedOut = timedOut;
    r.message = message;
    // Sent on the ResultModel instance's signal, so every listener of that signal receives it.
    emit ResultModel::instance()->signal_ResultModel_Changed(ok, r);
}

void EQuipmentSelfTestWidget::openTestButton()
{
    m_button->setEnabled(true);
}

void EQuipmentSelfTestWidget::closeLoading()
{
    m_loadTip->stopLoading();
    m_dialog->close();
}

void EQuipmentSelfTestWidget::guardTimeout()
{
    m_guardTimer->stop();
    // A run still open has not had its last answer: what came is all there is.
    const QString message = m_runOpen ? judgeRun() : QString();
    // With the dialog already closed, results came but the run may be incomplete: only a non-empty
    // message is reported, and not as timed out.
    if (!m_dialog->isVisible()) {
        if (!message.isEmpty())
            reportRun(false, false, message);
        return;
    }
    closeLoading();
    emit sigLoadding(100);
    // Still loading at the guard: the wait is reported as timed out, with judgeRun's text or an
    // empty one.
    reportRun(false, true, message);
}
