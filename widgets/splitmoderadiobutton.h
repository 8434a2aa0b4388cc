#pragma once

#include <QWidget>

class QLabel;
class QRadioButton;

// One split-mode choice of the output page: a radio button with the mode's label and,
// beside it, a picture of how the outputs are arranged. The page puts the radio buttons
// into one exclusive group; a click on the picture clicks the radio. Disabled, the
// picture is drawn greyed. GUI thread only.
class SplitModeRadioButton : public QWidget
{
    Q_OBJECT
public:
    // code: the split mode written to the card (0..6).
    SplitModeRadioButton(int code, const QString &text, const QString &picture, QWidget *parent = nullptr);

    int code() const { return m_code; }
    QRadioButton *radioButton() const { return m_radio; }
    bool isChecked() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updatePicture();

    int m_code;
    QRadioButton *m_radio = nullptr;
    QLabel *m_picture = nullptr;
    QString m_picturePath;
};
