#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace Pelk {

// The recently visited folders, newest first, at most 50 (main thread). The launcher owns
// when folders are recorded and how they are kept on disk; until it lands the list lives for
// the process only.
class RecentPathsStore : public QObject
{
    Q_OBJECT
public:
    static constexpr int limit = 50;

    using QObject::QObject;

    static RecentPathsStore &shared();

    const QList<QUrl> &paths() const { return m_paths; }
    // Moves url to the front (adding it when new) and drops what lies past the limit.
    void record(const QUrl &url);
    void setPaths(const QList<QUrl> &paths);

Q_SIGNALS:
    void pathsChanged();

private:
    QList<QUrl> m_paths;
};

} // namespace Pelk
