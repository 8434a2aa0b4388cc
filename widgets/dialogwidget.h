#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;
class TitleBar;

// The program's framed modal dialog: a title strip, a centre area with a tip text or
// any content widget, and up to three answer buttons. The answer is 0 accept, 1 reject,
// 2 cancel (also the title bar's close button); callers take only 0 as consent. It also
// carries the loading overlays, with no buttons. GUI thread only.
class DialogWidget : public QDialog
{
    Q_OBJECT
public:
    enum ButtonCode
    {
        AcceptButton = 0x0004,
        CancelButton = 0x4000,
        RejectButton = 0x8000
    };

    enum Answer
    {
        Accepted = 0,
        Rejected = 1,
        Cancelled = 2
    };

    explicit DialogWidget(QWidget *parent = nullptr);

    void setTitle(const QString &text);
    // Replaces the tip text with content; the caller keeps ownership of it.
    void setContentWidget(QWidget *content);
    // An OR of ButtonCode values. Only 0, 0x0004, 0x4004, 0x8004, 0x4000, 0x8000 and
    // 0xC000 are recognised; any other code leaves the buttons as they are.
    void setButtons(int buttons);
    void showCloseButton();

    // Runs the dialog modally and returns the answer. Each run starts at 2, so a close
    // without a button (Escape, the window manager) answers "cancel".
    int runModal();
    // Shows the dialog and returns at once.
    void showModeless();

    int answer() const { return m_answer; }
    // True once the dialog was closed, until it is run or shown again.
    bool isClosed() const { return m_closed; }
    TitleBar *titleBar() const { return m_titleBar; }

public slots:
    void slotAccept();
    void slotReject();
    void slotCancel();
    void slotButtonCloseClicked();

signals:
    void signalAccept();
    void signalReject();
    void signalCancel();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setButtonTexts();

    TitleBar *m_titleBar = nullptr;
    QWidget *m_centerWidget = nullptr;
    QVBoxLayout *m_centerLayout = nullptr;
    QLabel *m_tipLabel = nullptr;
    QWidget *m_bottomWidget = nullptr;
    QLabel *m_filler1 = nullptr;
    QLabel *m_filler2 = nullptr;
    QPushButton *m_acceptButton = nullptr;
    QPushButton *m_rejectButton = nullptr;
    QPushButton *m_cancelButton = nullptr;

    int m_answer = Cancelled;
    bool m_closed = false;
};
