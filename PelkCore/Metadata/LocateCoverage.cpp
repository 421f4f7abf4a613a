/*
 * Reads updatedb's configuration into lists of exclusions and tests folders against them.
 * parseConfig() fills the lists line by line, starting from defaults that exclude nothing.
 * covers() then needs a path to lie below a root and to pass each exclusion in turn, the mount
 * table being asked last.
 */
#include "LocateCoverage.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace Pelk {

namespace {

// The character after the prefix must be a slash, so "/home/ab" is not within "/home/a". That
// character exists, since a path that starts with the folder and differs from it is longer. "/" is
// handled apart because its own slash already ends the prefix.
bool liesWithin(const QString &path, const QString &folder)
{
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

// The value of KEY=value, KEY="value" or KEY='value' (no expansion: the file is read, never run).
QString unquote(QByteArray value)
{
    value = value.trimmed();
    // The length test keeps a lone quote from counting as both opening and closing.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return QString::fromUtf8(value);
}

QStringList words(const QString &value)
{
    // Skipping empty parts makes PRUNEPATHS="" an empty list, not one holding an empty path.
    return value.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

} // namespace

LocateCoverage LocateCoverage::fromConfig(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseConfig(file.readAll());
}

LocateCoverage LocateCoverage::parseConfig(const QByteArray &text)
{
    LocateCoverage coverage;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype equals = line.indexOf('=');
        // Skips comments, lines without "=" and lines with nothing before it. The split is at the
        // first "=", so later ones stay in the value. A repeated key replaces the earlier setting.
        if (line.startsWith('#') || equals <= 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QString value = unquote(line.mid(equals + 1));
        if (key == "PRUNEPATHS") {
            coverage.prunePaths = words(value);
        } else if (key == "PRUNEFS") {
            coverage.pruneFileSystems = words(value);
        } else if (key == "PRUNENAMES") {
            coverage.pruneNames = words(value);
        } else if (key == "PRUNE_BIND_MOUNTS") {
            const QString flag = value.trimmed().toLower();
            coverage.pruneBindMounts = flag == QLatin1String("1") || flag == QLatin1String("yes") || flag == QLatin1String("true");
        }
    }
    return coverage;
}

bool LocateCoverage::covers(const QString &path, const MountTable &mounts) const
{
    if (!std::any_of(roots.cbegin(), roots.cend(), [&path](const QString &root) { return liesWithin(path, root); }))
        return false;
    for (const QString &pruned : prunePaths) {
        if (liesWithin(path, pruned))
            return false;
    }
    // Names are compared with whole components, case-sensitively: pruning ".git" excludes
    // "/src/.git/hooks" but not "/src/.github".
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &name : pruneNames) {
        if (components.contains(name))
            return false;
    }
    // If no mount is found, the file system and bind mount tests are skipped and the path counts
    // as covered.
    if (const std::optional<MountTable::Mount> mount = mounts.mountFor(path)) {
        if (pruneFileSystems.contains(mount->fsType, Qt::CaseInsensitive))
            return false;
        if (pruneBindMounts && mounts.isBindMount(*mount))
            return false;
    }
    return true;
}

} // namespace Pelk
