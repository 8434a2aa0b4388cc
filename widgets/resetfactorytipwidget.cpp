/*
 * Builds the fixed 450 by 200 content of the factory-reset confirmation: a warning picture in the
 * grid's first row and, below it, two centred, wrapped white tip texts, the first one bold. Both
 * texts come from the language table. The widget only lays itself out and has no slots or state of
 * its own.
 */
#include "widgets/resetfactorytipwidget.h"

#include "common/languagetable.h"
#include "widgets/resourcefiles.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

ResetFactoryTipWidget::ResetFactoryTipWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ResetFactoryTipWidget"));
    setMinimumSize(450, 200);
    setMaximumSize(450, 200);
    // Application modal: while it is shown as a window, it blocks input to every other window of
    // the program.
    setWindowModality(Qt::ApplicationModal);
    setEnabled(true);

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setHorizontalSpacing(6);
    grid->setContentsMargins(0, 40, 0, 40);

    auto *imageRow = new QHBoxLayout;
    imageRow->setObjectName(QStringLiteral("horizontalLayout"));
    imageRow->setSpacing(6);
    auto *image = new QLabel(this);
    image->setObjectName(QStringLiteral("label_image"));
    image->setMaximumSize(40, 40);
    image->setPixmap(QPixmap(ResourceFiles::imagePath(QStringLiteral("icon_warning.png"))));
    imageRow->addWidget(image);
    grid->addLayout(imageRow, 0, 0);

    // Each tip label is held to 400 by 60 pixels, so a long text wraps inside the fixed widget
    // instead of widening it.
    auto makeTip = [this](const QString &name, const QString &text) {
        auto *label = new QLabel(text, this);
        label->setObjectName(name);
        label->setMinimumWidth(400);
        label->setMaximumSize(400, 60);
        label->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        return label;
    };
    QLabel *tip1 = makeTip(QStringLiteral("label_tip1"), languageTable().zhVK4800ResetFactoryTip1);
    QFont font(QStringLiteral("Arial"), 11);
    font.setBold(true);
    font.setWeight(75);
    tip1->setFont(font);
    grid->addWidget(tip1, 2, 0);
    grid->addWidget(makeTip(QStringLiteral("label_tip2"), languageTable().zhVK4800ResetFactoryTip2), 3, 0);
}
