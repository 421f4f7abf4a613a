#include "MetadataMatcher.h"

#include "Platform/FileNameCodec.h"
#include "Platform/Logging.h"
#include "Platform/Paths.h"

#include <QDir>

#include <cerrno>
#include <sys/xattr.h>

namespace Pelk {

namespace {

// The attribute's value, or nothing when the item does not carry it. Links are not followed:
// an index lists items, and a link's target is listed under its own path.
std::optional<QByteArray> attributeValue(const QByteArray &path, const QByteArray &name)
{
    QByteArray value(256, Qt::Uninitialized);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t got = ::lgetxattr(path.constData(), name.constData(), value.data(), size_t(value.size()));
        if (got >= 0) {
            value.truncate(got);
            return value;
        }
        if (errno != ERANGE)
            return std::nullopt;
        const ssize_t needed = ::lgetxattr(path.constData(), name.constData(), nullptr, 0);
        if (needed < 0)
            return std::nullopt;
        value.resize(needed);
    }
    return std::nullopt;
}

} // namespace

MetadataMatcher::MetadataMatcher(const MetadataQuery &query, const CancellationToken &token)
    : m_query(query), m_token(token), m_deadline(qMax(0, query.timeLimitMs)), m_considered(query.resumeFrom == nullptr)
{
    const QStringList scopes = query.scopes.isEmpty() ? QStringList{Paths::homeDir()} : query.scopes;
    for (const QString &scope : scopes) {
        const QString clean = QDir::cleanPath(scope);
        if (QDir::isAbsolutePath(clean) && !m_scopes.contains(clean))
            m_scopes.push_back(clean);
    }
    if (!query.nameGlob.isEmpty()) {
        m_name = QRegularExpression(QRegularExpression::wildcardToRegularExpression(query.nameGlob),
                                    QRegularExpression::CaseInsensitiveOption);
        // A pattern that does not compile (too long, say) matches nothing. It is said once,
        // by its length: matching with it would warn for every name, each time with the
        // whole pattern.
        if (!m_name.isValid()) {
            qCWarning(lcFs, "a name pattern of %lld characters cannot be used (%s): nothing matches it",
                      static_cast<long long>(query.nameGlob.size()), qPrintable(m_name.errorString()));
            m_nameUnusable = true;
        }
    }
}

bool MetadataMatcher::shouldContinue()
{
    if (!m_result.complete)
        return false;
    if (m_token.isCancelled() || (m_query.maxResults > 0 && m_result.items.size() >= m_query.maxResults)) {
        m_result.complete = false;
        return false;
    }
    // A run that goes on from an earlier one gets past one candidate, however little time it
    // has: going on always gets somewhere.
    if (m_considered && m_deadline.hasExpired()) {
        m_result.complete = false;
        m_ranOutOfTime = true;
        return false;
    }
    return true;
}

void MetadataMatcher::stopForTime()
{
    m_result.complete = false;
    m_ranOutOfTime = true;
}

void MetadataMatcher::consider(const QString &path, QStringView name, bool isDirectory)
{
    m_considered = true;
    if (m_nameUnusable)
        return;
    if (!m_query.nameGlob.isEmpty()) {
        // The pattern is text: a name that is not UTF-8 is matched as shown (a stray byte as U+FFFD).
        const QString shown = FileNameCodec::hasEscapedBytes(name) ? FileNameCodec::display(name.toString()) : QString();
        if (!m_name.match(shown.isNull() ? name : QStringView(shown)).hasMatch())
            return;
    }
    MetadataItem item{path, {}, isDirectory};
    if (!m_query.requiredAttribute.isEmpty()) {
        auto value = attributeValue(FileNameCodec::encode(path), m_query.requiredAttribute);
        if (!value)
            return;
        item.attributeValue = std::move(*value);
    }
    if (m_query.accept && !m_query.accept(item))
        return;
    m_result.items.push_back(std::move(item));
}

bool MetadataMatcher::isWithinScopes(const QString &path) const
{
    for (const QString &scope : m_scopes) {
        const bool isRoot = scope == QLatin1String("/");
        if (!isRoot && !(path.startsWith(scope) && path.size() > scope.size() && path[scope.size()] == QLatin1Char('/')))
            continue;
        if (isRoot && !path.startsWith(QLatin1Char('/')))
            continue;
        if (m_query.includeHidden)
            return true;
        const qsizetype relativeStart = isRoot ? 0 : scope.size();
        if (path.indexOf(QLatin1String("/."), relativeStart) < 0)
            return true;
    }
    return false;
}

MetadataResult MetadataMatcher::take(MetadataBackend backend)
{
    m_result.usedBackend = backend;
    return std::move(m_result);
}

} // namespace Pelk
