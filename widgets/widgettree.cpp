// The main window's firmware tree: the cards and parts the chassis reports, their
// installed and package versions, the version query, and the header box that follows the
// ticks.
#include "widgets/widget.h"

#include "common/languagetable.h"
#include "datamodel/controldatamodel.h"
#include "datamodel/firmwaretree.h"
#include "package/packagematcher.h"
#include "package/packagereader.h"
#include "systemcontrol/maincontroller.h"
#include "systemcontrol/shared/replykind.h"
#include "widgets/mymodel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTreeView>

namespace {

constexpr int VersionQuery = 2;
constexpr int ChangeProgramList = 1;
constexpr int ChangeVersions = 5;

bool componentSwitch(const QString &key)
{
    return ControlDataModel::instance()->inforOfConfig.componentEnabled(key);
}

} // namespace

void Widget::firewaremodel_data_change(int changeDataType, int)
{
    if (changeDataType == ChangeProgramList)
        rebuildTree();
    else if (changeDataType == ChangeVersions)
        copyVersions();
}

void Widget::rebuildTree()
{
    m_model->clearCards();
    const FirewareModel snapshot(ControlDataModel::instance()->firewareModel);
    FInfo built;
    const std::list<ST_OutputWidgetData> outputs =
        FirmwareTree::build(&built, snapshot.programs(), componentSwitch);
    for (FInfo *card : built.children)
        m_model->appendCard(card);
    built.children.clear();

    if (!m_pathEdit->text().isEmpty() && !m_package.descriptionPath.isEmpty()) {
        m_package.files = PackageReader::readPackageDescription(m_package.descriptionPath, m_package);
        PackageMatcher::matchTree(m_model->root(), m_package.files);
        showSigner();
    }
    applyPackageVersions();

    if (m_upgrading) {
        // Rebuilt during a run (Reconnect in producer mode): the fresh nodes are as
        // read-only as the old ones, the tree is shown at once, and the output page gets
        // its cards, and reads one, only when the run is over.
        setTreeReadOnly(true);
        closeLoadingTip();
        m_heldOutputs = outputs;
        m_outputsHeld = true;
    } else {
        emit sendfirewaretooutputwidget(outputs);
    }
    syncHeaderCheck();
    m_tree->expandAll();
    m_model->announceLayoutChange();
    setAlarmPaused(false);
    releaseDeviceLink();

    // The versions are asked for once by themselves after the first cards arrived, so
    // the operator does not have to press the check-version button.
    if (!m_firstTreeBuilt && !m_model->root()->children.isEmpty() && !boardWaitsForFirmware()) {
        m_firstTreeBuilt = true;
        refreshVersions(false);
    }
}

void Widget::copyVersions()
{
    const FirewareModel snapshot(ControlDataModel::instance()->firewareModel);
    FirmwareTree::copyVersions(m_model->root(), snapshot.programs());
    applyPackageVersions();
    // The chassis answered: an earlier failure of the firmware page is over (a self-check's
    // answers bring versions too, and its own failure stays).
    clearFailureTip(FirmwarePage);
    closeLoadingTip();
    m_tree->expandAll();
    m_model->announceLayoutChange();
    // A run asks for the versions after its restart: the run still holds the link.
    if (m_upgrading)
        return;
    setAlarmPaused(false);
    releaseDeviceLink();
}

void Widget::applyPackageVersions()
{
    FirmwareTree::applyPackageVersions(m_model->root(), m_package.files, m_package.versions);
}

void Widget::checkVersion_clicked()
{
    refreshVersions(true);
}

void Widget::refreshVersions(bool clearStatus)
{
    if (clearStatus)
        this->clearStatus();
    if (m_upgrading) {
        // The board hears nothing but the transfer; the versions are read after the run.
        m_versionsHeld = true;
        return;
    }
    // The reports pause only while a query is out: with no card nothing would release
    // them, and the chassis' alarm lights would go stale.
    if (m_model->root()->children.isEmpty())
        return;
    // Its link is closed and stays so until its MCU is written.
    if (boardWaitsForFirmware())
        return;
    setAlarmPaused(true);
    showLoadingTip();
    const QString port = m_model->root()->children.first()->portName;
    MainController::instance()->queryControllerLater({kindOf(ReplyKind::Fireware), VersionQuery, port});
}

void Widget::slot_updateBoardPort(QString port)
{
    for (FInfo *card : m_model->root()->children) {
        if (card->name == languageTable().zhBackPanel && card->fileName == QLatin1String("BACK")) {
            card->portName = port;
            if (!card->children.isEmpty())
                card->children.first()->portName = port;
        }
    }
}

void Widget::slot_updateVideoCapturePort(QString)
{
    // The capture card's tree follows the capture list; the window keeps it beside the
    // main tree without showing it.
    m_captureModel->clearCards();
    const QList<ProgramInfo> captures = ControlDataModel::instance()->firewareModel.capturePrograms();
    for (const ProgramInfo &record : captures) {
        if (FInfo *card = FirmwareTree::makeCard(record, componentSwitch))
            m_captureModel->appendCard(card);
    }
    m_captureModel->announceLayoutChange();
}

void Widget::slot_addVideoCaptureInfo(FInfo *info)
{
    if (info)
        m_captureModel->appendCard(info);
}

void Widget::slot_addBackboardInfo(FInfo *info)
{
    if (info)
        m_model->appendCard(info);
}

void Widget::header_checkbutton_click(int state)
{
    const bool checked = state != Qt::Unchecked;
    FirmwareTree::checkAll(m_captureModel->root(), checked);
    m_captureModel->announceLayoutChange();
    if (m_model->cardToggled()) {
        // The box followed a tick in the tree; the tree's other ticks stay as they are.
        m_model->setCardToggled(false);
        m_model->setPartToggled(false);
        return;
    }
    FirmwareTree::checkAll(m_model->root(), checked);
    m_model->announceLayoutChange();
}

void Widget::ChangeHeaderCheck(bool state)
{
    followTreeTicks(m_model, state);
}

void Widget::VideoCaptureChangeHeaderCheck(bool state)
{
    followTreeTicks(m_captureModel, state);
}

void Widget::followTreeTicks(MyModel *model, bool state)
{
    if (model->cardToggled()) {
        m_headerCheck->setCheckState(state ? Qt::Checked : Qt::Unchecked);
    } else if (model->partToggled()) {
        if (FirmwareTree::allCardsChecked(model->root())) {
            model->setCardToggled(false);
            m_headerCheck->setCheckState(Qt::Checked);
        } else {
            model->setCardToggled(true);
            m_headerCheck->setCheckState(Qt::Unchecked);
        }
    }
}
