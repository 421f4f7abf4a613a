#include "ConfigFileWatch.h"

#include "GlobPaths.h"
#include "Filesystem/FilesystemWatcher.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PostTo.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <fnmatch.h>
#include <map>
#include <vector>

namespace Pelk {

namespace {

// A name a watched folder holds (or may hold) that concerns the watch.
struct WatchedName
{
    QByteArray text;
    bool pattern = false;

    bool matches(QByteArrayView name) const
    {
        if (!pattern)
            return name == text;
        // As glob(3) matches, which ssh's Include uses: a leading "." only by a leading ".".
        const QByteArray terminated = name.toByteArray();
        return ::fnmatch(text.constData(), terminated.constData(), FNM_PERIOD) == 0;
    }
};

// Folder by folder, the names that concern the watch.
using Points = std::map<QString, std::vector<WatchedName>>;

bool hasPattern(const QString &text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?')) || text.contains(QLatin1Char('['));
}

// The name in `folder`, or, while that folder is missing, the next folder on the way down in
// the nearest folder above it that exists.
void addPoint(Points &points, const QString &folder, const QString &name, bool pattern)
{
    QString at = QDir::cleanPath(folder);
    QString wanted = name;
    while (!QFileInfo(at).isDir()) {
        const QFileInfo missing(at);
        if (missing.path() == at)
            return;
        wanted = missing.fileName();
        pattern = false;
        at = missing.path();
    }
    points[at].push_back({FileNameCodec::encode(wanted), pattern});
}

// The folders a pattern's folder part matches now.
QStringList matchingFolders(const QString &pattern)
{
    return globPaths(pattern, GLOB_ONLYDIR);
}

void addPattern(Points &points, const QString &pattern)
{
    const QFileInfo file(pattern);
    const QString folder = file.path();
    if (!hasPattern(folder)) {
        addPoint(points, folder, file.fileName(), hasPattern(file.fileName()));
        return;
    }
    // Where the pattern starts, for the folders it will match; each one it matches now, for
    // the files.
    const QStringList parts = folder.split(QLatin1Char('/'));
    qsizetype first = 0;
    while (first < parts.size() && !hasPattern(parts.at(first)))
        ++first;
    const QString start = parts.mid(0, first).join(QLatin1Char('/'));
    addPoint(points, start.isEmpty() ? QStringLiteral("/") : start, parts.at(first), true);
    for (const QString &matched : matchingFolders(folder))
        addPoint(points, matched, file.fileName(), hasPattern(file.fileName()));
}

Points pointsOf(const ConfigFileWatch::Files &files)
{
    Points points;
    for (const QString &path : files.paths) {
        const QFileInfo file(path);
        if (file.isAbsolute())
            addPoint(points, file.path(), file.fileName(), false);
    }
    for (const QString &pattern : files.patterns) {
        if (QFileInfo(pattern).isAbsolute())
            addPattern(points, pattern);
    }
    return points;
}

} // namespace

struct ConfigFileWatch::State : std::enable_shared_from_this<State>
{
    Files files;
    QObject *context = nullptr;
    std::function<void()> onChange;
    std::vector<std::unique_ptr<FilesystemWatcher>> watchers;

    std::unique_ptr<FilesystemWatcher> watcherOf(const QString &folder, std::vector<WatchedName> names)
    {
        // Called on the watcher's queue; the change is handed to the main thread, where this
        // state may have ended meanwhile.
        auto post = [context = context, state = weak_from_this()] {
            postTo(context, [state] {
                if (const std::shared_ptr<State> alive = state.lock())
                    alive->changed();
            });
        };
        auto relevant = [names = std::move(names)](QByteArrayView name, bool) {
            return std::any_of(names.cbegin(), names.cend(), [name](const WatchedName &watched) {
                return watched.matches(name);
            });
        };
        auto watcher = std::make_unique<FilesystemWatcher>(QList<QUrl>{FileNameCodec::fileUrl(folder)}, std::move(post),
                                                           InotifyHub::Share::listings, std::move(relevant));
        watcher->start();
        return watcher;
    }

    // A folder that cannot be watched (gone since it was looked at) is watched for from the
    // folder above it.
    void arm()
    {
        watchers.clear();
        Points points = pointsOf(files);
        for (int round = 0; round < 64 && !points.empty(); ++round) {
            QStringList failed;
            for (const auto &[folder, names] : points) {
                std::unique_ptr<FilesystemWatcher> watcher = watcherOf(folder, names);
                if (watcher->isRunning())
                    watchers.push_back(std::move(watcher));
                else
                    failed.append(folder);
            }
            if (failed.isEmpty())
                return;
            watchers.clear();
            for (const QString &folder : std::as_const(failed)) {
                points.erase(folder);
                const QFileInfo gone(folder);
                if (gone.path() != folder)
                    addPoint(points, gone.path(), gone.fileName(), false);
            }
        }
    }

    void changed()
    {
        arm();
        if (onChange)
            onChange();
    }
};

ConfigFileWatch::ConfigFileWatch(Files files, QObject *context, std::function<void()> onChange)
    : m_state(std::make_shared<State>())
{
    m_state->files = std::move(files);
    m_state->context = context;
    m_state->onChange = std::move(onChange);
    m_state->arm();
}

ConfigFileWatch::~ConfigFileWatch() = default;

bool ConfigFileWatch::setFiles(Files files)
{
    if (files == m_state->files)
        return false;
    m_state->files = std::move(files);
    m_state->arm();
    return true;
}

const ConfigFileWatch::Files &ConfigFileWatch::files() const
{
    return m_state->files;
}

bool ConfigFileWatch::isRunning() const
{
    return !m_state->watchers.empty();
}

} // namespace Pelk
