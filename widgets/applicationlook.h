#pragma once

class QTranslator;

// The program's font, with a CJK-capable stand-in where the house font is missing, and
// the look of what Qt shows outside the window's style sheets (tool tips). GUI thread,
// at start, before any window exists.
class ApplicationLook
{
public:
    static void apply();
    // Qt's own texts (the folder dialog's buttons, columns and menus) in the window's
    // language: Qt's Chinese translations when the system has them (Debian's
    // qttranslations5-l10n). English needs nothing. Returns the translator it installed
    // (owned by the application object), or null: English, or the texts are missing.
    static QTranslator *loadQtTranslations(bool english);
};
