// The output settings page: the rules that keep the widgets consistent with the card
// class, the layout, the output mode and split mode, and the showing of a read-back.
#include "outputsetwidget.h"

#include "applog/applogmacros.h"
#include "common/languagetable.h"
#include "datamodel/controldatamodel.h"
#include "datamodel/timingcalculator.h"
#include "systemcomm/linkregistry.h"
#include "widgets/combobox.h"
#include "widgets/spinbox.h"
#include "widgets/splitmoderadiobutton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDebug>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace {

using CardClass = OutputChoices::CardClass;
using OutputMode = OutputChoices::OutputMode;

// Rates are matched as the frame-rate lists write them: up to six significant digits.
QString rateText(float rate)
{
    // The 'g' format drops trailing zeros, so 60.0f becomes "60" and 23.976f becomes "23.976",
    // matching list entries written without a fixed number of decimals.
    return QString::number(double(rate), 'g', 6);
}

void fill(QComboBox *box, const QStringList &entries)
{
    // Signals are not blocked here, so anything connected to the box sees the clear (index -1) and
    // then index 0 when the first entry is added.
    box->clear();
    box->addItems(entries);
}

// A chassis answered the handshake on some port. Without one, the cards the window lists
// are the firmware model's default, which no chassis reported.
bool chassisAnswered()
{
    // Returns at the first entry whose link state is Linked; an empty registry gives false.
    for (const LinkRegistry::Entry &entry : LinkRegistry::entries()) {
        if (entry.linkState == LinkRegistry::Linked)
            return true;
    }
    return false;
}

// Unchecks every button of an exclusive group (or of auto-exclusive siblings).
void uncheckAll(const QList<QAbstractButton *> &buttons, QButtonGroup *group)
{
    // An exclusive group will not let its checked button be unchecked, so exclusivity is switched
    // off for the loop and restored after it.
    if (group)
        group->setExclusive(false);
    for (QAbstractButton *b : buttons) {
        // Each button's own auto-exclusive setting is saved and put back, since auto-exclusive
        // siblings refuse to be unchecked in the same way.
        const bool autoExclusive = b->autoExclusive();
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(autoExclusive);
    }
    if (group)
        group->setExclusive(true);
}

} // namespace

QString OutputSetWidget::currentCard() const
{
    // Empty when the selector holds no cards.
    return m_cardSelector->currentText();
}

OutputChoices::CardClass OutputSetWidget::cardClass() const
{
    return OutputChoices::cardClassOf(currentCard());
}

bool OutputSetWidget::mode2KChecked() const
{
    return m_mode2KRadio->isChecked();
}

bool OutputSetWidget::mode4KChecked() const
{
    return m_mode4KRadio->isChecked();
}

int OutputSetWidget::checkedSplitMode() const
{
    return m_splitGroup->checkedId(); // -1 (NoSplit) when none is checked
}

// ---------------------------------------------------------------- card list and class

void OutputSetWidget::slot_FrommainwidgetTodata(std::list<ST_OutputWidgetData> outputsetdata)
{
    // The list and the name-to-number map are rebuilt from scratch on every call. A repeated
    // display name is listed twice but keeps the number of its last card.
    QStringList names;
    m_cardNumbers.clear();
    const bool answered = chassisAnswered();
    if (answered) {
        for (const ST_OutputWidgetData &card : outputsetdata) {
            names << card.displayName;
            m_cardNumbers[card.displayName] = card.cardNumber;
        }
    } else if (!outputsetdata.empty()) {
        qInfo() << "no chassis answered: the output cards listed are not shown";
    }
    // The tip shows only while no chassis answered; with a chassis the placeholder is cleared.
    m_cardSelector->setPlaceholderText(answered ? QString() : languageTable().zhNoChassisAnsweredTip);
    // With no chassis, names is empty, so the page takes the empty-list path below: everything is
    // cleared and disabled, and no card is read.
    slot_ChildCardSelected(names);
}

void OutputSetWidget::slot_ChildCardSelected(QStringList childCards)
{
    // No cards: both lists are cleared with their signals blocked so no card or interface handler
    // runs, and the page shows nothing as known.
    if (childCards.isEmpty()) {
        {
            const QSignalBlocker block(m_cardSelector);
            m_cardSelector->clear();
        }
        {
            const QSignalBlocker block(m_interfaceSelector);
            m_interfaceSelector->clear();
        }
        for (QWidget *w :
             std::initializer_list<QWidget *>{m_cardSelector, m_passThroughBox, m_outputRefreshButton,
                                              m_resolutionSelector, m_frameRateSelector, m_resetButton})
            w->setEnabled(false);
        showUnknown();
        return;
    }
    {
        // The card is chosen below, once; filling the list must not read every card.
        const QSignalBlocker block(m_cardSelector);
        m_cardSelector->clear();
        m_cardSelector->addItems(childCards);
        m_cardSelector->setCurrentIndex(0);
    }
    // Resolution and frame rate stay disabled here; the preset and custom layouts enable them once
    // the card's values are shown.
    m_cardSelector->setEnabled(true);
    m_resetButton->setEnabled(true);
    m_passThroughBox->setEnabled(true);
    m_outputRefreshButton->setEnabled(true);
    m_resolutionSelector->setEnabled(false);
    m_frameRateSelector->setEnabled(false);
    // The first card is chosen explicitly, which refills its lists and starts its read.
    slot_ChildCardSelectedWdiget(childCards.first());
}

void OutputSetWidget::slot_ChildCardSelectedWdiget(QString curentString)
{
    // Shown again for every card because the SDI case below hides it; showUnknown checks isHidden
    // to keep SDI on the preset layout.
    m_customRadio->show();
    const CardClass cls = OutputChoices::cardClassOf(curentString);
    {
        // Refilling the interface list is no choice of the operator's: nothing is written.
        const QSignalBlocker block(m_interfaceSelector);
        m_interfaceSelector->clear();
        m_interfaceSelector->addItems(OutputChoices::interfaceEntries(cls, languageTable().zhInterface));
    }
    switch (cls) {
    case CardClass::Card4K:
    case CardClass::MultiOutput:
        m_interfaceSelector->setEnabled(true);
        m_passThroughBox->setEnabled(true);
        m_outputRefreshButton->setEnabled(true);
        // A multi-output card gets the 2K-mode list only while 2K mode is checked; otherwise,
        // including when no mode is checked, it gets the 4K-mode list.
        fill(m_resolutionSelector, cls == CardClass::MultiOutput && mode2KChecked()
                                       ? OutputChoices::resolutions2KMode()
                                       : OutputChoices::resolutions4KMode());
        break;
    case CardClass::Dvi:
    case CardClass::Hdmi2K:
        m_passThroughBox->setEnabled(false);
        m_outputRefreshButton->setEnabled(false);
        m_interfaceSelector->setEnabled(false);
        fill(m_resolutionSelector, OutputChoices::resolutions2KCard());
        break;
    case CardClass::Sdi:
        // SDI has no custom timing, so preset is forced and custom is hidden below.
        m_presetRadio->setEnabled(true);
        m_presetRadio->setChecked(true);
        m_customRadio->hide();
        m_passThroughBox->setEnabled(false);
        m_outputRefreshButton->setEnabled(false);
        m_interfaceSelector->setEnabled(false);
        fill(m_resolutionSelector, OutputChoices::resolutionsSdi());
        break;
    case CardClass::None:
        // An unknown class gets no resolutions at all.
        m_resolutionSelector->clear();
        break;
    }
    // Every class starts with the rates up to 60; a preset resolution later replaces them with the
    // choices for that size.
    m_frameRateSelector->clear();
    m_frameRateSelector->addItems(OutputChoices::frameRatesTo60());
    // The lists are the class's; what the card has set is unknown until it answers.
    showUnknown();
    // Starts the read of the newly selected card after the page has been set to unknown.
    startRead();
}

// ---------------------------------------------------------------- layouts

void OutputSetWidget::slot_PresetButtonClicked(bool)
{
    // The preset layout hides the size boxes, the advanced checkbox and every advanced widget,
    // leaving only the resolution and frame-rate lists.
    for (QWidget *w : std::initializer_list<QWidget *>{m_widthLabel, m_widthBox, m_heightLabel, m_heightBox,
                                                       m_advancedBox})
        w->hide();
    for (QWidget *w : m_advancedWidgets)
        w->hide();
    m_resolutionLabel->show();
    m_resolutionSelector->show();
    // With pass-through on, the card's own timing is used, so both lists are locked.
    const bool free = !m_passThroughBox->isChecked();
    m_resolutionSelector->setEnabled(free);
    m_frameRateSelector->setEnabled(free);
    // Rebuilds the rate list for the shown resolution (with 60 preferred). The card's rate then
    // takes over only when the list holds its text; a rate of 0 while unknown normally leaves 60
    // or the first entry.
    slot_SetAdvancedConfiguration(m_resolutionSelector->currentText());
    const int index = m_frameRateSelector->findText(rateText(m_frameRate));
    if (index >= 0)
        m_frameRateSelector->setCurrentIndex(index);
}

void OutputSetWidget::slot_CustomButtonClicked(bool)
{
    m_resolutionLabel->hide();
    m_resolutionSelector->hide();
    m_frameRateSelector->show();
    m_frameRateSelector->setEnabled(true);
    m_frameRateSelector->clear();
    m_frameRateSelector->addItems(OutputChoices::frameRatesTo60());

    const bool free = !m_passThroughBox->isChecked();
    // The page's size is copied before the bounds change and is put into the boxes after them.
    const int width = m_width;
    const int height = m_height;
    // In 2K mode a checked split mode that OutputChoices knows sets the bounds; with no split or
    // an unknown one, 2K mode's ranges apply. Every other case, including cards without modes,
    // uses the 4K ranges.
    if (mode2KChecked()) {
        const OutputChoices::SplitModeInfo *split = OutputChoices::splitModeInfo(checkedSplitMode());
        if (split)
            setSizeBounds(split->width, split->height);
        else
            setSizeBounds(OutputChoices::widthRange(OutputMode::Mode2K),
                          OutputChoices::heightRange(OutputMode::Mode2K));
    } else {
        setSizeBounds(OutputChoices::widthRange(OutputMode::Mode4K),
                      OutputChoices::heightRange(OutputMode::Mode4K));
    }
    for (QWidget *w : std::initializer_list<QWidget *>{m_widthLabel, m_widthBox, m_heightLabel, m_heightBox})
        w->show();
    m_widthBox->setValue(width);
    m_heightBox->setValue(height);
    m_widthBox->setEnabled(free);
    m_heightBox->setEnabled(free);

    m_advancedBox->show();
    m_advancedBox->setChecked(false);
    // Advanced timing is offered only without pass-through and outside 2K mode.
    m_advancedBox->setEnabled(free && !mode2KChecked());
    for (QWidget *w : m_advancedWidgets)
        w->show();
    // The advanced widgets are visible but stay disabled until the advanced checkbox is checked.
    setAdvancedEnabled(false);

    // The card's rate (as read or as last written); none while it is unknown.
    const int index = m_frameRate > 0 ? m_frameRateSelector->findText(rateText(m_frameRate)) : -1;
    // An index of -1 leaves no rate selected, so an unknown rate is never shown as a choice.
    m_frameRateSelector->setCurrentIndex(index);

    // Only the first visit to the custom layout computes a timing from the box size; later visits
    // keep the values already shown.
    if (!m_customShown) {
        m_customShown = true;
        slot_HVConfig();
    }
}

void OutputSetWidget::setAdvancedEnabled(bool enabled)
{
    for (QWidget *w : m_advancedWidgets)
        w->setEnabled(enabled);
}

void OutputSetWidget::slot_AdvancedSettingCheck(int state)
{
    // Checking also reapplies the polarity rule, which may disable the polarity buttons again for
    // wide outputs.
    if (state == Qt::Checked) {
        setAdvancedEnabled(true);
        applyPolarityRule();
    } else {
        setAdvancedEnabled(false);
    }
}

void OutputSetWidget::applyPolarityRule()
{
    if (!m_advancedBox->isChecked())
        return;
    // Polarity can be chosen only below 4096 pixels wide: a width of 3840 enables the four
    // buttons, while 4096 disables them.
    const bool enabled = m_widthBox->value() < 4096;
    for (QRadioButton *r : {m_hPlus, m_hMinus, m_vPlus, m_vMinus})
        r->setEnabled(enabled);
}

void OutputSetWidget::setSizeBounds(const OutputChoices::SizeRange &width,
                                    const OutputChoices::SizeRange &height)
{
    m_widthBox->setLowerClamp(width.minimum);
    m_widthBox->setUpperClamp(width.maximum);
    m_widthBox->setSingleStep(width.step);
    m_heightBox->setLowerClamp(height.minimum);
    m_heightBox->setUpperClamp(height.maximum);
    m_heightBox->setSingleStep(height.step);
}

// ---------------------------------------------------------------- frame rates and timing

void OutputSetWidget::slot_SetAdvancedConfiguration(QString frame)
{
    // "1920*1080" gives 1920 and 1080. Text without exactly one '*', such as an empty string,
    // keeps the size chosen before, which lets showRecord set the size itself and then pass an
    // empty string.
    const QStringList parts = frame.split(QLatin1Char('*'));
    if (parts.size() == 2) {
        m_selectedWidth = parts.at(0).toInt();
        m_selectedHeight = parts.at(1).toInt();
    }
    m_frameRateSelector->clear();
    // The choices depend on the card class, the split mode, the output mode (4K whenever 2K is not
    // checked) and the selected size.
    const QStringList choices = TimingCalculator::frameRateChoices(
        cardClass(), checkedSplitMode(), mode2KChecked() ? OutputMode::Mode2K : OutputMode::Mode4K,
        m_selectedWidth, m_selectedHeight);
    for (const QString &rate : choices)
        m_frameRateSelector->addItem(QIcon(), rate);
    // 60 is preferred when offered; otherwise the first entry stays current, since adding to an
    // empty combo box selects index 0.
    const int sixty = m_frameRateSelector->findText(QStringLiteral("60"));
    if (sixty >= 0)
        m_frameRateSelector->setCurrentIndex(sixty);
}

void OutputSetWidget::slot_SetFrame(QString frame)
{
    // The rate is stored whenever the preset button exists and is checkable; whether it is checked
    // is not tested.
    if (m_presetRadio && m_presetRadio->isCheckable())
        m_selectedRate = frame;
}

void OutputSetWidget::slot_HVConfig(int)
{
    // Nothing is done before the boxes exist or while they hold 0, which is what showUnknown puts
    // in them.
    if (!m_widthBox || !m_heightBox || m_widthBox->value() <= 0 || m_heightBox->value() <= 0)
        return;
    m_width = m_widthBox->value();
    m_height = m_heightBox->value();
    applyPolarityRule();
    TimingResult t;
    // While the card's rate is unknown (0), the timing is calculated for 60 Hz.
    const float rate = m_frameRate > 0 ? m_frameRate : 60.0f;
    // A non-zero result means no timing was found; the members and boxes keep their values.
    if (TimingCalculator::calcTiming(TimingCalculator::StandardAny, m_width, m_height, rate, t) != 0)
        return;
    // Only with advanced timing checked do the members take the calculated timing, including its
    // active size. Without it, the calculated values only fill the boxes below.
    if (m_advancedBox->isChecked()) {
        m_hFront = t.hFrontPorch;
        m_hSync = t.hSync;
        m_hTotal = t.hTotal();
        m_hBack = t.hBackPorch();
        m_vFront = t.vFrontPorch;
        m_vSync = t.vSync;
        m_vTotal = t.vTotal();
        m_vBack = t.vBackPorch();
        m_width = t.hActive;
        m_height = t.vActive;
    }
    m_hFrontBox->setValue(t.hFrontPorch);
    m_vFrontBox->setValue(t.vFrontPorch);
    m_hSyncBox->setValue(t.hSync);
    m_vSyncBox->setValue(t.vSync);
    m_hTotalBox->setValue(t.hTotal());
    m_vTotalBox->setValue(t.vTotal());
    // A new calculation always resets both polarities to plus.
    m_hPlus->setChecked(true);
    m_vPlus->setChecked(true);
}

void OutputSetWidget::applyPorchRule()
{
    if (!m_advancedBox->isChecked() || !m_hTotalBox || !m_vTotalBox)
        return;
    m_hFront = m_hFrontBox->value();
    m_vFront = m_vFrontBox->value();
    m_hSync = m_hSyncBox->value();
    m_vSync = m_vSyncBox->value();
    const int width = m_widthBox->value();
    const int height = m_heightBox->value();
    // The back porch is what the total leaves over. For example, total 2200, width 1920, front 88
    // and sync 44 give a back porch of 148.
    m_hBack = m_hTotalBox->value() - m_hFront - m_hSync - width;
    // Clamping the total keeps the horizontal back porch between 16 and 4063. With the numbers
    // above, the total must lie within 2068..6115.
    m_hTotalBox->setLowerClamp(width + m_hFront + m_hSync + 16);
    m_hTotalBox->setUpperClamp(width + m_hFront + m_hSync + 4063);
    m_vBack = m_vTotalBox->value() - m_vFront - m_vSync - height;
    // The vertical back porch is kept between 4 and 4090 in the same way.
    m_vTotalBox->setLowerClamp(height + m_vFront + m_vSync + 4);
    m_vTotalBox->setUpperClamp(height + m_vFront + m_vSync + 4090);
}

void OutputSetWidget::slot_HFrontShoulderConfig(int)
{
    // Both handlers only recompute the back porches and total bounds; neither changes the active
    // size.
    applyPorchRule();
}

void OutputSetWidget::slot_SynchronizationConfig(int)
{
    applyPorchRule();
}

// ---------------------------------------------------------------- pass-through, modes, split

void OutputSetWidget::slot_ResolutionTransmissionCheck(int state)
{
    // Only the multi-output card has output modes; the other cards offer interfaces or
    // not by their class.
    if (cardClass() != CardClass::MultiOutput)
        m_interfaceSelector->setEnabled(OutputChoices::offersInterfaces(cardClass()));
    else if (mode2KChecked())
        m_interfaceSelector->setEnabled(false);
    else if (mode4KChecked())
        m_interfaceSelector->setEnabled(true);
    // Pass-through locks both layouts, Refresh, Apply and both lists, so only the card's own
    // timing applies.
    const bool free = state != Qt::Checked;
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_presetRadio, m_customRadio, m_timingRefreshButton, m_applyButton,
                                          m_resolutionSelector, m_frameRateSelector})
        w->setEnabled(free);
    // Both states end in the custom layout, so the size boxes show the card's size. The custom
    // button is checked even when it has just been disabled.
    m_customRadio->setChecked(true);
    slot_CustomButtonClicked(true);
}

void OutputSetWidget::setSplitButtonsEnabled(bool enabled)
{
    for (SplitModeRadioButton *b : m_splitButtons)
        b->setEnabled(enabled);
}

// 2K mode selects its default resolution, takes the interface and pass-through away, disables
// advanced timing and opens the split buttons; 4K mode does the reverse and keeps the first
// resolution entry.
void OutputSetWidget::apply2KMode()
{
    fill(m_resolutionSelector, OutputChoices::resolutions2KMode());
    m_resolutionSelector->setCurrentText(OutputChoices::defaultResolution2KMode());
    setSizeBounds(OutputChoices::widthRange(OutputMode::Mode2K),
                  OutputChoices::heightRange(OutputMode::Mode2K));
    m_interfaceSelector->setEnabled(false);
    m_passThroughBox->setEnabled(false);
    setSplitButtonsEnabled(true);
    m_advancedBox->setEnabled(false);
}

void OutputSetWidget::apply4KMode()
{
    fill(m_resolutionSelector, OutputChoices::resolutions4KMode());
    setSizeBounds(OutputChoices::widthRange(OutputMode::Mode4K),
                  OutputChoices::heightRange(OutputMode::Mode4K));
    m_interfaceSelector->setEnabled(true);
    m_passThroughBox->setEnabled(true);
    setSplitButtonsEnabled(false);
    m_advancedBox->setEnabled(true);
}

void OutputSetWidget::applySplitRule(int splitMode)
{
    const OutputChoices::SplitModeInfo *split = OutputChoices::splitModeInfo(splitMode);
    // Any split mode OutputChoices does not describe (including -1, none) falls back to 2K mode's
    // list, default and bounds, as 2x2 does.
    if (!split || splitMode == OutputChoices::Split2x2) {
        // 2x2 is 2K mode's own list and bounds.
        fill(m_resolutionSelector, OutputChoices::resolutions2KMode());
        m_resolutionSelector->setCurrentText(OutputChoices::defaultResolution2KMode());
        setSizeBounds(OutputChoices::widthRange(OutputMode::Mode2K),
                      OutputChoices::heightRange(OutputMode::Mode2K));
        return;
    }
    fill(m_resolutionSelector, split->resolutions());
    m_resolutionSelector->setCurrentText(QLatin1String(split->defaultResolution));
    setSizeBounds(split->width, split->height);
}

// ---------------------------------------------------------------- read-back

void OutputSetWidget::slot_SetOutPutData(int, int)
{
    KLOG_INFO("begin slot_SetOutPutData");
    // Receiving the read-back lifts the alarm pause on the shared model.
    ControlDataModel *data = ControlDataModel::instance();
    data->equipmentAlarmDataModel.alarmPaused = false;
    m_records.clear();
    // Copies of the model's records are kept; every copy is stamped with the card the read was
    // sent for.
    for (const OutputTimingRecord *r : data->rOutputSetDataModel.timingRecords) {
        OutputTimingRecord copy = *r;
        // The card answers for the card the read was sent for; no reply names it.
        copy.cardIndex = m_readCard;
        m_records << copy;
    }
    // A card missing from the map gives 0.
    const int number = m_cardNumbers.value(currentCard(), 0);
    {
        const QSignalBlocker block(m_interfaceSelector);
        // Since every copy carries m_readCard, either all records are shown, the last one's values
        // winning, or none is shown when the selection has moved to another card since the read
        // was sent. Interface signals stay blocked throughout, so the interface set from the
        // record does not reach the selector's slots.
        for (const OutputTimingRecord &r : m_records) {
            if (r.cardIndex == number)
                showRecord(r);
        }
    }
    KLOG_INFO("end slot_SetOutPutData");
}

void OutputSetWidget::showRecord(const OutputTimingRecord &r)
{
    m_hFront = r.hFrontPorch;
    m_hSync = r.hSync;
    m_hBack = r.hBackPorch;
    // Totals are rebuilt from the parts: 1920 active + 88 + 44 + 148 gives 2200.
    m_hTotal = r.hFrontPorch + r.hSync + r.hBackPorch + r.hActive;
    m_vFront = r.vFrontPorch;
    m_vSync = r.vSync;
    m_vBack = r.vBackPorch;
    m_vTotal = r.vFrontPorch + r.vSync + r.vBackPorch + r.vActive;
    {
        const QSignalBlocker b1(m_hFrontBox), b2(m_hSyncBox), b3(m_hTotalBox), b4(m_vFrontBox),
            b5(m_vSyncBox), b6(m_vTotalBox);
        m_hFrontBox->setValue(m_hFront);
        m_hSyncBox->setValue(m_hSync);
        m_hTotalBox->setValue(m_hTotal);
        m_vFrontBox->setValue(m_vFront);
        m_vSyncBox->setValue(m_vSync);
        m_vTotalBox->setValue(m_vTotal);
    }
    // The card reports the rate in hundredths: a snapped 5994 becomes 59.94.
    m_frameRate = TimingCalculator::snapFrameRate(r.frameRate100) / 100.0f;
    // The custom layout starts from the card's size, whichever layout shows it now.
    m_width = r.hActive;
    m_height = r.vActive;
    (r.hPolarity == 1 ? m_hPlus : m_hMinus)->setChecked(true);
    (r.vPolarity == 1 ? m_vPlus : m_vMinus)->setChecked(true);

    {
        const QSignalBlocker block(m_splitGroup);
        // The split button with the reported id is checked; with no such button, whatever was
        // checked is unchecked so no split mode is shown.
        if (QAbstractButton *b = m_splitGroup->button(r.splitMode)) {
            b->setChecked(true);
        } else if (QAbstractButton *checked = m_splitGroup->checkedButton()) {
            m_splitGroup->setExclusive(false);
            checked->setChecked(false);
            m_splitGroup->setExclusive(true);
        }
    }
    // Output and split modes are the multi-output card's; every other card keeps the
    // lists and states of its class (read-backs are shown for any card that was read).
    const bool fourK = r.outputMode == int(OutputMode::Mode4K);
    // The mode radios are checked, with their group's signals blocked, and enabled only for the
    // multi-output card.
    const bool modes = cardClass() == CardClass::MultiOutput;
    if (modes) {
        const QSignalBlocker block(m_modeGroup);
        (fourK ? m_mode4KRadio : m_mode2KRadio)->setChecked(true);
    }
    m_mode2KRadio->setEnabled(modes);
    m_mode4KRadio->setEnabled(modes);
    // Outside the multi-output card, pass-through is offered only to the 4K card.
    if (!modes) {
        // The class's list, as the card selection left it.
        m_passThroughBox->setEnabled(cardClass() == CardClass::Card4K);
    } else if (fourK) {
        fill(m_resolutionSelector, OutputChoices::resolutions4KMode());
        setSizeBounds(OutputChoices::widthRange(OutputMode::Mode4K),
                      OutputChoices::heightRange(OutputMode::Mode4K));
        m_passThroughBox->setEnabled(true);
    } else {
        fill(m_resolutionSelector, OutputChoices::resolutions2KMode());
        setSizeBounds(OutputChoices::widthRange(OutputMode::Mode2K),
                      OutputChoices::heightRange(OutputMode::Mode2K));
        // In 2K mode a checked split mode then replaces the 2K list and bounds with its own.
        applySplitRule(checkedSplitMode());
        m_passThroughBox->setEnabled(false);
    }
    setSplitButtonsEnabled(modes && !fourK);

    // The record picks one of three layouts: pass-through, custom timing or preset. Each first
    // sets the pass-through state, since the pass-through handler switches to the custom layout.
    if (r.passThrough == 1) {
        m_passThroughBox->setChecked(true);
        slot_ResolutionTransmissionCheck(Qt::Checked);
        m_widthBox->setValue(r.hActive);
        m_heightBox->setValue(r.vActive);
    } else if (r.customTiming != 0) {
        slot_ResolutionTransmissionCheck(Qt::Unchecked);
        m_passThroughBox->setChecked(false);
        m_customRadio->setChecked(true);
        slot_CustomButtonClicked(true);
        m_widthBox->setValue(r.hActive);
        m_heightBox->setValue(r.vActive);
    } else {
        slot_ResolutionTransmissionCheck(Qt::Unchecked);
        m_passThroughBox->setChecked(false);
        m_presetRadio->setChecked(true);
        slot_PresetButtonClicked(true);
        // The list is searched for the card's size written as, for example, "1920*1080".
        const QString size = QStringLiteral("%1*%2").arg(r.hActive).arg(r.vActive);
        // A size the list does not offer is shown as the card's own, with no entry chosen:
        // an entry would look set, and one Apply would write it.
        selectOrNone(m_resolutionSelector, size, languageTable().zhTimingNotInListTip.arg(size));
        // The frame rates follow the resolution shown.
        if (m_resolutionSelector->currentIndex() >= 0) {
            // A listed size rebuilds the rates from the entry; an unlisted one sets the size
            // directly and passes empty text, which keeps it.
            slot_SetAdvancedConfiguration(m_resolutionSelector->currentText());
        } else {
            m_selectedWidth = r.hActive;
            m_selectedHeight = r.vActive;
            slot_SetAdvancedConfiguration(QString());
        }
    }
    // The interface the card reports, pass-through or not.
    if (m_interfaceSelector->count() == 1)
        m_interfaceSelector->setCurrentIndex(0);
    else if (r.interfaceIndex > 0 && r.interfaceIndex <= m_interfaceSelector->count())
        m_interfaceSelector->setCurrentIndex(r.interfaceIndex - 1);
    else
        m_interfaceSelector->setCurrentIndex(-1);
    // The card's rate is selected when listed, and a dash is shown otherwise.
    selectOrNone(m_frameRateSelector, rateText(m_frameRate), QStringLiteral("\u2014"));
    m_resetButton->setEnabled(true);
    // From here the page counts as showing the card's values, until showUnknown clears them.
    m_known = true;
}

void OutputSetWidget::selectOrNone(QComboBox *box, const QString &text, const QString &placeholder)
{
    const QSignalBlocker block(box);
    // The match is exact and case-sensitive. Empty text never matches, so it always leaves no
    // entry selected; the placeholder shows only while nothing is selected.
    const int index = text.isEmpty() ? -1 : box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setPlaceholderText(index < 0 ? placeholder : QString());
    box->setCurrentIndex(index);
}

void OutputSetWidget::showUnknown()
{
    m_known = false;
    // Both the known rate and any pending write's rate are forgotten.
    m_frameRate = 0.0f;
    m_pendingRate = 0.0f;
    // Reset and Refresh stay usable whenever a card is listed; Apply always waits for values.
    const bool card = m_cardSelector->count() > 0;
    m_resetButton->setEnabled(card);
    m_timingRefreshButton->setEnabled(card);
    m_applyButton->setEnabled(false);

    selectOrNone(m_interfaceSelector, QString(), QString());
    m_interfaceSelector->setEnabled(false);
    m_passThroughBox->setChecked(false);
    m_passThroughBox->setEnabled(false);
    // An SDI card has the preset layout only: that much is known.
    if (!m_customRadio->isHidden())
        uncheckAll({m_presetRadio, m_customRadio}, nullptr);
    m_presetRadio->setEnabled(false);
    m_customRadio->setEnabled(false);
    selectOrNone(m_resolutionSelector, QString(), QString());
    selectOrNone(m_frameRateSelector, QString(), QString());
    m_resolutionSelector->setEnabled(false);
    m_frameRateSelector->setEnabled(false);

    m_advancedBox->setChecked(false);
    m_advancedBox->setEnabled(false);
    // The boxes are zeroed with their signals blocked; slot_HVConfig also ignores a zero size.
    for (SpinBox *b : {m_widthBox, m_heightBox, m_hFrontBox, m_vFrontBox, m_hSyncBox, m_vSyncBox, m_hTotalBox,
                       m_vTotalBox}) {
        const QSignalBlocker block(b);
        b->setValue(0);
        b->setEnabled(false);
    }
    uncheckAll({m_hPlus, m_hMinus}, m_hPolarityGroup);
    uncheckAll({m_vPlus, m_vMinus}, m_vPolarityGroup);
    setAdvancedEnabled(false);

    {
        const QSignalBlocker block(m_splitGroup);
        // Unchecking with the group's signals blocked leaves no split mode chosen without reacting
        // to it as a choice.
        uncheckAll(m_splitGroup->buttons(), m_splitGroup);
    }
    setSplitButtonsEnabled(false);
    {
        const QSignalBlocker block(m_modeGroup);
        uncheckAll({m_mode2KRadio, m_mode4KRadio}, m_modeGroup);
    }
    // The mode radios stay disabled until a read-back from a multi-output card enables them.
    m_mode2KRadio->setEnabled(false);
    m_mode4KRadio->setEnabled(false);
}
