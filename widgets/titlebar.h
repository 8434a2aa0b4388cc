#pragma once

#include <QMenuBar>
#include <QPoint>
#include <QString>

class QLabel;
class QPushButton;

// The title strip of a frameless window or dialog: icon, title text, minimise /
// restore / maximise / close buttons, and dragging of the window it sits in. It is a
// menu bar only so that it lays out like one; no menu is ever added. GUI thread only.
class TitleBar : public QMenuBar
{
    Q_OBJECT
public:
    // Which of the window buttons show (see setButtonType()).
    enum ButtonType
    {
        NoRestoreOrMax = 0,
        NormalWindow = 1,
        MaximisedWindow = 2,
        CloseOnly = 3
    };

    explicit TitleBar(QWidget *parent = nullptr);

    void setTitleContent(const QString &text);
    QString titleContent() const { return m_titleText; }

    // 0: restore and maximise hidden; 1: restore hidden, maximise shown; 2: maximise
    // hidden and restore shown (only restore hidden when restore was switched off);
    // 3: only the close button's state is left as it was.
    void setButtonType(int type);
    int buttonType() const { return m_buttonType; }

    void setMinButtonVisible(bool visible);
    void setMaxButtonVisible(bool visible);
    void setRestoreButtonVisible(bool visible);
    // Showing the close button also gives the icon label its 34x34 room.
    void setCloseButtonVisible(bool visible);
    void setDoubleClickEnabled(bool enabled);

public slots:
    void onButtonMinClicked();
    void onButtonRestoreClicked();
    void onButtonMaxClicked();
    void onButtonCloseClicked();

signals:
    void signalButtonMinClicked();
    void signalButtonRestoreClicked();
    void signalButtonMaxClicked();
    void signalButtonCloseClicked();
    // The window was dragged to (x, y).
    void signalMove(int x, int y);
    // A drag started on a maximised window: the owner restores it to normal size
    // before this signal returns.
    void signalShowNormal();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QLabel *m_iconLabel = nullptr;
    QLabel *m_titleLabel = nullptr;
    QPushButton *m_buttonMin = nullptr;
    QPushButton *m_buttonRestore = nullptr;
    QPushButton *m_buttonMax = nullptr;
    QPushButton *m_buttonClose = nullptr;

    QString m_titleText;
    int m_buttonType = MaximisedWindow;
    bool m_pressed = false;
    bool m_justDoubleClicked = false;
    QPoint m_dragStart; // global screen coordinates
    bool m_restoreSuppressed = false;
    bool m_maxSuppressed = false;
    bool m_doubleClickEnabled = true;
};
