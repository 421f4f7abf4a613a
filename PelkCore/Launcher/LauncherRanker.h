#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace Pelk {

// Scores a candidate text against the typed text: 1000 equal, 800 prefix, 600 at a word
// start, 400 inside, 100 + 20 × (query length − runs) as a subsequence, 0 otherwise, and 1
// for an empty query. Case is ignored (locale-independent lower-casing), characters are
// user-perceived characters compared by canonical equivalence. No state; any thread.
//
// Each keystroke scores every item again, so the costly forms (lower-cased, composed, split
// into characters) are made once with prepare()/prepareQuery() and kept by the caller: a
// source's texts once per input set, the query once per keystroke. Text in which every code
// unit is a character of its own (ASCII, and most composed text) is compared code unit by code
// unit and never split.
namespace LauncherRanker {

struct Text
{
    QString folded;    // lower-cased, composed (NFC)
    QList<int> bounds; // character starts in folded plus its end; empty when each code unit is one character
    bool blank = false; // a query of nothing but spaces and tabs

    bool isSimple() const { return bounds.isEmpty(); }
    qsizetype length() const { return isSimple() ? folded.size() : bounds.size() - 1; }
};

Text prepare(const QString &candidate);
// The same for a candidate given as UTF-8 (invalid sequences read as U+FFFD, as
// QString::fromUtf8 reads them): ASCII is lower-cased as it is widened, with no decoded copy.
Text prepareUtf8(QByteArrayView candidate);
// Every non-empty line of a block of UTF-8 (lines end at line feeds), each prepared as
// prepareUtf8 prepares it, in one pass over the block: no decoded copy of the whole and no list
// of lines are made on the way.
std::vector<Text> prepareLines(QByteArrayView utf8);
// The query trimmed of spaces and tabs (not of line breaks), then prepared.
Text prepareQuery(const QString &query);

double score(const Text &candidate, const Text &query);
double score(const QString &candidate, const QString &query);

// Whether needle's characters occur in haystack in order (greedy from the left), and in how
// many contiguous runs; none when they do not. An empty needle gives 0.
std::optional<int> subsequenceRuns(const Text &haystack, const Text &needle);
std::optional<int> subsequenceRuns(const QString &haystack, const QString &needle);

} // namespace LauncherRanker

} // namespace Pelk
