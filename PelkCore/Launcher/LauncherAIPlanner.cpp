/*
 * Stands between a typed query and a model that may propose one action for it. shouldInvokeAI
 * decides whether to ask, buildPrompt puts the instruction, the known paths and the query
 * together, and parse cuts one JSON object out of the reply and branches on its verb. Paths for
 * open, reveal and search are looked up in the allowlist given to parse, which should therefore be
 * the list the prompt was built from. A reply that cannot be used becomes an answer plan, so the
 * caller gets a plan for any text.
 */
#include "LauncherAIPlanner.h"

#include "Platform/Paths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace Pelk::LauncherAIPlanner {

namespace {

// The first "{" through the "}" that brings the depth back to zero. Braces inside JSON strings
// count like any other: a reply that puts one there fails to parse or to balance, and the
// caller answers for it. Walks UTF-16 characters, so a multi-byte character never splits.
std::optional<QString> extractJSON(const QString &reply)
{
    const qsizetype start = reply.indexOf(QLatin1Char('{'));
    if (start < 0)
        return std::nullopt;
    int depth = 0;
    for (qsizetype i = start; i < reply.size(); ++i) {
        const QChar c = reply.at(i);
        if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}')) {
            // The scan starts on a "{", so depth is at least 1 at every "}". At 1 this brace
            // closes the object and is included: 'Sure: {"a":{}} ok' yields '{"a":{}}'.
            if (depth == 1)
                return reply.mid(start, i - start + 1);
            --depth;
        }
    }
    // The reply ended before its braces balanced, as one that was cut short does.
    return std::nullopt;
}

// Brings both sides of the allowlist comparison to one spelling, by text alone: the disk is not
// consulted, and ".." or a link stays as written. With a home of "/home/u", "~/work/" and
// "/home/u/work" become equal.
QString normalisePath(const QString &path)
{
    QString text = path.trimmed();
    // Only one slash goes, and "/" itself is kept. This comes before the "~" tests so that "~/"
    // turns into "~" and is found below.
    if (text.size() > 1 && text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (text.startsWith(QLatin1String("~/")))
        return Paths::homeDir() + text.mid(1);
    if (text == QLatin1String("~"))
        return Paths::homeDir();
    return text;
}

// The first allowlist entry, as the caller gave it, that names the same path. The comparison
// keeps letter case: "/home/u/work" and "/home/u/Work" are two folders here.
std::optional<QString> allowedEntry(const QString &candidate, const QStringList &allowlist)
{
    const QString wanted = normalisePath(candidate);
    for (const QString &entry : allowlist) {
        if (normalisePath(entry) == wanted)
            return entry;
    }
    return std::nullopt;
}

// The member when it is a text that is not empty.
std::optional<QString> nonEmptyText(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    // A missing member, a null and a number all count as absent, which is how the null scope
    // offered in the instruction comes to mean no scope. Text of spaces alone passes.
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

Plan answer(const QString &text, bool degraded = false)
{
    return {Verb::answer(text), degraded};
}

Plan pathPlan(const QJsonObject &object, const QStringList &allowlist, bool reveal)
{
    const std::optional<QString> path = nonEmptyText(object, QLatin1StringView("path"));
    if (!path)
        return answer(reveal ? QStringLiteral("AI proposed a reveal with no path.")
                             : QStringLiteral("AI proposed an open with no path."));
    const std::optional<QString> entry = allowedEntry(*path, allowlist);
    if (!entry) {
        const QString opening = reveal ? QStringLiteral("AI suggested revealing ") : QStringLiteral("AI suggested opening ");
        // Shows the path as the model wrote it. This is the one place that sets the degraded flag.
        return answer(opening + *path + QStringLiteral(", but it's not in your recents/favourites."), true);
    }
    return {reveal ? Verb::reveal(*entry) : Verb::open(*entry), false};
}

Plan searchPlan(const QJsonObject &object, const QStringList &allowlist)
{
    const std::optional<QString> filter = nonEmptyText(object, QLatin1StringView("filter"));
    if (!filter)
        return answer(QStringLiteral("AI proposed a search with no filter."));
    std::optional<QString> scope;
    // A scope outside the allowlist is dropped without notice: the search still runs, everywhere.
    if (const std::optional<QString> asked = nonEmptyText(object, QLatin1StringView("scope")))
        scope = allowedEntry(*asked, allowlist);
    // A dropped scope looks the same to the caller as one never given: scope is empty and the flag
    // stays false.
    return {Verb::search(scope, *filter), false};
}

} // namespace

// The tests run in order, and the score outranks the wording: with a threshold of 600, a query
// scoring 600 is not sent even if it ends in "?", while one scoring 400 goes on to the checks
// below.
bool shouldInvokeAI(const QString &query, double topKeywordScore, double keywordThreshold)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Written so that a comparison that does not hold (a NaN score) does not stop here.
    if (topKeywordScore >= keywordThreshold)
        return false;
    if (trimmed.endsWith(QLatin1Char('?')))
        return true;
    int words = 0;
    bool inWord = false;
    // Counts the steps from space to non-space, so repeated spaces add nothing: "open  my   notes"
    // is three words. A lone dash counts as a word too.
    for (const QChar c : trimmed) {
        if (c.isSpace()) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words >= 3;
}

// The verbs and member names spelled out here are the ones parse and its helpers compare letter by
// letter, so a change to either side needs the same change in the other. The text ends in a line
// break because buildPrompt appends the first path directly.
QString instruction()
{
    return QStringLiteral(
        "You translate a user's request into ONE Pelk action. Reply with exactly one JSON object, no prose.\n"
        "\n"
        "Allowed verbs:\n"
        "  {\"verb\": \"open\", \"path\": \"<path-from-allowlist>\"}\n"
        "  {\"verb\": \"reveal\", \"path\": \"<path-from-allowlist>\"}\n"
        "  {\"verb\": \"search\", \"scope\": \"<path-from-allowlist-or-null>\", \"filter\": \"<text>\"}\n"
        "  {\"verb\": \"snippet\", \"name\": \"<snippet-name>\"}\n"
        "  {\"verb\": \"connection\", \"name\": \"<connection-name>\"}\n"
        "  {\"verb\": \"answer\", \"text\": \"<one-sentence reply>\"}\n"
        "\n"
        "Critical rules:\n"
        "- If the user wants a file or folder, choose a path from the allowlist below. Do NOT invent paths.\n"
        "- If you cannot pick a verb confidently, return {\"verb\": \"answer\", \"text\": \"...\"} explaining why.\n"
        "- Do NOT propose destructive actions (delete, move, overwrite). They are out of scope.\n"
        "\n"
        "Allowlist of paths the user has actually opened:\n");
}

QString buildPrompt(const QString &query, const QStringList &allowlist)
{
    QStringList lines;
    // The caller's order decides which paths the model sees, since entries after the limit are
    // left out. A shorter list is used whole.
    for (const QString &path : allowlist.mid(0, promptAllowlistLimit))
        lines << QStringLiteral("  - ") + path;
    return instruction() + lines.join(QLatin1Char('\n')) + QStringLiteral("\n\nUser request: \"") + query
        + QStringLiteral("\"\n\nJSON:");
}

Plan parse(const QString &reply, const QStringList &allowlist)
{
    const std::optional<QString> json = extractJSON(reply);
    if (!json)
        return answer(QStringLiteral("Couldn't understand the AI response."));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json->toUtf8(), &error);
    // A failed parse gives an empty object here, so reading it before the error is checked does no
    // harm.
    const QJsonObject object = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() || !object.value(QLatin1StringView("verb")).isString())
        return answer(QStringLiteral("AI returned an unexpected shape."));

    const QString verb = object.value(QLatin1StringView("verb")).toString();
    if (verb == QLatin1String("open"))
        return pathPlan(object, allowlist, false);
    if (verb == QLatin1String("reveal"))
        return pathPlan(object, allowlist, true);
    if (verb == QLatin1String("search"))
        return searchPlan(object, allowlist);
    // The allowlist holds paths, so these names are passed on without being checked against it.
    if (verb == QLatin1String("snippet") || verb == QLatin1String("connection")) {
        const bool snippet = verb == QLatin1String("snippet");
        const std::optional<QString> name = nonEmptyText(object, QLatin1StringView("name"));
        if (!name)
            return answer(snippet ? QStringLiteral("AI proposed a snippet with no name.")
                                  : QStringLiteral("AI proposed a connection with no name."));
        return {snippet ? Verb::snippet(*name) : Verb::connection(*name), false};
    }
    if (verb == QLatin1String("answer")) {
        // A missing text or one that is not a string reads as empty and gets the placeholder
        // below.
        const QString text = object.value(QLatin1StringView("text")).toString();
        return answer(text.isEmpty() ? QStringLiteral("(no answer)") : text);
    }
    // The comparison keeps letter case, so "Open" ends up here just as "delete" does.
    return answer(QStringLiteral("AI proposed an unsupported action: ") + verb + QLatin1Char('.'));
}

} // namespace Pelk::LauncherAIPlanner
