#pragma once

#include <QWidget>

// The content of the factory-reset confirmation: a warning mark and the two tip texts.
// Shown inside a DialogWidget. GUI thread only.
class ResetFactoryTipWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ResetFactoryTipWidget(QWidget *parent = nullptr);
};
