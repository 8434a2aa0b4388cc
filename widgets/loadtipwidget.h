#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;
class LoaddingThread;

// The loading content put into a DialogWidget while the program waits for the device:
// a picture that turns 30 degrees every 500 ms, and the loading text. GUI thread only;
// the ticks come from its LoaddingThread.
class LoadTipWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LoadTipWidget(QWidget *parent = nullptr);
    ~LoadTipWidget() override;

    void startLoading();
    // Asks the ticks to stop (at most one more arrives); returns true. Does not wait.
    bool stopLoading();

    // The rotation in degrees, shared by every loading widget of the process.
    static int angle();
    LoaddingThread *loaddingThread() const { return m_thread; }

public slots:
    // One animation step: the angle goes 0, 30, ..., 330, 360, 0, ... and the picture
    // is drawn turned by it.
    void slot_updateLoadding();

private:
    QLabel *m_pictureLabel = nullptr;
    QLabel *m_textLabel = nullptr;
    QPixmap m_picture;
    LoaddingThread *m_thread = nullptr;
};
