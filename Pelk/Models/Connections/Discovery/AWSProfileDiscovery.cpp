/*
 * Turns the texts of the two AWS files into one sorted list of profiles and keeps that list
 * current while the files change. A refresh reads on the I/O pool; after the await it drops its
 * result if a newer refresh has begun, else it passes the files to the watch and the list to
 * setProfiles, which signals only a real change. The watch's callback is another refresh, so
 * reading and watching follow each other until the watched files stay the same. merge uses no
 * member state, which lets it run on the pool.
 */
#include "AWSProfileDiscovery.h"

#include "ConfigFileWatch.h"
#include "ConfigText.h"
#include "INIFile.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Platform/Collation.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace Pelk {

namespace {

using Entries = INIFile::Entries;

// The value of the first source that holds the key, even an empty one.
std::optional<QString> firstHeld(const QList<std::pair<const Entries *, QString>> &sources)
{
    // An empty value found first ends the search, so a blank aws_access_key_id in the credentials
    // file hides one in the config file. A null source is a file without the profile and is passed
    // over.
    for (const auto &[entries, key] : sources) {
        if (entries && entries->contains(key))
            return entries->value(key);
    }
    return std::nullopt;
}

std::optional<QString> nonEmpty(std::optional<QString> value)
{
    return value && !value->isEmpty() ? value : std::nullopt;
}

bool isSingleSignOn(const Entries *config)
{
    // Null when the config file has no section for the profile. Otherwise one key with a value is
    // enough, and a key written without a value counts as absent.
    if (!config)
        return false;
    for (const char *key : {"sso_session", "sso_account_id", "sso_start_url"}) {
        if (!config->value(QLatin1String(key)).isEmpty())
            return true;
    }
    return false;
}

// The profile a config section names: "default", or "profile NAME" (NAME trimmed); none for
// any other section (sso-session, services, ...).
std::optional<QString> configProfileName(const QString &section)
{
    if (section == QLatin1String("default"))
        return section;
    static const QString prefix = QStringLiteral("profile ");
    // The space belongs to the prefix, so "profiles" is not taken, while "profile  dev" with two
    // spaces still gives "dev".
    if (!section.startsWith(prefix))
        return std::nullopt;
    const QString name = INIFile::trimmed(section.mid(prefix.size()));
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

struct FileTexts
{
    QString credentials;
    QString config;
};

// The two files, and the ones they are links to: an edit of a linked file lands there.
ConfigFileWatch::Files watchedFiles(const QString &credentialsPath, const QString &configPath)
{
    ConfigFileWatch::Files files;
    for (const QString &path : {credentialsPath, configPath}) {
        const QFileInfo file(path);
        files.paths.append(file.absoluteFilePath());
        const QString resolved = file.canonicalFilePath();
        // The canonical path is empty for a missing file or a dangling link and equals the
        // absolute path when no link is involved; neither case adds an entry.
        if (!resolved.isEmpty() && !files.paths.contains(resolved))
            files.paths.append(resolved);
    }
    return files;
}

} // namespace

AWSProfileDiscovery::AWSProfileDiscovery(QString credentialsPath, QString configPath, PreferencesStore *preferences,
                                         QObject *parent)
    : QObject(parent), m_credentialsPath(std::move(credentialsPath)), m_configPath(std::move(configPath)), m_preferences(preferences)
{
}

AWSProfileDiscovery::~AWSProfileDiscovery() = default;

bool AWSProfileDiscovery::discoverEnabled() const
{
    // Without a store, or once it is destroyed and the QPointer has cleared itself, discovery
    // counts as on.
    return !m_preferences || m_preferences->discoverAWSProfiles();
}

QList<AWSProfile> AWSProfileDiscovery::merge(const QString &credentialsText, const QString &credentialsPath,
                                             const QString &configText, const QString &configPath)
{
    const INIFile credentials = INIFile::parse(credentialsText);
    const INIFile config = INIFile::parse(configText);
    // Each name with its two sections, in the order first seen.
    QStringList names;
    // Both maps point into the two parsed files above, which must stay alive and unchanged until
    // the last profile is built.
    QHash<QString, const Entries *> fromCredentials;
    QHash<QString, const Entries *> fromConfig;
    for (auto section = credentials.sections.cbegin(); section != credentials.sections.cend(); ++section) {
        names.append(section.key());
        fromCredentials.insert(section.key(), &section.value());
    }
    for (auto section = config.sections.cbegin(); section != config.sections.cend(); ++section) {
        const std::optional<QString> name = configProfileName(section.key());
        // Two sections can trim to one name, as "profile dev" and "profile  dev" do. The first in
        // the map's key order stays; the other is dropped, not merged into it.
        if (!name || fromConfig.contains(*name))
            continue;
        fromConfig.insert(*name, &section.value());
        // A name that both files have is already listed; appending it again would give two
        // profiles of one name.
        if (!fromCredentials.contains(*name))
            names.append(*name);
    }

    QList<AWSProfile> profiles;
    for (const QString &name : std::as_const(names)) {
        // A file without the name gives a null pointer here. At least one of the two is set, since
        // each name came from one of these maps.
        const Entries *c = fromCredentials.value(name);
        const Entries *f = fromConfig.value(name);
        auto held = [c, f](const char *key) {
            return firstHeld({{c, QLatin1String(key)}, {f, QLatin1String(key)}});
        };
        AWSProfile profile;
        profile.name = name;
        profile.accessKey = held("aws_access_key_id").value_or(QString());
        profile.secretKey = held("aws_secret_access_key").value_or(QString());
        profile.sessionToken = nonEmpty(held("aws_session_token"));
        profile.region = nonEmpty(held("region"));
        profile.endpoint = nonEmpty(firstHeld({{c, QStringLiteral("endpoint_url")},
                                               {f, QStringLiteral("endpoint_url")},
                                               {c, QStringLiteral("s3.endpoint_url")},
                                               {f, QStringLiteral("s3.endpoint_url")}}));
        const bool singleSignOn = isSingleSignOn(f);
        // One key alone keeps a profile in the list, though isUsable() is then false. A section
        // with neither key nor single sign-on, such as one with just a region, is left out.
        if (profile.accessKey.isEmpty() && profile.secretKey.isEmpty() && !singleSignOn)
            continue;
        profile.sourceFile = FileNameCodec::fileUrl(c ? credentialsPath : configPath);
        // An access key outweighs the sign-on settings: a profile with both is not marked as
        // single sign-on.
        profile.isSSOProfile = singleSignOn && profile.accessKey.isEmpty();
        profiles.append(profile);
    }
    static const QString defaultName = QStringLiteral("default");
    std::stable_sort(profiles.begin(), profiles.end(), [](const AWSProfile &a, const AWSProfile &b) {
        // When just one side is "default", that settles the order before names are collated, so
        // "default" comes before "alpha".
        if ((a.name == defaultName) != (b.name == defaultName))
            return a.name == defaultName;
        return Collation::compare(a.name, b.name) < 0;
    });
    return profiles;
}

QCoro::Task<> AWSProfileDiscovery::refresh()
{
    // The object may be destroyed during the await below. self is tested there before
    // m_generation, which is a member and could not be read any more.
    QPointer<AWSProfileDiscovery> self(this);
    // Counted up even with discovery off, so that a read under way cannot bring profiles back. If
    // read 4 is waiting when refresh 5 empties the list, read 4 returns, sees 5 and stops.
    const quint64 generation = ++m_generation;
    if (!discoverEnabled()) {
        setProfiles({});
        co_return;
    }
    // Copies for the pool's lambda, which captures no this and so may outlive the object.
    const QString credentialsPath = m_credentialsPath;
    const QString configPath = m_configPath;
    struct Found
    {
        QList<AWSProfile> profiles;
        std::optional<QString> problem;
        ConfigFileWatch::Files watched;
    };
    QFuture<Found> reading = WorkPool::run(WorkPool::io(), [credentialsPath, configPath] {
        Found found;
        // Where the files are is settled before they are read: a link changed after this is
        // read again once watched.
        found.watched = watchedFiles(credentialsPath, configPath);
        // The first problem is kept, the credentials file's before the config file's. Reading goes
        // on regardless: the oversized file counts as empty text and the other still gives its
        // profiles.
        for (const QString &path : {credentialsPath, configPath}) {
            if (!found.problem && ConfigText::isTooLarge(path))
                found.problem = ConfigText::tooLargeSentence(path, QStringLiteral("profiles"));
        }
        found.profiles = merge(ConfigText::read(credentialsPath), credentialsPath, ConfigText::read(configPath), configPath);
        return found;
    });
    Found found = co_await WorkPool::joining(reading);
    // A refresh started meanwhile has the newer files.
    if (!self || generation != m_generation)
        co_return;
    m_watched = std::move(found.watched);
    // A change may have fallen between the reading and the move of the watches, so a move calls
    // for one more refresh. That ends once a refresh finds the same files, for which setFiles
    // returns false.
    const bool moved = m_watch && m_watch->setFiles(m_watched);
    setProfiles(std::move(found.profiles), std::move(found.problem));
    if (moved)
        refresh();
}

void AWSProfileDiscovery::setProfiles(QList<AWSProfile> profiles, std::optional<QString> problem)
{
    // The problem is compared too, so a new error is announced even when the list stays the same.
    if (profiles == m_profiles && problem == m_lastError)
        return;
    m_profiles = std::move(profiles);
    m_lastError = std::move(problem);
    Q_EMIT profilesChanged();
}

void AWSProfileDiscovery::startWatching()
{
    // Stopping comes before the test, so a call with discovery off ends an earlier watch.
    stopWatching();
    if (!discoverEnabled())
        return;
    ConfigFileWatch::Files files = m_watched;
    // Until a refresh has finished, no link targets are known and the plain paths serve. If the
    // refresh then finds links, setFiles reports a difference and the files are read again.
    if (files.paths.isEmpty())
        files.paths = QStringList{QFileInfo(m_credentialsPath).absoluteFilePath(), QFileInfo(m_configPath).absoluteFilePath()};
    m_watch = std::make_unique<ConfigFileWatch>(std::move(files), this, [this] { refresh(); });
}

void AWSProfileDiscovery::stopWatching()
{
    m_watch.reset();
}

bool AWSProfileDiscovery::isWatching() const
{
    // A watch can exist without running, when none of its folders could be watched.
    return m_watch && m_watch->isRunning();
}

} // namespace Pelk
