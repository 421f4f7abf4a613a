#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>

namespace PelkTest {

// A loopback HTTP peer of the AI tests, speaking whatever its script answers: a head, then the
// body in pieces (each its own write, `dripMs` apart when set), then the connection closes (the
// body is delimited by the close, as event streams are). It listens on the loopback addresses
// alone (127.0.0.1, and ::1 on the same port where the machine has IPv6: a name such as
// "x.localhost" may resolve to either) and counts connections, also those that never send a
// request.
class AIHttpPeer : public QObject
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // names in lower case, values as sent
        QByteArray body;
    };

    struct Answer
    {
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QList<QByteArray> pieces;
        int dripMs = 0;
    };

    using Script = std::function<Answer(const Request &)>;

    explicit AIHttpPeer(Script script);

    QUrl url() const; // http://127.0.0.1:PORT
    int port() const { return m_server.serverPort(); }

    QList<Request> requests;
    int connections = 0;
    bool closedEarly = false; // the client went away before the whole body was written

private:
    void accept(QTcpServer &server);
    void serve(class QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Answer &answer);

    QTcpServer m_server;
    QTcpServer m_serverIPv6;
    Script m_script;
};

} // namespace PelkTest
