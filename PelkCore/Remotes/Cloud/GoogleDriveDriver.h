#pragma once

#include "CloudDriveDriver.h"
#include "OAuthTokens.h"

#include <QUrl>

class QNetworkAccessManager;

namespace Pelk {

// Google Drive through its v3 files API: lists a folder (the first 200 live children) and
// downloads a file by identifier; uploads are refused. The tokens go only to an HTTPS apiBase
// (or http on this machine, for tests), and never follow a redirect to another origin.
class GoogleDriveDriver : public CloudDriveDriver
{
public:
    // https://www.googleapis.com, no tokens.
    GoogleDriveDriver();
    // `network` is the calling thread's manager; none: each request makes its own.
    GoogleDriveDriver(std::optional<OAuthTokens> tokens, QUrl apiBase, QNetworkAccessManager *network = nullptr);

    static inline const QString displayName = QStringLiteral("Google Drive");

    QString label() const override { return QStringLiteral("googleDrive"); }
    const QUrl &apiBase() const { return m_apiBase; }
    const std::optional<OAuthTokens> &tokens() const { return m_tokens; }

    QCoro::Task<bool> isAuthorized() const override;
    // `path` is a folder identifier; "/" and "" are the drive's root.
    QCoro::Task<QList<CloudDriveEntry>> list(QString path) const override;
    // Streams into a temporary sibling of `to`, renamed over it on success: a failed download
    // leaves what was there.
    QCoro::Task<qint64> download(QString remotePath, QString to) const override;
    QCoro::Task<qint64> upload(QString localSource, QString to) const override;

    // Throws JsonReadError or CloudDriveError (whose text never holds one of `secrets`).
    static QList<CloudDriveEntry> parseFilesList(const QByteArray &body, const QStringList &secrets = {});
    // The files.list "q" value for a folder: backslash and quote escaped as the query language wants.
    static QString parentsQuery(const QString &folderID);

private:
    QUrl endpoint(const QString &pathTail) const;
    void requireUsable() const;
    // What the requests carry (the access token), which no failure text may repeat.
    QStringList secrets() const;

    std::optional<OAuthTokens> m_tokens;
    QUrl m_apiBase;
    QNetworkAccessManager *m_network = nullptr;
};

} // namespace Pelk
