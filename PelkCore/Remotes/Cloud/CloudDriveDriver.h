#pragma once

#include "Platform/PelkError.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace Pelk {

// One item of a cloud folder listing; for Google Drive `path` is the item's identifier.
struct CloudDriveEntry
{
    QString path;
    QString name;
    bool isDirectory = false;
    std::optional<qint64> sizeBytes;
    std::optional<QDateTime> modified;

    bool operator==(const CloudDriveEntry &) const = default;
};

size_t qHash(const CloudDriveEntry &entry, size_t seed = 0);

// A failure of a cloud driver; message() is the sentence shown to the user.
class CloudDriveError : public PelkError
{
public:
    enum class Kind { notConfigured, unauthorized, tokenExpired, unsupported, underlying };

    static CloudDriveError notConfigured(const QString &provider);
    static CloudDriveError unauthorized(const QString &provider);
    static CloudDriveError tokenExpired(const QString &provider);
    static CloudDriveError unsupported(const QString &operation);
    static CloudDriveError underlying(const QString &message);

    Kind kind() const { return m_kind; }
    bool operator==(const CloudDriveError &other) const { return m_kind == other.m_kind && message() == other.message(); }

private:
    CloudDriveError(Kind kind, QString message) : PelkError(std::move(message)), m_kind(kind) {}
    Kind m_kind;
};

// A cloud drive reached over HTTPS with an OAuth bearer token. Drivers use the tokens they are
// given; they neither sign in nor refresh (a 401 is the caller's cue to refresh). Operations run
// on the calling thread's event loop without blocking it.
class CloudDriveDriver
{
public:
    virtual ~CloudDriveDriver() = default;

    // The stable key: the provider's connection kind raw value ("googleDrive", ...).
    virtual QString label() const = 0;
    virtual QCoro::Task<bool> isAuthorized() const = 0;
    virtual QCoro::Task<QList<CloudDriveEntry>> list(QString path) const = 0;
    // Fetches one file into the local path; returns the bytes written.
    virtual QCoro::Task<qint64> download(QString remotePath, QString to) const = 0;
    virtual QCoro::Task<qint64> upload(QString localSource, QString to) const = 0;
};

// The two drives that have no client yet: every operation fails with notConfigured.
class PlaceholderCloudDriver : public CloudDriveDriver
{
public:
    QString label() const override { return m_label; }
    QCoro::Task<bool> isAuthorized() const override;
    QCoro::Task<QList<CloudDriveEntry>> list(QString path) const override;
    QCoro::Task<qint64> download(QString remotePath, QString to) const override;
    QCoro::Task<qint64> upload(QString localSource, QString to) const override;

protected:
    PlaceholderCloudDriver(QString label, QString displayName) : m_label(std::move(label)), m_displayName(std::move(displayName)) {}

private:
    QString m_label;
    QString m_displayName;
};

class DropboxDriver : public PlaceholderCloudDriver
{
public:
    DropboxDriver() : PlaceholderCloudDriver(QStringLiteral("dropbox"), QStringLiteral("Dropbox")) {}
};

class OneDriveDriver : public PlaceholderCloudDriver
{
public:
    OneDriveDriver() : PlaceholderCloudDriver(QStringLiteral("oneDrive"), QStringLiteral("OneDrive")) {}
};

} // namespace Pelk
