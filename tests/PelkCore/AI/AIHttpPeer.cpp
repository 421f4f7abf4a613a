/*
 * Serves scripted HTTP answers over loopback sockets. A connection is accepted and counted, its
 * bytes are gathered until one full request is there, the request is recorded and handed to the
 * script, and the answer is written before the socket closes. Everything runs on Qt's event loop,
 * so the thread that owns the peer must keep that loop running.
 */
#include "AIHttpPeer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace PelkTest {

AIHttpPeer::AIHttpPeer(Script script)
    : m_script(std::move(script))
{
    // No port is given, so the system picks a free one. The IPv6 server reuses it and must
    // therefore listen second.
    m_server.listen(QHostAddress::LocalHost);
    // Without IPv6 (or with its port taken there) the peer is reached by 127.0.0.1 alone.
    m_serverIPv6.listen(QHostAddress::LocalHostIPv6, m_server.serverPort());
    connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(m_server); });
    connect(&m_serverIPv6, &QTcpServer::newConnection, this, [this] { accept(m_serverIPv6); });
}

void AIHttpPeer::accept(QTcpServer &server)
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        ++connections;
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
    }
}

QUrl AIHttpPeer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

// Runs whenever bytes arrive, perhaps with part of a request, so the buffer is kept on the socket
// between calls. "answered" limits a connection to one answer.
void AIHttpPeer::serve(QTcpSocket *socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0 || socket->property("answered").toBool())
        return;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            QByteArray value = lines[i].mid(colon + 1);
            if (value.startsWith(' '))
                value.remove(0, 1);
            if (value.endsWith('\r'))
                value.chop(1);
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), value);
        }
    }
    const qint64 length = request.headers.value("content-length").toLongLong();
    // Waits for the whole body: with the head ending at 50 and a length of 10, 64 bytes are
    // needed. A missing length counts as 0.
    if (buffer.size() < headEnd + 4 + length)
        return;
    request.body = buffer.mid(headEnd + 4, length);
    socket->setProperty("answered", true);
    requests.append(request);
    answer(socket, m_script(request));
}

void AIHttpPeer::answer(QTcpSocket *socket, const Answer &answer)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Peer\r\nConnection: close\r\n";
    for (const auto &[name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    socket->write(head + "\r\n");
    if (answer.dripMs <= 0) {
        for (const QByteArray &piece : answer.pieces)
            socket->write(piece);
        socket->disconnectFromHost();
        return;
    }
    QPointer<QTcpSocket> guarded(socket);
    // The extra turn after the last piece closes the connection. Three pieces 20 ms apart go out
    // at 20, 40 and 60, and the close comes at 80.
    for (qsizetype i = 0; i <= answer.pieces.size(); ++i) {
        const QByteArray piece = i < answer.pieces.size() ? answer.pieces[i] : QByteArray();
        const bool last = i == answer.pieces.size();
        QTimer::singleShot(answer.dripMs * int(i + 1), this, [this, guarded, piece, last] {
            if (!guarded || guarded->state() != QAbstractSocket::ConnectedState) {
                // The closing turn does not count as early, since all pieces were written by then.
                closedEarly = closedEarly || !last;
                return;
            }
            if (last)
                guarded->disconnectFromHost();
            else
                guarded->write(piece);
        });
    }
}

} // namespace PelkTest
