#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>

namespace PelkTest {

// A loopback HTTP peer that answers from a script, for the faults a real server does not
// produce on demand: silence, a trickle, a body cut short, a missing header, a redirect, an
// answer without end.
class ScriptedHttpServer : public QObject
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    struct Answer
    {
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool silent = false;        // never answer
        int trickleMs = 0;          // send the body in 20 pieces this far apart
        qint64 cutAfter = -1;       // close the connection after this many body bytes
        bool noContentLength = false;
        QString bodyFile;           // the body, read from this file as the peer takes it (large bodies)
        // After the body, this piece again and again for as long as the client reads (no
        // Content-Length): an answer without end.
        QByteArray endless;
        // Send the body one byte at a time, this far apart: a peer that is never silent for
        // long, yet never done.
        int dripMs = 0;
    };

    using Script = std::function<Answer(const Request &)>;

    // Listens on 127.0.0.1 at the port (0: any free one); isListening() says whether it could.
    explicit ScriptedHttpServer(Script script, quint16 port = 0);

    bool isListening() const { return m_server.isListening(); }

    QUrl url() const;
    int port() const { return m_server.serverPort(); }
    QList<Request> requests;

private:
    void serve(class QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Answer &answer);
    void streamFile(QTcpSocket *socket, const QString &path);
    static void keepWriting(QTcpSocket *socket, const QByteArray &piece);
    static void drip(QTcpSocket *socket, const QByteArray &body, int intervalMs);

    QTcpServer m_server;
    Script m_script;
};

} // namespace PelkTest
