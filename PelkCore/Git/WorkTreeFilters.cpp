#include "WorkTreeFilters.h"

#include "DiffScanner.h"
#include "DiffSection.h"
#include "GitError.h"
#include "GitRunner.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PathNames.h"

#include <QHash>

#include <optional>

namespace Pelk {

namespace {

// The id an "index OLD..NEW[ MODE]" line of a section's header names for the new side (the
// work tree's, in a diff of the work tree); none without such a line.
std::optional<QByteArray> newSideId(QByteArrayView section)
{
    DiffLineCutter cutter(section);
    QByteArrayView line;
    qsizetype offset = 0;
    while (cutter.next(line, offset)) {
        if (line.startsWith("@@"))
            break;
        if (!line.startsWith("index "))
            continue;
        QByteArrayView ids = line.sliced(6);
        const qsizetype blank = ids.indexOf(' ');
        if (blank >= 0)
            ids = ids.first(blank);
        const qsizetype dots = ids.indexOf("..");
        if (dots < 0)
            return std::nullopt;
        return ids.sliced(dots + 2).toByteArray();
    }
    return std::nullopt;
}

bool allZeros(const QByteArray &id)
{
    return id.count('0') == id.size();
}

} // namespace

QList<WorkTreeFilters::Filtered> WorkTreeFilters::of(const GitRunner &runner, const QList<QByteArray> &paths, const QUrl &in)
{
    if (paths.isEmpty())
        return {};
    // Kept beside the read guard (found again only when a file it came from changes): the
    // common repository, which names no such driver, costs no process here.
    const QStringList drivers = runner.configSources(in).readingDrivers;
    if (drivers.isEmpty())
        return {};
    GitCall attributes{{QStringLiteral("check-attr"), QStringLiteral("-z"), QStringLiteral("--stdin"), QStringLiteral("filter")}, in};
    attributes.readOnly = true;
    attributes.literalPathspecs = true;
    QByteArray input;
    for (const QByteArray &path : paths)
        input += path + '\0';
    attributes.standardInput = input;
    attributes.outputLimit = GitCall::largeOutputLimit;
    // "PATH NUL filter NUL VALUE NUL" for each path, in the order given.
    const QList<QByteArray> fields = runner.run(attributes).split('\0');
    QList<Filtered> filtered;
    for (qsizetype at = 0; at + 2 < fields.size(); at += 3) {
        // "set", "unset" and "unspecified" name no driver, unless one is called so.
        const QString driver = FileNameCodec::decode(fields.at(at + 2));
        if (drivers.contains(driver))
            filtered.append({fields.at(at), driver});
    }
    return filtered;
}

void WorkTreeFilters::markUnverified(const GitRunner &runner, QList<GitFileEntry> &entries, const QUrl &in)
{
    const QString top = PathNames::withoutTrailingSlashes(FileNameCodec::localPath(in)) + QLatin1Char('/');
    QHash<QByteArray, qsizetype> entryOf;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString path = FileNameCodec::localPath(entries.at(i).url);
        if (entries.at(i).workTreeStatus == GitFileStatus::modified && path.startsWith(top))
            entryOf.insert(FileNameCodec::encode(path.mid(top.size())), i);
    }
    for (const Filtered &file : of(runner, entryOf.keys(), in)) {
        const auto found = entryOf.constFind(file.path);
        if (found == entryOf.constEnd())
            continue;
        GitFileEntry &entry = entries[*found];
        entry.workTreeStatus = GitFileStatus::unmodified;
        entry.unverifiedFilter = file.driver;
    }
}

void WorkTreeFilters::checkPatch(const GitRunner &runner, const QByteArray &patch, const QUrl &in)
{
    const QList<DiffSection> sections = DiffSection::inText(patch);
    QList<QByteArray> paths;
    for (const DiffSection &section : sections)
        paths += section.paths;
    const QList<Filtered> filtered = of(runner, paths, in);
    for (const Filtered &file : filtered) {
        for (const DiffSection &section : sections) {
            if (!section.paths.contains(file.path))
                continue;
            const std::optional<QByteArray> shown = newSideId(QByteArrayView(patch).sliced(section.start, section.end - section.start));
            // A file gone from the work tree is not read; a section without ids can't be told.
            if (shown && allZeros(*shown))
                continue;
            if (shown && !shown->isEmpty()) {
                GitCall hash{{QStringLiteral("hash-object"), QStringLiteral("--"), FileNameCodec::decode(file.path)}, in};
                if (runner.run(hash).trimmed().startsWith(*shown))
                    continue;
            }
            throw GitError::filteredFile(FileNameCodec::display(FileNameCodec::decode(file.path)),
                                         FileNameCodec::display(file.driver));
        }
    }
}

} // namespace Pelk
