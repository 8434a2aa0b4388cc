#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QTextStream>

struct TimingResult;

// "kestrel-cli timing W H R": the timing the program would write for a resolution and
// frame rate, without a chassis.
class TimingCommand
{
public:
    TimingCommand(QTextStream &out, QTextStream &err);
    int run(const QStringList &arguments);

    // The lines (or the JSON object) describing a timing at a frame rate.
    static QString text(const TimingResult &t, double frameRate);
    static QJsonObject jsonOf(const TimingResult &t, double frameRate);

private:
    QTextStream &m_out;
    QTextStream &m_err;
};
