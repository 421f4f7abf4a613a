/*
 * Accepts loopback connections, cuts the incoming bytes into whole HTTP requests, records each and
 * asks the script for its answer. One dispatcher then chooses how the answer leaves: not at all,
 * from a file, without end, cut short, in drips, in timed pieces or in one write. The slower ways
 * run from socket or timer signals after the dispatcher has returned, so the thread's event loop
 * must keep running. Unfinished input waits on the socket itself until more arrives.
 */
#include "ScriptedHttpServer.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace PelkTest {

ScriptedHttpServer::ScriptedHttpServer(Script script, quint16 port)
    : m_script(std::move(script))
{
    m_server.listen(QHostAddress::LocalHost, port);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
}

QUrl ScriptedHttpServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

// Reads whole requests (head and Content-Length body) off the connection and answers each.
void ScriptedHttpServer::serve(QTcpSocket *socket)
{
    // Each connection keeps its unread remainder in its own property, so a request split over
    // several reads is joined here and connections do not mix.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            break;
        // Splitting at the line feed leaves a carriage return on each line, which the trimming
        // below takes off.
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Lines without a colon, or with an empty name, are skipped. Names are lowered here
            // because the map's lookup is case sensitive.
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qint64 length = request.headers.value("content-length").toLongLong();
        // The 4 is the blank line's "\r\n\r\n". With the head ending at 100 and a length of 10, at
        // least 114 bytes must be there; until then the buffer is kept whole and parsed again on
        // the next read. A missing length counts as 0.
        if (buffer.size() < headEnd + 4 + length)
            break;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        // Recorded before the script runs, so the script already finds the current request last in
        // the list.
        requests.append(request);
        Answer scripted = m_script(request);
        // A HEAD answer carries the length its body would have had, but no body. The length is
        // added here, and noContentLength is then set so that answer() does not add a second one
        // of 0.
        if (request.method == "HEAD") {
            if (!scripted.noContentLength)
                scripted.headers.append({"Content-Length", QByteArray::number(scripted.body.size())});
            scripted.noContentLength = true;
            scripted.body.clear();
        }
        answer(socket, scripted);
    }
    socket->setProperty("buffer", buffer);
}

void ScriptedHttpServer::answer(QTcpSocket *socket, const Answer &answer)
{
    // The connection stays open, so the client sees silence and not a close.
    if (answer.silent)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
    for (const auto &[name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    // The order of these branches is their precedence: a body file wins over an endless piece,
    // then a cut, then a drip, then a trickle.
    if (!answer.bodyFile.isEmpty()) {
        head += "Content-Length: " + QByteArray::number(QFileInfo(answer.bodyFile).size()) + "\r\n";
        socket->write(head + "\r\n");
        streamFile(socket, answer.bodyFile);
        return;
    }
    if (!answer.endless.isEmpty()) {
        socket->write(head + "Connection: close\r\n\r\n" + answer.body);
        keepWriting(socket, answer.endless);
        return;
    }
    if (!answer.noContentLength)
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    socket->write(head + "\r\n");
    if (answer.cutAfter >= 0) {
        socket->write(answer.body.left(answer.cutAfter));
        // The part written is pushed out first; disconnectFromHost then closes once pending bytes
        // are gone. The client gets fewer bytes than the length it was promised.
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    if (answer.dripMs > 0) {
        drip(socket, answer.body, answer.dripMs);
        return;
    }
    if (answer.trickleMs <= 0) {
        socket->write(answer.body);
        return;
    }
    // Rounded up past a twentieth so that 20 pieces are enough: 1000 bytes give pieces of 51, 19
    // full ones and a last of 31. The timers are bound to the socket, so none writes to a
    // destroyed one.
    const qsizetype piece = qMax<qsizetype>(1, answer.body.size() / 20 + 1);
    for (int i = 0; i * piece < answer.body.size(); ++i) {
        QTimer::singleShot(answer.trickleMs * (i + 1), socket, [socket, part = answer.body.mid(i * piece, piece)] {
            socket->write(part);
        });
    }
}

// Writes the file a piece at a time, each when the last has left, so the peer's memory stays
// small however large the body.
void ScriptedHttpServer::streamFile(QTcpSocket *socket, const QString &path)
{
    auto *file = new QFile(path, socket);
    if (!file->open(QIODevice::ReadOnly)) {
        socket->disconnectFromHost();
        return;
    }
    auto pump = [socket, file] {
        // Refills only below 512 KiB of unsent data, in reads of 256 KiB, so this side too holds
        // just a small part of the file.
        while (socket->bytesToWrite() < 512 * 1024 && !file->atEnd())
            socket->write(file->read(256 * 1024));
    };
    connect(socket, &QTcpSocket::bytesWritten, file, pump);
    pump();
}

// Tops the socket's buffer up whenever it drains, so the client is never kept waiting.
void ScriptedHttpServer::keepWriting(QTcpSocket *socket, const QByteArray &piece)
{
    // Small pieces are repeated into a block of about 256 KiB to save on writes: 5 bytes are
    // repeated 52428 times. A piece larger than that is used once.
    const QByteArray block = piece.repeated(qMax<qsizetype>(1, (256 * 1024) / qMax<qsizetype>(1, piece.size())));
    const auto topUp = [socket, block] {
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 1024 * 1024)
            socket->write(block);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    topUp();
}

// One byte per tick, until the body is out or the client has gone.
void ScriptedHttpServer::drip(QTcpSocket *socket, const QByteArray &body, int intervalMs)
{
    auto *timer = new QTimer(socket);
    // Shared and on the heap because the count must outlive this call and change between ticks.
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent] {
        if (*sent >= body.size() || socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        socket->write(body.mid((*sent)++, 1));
    });
    timer->start(intervalMs);
}

} // namespace PelkTest
