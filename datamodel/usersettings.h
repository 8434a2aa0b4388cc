#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

class InforOfConfig;

// The operator's alarm choices and the package of the last upgrade in the user settings file
// (AppFolders::userSettingsFile(), INI). Open one for a single use and let it go: the main window writes the
// alarm page's values through it, the host-alarm reporters read them in every cycle. Each user owns its own
// object, so reporter threads and the GUI thread never share one. Written values are flushed to disk at the
// latest when the object is released.
class UserSettings
{
public:
    enum class Measure
    {
        Cpu,
        Gpu,
        Memory
    };

    struct Alarm
    {
        bool check = false; // whether the measure is reported
        int normal = 0;     // first-level threshold, percent
        int level = 0;      // second-level threshold, percent
    };

    UserSettings();
    // Tests and tools point it at another file.
    explicit UserSettings(const QString &filePath);
    ~UserSettings();

    UserSettings(const UserSettings &) = delete;
    UserSettings &operator=(const UserSettings &) = delete;

    QString filePath() const { return m_settings.fileName(); }

    // The alarm page's limits: thresholds are percentages, and the second-level threshold
    // lies above the first, at most 100.
    static constexpr int kMinPercent = 0;
    static constexpr int kMaxPercent = 100;

    // A measure's settings as the reports send them. A missing key takes the fallback's
    // value (the program configuration's, see programDefault), and so does a value that is
    // not a boolean or a number; a threshold outside the page's limits is moved to the
    // nearest limit. Each such repair adds one line to *repairs (when given) that names the
    // file, the key and what was done.
    Alarm alarm(Measure measure, const Alarm &fallback, QStringList *repairs = nullptr) const;
    // The program configuration's values for a measure, inside the page's limits (the
    // starting point for an operator who never applied the alarm page).
    static Alarm programDefault(Measure measure, const QString &programConfigFile);
    // The same from a configuration already read (one read for all three measures).
    static Alarm programDefault(Measure measure, const InforOfConfig &config);
    // Moves thresholds into the page's limits: normal into 0..100, level into
    // normal+1..100 (100 when normal is 100).
    static Alarm withinLimits(const Alarm &alarm);

    // The raw values: missing keys read as false / 0, thresholds are not checked; a check
    // value that is no boolean reads as false, with a warning.
    bool check(Measure measure) const;
    int normal(Measure measure) const;
    int level(Measure measure) const;
    Alarm alarm(Measure measure) const;

    void setCheck(Measure measure, bool check);
    void setNormal(Measure measure, int percent);
    void setLevel(Measure measure, int percent);
    void setAlarm(Measure measure, const Alarm &alarm);

    // The package (folder or archive) the last upgrade was started with: offered again when
    // a board is found waiting for its firmware. Empty when none was remembered.
    QString lastPackage() const;
    void setLastPackage(const QString &path);

    // Writes pending values to disk; false (and a log line) when the file could not be
    // written.
    bool sync();

    // INI group of a measure: "CPU", "GPU", "Memory".
    static QString group(Measure measure);

private:
    static QString key(Measure measure, const char *name);

    QSettings m_settings;
    bool m_pending = false; // values set since the last sync
};
