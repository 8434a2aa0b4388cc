/*
 * Writes the desktop entry that starts the program with the session, under the generic writable
 * config location. execLine quotes the program path by the Exec rules, escapes the result once
 * more as a string value and appends the argument. write creates the folder and writes through
 * QSaveFile, whose commit replaces the entry only when every write succeeded.
 */
#include "platform/autostart.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

// XDG autostart: ~/.config/autostart/kestrel.desktop (honours XDG_CONFIG_HOME).

QString Autostart::entryPath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/autostart/kestrel.desktop");
}

QString Autostart::execLine(const QString &programPath)
{
    // Desktop-entry Exec quoting: an argument with reserved characters goes in double
    // quotes, with ", `, $ and \ escaped by a backslash. The value itself is a string
    // whose backslashes are escaped once more.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    // Any one reserved character forces quoting, e.g. the space in "/opt/my app/kestrel".
    for (const QChar c : programPath)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString arg = programPath;
    if (needsQuotes) {
        QString quoted;
        for (const QChar c : programPath) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        arg = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    // The second escaping is for the string value: "/a$b" becomes "\"/a\$b\"" after quoting, then
    // "\"/a\\$b\"" here, and the entry's Exec line ends with " 1".
    arg.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    arg.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return arg + QStringLiteral(" 1");
}

bool Autostart::write(const QString &programPath)
{
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=Kestrel\n"
        << "Comment=Chassis maintenance tool\n"
        << "Exec=" << execLine(programPath) << "\n"
        << "Terminal=false\n"
        << "X-GNOME-Autostart-enabled=true\n";
    out.flush();
    // False when any part could not be written; an earlier entry then stays as it was.
    return file.commit();
}
