#pragma once

#include "Snippet.h"

#include "Platform/JsonStoreWriter.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace Pelk {

class ClipboardHistory;

// The user's snippets, in the file's order (new ones at the end), kept in snippets.json in the
// application's data folder: a pretty JSON array, keys sorted, "/" escaped, upper-case ids. The
// file is read once when the store is made (whatever its size: a snippet's text may be long)
// and rewritten whole after every change, off the main thread (a burst costs one write). A
// store without snippets (no file, an empty array, or a file that cannot be read or decoded)
// starts from the four starters and writes them at once; a file that could not be used is kept
// aside as snippets.json.bad before that write. A failed write is logged; the list keeps the
// change and the next write carries it. Main thread only.
class SnippetsStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<Pelk::Snippet> snippets READ snippets NOTIFY snippetsChanged)
public:
    using Clock = std::function<QDateTime()>;

    // What a body expands to; holdsControlCharacters says whether it holds a line feed, a
    // carriage return or another control character (a tab aside), which a terminal must not
    // take as typed keys without asking (a copied line feed would run a second command).
    struct Expansion
    {
        QString text;
        bool holdsControlCharacters = false;
    };

    static SnippetsStore &shared();
    static QString defaultStorePath(); // <data folder>/snippets.json
    // The four snippets a store without any starts from, with fresh ids.
    static QList<Snippet> starterSnippets();

    // history is what {{clipboard}} reads; clock gives "now" for the date tokens (local time).
    explicit SnippetsStore(ClipboardHistory &history, const QString &storePath = {}, Clock clock = {},
                           QObject *parent = nullptr);

    const QList<Snippet> &snippets() const { return m_snippets; }
    const QString &storePath() const { return m_file.path(); }

    // Replaces the first snippet with the same id in place, or appends; then saves.
    void upsert(const Snippet &snippet);
    // Removes every snippet with that id; then saves.
    void deleteSnippet(const QUuid &id);

    // The first snippet whose trigger is exactly text (case and blanks count; texts that differ
    // only in how their characters are composed are equal).
    std::optional<Snippet> snippetForTrigger(const QString &text) const;

    // Replaces, in this order and each on the text the step before left: "{{date}}"
    // (yyyy-MM-dd), "{{datetime}}" (yyyy-MM-dd HH:mm), "{{clipboard}}" (the newest clipboard
    // history entry, or nothing), "{{cwd}}" (cwd, or the process's working folder without one)
    // and "{{home}}". Tokens match exactly, case included.
    Expansion expand(const QString &body, const std::optional<QString> &cwd = std::nullopt) const;

    // Waits until every change so far is on disk: for shutdown and tests only.
    void flush() { m_file.flush(); }

Q_SIGNALS:
    void snippetsChanged();

private:
    void load();
    void persist();

    ClipboardHistory &m_history;
    JsonStoreWriter m_file;
    Clock m_clock;
    QList<Snippet> m_snippets;
};

} // namespace Pelk

Q_DECLARE_METATYPE(Pelk::Snippet)
