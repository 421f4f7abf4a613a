/*
 * Answers searches from a locate database by testing file names alone. Callers should ask canTest
 * before run or answer, because nameTests passes over filters it has no name test for. answer
 * builds the tests, runs the index query with them and turns the items into hits; run does the
 * same on the I/O pool and delivers the hits as a single batch. isAvailable and covers tell
 * whether a database is set up and whether it reaches a path.
 */
#include "MetadataIndexBackend.h"

#include "Metadata/MetadataIndex.h"
#include "Platform/FileNameCodec.h"
#include "Platform/WorkPool.h"

#include <QDir>
#include <QRegularExpression>

#include <memory>

namespace Pelk {

namespace {

// Letter case and accents set aside: decomposed, marks dropped, case folded.
QString folded(QStringView text)
{
    // Decomposition splits "É" into "E" and a combining accent; the loop drops the accent and
    // folding lowers the letter, so "RÉSUMÉ" and "resume" give the same key.
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    }
    return out.toCaseFolded();
}

// A LIKE pattern ("*" any run, "?" any one character, all else literal) over folded text,
// matching whole names.
QRegularExpression likePattern(const QString &pattern)
{
    QString expression;
    // The pattern is folded just as the names are, or an accented or upper-case pattern would
    // never match. "Rep?rt*" becomes "rep.rt.*".
    for (QChar c : folded(pattern)) {
        if (c == QLatin1Char('*'))
            expression += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            expression += QLatin1Char('.');
        else
            expression += QRegularExpression::escape(QString(c));
    }
    // Anchoring makes the pattern cover the whole name, and the option lets "." match a line
    // break, which a file name may contain.
    return QRegularExpression(QRegularExpression::anchoredPattern(expression),
                              QRegularExpression::DotMatchesEverythingOption);
}

// The name tests of a query, all of which must hold.
struct NameTests
{
    QList<QRegularExpression> like;    // over folded names
    QList<QRegularExpression> matches; // whole names, case ignored

    bool accept(QStringView name) const
    {
        // The name is folded once for all patterns, and not at all when there are none.
        if (!like.isEmpty()) {
            const QString key = folded(name);
            for (const QRegularExpression &pattern : like) {
                if (!pattern.match(key).hasMatch())
                    return false;
            }
        }
        for (const QRegularExpression &pattern : matches) {
            // An expression that does not compile accepts no name, so such a query finds nothing.
            if (!pattern.isValid() || !pattern.match(name).hasMatch())
                return false;
        }
        return true;
    }
};

// Only name patterns and raw kinds become tests. Other filters are passed over without a word, and
// with no tests at all every name is accepted.
NameTests nameTests(const SearchQuery &query)
{
    NameTests tests;
    for (const SearchFilter &filter : query.filters) {
        if (const auto *name = filter.as<SearchFilter::NameMatch>()) {
            if (name->isRegex) {
                // The expression must match the whole name: "img\d+" accepts "IMG12" but not
                // "img12.png". It runs on the unfolded name, so accents count here, unlike in the
                // LIKE tests.
                tests.matches.push_back(QRegularExpression(QRegularExpression::anchoredPattern(name->pattern),
                                                           QRegularExpression::CaseInsensitiveOption
                                                               | QRegularExpression::UseUnicodePropertiesOption));
            } else {
                // The added stars turn a whole-name match into a search for a part: "port" accepts
                // "Report.txt". Stars and question marks in the pattern itself still work as
                // wildcards.
                tests.like.push_back(likePattern(QLatin1Char('*') + name->pattern + QLatin1Char('*')));
            }
        } else if (const auto *raw = filter.as<SearchFilter::KindRaw>()) {
            tests.like.push_back(likePattern(QStringLiteral("*.") + raw->utiOrExt));
        }
    }
    return tests;
}

} // namespace

bool MetadataIndexBackend::isAvailable() const
{
    return MetadataIndex::locateSetup(m_options.database).has_value();
}

bool MetadataIndexBackend::covers(const QString &path, const MountTable &mounts) const
{
    // A coverage given in the options wins; otherwise it is obtained anew on each call.
    const LocateCoverage coverage = m_options.coverage ? *m_options.coverage : LocateCoverage::fromConfig();
    return coverage.covers(path, mounts);
}

// True when no filter needs more than the name. Filters that limit nothing, such as kind other or
// a size without bounds, are let through, because skipping them in nameTests changes no result.
bool MetadataIndexBackend::canTest(const SearchQuery &query)
{
    if (query.hasText())
        return false;
    for (const SearchFilter &filter : query.filters) {
        if (const auto *kind = filter.as<SearchFilter::Kind>()) {
            if (kind->kind != FileKind::other)
                return false;
        } else if (const auto *size = filter.as<SearchFilter::SizeBytes>()) {
            if (size->min || size->max)
                return false;
        } else if (const auto *date = filter.as<SearchFilter::ModifiedDate>()) {
            if (date->after || date->before)
                return false;
        } else if (const auto *raw = filter.as<SearchFilter::KindRaw>()) {
            // A dot marks a type identifier such as "public.image", which cannot be tested as a
            // name ending; a plain "pdf" can.
            if (raw->utiOrExt.contains(QLatin1Char('.')))
                return false;
        } else if (!filter.as<SearchFilter::NameMatch>()) {
            return false; // a tag or the file's text
        }
    }
    return true;
}

// Tells whether the query narrows the results at all. Kind other and ranges without bounds do not
// count, while a name, raw kind or any other filter does, even with an empty pattern.
bool MetadataIndexBackend::hasCondition(const SearchQuery &query)
{
    if (query.hasText())
        return true;
    for (const SearchFilter &filter : query.filters) {
        if (const auto *kind = filter.as<SearchFilter::Kind>()) {
            if (kind->kind != FileKind::other)
                return true;
        } else if (const auto *size = filter.as<SearchFilter::SizeBytes>()) {
            if (size->min || size->max)
                return true;
        } else if (const auto *date = filter.as<SearchFilter::ModifiedDate>()) {
            if (date->after || date->before)
                return true;
        } else {
            return true;
        }
    }
    return false;
}

// A scope that is neither one folder nor a list means the whole file system here. Folders that are
// not local are dropped, so the result can be empty.
QStringList MetadataIndexBackend::scopePaths(const SearchScope &scope)
{
    QList<QUrl> urls;
    if (const auto *folder = std::get_if<SearchScope::CurrentFolder>(&scope.value()))
        urls = {folder->url};
    else if (const auto *folders = std::get_if<SearchScope::Folders>(&scope.value()))
        urls = folders->urls;
    else
        return {QStringLiteral("/")};
    QStringList paths;
    for (const QUrl &url : std::as_const(urls)) {
        if (url.isLocalFile())
            paths.push_back(QDir::cleanPath(FileNameCodec::localPath(url)));
    }
    return paths;
}

std::optional<QList<SearchResult>> MetadataIndexBackend::answer(const SearchQuery &query, const CancellationToken &token) const
{
    // An empty list is a full answer meaning no hits, whereas nullopt means that the index could
    // not give a complete one. Callers must keep the two apart.
    if (!hasCondition(query))
        return QList<SearchResult>();
    MetadataQuery request;
    request.scopes = scopePaths(query.scope);
    if (request.scopes.isEmpty())
        return QList<SearchResult>();
    // Shared so that copies of the accept callback use one set of patterns instead of copying
    // them.
    const auto tests = std::make_shared<NameTests>(nameTests(query));
    request.accept = [tests](const MetadataItem &item) {
        // Takes the part after the last slash: in "/home/a.txt" that slash is at 5, so the view
        // starts at 6. Without a slash, -1 + 1 keeps the whole path.
        const QStringView name = QStringView(item.path).mid(item.path.lastIndexOf(QLatin1Char('/')) + 1);
        // The tests are text: a name that is not UTF-8 is tested as shown (a stray byte as U+FFFD).
        if (FileNameCodec::hasEscapedBytes(name))
            return tests->accept(FileNameCodec::display(name.toString()));
        return tests->accept(name);
    };
    request.timeLimitMs = m_options.timeLimitMs;
    request.backend = MetadataBackend::LocateDatabase;
    request.locateDatabase = m_options.database;
    request.walkWhenIndexFails = false;
    const MetadataResult result = MetadataIndex::runSync(request, token);
    // Partial results are thrown away, since the caller could not tell them from a full answer.
    if (result.indexFailed || !result.complete)
        return std::nullopt;
    QList<SearchResult> hits;
    hits.reserve(result.items.size());
    for (const MetadataItem &item : result.items)
        hits.push_back(SearchResult{FileNameCodec::fileUrl(item.path), 1.0, std::nullopt});
    return hits;
}

SearchStream MetadataIndexBackend::run(const SearchQuery &query) const
{
    auto [stream, writer] = SearchStream::create();
    auto shared = std::make_shared<SearchStream::Writer>(std::move(writer));
    // The task holds its own copy of this backend, so the object may be destroyed before the task
    // runs.
    WorkPool::run(WorkPool::io(), [shared, query, backend = *this] {
        if (std::optional<QList<SearchResult>> hits = backend.answer(query, shared->token()); hits && !hits->isEmpty())
            shared->yield(std::move(*hits));
        // Runs for failure and for no hits alike, so a reader of the stream sees the same empty
        // end; answer is the call that tells them apart.
        shared->finish();
    });
    return std::move(stream);
}

} // namespace Pelk
