#pragma once

#include "datamodel/usersettings.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollBar;
class SpinBox;

// The alarm page: for CPU, GPU and memory usage, whether the measure is reported and the
// two thresholds between normal operation, the first-level and the second-level alarm,
// with the light colour of each range. It starts from the values the host reports send
// (the user settings file, with the program configuration's for what was never saved) and
// only edits; the main window saves its values into the user settings file, which the
// host alarm reporters read in every cycle. The wheel scrolls the page, never a threshold.
// GUI thread only.
class EQuipmentAlarmWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ViewHeight = 426;
    static constexpr int ContentHeight = 580;
    static constexpr int WheelSteps = 20;

    explicit EQuipmentAlarmWidget(QWidget *parent = nullptr);

    // What the operator set for a measure: check box and the two spin box values.
    UserSettings::Alarm alarm(UserSettings::Measure measure) const;

public slots:
    void slot_SetVerticalScrollBar(int value);
    void slot_SetCpuWidgetControl(int state);
    void slot_SetGpuWidgetControl(int state);
    void slot_SetMemoryWidgetControl(int state);
    void slot_SetCpuSetLevel1Label(QString text);
    void slot_SetGpuSetLevel1Label(QString text);
    void slot_SetMemorySetLevel1Label(QString text);
    void slot_SetCpuSetLevel2Label(QString text);
    void slot_SetGpuSetLevel2Label(QString text);
    void slot_SetMemorySetLevel2Label(QString text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // The widgets of one measure.
    struct Group
    {
        QCheckBox *check = nullptr;
        SpinBox *normal = nullptr;
        SpinBox *level = nullptr;
        QLabel *level1Label = nullptr; // "<normal>%" and the text of zhTo
        QLabel *level2Label = nullptr; // the text of zhGreate and "<level>%"
        QPushButton *swatches[3] = {nullptr, nullptr, nullptr};
    };

    void buildGroup(int index, const QString &name, int headerTop, int bodyTop, bool check, int normal,
                    int level);
    void setGroupEnabled(Group &group, int state);
    void setLevel1Label(Group &group, const QString &text);
    void setLevel2Label(Group &group, const QString &text);

    bool m_english = true;
    QWidget *m_content = nullptr;
    QScrollBar *m_scrollBar = nullptr;
    Group m_groups[3]; // CPU, GPU, memory
};
