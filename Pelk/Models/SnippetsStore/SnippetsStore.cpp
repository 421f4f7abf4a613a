/*
 * Keeps the user's snippets in memory, finds one by its trigger and expands its body. The
 * constructor loads the file or falls back to the starters; upsert() and deleteSnippet() then
 * change the list, queue a write of all of it and signal. expand() is separate from the stored
 * list: it works on any body and draws on the clock, the clipboard history and the given folder.
 */
#include "SnippetsStore.h"

#include "Models/ClipboardHistory/ClipboardHistory.h"
#include "Platform/Logging.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QJsonArray>

#include <algorithm>

namespace Pelk {

namespace {

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    // Tab is let through, but line feed, carriage return and escape count, as do DEL and the range
    // 0x80 to 0x9F.
    return (u < 0x20 && u != u'\t') || (u >= 0x7F && u <= 0x9F);
}

void replaceToken(QString &text, QStringView token, const std::function<QString()> &value)
{
    // The value is computed only when the token occurs, so a body without {{clipboard}} never
    // touches the history. One value serves all occurrences.
    if (text.contains(token))
        text.replace(token.toString(), value());
}

} // namespace

QString SnippetsStore::defaultStorePath()
{
    return Paths::dataFile(QStringLiteral("snippets.json"));
}

QList<Snippet> SnippetsStore::starterSnippets()
{
    return {
        {QUuid::createUuid(), QStringLiteral("/today"), QStringLiteral("{{date}}"), QStringLiteral("Today's date as YYYY-MM-DD")},
        {QUuid::createUuid(), QStringLiteral("/now"), QStringLiteral("{{datetime}}"), QStringLiteral("Current local timestamp")},
        {QUuid::createUuid(), QStringLiteral("/cwd"), QStringLiteral("{{cwd}}"), QStringLiteral("Active terminal working directory")},
        {QUuid::createUuid(), QStringLiteral("/clip"), QStringLiteral("{{clipboard}}"), QStringLiteral("Most recent clipboard entry")},
    };
}

SnippetsStore::SnippetsStore(ClipboardHistory &history, const QString &storePath, Clock clock, QObject *parent)
    : QObject(parent)
    , m_history(history)
    // A snippet's text is the user's, of any length: the file is read back whatever size it
    // was written at.
    , m_file(storePath.isEmpty() ? defaultStorePath() : storePath, lcSettings, WorkPool::io(), JsonStoreFile::unbounded)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    load();
}

// Decoding is all or nothing: one snippet that lacks a key, has a wrong type or a bad id makes
// the whole file unusable, and it is kept aside before the starters are written.
void SnippetsStore::load()
{
    if (const std::optional<QJsonDocument> document = m_file.load()) {
        QList<Snippet> loaded;
        bool usable = document->isArray();
        // For a document that is not an array, array() is empty, so the loop does nothing and
        // usable stays false.
        for (const QJsonValue &value : document->array()) {
            const std::optional<Snippet> snippet = Snippet::fromJson(value);
            if (!snippet) {
                usable = false;
                break;
            }
            loaded << *snippet;
        }
        if (usable)
            m_snippets = loaded;
        else
            m_file.markUnusable();
    }
    // Reached with no document, a refused one or an empty array. Deleting the last snippet
    // therefore brings the starters back at the next load.
    if (m_snippets.isEmpty()) {
        m_snippets = starterSnippets();
        persist();
    }
}

void SnippetsStore::persist()
{
    QJsonArray array;
    for (const Snippet &snippet : std::as_const(m_snippets))
        array.append(snippet.toJson());
    m_file.saveLater(array, JsonWriteOptions{.pretty = true, .escapeSlashes = true});
}

void SnippetsStore::upsert(const Snippet &snippet)
{
    // An edited snippet keeps its place in the list; a new id goes to the end.
    const auto same = std::find_if(m_snippets.begin(), m_snippets.end(), [&snippet](const Snippet &s) { return s.id == snippet.id; });
    if (same != m_snippets.end())
        *same = snippet;
    else
        m_snippets.append(snippet);
    persist();
    Q_EMIT snippetsChanged();
}

void SnippetsStore::deleteSnippet(const QUuid &id)
{
    // An unknown id removes nothing, but the list is still written and signalled.
    m_snippets.removeIf([&id](const Snippet &snippet) { return snippet.id == id; });
    persist();
    Q_EMIT snippetsChanged();
}

std::optional<Snippet> SnippetsStore::snippetForTrigger(const QString &text) const
{
    // Both sides are composed, so "é" typed as one character matches a trigger stored as "e" plus
    // a combining accent. The whole text must match, case included, and of equal triggers the
    // first in the list wins.
    const QString wanted = text.normalized(QString::NormalizationForm_C);
    for (const Snippet &snippet : m_snippets) {
        if (snippet.trigger.normalized(QString::NormalizationForm_C) == wanted)
            return snippet;
    }
    return std::nullopt;
}

SnippetsStore::Expansion SnippetsStore::expand(const QString &body, const std::optional<QString> &cwd) const
{
    QString text = body;
    replaceToken(text, u"{{date}}", [this] { return m_clock().toLocalTime().toString(QStringLiteral("yyyy-MM-dd")); });
    replaceToken(text, u"{{datetime}}", [this] { return m_clock().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")); });
    replaceToken(text, u"{{clipboard}}", [this] {
        // The first entry is read only after the empty check; with no history the token becomes
        // empty text.
        const QList<ClipboardHistory::Entry> &entries = m_history.entries();
        return entries.isEmpty() ? QString() : entries.first().text;
    });
    // Without a terminal folder, the process's own current directory stands in.
    replaceToken(text, u"{{cwd}}", [&cwd] { return cwd ? *cwd : QDir::currentPath(); });
    replaceToken(text, u"{{home}}", [] { return Paths::homeDir(); });
    // Checked on the expanded text, not the body, so a line break brought in by the clipboard also
    // sets the flag.
    return Expansion{text, std::any_of(text.cbegin(), text.cend(), isControl)};
}

} // namespace Pelk
