#pragma once

#include "Remotes/HttpExchange.h"
#include "Remotes/S3/S3Driver.h"
#include "SpawnedProcess.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace PelkTest {

// A private OpenStack Swift with the s3api middleware on 127.0.0.1, verifying every signature.
// Started by the tests that need it, stopped with them. Virtual-host names <bucket>.s3.localhost
// resolve to loopback through libnss-myhostname.
class SwiftS3Server
{
public:
    static inline const QString accessKey = QStringLiteral("test:tester");
    static inline const QString secretKey = QStringLiteral("testsecret");
    static inline const QString domain = QStringLiteral("s3.localhost");

    SwiftS3Server() = default;
    ~SwiftS3Server();

    // Empty on success, else why the server did not start.
    QString start();
    void stop();

    int port() const { return m_port; }
    Pelk::S3Credentials credentials(bool pathStyle) const;

    // Makes a bucket with a signed request of the test's own (the client has no such request).
    void createBucket(const QString &name);
    // Stores an object under a key exactly as written, "." and ".." segments and doubled slashes
    // too (the client refuses such keys, and the HTTP layer would fold them); sent on a socket
    // of its own. Empty on success, else the server's answer.
    QByteArray putRawKey(const QString &bucket, const QByteArray &key, const QByteArray &data);

private:
    QTemporaryDir m_dir;
    SpawnedProcess m_process;
    int m_port = 0;
};

// An HTTP session that watches and may alter what the driver sends: every request is recorded,
// the number of part uploads in flight is followed, and a hook may change a request (to break
// its signature) or act when it starts.
class WatchingSession : public QNetworkAccessManager
{
public:
    struct Sent
    {
        QByteArray method;
        QUrl url;
    };

    QList<Sent> sent;
    int partsInFlight = 0;
    int peakPartsInFlight = 0;
    std::function<void(QNetworkRequest &request, const Sent &what)> hook;

    int count(const QByteArray &method, const QString &queryPart) const;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data) override;
};

// The Authorization header of the request with the last digit of its signature changed.
void tamperSignature(QNetworkRequest &request);

} // namespace PelkTest
