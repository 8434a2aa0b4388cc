#pragma once

#include <QComboBox>

// The output page's card selector: a change of card starts a read of the card, so the
// mouse wheel passing over the box must not change it; only a deliberate choice from the
// list (or the keyboard while it has focus) does. GUI thread only.
class ComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
