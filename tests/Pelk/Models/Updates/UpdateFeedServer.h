/*
 * Gives the update tests a feed they can fetch over HTTPS without leaving the machine. FeedServer
 * makes its certificates in the test's folder, listens on a free loopback port and answers from
 * its public status and body, which a test may change between requests. TrustingSession is the
 * client side and needs the server's authority, which start() fills in, so the server has to be
 * started before the session is built.
 */
#pragma once

#include "TempTree.h"
#include "TestCertificates.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>

namespace PelkTest {

// A session that also trusts the test's own certificate authority.
class TrustingSession : public QNetworkAccessManager
{
public:
    explicit TrustingSession(QSslCertificate authority) : m_authority(std::move(authority)) {}

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data) override
    {
        QNetworkRequest trusting = request;
        QSslConfiguration configuration = trusting.sslConfiguration();
        // Added to the authorities already in the configuration, for this request alone; without
        // it the handshake would fail, as no system store knows an authority made for the test.
        configuration.addCaCertificate(m_authority);
        trusting.setSslConfiguration(configuration);
        return QNetworkAccessManager::createRequest(operation, trusting, data);
    }

private:
    QSslCertificate m_authority;
};

// A loopback HTTPS server answering every request with one status and body, over a
// certificate made for the test by a test authority.
class FeedServer : public QObject
{
public:
    // Returns an empty string on success, else the reason for the failure.
    QString start(TempTree &tree)
    {
        const QString tls = tree.makeDir(QStringLiteral("tls"));
        if (const QString failure = PelkTest::makeTestCertificates(
                tls, QStringLiteral("Pelk update test CA"), "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
            !failure.isEmpty())
            return failure;
        authority = QSslCertificate::fromPath(tls + QStringLiteral("/ca.crt")).value(0);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate::fromPath(tls + QStringLiteral("/server.crt")).value(0));
        QFile key(tls + QStringLiteral("/server.key"));
        key.open(QIODevice::ReadOnly);
        configuration.setPrivateKey(QSslKey(&key, QSsl::Ec));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        if (!m_server.listen(QHostAddress::LocalHost))
            return QStringLiteral("cannot listen");
        return {};
    }

    QString url(const QString &path = QStringLiteral("/feed.json")) const
    {
        // The name localhost matches the DNS entry in the certificate; the port is the one the
        // system chose, so it is known only once start() has succeeded.
        return QStringLiteral("https://localhost:%1%2").arg(m_server.serverPort()).arg(path);
    }

    int status = 200;
    QByteArray body;
    int requests = 0;
    QSslCertificate authority;

private:
    void serve(QTcpSocket *socket)
    {
        auto *buffer = new QByteArray;
        connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
            delete buffer;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // The head may arrive in pieces; nothing is answered or counted before its closing
            // blank line.
            if (!buffer->contains("\r\n\r\n"))
                return;
            ++requests;
            // The body is added as bytes after the head is formatted, so a %1 inside it stays as
            // it is and Content-Length counts bytes.
            socket->write(QStringLiteral("HTTP/1.1 %1 X\r\nContent-Type: application/json\r\nContent-Length: %2\r\nConnection: close\r\n\r\n")
                              .arg(status)
                              .arg(body.size())
                              .toLatin1()
                          + body);
            socket->disconnectFromHost();
        });
    }

    QSslServer m_server;
};

} // namespace PelkTest
