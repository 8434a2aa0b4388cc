#include "widgets/applicationlook.h"

#include <QApplication>
#include <QFont>

void ApplicationLook::apply()
{
    // The house font is a Windows font; on other systems it falls back to a CJK-capable
    // family so Chinese texts render.
    QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"),
                               {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans")});
    QFont font = QApplication::font();
    font.setPointSize(11);
    font.setFamily(QStringLiteral("Microsoft YaHei"));
    QApplication::setFont(font);
}
