#pragma once

#include "Git/GitCommit.h"
#include "Git/GitFileEntry.h"
#include "Git/RepoInfo.h"
#include "Inspection/XattrHelper.h"
#include "Permissions/PosixPermissions.h"
#include "Platform/DesktopApplications.h"
#include "Tags/Tag.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QUrl>

#include <optional>

namespace Pelk {

struct ItemFacts;

// Everything the Get Info sheet shows of one item, on the main thread. The sheet makes one for
// its life and loads it; each field announces its change (changed()), and the sections redraw.
// A load never clears a field first: what the new item does not set keeps its old value.
class GetInfoModel : public QObject
{
    Q_OBJECT
public:
    enum class Field {
        icon, thumbnail, kindDescription, summarySize, contentTypeIdentifier, creationDate, modificationDate,
        lastOpenedDate, appVersion, isDirectory, isLocked, isHidden, xattrs, spotlightComment, tags,
        posixPermissions, ownerName, groupName, openWithApps, defaultApp, gitInfo, gitFileStatus, gitLastCommit,
        statisticsTotalSize, statisticsItemCount, statisticsDeepestPath, isLoading,
    };
    Q_ENUM(Field)

    explicit GetInfoModel(QObject *parent = nullptr);

    // Fills the fields for the item at url, in order: the file system's answers (read on the I/O
    // pool, so a hung mount never stalls the window), the tags, the applications, then the
    // thumbnail and the git state side by side. isLoading is true from its start to its end. A
    // later load supersedes an earlier one that has not finished: only the later one publishes.
    QCoro::Task<> load(QUrl url);
    // Reads the item's tags again (an unreadable attribute gives no tags).
    QCoro::Task<> refreshTags(QUrl url);

    // "—" for no date, else the medium date and medium time, a space and the time zone's
    // abbreviation for the present moment.
    static QString formattedDate(const std::optional<QDateTime> &date);

    const QIcon &icon() const { return m_icon; }
    const QImage &thumbnail() const { return m_thumbnail; }
    const QString &kindDescription() const { return m_kindDescription; }
    const QString &summarySize() const { return m_summarySize; }
    const std::optional<QString> &contentTypeIdentifier() const { return m_contentTypeIdentifier; }
    const std::optional<QDateTime> &creationDate() const { return m_creationDate; }
    const std::optional<QDateTime> &modificationDate() const { return m_modificationDate; }
    const std::optional<QDateTime> &lastOpenedDate() const { return m_lastOpenedDate; }
    const std::optional<QString> &appVersion() const { return m_appVersion; }
    bool isDirectory() const { return m_isDirectory; }
    bool isLocked() const { return m_isLocked; }
    bool isHidden() const { return m_isHidden; }
    bool isStationery() const { return false; } // nothing sets it
    const QList<XattrEntry> &xattrs() const { return m_xattrs; }
    const QString &spotlightComment() const { return m_spotlightComment; }
    const QList<Tag> &tags() const { return m_tags; }
    const PosixPermissions &posixPermissions() const { return m_posixPermissions; }
    const std::optional<QString> &ownerName() const { return m_ownerName; }
    const std::optional<QString> &groupName() const { return m_groupName; }
    const QList<DesktopApplication> &openWithApps() const { return m_openWithApps; }
    const std::optional<DesktopApplication> &defaultApp() const { return m_defaultApp; }
    const std::optional<RepoInfo> &gitInfo() const { return m_gitInfo; }
    const std::optional<GitFileEntry> &gitFileStatus() const { return m_gitFileStatus; }
    const std::optional<GitCommit> &gitLastCommit() const { return m_gitLastCommit; }
    const std::optional<QString> &statisticsTotalSize() const { return m_statisticsTotalSize; }
    const std::optional<qint64> &statisticsItemCount() const { return m_statisticsItemCount; }
    const std::optional<QString> &statisticsDeepestPath() const { return m_statisticsDeepestPath; }
    bool isLoading() const { return m_isLoading; }

    // What the sections write back after a change on disk succeeded.
    void setLocked(bool locked) { set(m_isLocked, locked, Field::isLocked); }
    void setHidden(bool hidden) { set(m_isHidden, hidden, Field::isHidden); }
    void setSpotlightComment(const QString &comment) { set(m_spotlightComment, comment, Field::spotlightComment); }
    void setPosixPermissions(const PosixPermissions &perms) { set(m_posixPermissions, perms, Field::posixPermissions); }
    void setStatisticsTotalSize(const std::optional<QString> &text) { set(m_statisticsTotalSize, text, Field::statisticsTotalSize); }
    void setStatisticsItemCount(std::optional<qint64> count) { set(m_statisticsItemCount, count, Field::statisticsItemCount); }
    void setStatisticsDeepestPath(const std::optional<QString> &path) { set(m_statisticsDeepestPath, path, Field::statisticsDeepestPath); }

Q_SIGNALS:
    void changed(Pelk::GetInfoModel::Field field);

private:
    template<typename T>
    void set(T &member, const T &value, Field field)
    {
        if constexpr (requires { member == value; }) {
            if (member == value)
                return;
        }
        member = value;
        Q_EMIT changed(field);
    }
    void publish(const QUrl &url, const ItemFacts &facts);
    QCoro::Task<> loadThumbnail(QUrl url, quint64 generation);
    QCoro::Task<> loadGit(QUrl url, bool isDirectory, quint64 generation);
    bool current(quint64 generation) const { return generation == m_generation; }

    QIcon m_icon;
    QImage m_thumbnail;
    QString m_kindDescription = QStringLiteral("—");
    QString m_summarySize = QStringLiteral("—");
    std::optional<QString> m_contentTypeIdentifier;
    std::optional<QDateTime> m_creationDate;
    std::optional<QDateTime> m_modificationDate;
    std::optional<QDateTime> m_lastOpenedDate;
    std::optional<QString> m_appVersion;
    bool m_isDirectory = false;
    bool m_isLocked = false;
    bool m_isHidden = false;
    QList<XattrEntry> m_xattrs;
    QString m_spotlightComment;
    QList<Tag> m_tags;
    PosixPermissions m_posixPermissions;
    std::optional<QString> m_ownerName;
    std::optional<QString> m_groupName;
    QList<DesktopApplication> m_openWithApps;
    std::optional<DesktopApplication> m_defaultApp;
    std::optional<RepoInfo> m_gitInfo;
    std::optional<GitFileEntry> m_gitFileStatus;
    std::optional<GitCommit> m_gitLastCommit;
    std::optional<QString> m_statisticsTotalSize;
    std::optional<qint64> m_statisticsItemCount;
    std::optional<QString> m_statisticsDeepestPath;
    bool m_isLoading = false;
    quint64 m_generation = 0;
};

} // namespace Pelk
