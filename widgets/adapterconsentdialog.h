#pragma once

#include "widgets/dialogwidget.h"

class QLabel;

// The question asked before an adapter's EEPROM is programmed: the text names the adapter
// and its port; accept is the operator's consent, cancel or the close button is not. The
// text keeps clear of the dialog's edges. GUI thread only.
class AdapterConsentDialog : public DialogWidget
{
    Q_OBJECT
public:
    explicit AdapterConsentDialog(const QString &text, QWidget *parent = nullptr);

    QLabel *textLabel() const { return m_text; }

private:
    QLabel *m_text = nullptr;
};
