/*
 * Turns the window's stored defaults into folders, tabs, IDs and sizes, and builds the text and
 * JSON for storing them. Pane paths, tabs and pane IDs are matched by position, while pinned IDs
 * form a set. A local path passes through two layers, StoredPath's text form and then the escaping
 * that protects the comma separator, and reading undoes them in reverse. Stored folders are
 * checked on disk before use, and unusable values give nothing or a fallback.
 */
#include "WindowDefaults.h"

#include "LocalURL.h"
#include "Platform/FileOps.h"
#include "Platform/JsonFile.h"
#include "Platform/Paths.h"
#include "Platform/StoredPath.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QJsonArray>

#include <cmath>

namespace Pelk::WindowDefaults {

// The text of each key is what finds a stored value again, so changing it leaves the earlier value
// unread.
QString paneCountKey()
{
    return QStringLiteral("paneCount");
}

QString inspectorVisibleKey()
{
    return QStringLiteral("inspectorVisible");
}

QString lastPanePathsKey()
{
    return QStringLiteral("lastPanePaths");
}

QString pinnedPaneIDsKey()
{
    return QStringLiteral("pinnedPaneIDs");
}

QString paneIDsKey()
{
    return QStringLiteral("paneIDs");
}

QString splitFractionKey()
{
    return QStringLiteral("dualPaneSplitFraction");
}

QString paneTabsKey()
{
    return QStringLiteral("lastPaneTabs");
}

QString windowWidthKey()
{
    return QStringLiteral("windowWidth");
}

QString windowHeightKey()
{
    return QStringLiteral("windowHeight");
}

QString windowMaximizedKey()
{
    return QStringLiteral("windowMaximized");
}

double splitFraction()
{
    const double stored = UserDefaults::standard().doubleValue(splitFractionKey(), 0.5);
    return std::isfinite(stored) ? stored : 0.5;
}

void setSplitFraction(double fraction)
{
    UserDefaults::standard().setDouble(splitFractionKey(), fraction);
}

namespace {

QString escapePiece(const QString &piece)
{
    QString escaped = piece;
    // Percent goes first: done second, it would turn the percent of a fresh "%2C" into "%25" as
    // well. So "a,b%" becomes "a%2Cb%25".
    escaped.replace(QLatin1Char('%'), QLatin1String("%25"));
    escaped.replace(QLatin1Char(','), QLatin1String("%2C"));
    return escaped;
}

// Decodes in a single pass, so a decoded percent is never read again: "%252C" gives "%" and then
// the plain "2C", ending as "%2C" and not as a comma. Other text, such as a lone "%", is copied as
// it stands.
QString unescapePiece(const QString &piece)
{
    QString plain;
    plain.reserve(piece.size());
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const QStringView rest = QStringView(piece).mid(i, 3);
        if (rest == QLatin1String("%25")) {
            plain += QLatin1Char('%');
            i += 2;
        } else if (rest == QLatin1String("%2C")) {
            plain += QLatin1Char(',');
            i += 2;
        } else {
            plain += piece.at(i);
        }
    }
    return plain;
}

QString home()
{
    return QDir::cleanPath(Paths::homeDir());
}

bool isFolder(const QString &path)
{
    return FileOps::isFolder(path);
}

} // namespace

QString encodePanePaths(const QStringList &pieces)
{
    QStringList escaped;
    escaped.reserve(pieces.size());
    for (const QString &piece : pieces)
        escaped << escapePiece(piece);
    return escaped.join(QLatin1Char(','));
}

QStringList decodePanePaths(const QString &stored)
{
    QStringList pieces;
    // Splitting comes before unescaping, while commas inside a path are still "%2C".
    const QStringList raw = stored.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &piece : raw)
        pieces << unescapePiece(piece);
    return pieces;
}

QString panePiece(const QUrl &url)
{
    if (const std::optional<QString> path = LocalURL::cleanPath(url))
        return StoredPath::text(*path);
    return url.toString(QUrl::FullyEncoded);
}

QString joinIDs(const QList<QUuid> &ids)
{
    QStringList texts;
    for (const QUuid &id : ids)
        texts << JsonFile::uuidText(id);
    return texts.join(QLatin1Char(','));
}

QList<QUuid> parseIDs(const QString &stored)
{
    QList<QUuid> ids;
    const QStringList pieces = stored.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        // fromString() gives a null UUID for text it can't parse, so the test below drops bad
        // pieces. Later IDs then move up, so the result can't be matched to panes by position as
        // that of restoredPaneIDs() can.
        const QUuid id = QUuid::fromString(piece.trimmed());
        if (!id.isNull())
            ids << id;
    }
    return ids;
}

QUrl firstLaunchDefaultURL()
{
    for (const char *name : {"Documents", "Desktop", "Projects"}) {
        const QString candidate = home() + QLatin1Char('/') + QLatin1String(name);
        if (isFolder(candidate))
            return LocalURL::fromPath(candidate);
    }
    return LocalURL::fromPath(home());
}

std::optional<QUrl> restoredPaneURL(int index)
{
    const QStringList pieces = decodePanePaths(UserDefaults::standard().stringValue(lastPanePathsKey()));
    if (index < 0 || index >= pieces.size())
        return std::nullopt;
    const QString piece = StoredPath::path(pieces.at(index));
    // Only an absolute path can name a folder: a remote tab's piece never does.
    if (!QDir::isAbsolutePath(piece) || !isFolder(piece))
        return std::nullopt;
    return LocalURL::fromPath(piece);
}

QUrl defaultURL(int paneIndex, const QList<QUrl> &avoiding)
{
    static const QStringList nearPanes = {QStringLiteral("Downloads"), QStringLiteral("Desktop"),
                                          QStringLiteral("Documents"), QString()};
    static const QStringList farPanes = {QStringLiteral("Projects"), QStringLiteral("Code"),     QStringLiteral("src"),
                                         QStringLiteral("Desktop"),  QStringLiteral("Documents"), QStringLiteral("Downloads"),
                                         QString()};
    QList<QUrl> avoided;
    // Normalised first, as contains() below compares whole URLs and another spelling of the same
    // folder would slip past.
    for (const QUrl &url : avoiding)
        avoided << LocalURL::normalized(url);
    for (const QString &name : paneIndex < 2 ? nearPanes : farPanes) {
        const QString candidate = name.isEmpty() ? home() : home() + QLatin1Char('/') + name;
        const QUrl url = LocalURL::fromPath(candidate);
        if (isFolder(candidate) && !avoided.contains(url))
            return url;
    }
    // Reached when each candidate is missing or avoided; home is returned even if another pane
    // shows it.
    return LocalURL::fromPath(home());
}

std::optional<PaneTabs> restoredPaneTabs(int index, const QUrl &activeURL)
{
    const UserDefaults &defaults = UserDefaults::standard();
    const QJsonArray panes = defaults.value(paneTabsKey()).toArray();
    const QStringList folders = decodePanePaths(defaults.stringValue(lastPanePathsKey()));
    if (index < 0 || index >= panes.size() || index >= folders.size())
        return std::nullopt;
    const QJsonObject entry = panes.at(index).toObject();
    const QJsonArray pieces = entry.value(QStringLiteral("tabPaths")).toArray();
    // A missing or non-integer index becomes -1, which the range test below rejects.
    const int active = entry.value(QStringLiteral("activeIndex")).toInt(-1);
    // Both sides are compared as stored text, before StoredPath reads them.
    if (active < 0 || active >= pieces.size() || pieces.at(active).toString() != folders.at(index))
        return std::nullopt;
    PaneTabs tabs;
    for (int i = 0; i < pieces.size(); ++i) {
        if (i == active) {
            // Counts the tabs kept so far, since dropped ones shift the index: with stored [A, B,
            // C], active 2 and A gone, the result is [B, C] with activeIndex 1. The active tab is
            // added without a disk check, so the list is never empty.
            tabs.activeIndex = int(tabs.folders.size());
            tabs.folders << activeURL;
            continue;
        }
        // A remote tab's piece names no folder here; a folder gone since is left out.
        const QString piece = StoredPath::path(pieces.at(i).toString());
        if (QDir::isAbsolutePath(piece) && isFolder(piece))
            tabs.folders << LocalURL::fromPath(piece);
    }
    return tabs;
}

// The key names must match those restoredPaneTabs() reads, and the piece at activeIndex must equal
// the pane's piece in "lastPanePaths", or the entry is ignored on restore.
QJsonObject paneTabsEntry(const QStringList &pieces, int activeIndex)
{
    return {{QStringLiteral("activeIndex"), activeIndex}, {QStringLiteral("tabPaths"), QJsonArray::fromStringList(pieces)}};
}

std::optional<QSize> restoredWindowSize()
{
    const UserDefaults &defaults = UserDefaults::standard();
    // Zero stands for an absent value, so a size with either side missing is refused as a whole.
    const QSize size(defaults.intValue(windowWidthKey(), 0), defaults.intValue(windowHeightKey(), 0));
    if (size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    return size;
}

bool restoredWindowMaximized()
{
    const QJsonValue stored = UserDefaults::standard().value(windowMaximizedKey());
    return stored.isBool() && stored.toBool();
}

QSet<QUuid> restoredPinnedPaneIDs()
{
    const QList<QUuid> ids = parseIDs(UserDefaults::standard().stringValue(pinnedPaneIDsKey()));
    return QSet<QUuid>(ids.begin(), ids.end());
}

QList<QUuid> restoredPaneIDs()
{
    // By position: a piece that is no UUID leaves its place empty (a null UUID).
    QList<QUuid> ids;
    // Empty parts are kept, unlike in parseIDs(): an empty piece between two IDs gives a null in
    // the middle, and an empty string gives one null ID.
    const QStringList pieces = UserDefaults::standard().stringValue(paneIDsKey()).split(QLatin1Char(','));
    for (const QString &piece : pieces)
        ids << QUuid::fromString(piece.trimmed());
    return ids;
}

} // namespace Pelk::WindowDefaults
