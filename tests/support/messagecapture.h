#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects the Qt messages logged while it lives (any thread), then restores the
// previous handler.
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QStringList messages() const;
    // Lines that start with prefix.
    QStringList startingWith(const QString &prefix) const;
    void clear();

private:
    QtMessageHandler m_previous = nullptr;
};
