#pragma once

#include <QSpinBox>

// The number box of the output and alarm pages: a wide Qt range (0..999999) with an
// upper and a lower clamp of its own, applied when the box loses focus (and by the pages
// before they read it). No context menu; double clicks and drags on it do nothing.
class SpinBox : public QSpinBox
{
    Q_OBJECT
public:
    explicit SpinBox(QWidget *parent = nullptr);

    int upperClamp() const { return m_upper; }
    int lowerClamp() const { return m_lower; }
    void setUpperClamp(int value) { m_upper = value; }
    void setLowerClamp(int value) { m_lower = value; }
    // Moves the value into [lower clamp, upper clamp].
    void applyClamps();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    int m_upper = 99999;
    int m_lower = 0;
};
