#include "widgets/adapterconsentdialog.h"

#include <QLabel>

namespace {

// The dialog's labels are styled by dialog.qss, whose box model leaves no room at the
// sides: the padding here keeps a wrapped line off the dialog's edges.
const char textStyle[] = "QLabel#prepareAdapterText{color:#EFEFEF;padding:16px 24px;}";
constexpr int MinimumWidth = 420;

} // namespace

AdapterConsentDialog::AdapterConsentDialog(const QString &text, QWidget *parent) : DialogWidget(parent)
{
    setObjectName(QStringLiteral("prepareAdapterDialog"));
    m_text = new QLabel(text, this);
    m_text->setObjectName(QStringLiteral("prepareAdapterText"));
    m_text->setWordWrap(true);
    m_text->setStyleSheet(QString::fromLatin1(textStyle));
    setContentWidget(m_text);
    setButtons(AcceptButton | CancelButton);
    setMinimumWidth(MinimumWidth);
}
