/*
 * Handles firmware identity and versions for the output unit. The constructor names each link
 * after its map key. readDeviceInfo either sends a version query, which is two requests (selector
 * 1, then 2) 100 ms apart on the calling thread, or reconnects every link. Replies of this
 * controller's kind come in through onReceiveEMBData. An identity reply replaces FirewareModel's
 * program list with one default output unit on the replying port. A version answer is decoded and
 * written into the first program's parts, chosen by its selector. Each change is announced through
 * ResultModel with change code 1 or 5.
 */
#include "systemcontrol/controllerfireware.h"

#include "datamodel/cardcatalogue.h"
#include "datamodel/controldatamodel.h"
#include "systemcomm/embcommands.h"
#include "systemcomm/embframe.h"
#include "systemcomm/serialportcontroller.h"
#include "systemcontrol/maincontroller.h"
#include "systemcontrol/resultmodel.h"

#include <QDebug>
#include <QThread>

namespace {

// Version answer data area.
constexpr int SelectorOffset = 1;
// A version answer needs 32 bytes for its version text and 68 for its date.
constexpr int VersionOffset = 16;
constexpr int VersionWidth = 16;
constexpr int DateOffset = 38;
constexpr int DateWidth = 30;
constexpr int SelectorMcuAndIcs = 1;
constexpr int SelectorFpga = 2;

// What the model change announcements carry.
constexpr int ChangeProgramList = 1;
constexpr int ChangeVersions = 5;

// Empty when the data does not hold all width bytes from offset. Otherwise the field is cut at its
// first NUL: a 16-byte field holding "V1.2" and then NULs gives "V1.2", and one with no NUL keeps
// all 16 bytes.
QString asciiField(const QByteArray &data, int offset, int width)
{
    if (data.size() < offset + width)
        return QString();
    const QByteArray field = data.mid(offset, width);
    const int end = field.indexOf('\0');
    return QString::fromLatin1(end < 0 ? field : field.left(end));
}

} // namespace

ControllerFireware::ControllerFireware(const LinkMap &links, QObject *parent) : IControlBase(links, parent)
{
    // Each link answers under the name it is registered with.
    for (auto it = m_links.cbegin(); it != m_links.cend(); ++it) {
        if (it.value())
            it.value()->setPortName(it.key().toStdString());
    }
}

// The selector needs at least 2 bytes. A 40-byte answer gives a selector and a version but an
// empty date.
ControllerFireware::VersionAnswer ControllerFireware::decodeVersionAnswer(const QByteArray &data)
{
    VersionAnswer answer;
    if (data.size() > SelectorOffset)
        answer.selector = quint8(data.at(SelectorOffset));
    answer.version = asciiField(data, VersionOffset, VersionWidth);
    answer.date = asciiField(data, DateOffset, DateWidth);
    return answer;
}

void ControllerFireware::readDeviceData(int, QString) {}

void ControllerFireware::writeDeviceData(int, QString) {}

void ControllerFireware::writeDeviceInfo(int, const QString &) {}

void ControllerFireware::readDeviceInfo(int code, const QString &text)
{
    switch (code) {
    case CodeVersionQuery:
        sendVersionQuery(text);
        break;
    case CodeReconnect:
        reconnectAll();
        break;
    default:
        break;
    }
}

void ControllerFireware::sendVersionQuery(const QString &portName)
{
    if (!selectLink(portName))
        return; // no link for that port: dropped silently
    sendOnCurrentLink(versionRequest(1));
    // The calling thread blocks here for VersionRequestGapMs.
    QThread::msleep(VersionRequestGapMs);
    sendOnCurrentLink(versionRequest(2));
}

// Three payload bytes, all zero except byte 1, which holds the selector.
QByteArray ControllerFireware::versionRequest(quint8 selector)
{
    QByteArray payload(3, '\0');
    payload[1] = char(selector);
    return buildEmbFrame(false, EmbCommand::Version, payload);
}

void ControllerFireware::reconnectAll()
{
    // Without links there is nothing to reconnect, so the controllers themselves are started.
    if (m_links.isEmpty()) {
        MainController *main = MainController::instance();
        // The controllers and links are made in the GUI thread; a call from the window's
        // queue asks it to start them there, with the handshakes back on the queue.
        if (QThread::currentThread() == main->thread())
            main->initControllers();
        else
            QMetaObject::invokeMethod(main, [main] { main->startControllers(); }, Qt::QueuedConnection);
        return;
    }
    // Null entries in the map are skipped, here as in the constructor.
    for (auto it = m_links.cbegin(); it != m_links.cend(); ++it) {
        if (it.value())
            it.value()->reconnect();
    }
}

void ControllerFireware::onReceiveEMBData(CommonType::ST_CmdType type, UnPackgePara para)
{
    if (type.kind != Kind)
        return;
    // Other codes of this kind are ignored.
    if (type.code == ReplyCode::Identity)
        handleIdentity(type.text);
    else if (type.code == ReplyCode::VersionAnswer)
        handleVersionAnswer(para);
}

// The whole list is replaced, so versions stored earlier are dropped. The unit is placed in slot
// 0, off the capture list.
void ControllerFireware::handleIdentity(const QString &portName)
{
    ProgramInfo unit = FirewareModel::defaultOutputUnit();
    unit.setPortName(portName);
    unit.setOnCaptureList(false);
    unit.setSlot(0);
    FirewareModel &model = ControlDataModel::instance()->firewareModel;
    model.setPrograms({unit});
    emit ResultModel::instance()->signal_autoSyncModelData_Changed(ChangeProgramList, 0);
}

void ControllerFireware::handleVersionAnswer(const UnPackgePara &para)
{
    const QByteArray data = para.data();
    const VersionAnswer answer = decodeVersionAnswer(data);

    FirewareModel &model = ControlDataModel::instance()->firewareModel;
    QList<ProgramInfo> programs = model.programs();
    // An answer that arrives before any identity still gets a record to land in.
    if (programs.isEmpty())
        programs.append(FirewareModel::defaultOutputUnit());
    ProgramInfo &card = programs.first();
    QList<int> parts;
    // Selector 1 writes one version and date into all four of MCU, IC1, IC2 and IC3. Any other
    // selector changes no part, but the list is still written back and announced.
    if (answer.selector == SelectorMcuAndIcs)
        parts = {CommonType::MCU, CommonType::IC1, CommonType::IC2, CommonType::IC3};
    else if (answer.selector == SelectorFpga)
        parts = {CommonType::FPGA};
    for (int part : parts) {
        card.setVersion(part, answer.version);
        card.setDate(part, answer.date);
    }
    model.setPrograms(programs);
    emit ResultModel::instance()->signal_autoSyncModelData_Changed(ChangeVersions, 0);
}
