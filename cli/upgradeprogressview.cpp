#include "cli/upgradeprogressview.h"

#include "datamodel/cardcatalogue.h"

namespace {
constexpr int BarWidth = 20;
} // namespace

UpgradeProgressView::UpgradeProgressView(QTextStream &out, bool terminal) : m_out(out), m_terminal(terminal)
{
}

QString UpgradeProgressView::bar(int partType, int percent)
{
    const int clamped = qBound(0, percent, 100);
    const int filled = clamped * BarWidth / 100;
    QString name = CardCatalogue::partName(partType);
    if (name.isEmpty())
        name = QStringLiteral("part %1").arg(partType);
    return QStringLiteral("%1 [%2%3] %4%")
        .arg(name, -5)
        .arg(QString(filled, QLatin1Char('#')), QString(BarWidth - filled, QLatin1Char('-')))
        .arg(clamped, 3);
}

void UpgradeProgressView::update(int partType, int percent)
{
    if (partType == m_partType && percent == m_percent)
        return;
    if (partType != m_partType)
        finish();
    m_partType = partType;
    m_percent = percent;
    if (m_terminal)
        m_out << '\r' << bar(partType, percent);
    else
        m_out << bar(partType, percent) << '\n';
    m_out.flush();
}

void UpgradeProgressView::finish()
{
    if (m_terminal && m_partType >= 0) {
        m_out << '\n';
        m_out.flush();
    }
    m_partType = -1;
    m_percent = -1;
}
