#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>

class QLabel;
class QPushButton;

// The quit confirmation: a small frameless dark box with a title, a warning mark, the
// message (wrapped beside the mark) and two buttons, laid out for English or Chinese
// texts. Run it with exec(): 1 when the operator accepts (the companion window, if any,
// is closed first), 0 when the cancel or close button is pressed. It opens centred over
// the window given to centreOver() while that window is shown, else on the screen. The
// box can be dragged. GUI thread only.
class Msgbox : public QDialog
{
    Q_OBJECT
public:
    Msgbox(const QString &text, const QString &title, const QString &okText, const QString &cancelText,
           QWidget *companion = nullptr);

    // The window the box opens over (it stays a top-level box of its own).
    void centreOver(QWidget *window);

public slots:
    void okBtn_press();
    void cancleBtn_press();
    void closeBtn_press();

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<QWidget> m_companion;
    QPointer<QWidget> m_anchor;
    QLabel *m_titleLabel = nullptr;
    QPushButton *m_closeButton = nullptr;
    QPushButton *m_warningButton = nullptr;
    QLabel *m_textLabel = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;

    bool m_dragging = false;
    QPoint m_pressPos; // relative to the box
};
