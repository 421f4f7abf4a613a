#include "SearchMatcher.h"

#include "Platform/FileNameCodec.h"
#include "Platform/TypeIdentifiers.h"
#include "Tags/TagService.h"

#include <QFile>

#include <algorithm>

namespace Pelk {

namespace {

bool isLettersAndDigits(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
}

} // namespace

SearchMatcher::SearchMatcher(const SearchQuery &query)
{
    if (query.hasText())
        m_text = SearchText(*query.text);
    for (const SearchFilter &source : query.filters) {
        Filter filter{source, {}, {}, {}, false};
        if (const auto *content = source.as<SearchFilter::ContentMatch>()) {
            filter.text = SearchText(content->needle);
        } else if (const auto *name = source.as<SearchFilter::NameMatch>()) {
            if (name->isRegex)
                filter.regex = QRegularExpression(name->pattern, QRegularExpression::UseUnicodePropertiesOption);
            else
                filter.text = SearchText(name->pattern);
        } else if (const auto *raw = source.as<SearchFilter::KindRaw>()) {
            filter.lowered = raw->utiOrExt.toLower();
            filter.byExtension = !filter.lowered.contains(QLatin1Char('.')) && isLettersAndDigits(filter.lowered);
        }
        m_filters.push_back(std::move(filter));
    }
    if (!query.filters.isEmpty())
        m_firstFilter = query.filters.first();
}

std::optional<double> SearchMatcher::textScore(SearchCandidate &candidate) const
{
    if (!m_text)
        return 0.0;
    if (m_text->foundInUtf8(candidate.rawName())) {
        const QString &name = candidate.name();
        if (m_text->equals(name))
            return scoreNameEquals;
        if (m_text->beginsWithLowered(name))
            return scoreNameStarts;
        return scoreNameContains;
    }
    const std::optional<QString> &content = candidate.content();
    if (content && m_text->foundIn(*content))
        return scoreContentOnly;
    return std::nullopt;
}

bool SearchMatcher::holds(const Filter &filter, SearchCandidate &candidate)
{
    const SearchFilter &source = filter.source;
    if (const auto *kind = source.as<SearchFilter::Kind>())
        return FileKinds::classifyName(candidate.name()) == kind->kind;
    if (const auto *size = source.as<SearchFilter::SizeBytes>()) {
        if (!size->min && !size->max)
            return true;
        const qint64 bytes = candidate.size().value_or(0);
        return (!size->min || bytes >= *size->min) && (!size->max || bytes <= *size->max);
    }
    if (const auto *date = source.as<SearchFilter::ModifiedDate>()) {
        const std::optional<SearchDate> modified = candidate.modified();
        return modified && (!date->after || *modified >= *date->after) && (!date->before || *modified <= *date->before);
    }
    if (const auto *tag = source.as<SearchFilter::Tag>())
        return fileHasTag(FileNameCodec::decode(candidate.path()), tag->name);
    if (source.as<SearchFilter::ContentMatch>()) {
        const std::optional<QString> &content = candidate.content();
        return content && filter.text.foundIn(*content);
    }
    if (const auto *name = source.as<SearchFilter::NameMatch>()) {
        if (!name->isRegex)
            return filter.text.foundInUtf8(candidate.rawName());
        return filter.regex.isValid() && filter.regex.match(candidate.name()).hasMatch();
    }
    if (filter.byExtension)
        return FileKinds::pathExtension(candidate.name()).toString().toLower() == filter.lowered;
    // The file's own identifier, through the one table that maps names to identifiers.
    return TypeIdentifiers::forFileName(candidate.name()).toLower() == filter.lowered;
}

std::optional<SearchResult> SearchMatcher::evaluate(SearchCandidate &candidate) const
{
    std::optional<double> score = textScore(candidate);
    if (!score)
        return std::nullopt;
    for (const Filter &filter : m_filters) {
        if (!holds(filter, candidate))
            return std::nullopt;
        *score += scorePerFilter;
    }
    return SearchResult{candidate.url(), *score, m_firstFilter};
}

bool SearchMatcher::fileHasTag(const QString &path, const QString &tag)
{
    QList<Tag> tags;
    try {
        tags = TagService::readTags(path);
    } catch (const PelkError &) {
        return false;
    }
    return std::any_of(tags.cbegin(), tags.cend(),
                       [&tag](const Tag &each) { return each.name.compare(tag, Qt::CaseInsensitive) == 0; });
}

} // namespace Pelk
