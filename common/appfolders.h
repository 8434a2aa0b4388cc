#pragma once

#include <QString>

// Where the program keeps its files outside its own folder. Every path derives from
// Qt's writable application-data location, so tests can move it with XDG_DATA_HOME.
class AppFolders
{
public:
    static QString organisationName() { return QStringLiteral("Kelvanto"); }
    static QString productVersion() { return QStringLiteral("1.0.0"); }

    // Application-data location without its application component (and without the
    // organisation component when one is set).
    static QString roamingRoot();
    // roamingRoot/Kelvanto/Kestrel/log, native separators.
    static QString logFolder();
    static QString mainLogFile();
    static QString deviceLogFile();
    // Application-data location cut at the application name, then Kelvanto/<name>.
    static QString programDataFolder();
    static QString dumpFolder();
    // The operator's own settings (alarm page), application-data location + "/Config.ini".
    static QString userSettingsFile();
    // The program configuration: "./Config/Config.ini" in the program folder (the
    // current directory), unless KESTREL_CONFIG names another file, as the run script
    // does when it points the program at the simulator through a run-time copy.
    static QString programConfigFile();
    // The folder of the program's read-only files (Config/Config.ini, the language files,
    // Manual/): the executable's folder when Config/Config.ini is there (a build tree, a
    // copied folder), else share/kestrel beside the executable's bin folder (an installed
    // program: /usr/bin/kestrel reads /usr/share/kestrel). Needs the application object.
    static QString programFilesFolder();
    // Folder for small writable run-time files when the program folder is read-only.
    static QString runtimeFolder();
};
