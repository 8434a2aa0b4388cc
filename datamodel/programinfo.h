#pragma once

#include <QMap>
#include <QObject>
#include <QString>

// What the program knows of one card: its type, where it answers and the version and
// build date of each firmware part. Held by value in FirewareModel's lists.
class ProgramInfo : public QObject
{
    Q_OBJECT
public:
    explicit ProgramInfo(QObject *parent = nullptr);
    // A copy takes every field but `spare`, which starts false.
    ProgramInfo(const ProgramInfo &other);
    ProgramInfo &operator=(const ProgramInfo &other);

    bool isPresent() const { return m_present == 1 && m_cardType != 0; }
    bool hasVersion(int part) const { return m_versions.contains(part); }
    QString version(int part) const { return m_versions.value(part); }
    QString date(int part) const { return m_dates.value(part); }
    void setVersion(int part, const QString &text) { m_versions.insert(part, text); }
    void setDate(int part, const QString &text) { m_dates.insert(part, text); }
    void clear();

    bool spare() const { return m_spare; }
    void setSpare(bool v) { m_spare = v; }
    int linkIndex() const { return m_linkIndex; }
    void setLinkIndex(int v) { m_linkIndex = v; }
    bool onCaptureList() const { return m_onCaptureList; }
    void setOnCaptureList(bool v) { m_onCaptureList = v; }
    QString portName() const { return m_portName; }
    void setPortName(const QString &v) { m_portName = v; }
    bool visited() const { return m_visited; }
    void setVisited(bool v) { m_visited = v; }
    int spareInt() const { return m_spareInt; }
    void setSpareInt(int v) { m_spareInt = v; }
    int cardId() const { return m_cardId; }
    void setCardId(int v) { m_cardId = v; }
    int slot() const { return m_slot; }
    void setSlot(int v) { m_slot = v; }
    int cardType() const { return m_cardType; }
    void setCardType(int v) { m_cardType = v; }
    int present() const { return m_present; }
    void setPresent(int v) { m_present = v; }
    int partGroup() const { return m_partGroup; }
    void setPartGroup(int v) { m_partGroup = v; }
    // The card's microcontroller sits in its bootloader with no firmware to start (its
    // flash was left half written): its MCU part needs its firmware before anything else
    // of the card answers. Found by the probe of a silent port.
    bool mcuInBootloader() const { return m_mcuInBootloader; }
    void setMcuInBootloader(bool v) { m_mcuInBootloader = v; }
    QMap<int, QString> versions() const { return m_versions; }
    QMap<int, QString> dates() const { return m_dates; }

private:
    void copyFields(const ProgramInfo &other);

    bool m_spare = false;
    int m_linkIndex = 0;
    bool m_onCaptureList = false;
    QString m_portName;
    bool m_visited = false;
    int m_spareInt = -1;
    int m_cardId = -1;
    int m_slot = -1;
    int m_cardType = 0;
    int m_present = 0;
    int m_partGroup = 12;
    bool m_mcuInBootloader = false;
    QMap<int, QString> m_versions;
    QMap<int, QString> m_dates;
};
