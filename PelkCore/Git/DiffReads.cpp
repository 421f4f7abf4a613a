#include "DiffReads.h"

#include "Platform/FileNameCodec.h"
#include "Platform/PathNames.h"

namespace Pelk {

namespace {

QString pathOf(const QUrl &url)
{
    return FileNameCodec::localPath(url);
}

} // namespace

QString DiffReads::shownPath(const QUrl &file, const QUrl &in)
{
    const QString path = pathOf(file);
    QString top = pathOf(in);
    if (!top.endsWith(QLatin1Char('/')))
        top += QLatin1Char('/');
    return FileNameCodec::display(path.startsWith(top) ? path.mid(top.size()) : path);
}

QByteArray DiffReads::about(const GitRunner &runner, const GitCall &call, const std::optional<QUrl> &file)
{
    try {
        return runner.run(call);
    } catch (const GitError &error) {
        if (!file || (error.kind() != GitError::Kind::objectNotInClone && error.kind() != GitError::Kind::timedOut))
            throw;
        throw error.aboutPath(shownPath(*file, call.folder));
    }
}

QList<QList<QUrl>> DiffReads::entries(const GitRunner &runner, bool staged, const QUrl &in)
{
    // What the whole diff would name, as it would pair them (renames as the settings say);
    // no file's text is compared line by line, and nothing of the repository's runs.
    GitCall listing{{QStringLiteral("diff"), QStringLiteral("--name-status"), QStringLiteral("-z"), QStringLiteral("--no-relative"),
                     QStringLiteral("--no-ext-diff"), QStringLiteral("--no-textconv"), QStringLiteral("--ignore-submodules=dirty")},
                    in};
    if (staged)
        listing.arguments << QStringLiteral("--cached");
    listing.readOnly = true;
    listing.outputLimit = GitCall::largeOutputLimit;
    const QList<QByteArray> fields = runner.run(listing).split('\0');
    const QString top = PathNames::withoutTrailingSlashes(pathOf(in));
    QList<QList<QUrl>> found;
    for (qsizetype i = 0; i < fields.size() && !fields.at(i).isEmpty();) {
        // A status ("M", "A", "R100", "C075" ...), then its path, or a rename's or copy's two.
        const qsizetype count = fields.at(i).startsWith('R') || fields.at(i).startsWith('C') ? 2 : 1;
        QList<QUrl> entry;
        for (qsizetype k = 1; k <= count && i + k < fields.size(); ++k)
            entry << FileNameCodec::fileUrl(top + QLatin1Char('/') + FileNameCodec::decode(fields.at(i + k)));
        if (!entry.isEmpty())
            found << entry;
        i += count + 1;
    }
    return found;
}

DiffReads::Whole DiffReads::whole(const GitRunner &runner, const CallFor &diffOf, bool staged, const QUrl &in)
{
    try {
        return {runner.run(diffOf({})), {}};
    } catch (const GitError &error) {
        if (error.kind() != GitError::Kind::timedOut)
            throw;
    }
    // One entry at a time, each with the whole limit: one that git can't diff in time costs
    // that limit again, and leaves every other entry shown.
    Whole read;
    for (const QList<QUrl> &entry : entries(runner, staged, in)) {
        try {
            read.text += runner.run(diffOf(entry));
        } catch (const GitError &error) {
            if (error.kind() != GitError::Kind::timedOut)
                throw;
            read.leftOut << error.aboutPath(shownPath(entry.last(), in));
        }
    }
    return read;
}

} // namespace Pelk
