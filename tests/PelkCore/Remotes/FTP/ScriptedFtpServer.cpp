/*
 * Plays the server's side of an FTP session on two loopback listeners, one for commands and one
 * for data. Each command line is recorded, then answered at once or through a transfer that waits
 * for the client's data connection. The two listeners meet in `m_dataSocket`, which holds the
 * latest data connection until a transfer claims it, so the client may connect before or after its
 * command. Everything runs in signal handlers and nothing blocks, so the owning thread's event
 * loop must run.
 */
#include "ScriptedFtpServer.h"

namespace PelkTest {

ScriptedFtpServer::ScriptedFtpServer(QByteArray listAnswer, QByteArray namesAnswer)
    : m_list(std::move(listAnswer))
    , m_names(std::move(namesAnswer))
{
    // With no port given, the system picks a free one for each listener.
    m_control.listen(QHostAddress::LocalHost);
    m_data.listen(QHostAddress::LocalHost);
    connect(&m_control, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_control.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            socket->write("220 scripted\r\n");
        }
    });
    connect(&m_data, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_data.nextPendingConnection()) {
            socket->setParent(this);
            m_dataSocket = socket;
        }
    });
}

void ScriptedFtpServer::serve(QTcpSocket *socket)
{
    // One readyRead can bring several commands or part of one; an unfinished line stays buffered
    // until the rest arrives.
    while (socket->canReadLine())
        command(socket, socket->readLine().trimmed());
}

void ScriptedFtpServer::command(QTcpSocket *socket, const QByteArray &line)
{
    commands.append(line);
    const qsizetype blank = line.indexOf(' ');
    const QByteArray verb = (blank < 0 ? line : line.left(blank)).toUpper();
    // The first match wins, so for RETR `endlessFile` goes before `stallingFile`, and that before
    // `file`. An announced size of 0 is still told; only a negative one gives 502.
    if (verb == "USER")
        socket->write("331 password\r\n");
    else if (verb == "PASS")
        socket->write("230 in\r\n");
    else if (verb == "PWD")
        socket->write("257 \"/\"\r\n");
    else if (verb == "CWD" || verb == "TYPE")
        socket->write("250 fine\r\n");
    else if (verb == "EPSV")
        socket->write("229 Entering Extended Passive Mode (|||" + QByteArray::number(m_data.serverPort()) + "|)\r\n");
    else if (verb == "PASV")
        socket->write("227 Entering Passive Mode (127,0,0,1," + QByteArray::number(m_data.serverPort() / 256) + ','
                      + QByteArray::number(m_data.serverPort() % 256) + ")\r\n");
    else if (verb == "LIST")
        sendData(socket, m_list);
    else if (verb == "NLST")
        sendData(socket, m_names);
    else if (verb == "SIZE" && announcedSize >= 0)
        socket->write("213 " + QByteArray::number(announcedSize) + "\r\n");
    else if (verb == "SIZE")
        socket->write("502 no sizes here\r\n");
    else if (verb == "RETR" && !endlessFile.isEmpty())
        sendEndless(socket);
    else if (verb == "RETR" && !stallingFile.isEmpty())
        sendAndStall(socket);
    else if (verb == "STOR" && stallStores)
        takeNothing(socket);
    else if (verb == "RETR" && !file.isEmpty())
        sendData(socket, file);
    else if (verb == "QUIT")
        socket->write("221 bye\r\n");
    else
        socket->write("550 not here\r\n");
}

// The answer on the data connection once the client has opened it, then the end of the transfer.
void ScriptedFtpServer::sendData(QTcpSocket *socket, QByteArray data)
{
    socket->write("150 here it comes\r\n");
    withDataConnection(socket, [socket, data](QTcpSocket *channel) {
        channel->write(data);
        // Connected before the close is asked for, so the 226 can't be missed.
        // disconnectFromHost() first sends what is still buffered.
        connect(channel, &QTcpSocket::disconnected, socket, [socket] { socket->write("226 done\r\n"); });
        channel->disconnectFromHost();
    });
}

// A file without end: more whenever the client has taken what was sent.
void ScriptedFtpServer::sendEndless(QTcpSocket *socket)
{
    socket->write("150 here it comes, and comes\r\n");
    withDataConnection(socket, [socket, piece = endlessFile](QTcpSocket *channel) {
        const auto more = [channel, piece] {
            // Tops up to about four pieces: with 1000-byte pieces it writes until 4000 bytes wait,
            // then resumes as bytesWritten reports room. This bounds memory when the client reads
            // slowly.
            while (channel->state() == QAbstractSocket::ConnectedState && channel->bytesToWrite() < 4 * piece.size())
                channel->write(piece);
        };
        connect(channel, &QTcpSocket::bytesWritten, channel, more);
        connect(channel, &QTcpSocket::disconnected, socket, [socket] { socket->write("426 the client left\r\n"); });
        // The first write must come from here, since bytesWritten fires only after something was
        // sent.
        more();
    });
}

// The piece, then silence: the data connection stays open until the client gives up.
void ScriptedFtpServer::sendAndStall(QTcpSocket *socket)
{
    socket->write("150 here it comes, some of it\r\n");
    withDataConnection(socket, [piece = stallingFile](QTcpSocket *channel) { channel->write(piece); });
}

// An upload's data connection taken and never read: the client's writes fill it and stop.
void ScriptedFtpServer::takeNothing(QTcpSocket *socket)
{
    socket->write("150 go ahead\r\n");
    // A limit of 1 stops Qt from draining the system's buffer; 0 would mean no limit.
    withDataConnection(socket, [](QTcpSocket *channel) { channel->setReadBufferSize(1); });
}

void ScriptedFtpServer::withDataConnection(QTcpSocket *socket, std::function<void(QTcpSocket *channel)> send)
{
    const auto take = [this, send] {
        QTcpSocket *channel = m_dataSocket;
        // Cleared before use, so the next transfer waits for its own connection.
        m_dataSocket.clear();
        send(channel);
    };
    if (m_dataSocket) {
        take();
        return;
    }
    // The constructor's handler was connected first and so runs first: `m_dataSocket` is already
    // set when this one fires. It disconnects itself to serve one transfer only.
    auto *waiting = new QMetaObject::Connection;
    *waiting = connect(&m_data, &QTcpServer::newConnection, socket, [take, waiting] {
        QObject::disconnect(*waiting);
        delete waiting;
        take();
    });
}

} // namespace PelkTest
