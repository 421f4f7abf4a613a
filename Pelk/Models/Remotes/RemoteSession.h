#pragma once

#include "Filesystem/FileEntry.h"
#include "Models/Connections/Connection.h"
#include "Platform/PelkError.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

namespace Pelk {

class ConnectionStore;

class RemoteSessionError : public PelkError
{
public:
    explicit RemoteSessionError(QString message) : PelkError(std::move(message)) {}
};

// The live session that binds one connection to its driver. Until the remote drivers exist,
// make() fails for every kind (so opening a connection gives an error tab) and a session made
// directly lists nothing; its locations are already the real remote location URLs: one
// scheme per kind, the connection's UUID as host, the remote path.
class RemoteSession : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentPath READ currentPath WRITE setCurrentPath NOTIFY currentPathChanged)
    Q_PROPERTY(QList<Pelk::FileEntry> entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
public:
    // Throws RemoteSessionError when the connection cannot be served.
    static std::shared_ptr<RemoteSession> make(const Connection &connection, ConnectionStore *store);

    explicit RemoteSession(Connection connection, QObject *parent = nullptr);

    static QString scheme(ConnectionKind kind); // "pelk-sftp", ...

    const Connection &connection() const { return m_connection; }
    QString currentPath() const { return m_currentPath; }
    void setCurrentPath(const QString &path);
    const QList<FileEntry> &entries() const { return m_entries; }
    QString lastError() const { return m_lastError; } // empty after a successful listing
    bool isLoading() const { return m_isLoading; }

    // The remote path a URL of this session denotes, or nothing for another URL.
    std::optional<QString> path(const QUrl &url) const;
    QUrl url(const QString &forPath) const;

    QCoro::Task<> refresh();

Q_SIGNALS:
    void currentPathChanged();
    void entriesChanged();
    void lastErrorChanged();
    void isLoadingChanged();

private:
    Connection m_connection;
    QString m_currentPath = QStringLiteral("/");
    QList<FileEntry> m_entries;
    QString m_lastError;
    bool m_isLoading = false;
};

} // namespace Pelk
