#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Pelk {

// Turns a free-text launcher query into at most one action through the AI: decides when the
// AI is worth asking, builds the prompt from the paths the user has already used, and reads
// the model's reply into one plan. The reply is a stranger's text: it never runs anything, a
// path comes back only as the allowlist entry it names, and every other problem becomes an
// answer. Pure functions (plus the home-folder path); any thread.
namespace LauncherAIPlanner {

// The one action of a plan. Only the fields of its kind are set; the others stay empty.
struct Verb
{
    enum class Kind { open, search, reveal, snippet, connection, answer };

    Kind kind = Kind::answer;
    QString path;                 // open, reveal: an allowlist entry as the caller gave it
    std::optional<QString> scope; // search: an allowlist entry, or none for everywhere
    QString filter;               // search: looked up as text by the launcher, untrimmed
    QString name;                 // snippet, connection: looked up exactly by the launcher
    QString text;                 // answer: a sentence to show as plain text

    static Verb open(const QString &path) { return {Kind::open, path, {}, {}, {}, {}}; }
    static Verb search(const std::optional<QString> &scope, const QString &filter)
    {
        return {Kind::search, {}, scope, filter, {}, {}};
    }
    static Verb reveal(const QString &path) { return {Kind::reveal, path, {}, {}, {}, {}}; }
    static Verb snippet(const QString &name) { return {Kind::snippet, {}, {}, {}, name, {}}; }
    static Verb connection(const QString &name) { return {Kind::connection, {}, {}, {}, name, {}}; }
    static Verb answer(const QString &text) { return {Kind::answer, {}, {}, {}, {}, text}; }

    friend bool operator==(const Verb &, const Verb &) = default;
};

struct Plan
{
    Verb verb;
    // True when the reply named a path outside the allowlist and the plan became an answer.
    bool degradedFromHallucination = false;

    friend bool operator==(const Plan &, const Plan &) = default;
};

// The threshold the launcher passes: a keyword row scoring this much is good enough.
inline constexpr double defaultKeywordThreshold = 600;
// How many allowlist entries the prompt lists (parse still accepts all of them).
inline constexpr int promptAllowlistLimit = 60;

// True for a non-blank query whose best keyword score stays under the threshold and that
// ends with "?" or has three or more words.
bool shouldInvokeAI(const QString &query, double topKeywordScore, double keywordThreshold);

// The instruction, the first 60 allowlist entries and the query, ending in "JSON:".
QString buildPrompt(const QString &query, const QStringList &allowlist);

// The plan of the first balanced JSON object of the reply. Never fails.
Plan parse(const QString &reply, const QStringList &allowlist);

// The instruction text that opens every prompt (sixteen lines, 810 ASCII characters).
QString instruction();

} // namespace LauncherAIPlanner

} // namespace Pelk
