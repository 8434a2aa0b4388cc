#include "widgets/applicationlook.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QToolTip>
#include <QTranslator>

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

    // Tool tips shown without a widget (the firmware tree's build dates) take no style
    // sheet: their palette is the window's, dark with light text, not the light yellow.
    QPalette tips = QToolTip::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        tips.setColor(group, QPalette::ToolTipBase, QColor(54, 54, 54));
        tips.setColor(group, QPalette::ToolTipText, QColor(239, 239, 239));
        tips.setColor(group, QPalette::Window, QColor(54, 54, 54));
        tips.setColor(group, QPalette::WindowText, QColor(239, 239, 239));
    }
    QToolTip::setPalette(tips);
}

QTranslator *ApplicationLook::loadQtTranslations(bool english)
{
    if (english)
        return nullptr;
    // Owned by the application object; installed once for the whole run.
    auto *translator = new QTranslator(qApp);
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), folder)) {
        qWarning().noquote() << "Qt's Chinese texts are not installed in" << folder
                             << "(qttranslations5-l10n): Qt's dialogs keep some English";
        delete translator;
        return nullptr;
    }
    QApplication::installTranslator(translator);
    return translator;
}
