#pragma once

#include "Remotes/FTP/FTPCredentials.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace PelkTest {

// A loopback FTP peer that answers what it was given, for what no real server lists: names
// with "/" or NUL, "..", paths of other folders. It takes any login, answers LIST and NLST of
// any folder with its two texts over a passive data connection (EPSV or PASV), refuses
// anything that would change a file, and writes down every command it got. It tells no file's
// size unless given one to say (`announcedSize`, whatever it sends), and fetches of any file
// are refused, or answered with `file` whole, or, with endlessFile, with that piece again and
// again for as long as the client reads, or, with stallingFile, with that piece and then
// nothing while the data connection stays open. With stallStores it takes an upload's data
// connection and never reads from it.
class ScriptedFtpServer : public QObject
{
public:
    ScriptedFtpServer(QByteArray listAnswer, QByteArray namesAnswer);

    int port() const { return m_control.serverPort(); }
    // A login to this peer (it takes any), or to the one at that loopback port.
    Pelk::FTPCredentials credentials() const { return loginAt(port()); }
    static Pelk::FTPCredentials loginAt(int port)
    {
        Pelk::FTPCredentials login;
        login.host = QStringLiteral("127.0.0.1");
        login.port = port;
        login.user = QStringLiteral("ann");
        login.password = QStringLiteral("pw");
        return login;
    }
    QList<QByteArray> commands;
    QByteArray endlessFile;
    QByteArray stallingFile;
    bool stallStores = false;
    QByteArray file;
    qint64 announcedSize = -1;

private:
    void serve(QTcpSocket *socket);
    void command(QTcpSocket *socket, const QByteArray &line);
    void sendData(QTcpSocket *socket, QByteArray data);
    void sendEndless(QTcpSocket *socket);
    void sendAndStall(QTcpSocket *socket);
    void takeNothing(QTcpSocket *socket);
    // Runs `send` with the data connection once the client has opened it.
    void withDataConnection(QTcpSocket *socket, std::function<void(QTcpSocket *channel)> send);

    QByteArray m_list;
    QByteArray m_names;
    QTcpServer m_control;
    QTcpServer m_data;
    QPointer<QTcpSocket> m_dataSocket;
};

} // namespace PelkTest
