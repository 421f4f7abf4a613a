#pragma once

#include "SearchCandidate.h"
#include "SearchQuery.h"
#include "SearchText.h"

#include <QRegularExpression>

#include <optional>
#include <vector>

namespace Pelk {

// A query made ready for testing many files: texts normalised, patterns compiled once. Tests
// a walk's candidates the way a walk scores them: the text against the name (else the
// content), then every filter in order; reads of the file that fail make it no hit.
class SearchMatcher
{
public:
    static constexpr double scoreNameEquals = 3.0;
    static constexpr double scoreNameStarts = 1.5;
    static constexpr double scoreNameContains = 1.0;
    static constexpr double scoreContentOnly = 0.5;
    static constexpr double scorePerFilter = 1.0;

    explicit SearchMatcher(const SearchQuery &query);

    // The hit for the candidate, or nothing. Safe from several threads at once.
    std::optional<SearchResult> evaluate(SearchCandidate &candidate) const;

    // Whether the file carries a tag of that name, letter case aside; false when its tags
    // cannot be read.
    static bool fileHasTag(const QString &path, const QString &tag);

private:
    struct Filter
    {
        SearchFilter source;
        SearchText text;          // contentMatch, plain nameMatch
        QRegularExpression regex; // nameMatch with isRegex (invalid: never holds)
        QString lowered;          // kindRaw
        bool byExtension = false; // kindRaw without "." and of letters and digits only
    };

    std::optional<double> textScore(SearchCandidate &candidate) const;
    static bool holds(const Filter &filter, SearchCandidate &candidate);

    std::optional<SearchText> m_text;
    std::vector<Filter> m_filters;
    std::optional<SearchFilter> m_firstFilter;
};

} // namespace Pelk
