#pragma once

#include "AWSProfile.h"
#include "ConfigFileWatch.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace Pelk {

class PreferencesStore;

// The AWS profiles of the user's credentials and config files (~/.aws/credentials and
// ~/.aws/config), merged and sorted ("default" first, then by name), read again whenever
// either file changes. Only reads. Main thread; the files are read on the I/O pool.
//
// Users: the connection store mirrors `profiles` and makes S3 connections of them; the AI
// providers' Bedrock credentials take the first profile of a chosen name that isUsable().
class AWSProfileDiscovery : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<Pelk::AWSProfile> profiles READ profiles NOTIFY profilesChanged)
public:
    // Over ~/.aws/credentials and ~/.aws/config, for views and the shell; defined with the
    // application's services.
    static AWSProfileDiscovery &shared();

    // preferences: whose switch turns discovery off (none: it stays on).
    AWSProfileDiscovery(QString credentialsPath, QString configPath, PreferencesStore *preferences = nullptr,
                        QObject *parent = nullptr);
    ~AWSProfileDiscovery() override;

    const QString &credentialsPath() const { return m_credentialsPath; }
    const QString &configPath() const { return m_configPath; }
    const QList<AWSProfile> &profiles() const { return m_profiles; }
    // Why profiles are missing: a file too large to read (a file that cannot be read otherwise
    // simply holds none). Set or cleared by every refresh that runs with discovery on
    // (announced with profilesChanged).
    const std::optional<QString> &lastError() const { return m_lastError; }
    // The user's switch ("discoverAWSProfiles"), read afresh by every refresh and startWatching().
    bool discoverEnabled() const;

    // Reads both files again and replaces `profiles`; with discovery off, empties them. When
    // refreshes overlap, the one started last decides.
    QCoro::Task<> refresh();
    // Watches both files (with discovery on), and the files they link to: each change starts a
    // refresh, also of a file made in a folder made later.
    void startWatching();
    void stopWatching();
    bool isWatching() const;

    // The profiles of the two texts, sorted. The paths only fill sourceFile.
    static QList<AWSProfile> merge(const QString &credentialsText, const QString &credentialsPath,
                                   const QString &configText, const QString &configPath);

Q_SIGNALS:
    void profilesChanged();

private:
    void setProfiles(QList<AWSProfile> profiles, std::optional<QString> problem = std::nullopt);

    QString m_credentialsPath;
    QString m_configPath;
    QPointer<PreferencesStore> m_preferences;
    QList<AWSProfile> m_profiles;
    std::optional<QString> m_lastError;
    quint64 m_generation = 0;
    ConfigFileWatch::Files m_watched; // both files and what they link to, as the last refresh found them
    std::unique_ptr<ConfigFileWatch> m_watch;
};

} // namespace Pelk
