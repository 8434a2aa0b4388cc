#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class QSettings;

// Strict readings of configuration values. QVariant's own conversions take any text that is
// not "false" or "0" as true and any text that is not a number as 0, so a typing mistake in
// a settings file would silently become a value nobody chose; these refuse it instead.
namespace SettingValue {

// true/false, yes/no, on/off and 1/0, in any case and with surrounding blanks; anything
// else (also an empty or missing value) is no boolean.
std::optional<bool> toBool(const QVariant &value);

// A decimal integer with an optional sign and surrounding blanks; anything else, and a
// number outside int, is no integer.
std::optional<int> toInt(const QVariant &value);

// The boolean at key in settings, read with toBool: fallback for a missing key. A value that
// is no boolean also gives fallback (callers of a security setting pass the safe side) and
// a warning line naming the file, the key and the value (once per process for each such
// value); *problem receives the same text every time. Any thread.
bool boolSetting(const QSettings &settings, const QString &key, bool fallback, QString *problem = nullptr);

// The value as the file holds it, for messages (a list joined with ", ").
QString describe(const QVariant &value);

} // namespace SettingValue
