#pragma once

#include "TempTree.h"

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

inline const QString kOpenssl = QStringLiteral("/usr/bin/openssl");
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
    QString start(TempTree &tree)
    {
        if (!QFileInfo(kOpenssl).isExecutable())
            return QStringLiteral("openssl is not installed");
        const QString tls = tree.makeDir(QStringLiteral("tls"));
        tree.makeFile(QStringLiteral("tls/ext.cnf"), "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
        const QList<QStringList> steps{
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"),
             QStringLiteral("-subj"), QStringLiteral("/CN=Pelk update test CA"), QStringLiteral("-keyout"), tls + QStringLiteral("/ca.key"),
             QStringLiteral("-out"), tls + QStringLiteral("/ca.crt"), QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
             QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
            {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
             QStringLiteral("-keyout"), tls + QStringLiteral("/server.key"), QStringLiteral("-out"), tls + QStringLiteral("/server.csr")},
            {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), tls + QStringLiteral("/server.csr"), QStringLiteral("-CA"),
             tls + QStringLiteral("/ca.crt"), QStringLiteral("-CAkey"), tls + QStringLiteral("/ca.key"), QStringLiteral("-CAcreateserial"),
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), tls + QStringLiteral("/ext.cnf"), QStringLiteral("-out"),
             tls + QStringLiteral("/server.crt")},
        };
        for (const QStringList &step : steps) {
            QByteArray output;
            if (PelkTest::runTool(kOpenssl, step, &output) != 0)
                return QStringLiteral("openssl failed: ") + QString::fromUtf8(output);
        }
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
            if (!buffer->contains("\r\n\r\n"))
                return;
            ++requests;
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
