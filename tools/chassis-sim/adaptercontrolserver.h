#pragma once
// The adapter control socket: a Unix domain stream socket on which the program's
// simulator adapter backend (or a test) sends request lines and reads one reply line
// per request. This class does the socket and line work; what a line means is up to
// the handler. Several clients may be connected. Event-loop thread only.
#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class AdapterControlServer
{
public:
    // Gets one request line without its line end; returns the reply line with its end.
    using Handler = std::function<QByteArray(const QByteArray &line)>;

    explicit AdapterControlServer(Handler handler);
    ~AdapterControlServer();
    AdapterControlServer(const AdapterControlServer &) = delete;
    AdapterControlServer &operator=(const AdapterControlServer &) = delete;

    // Listens on path. A stale socket of an earlier run is replaced; any other file
    // there is left alone and the call fails.
    bool listen(const QString &path, QString *error);
    // Closes every connection and removes the socket file.
    void close();

    // For the event loop: the fds to watch for input.
    int listenFd() const { return m_listenFd; }
    std::vector<int> clientFds() const;
    void acceptClient();
    void readClient(int fd);

private:
    void dropClient(int fd);
    // False when the client was dropped.
    bool sendAll(int fd, const QByteArray &bytes);

    Handler m_handler;
    int m_listenFd = -1;
    QString m_path;
    std::map<int, QByteArray> m_clients; // fd -> bytes of an incomplete line
};
