#pragma once

#include "SpawnedProcess.h"
#include "TempTree.h"

#include "Remotes/WebDAV/WebDAVTypes.h"

#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <memory>

namespace PelkTest {

// A private apache2 with mod_dav_fs on 127.0.0.1, one port for HTTP and one for HTTPS (a
// certificate for localhost, 127.0.0.1 and ::1 from a test CA made at start), Basic
// authentication against its own password file. Nothing of /etc/apache2 is read. The root
// process starts as root and serves as www-data, from the fixture's folder.
class ApacheDav
{
public:
    static inline const QString user = QStringLiteral("pelkdav");
    static inline const QString password = QStringLiteral("Dav-Pa55word");

    ApacheDav() = default;
    ~ApacheDav();
    ApacheDav(const ApacheDav &) = delete;
    ApacheDav &operator=(const ApacheDav &) = delete;

    // Empty on success, else why the server did not start.
    QString start();
    void stop();

    QUrl httpURL(const QString &path = QStringLiteral("/")) const;
    QUrl httpsURL(const QString &path = QStringLiteral("/")) const;
    Pelk::WebDAVCredentials credentials(const QUrl &base, const QString &withPassword = password) const;
    // The served folder as the server sees it.
    QString files() const { return m_tree.path(QStringLiteral("dav/share")); }
    // A program the server runs for every request to the URL it gives (a CGI script: any
    // method, the request's Authorization header passed on), for answers mod_dav never gives;
    // the URL ends in "/" (the script sees it as its path info). The script reads the request's
    // body before it answers: apache breaks the answer off otherwise.
    QUrl addAnswer(const QString &name, const QByteArray &script);
    // Makes a file on the server's side, owned by the server's user.
    void makeFile(const QString &relative, const QByteArray &contents);
    const QSslCertificate &authority() const { return m_authority; }

private:
    QString makeCertificates();

    TempTree m_tree;
    std::unique_ptr<SpawnedProcess> m_apache;
    int m_httpPort = 0;
    int m_httpsPort = 0;
    QSslCertificate m_authority;
};

// An HTTP session that trusts one more certificate authority, for its own requests only.
class TrustingSession : public QNetworkAccessManager
{
public:
    explicit TrustingSession(QSslCertificate authority) : m_authority(std::move(authority)) {}

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data) override;

private:
    QSslCertificate m_authority;
};

} // namespace PelkTest
