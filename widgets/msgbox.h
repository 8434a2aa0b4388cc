#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>

class QLabel;
class QPushButton;

// The quit confirmation: a small frameless dark box with a title, a warning mark, the
// message and two buttons, laid out for English or Chinese texts. Run it with exec():
// 1 when the operator accepts (the companion window, if any, is closed first), 0 when
// the cancel or close button is pressed. The box can be dragged. GUI thread only.
class Msgbox : public QDialog
{
    Q_OBJECT
public:
    Msgbox(const QString &text, const QString &title, const QString &okText, const QString &cancelText,
           QWidget *companion = nullptr);

public slots:
    void okBtn_press();
    void cancleBtn_press();
    void closeBtn_press();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<QWidget> m_companion;
    QLabel *m_titleLabel = nullptr;
    QPushButton *m_closeButton = nullptr;
    QPushButton *m_warningButton = nullptr;
    QLabel *m_textLabel = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;

    bool m_dragging = false;
    QPoint m_pressPos; // relative to the box
};
