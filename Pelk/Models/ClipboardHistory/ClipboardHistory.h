#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QClipboard;
class QMimeData;
class QTimer;

namespace Pelk {

// The last 50 distinct plain texts copied to the clipboard while Pelk runs, newest first. It
// lives in memory only: nothing is written anywhere and it starts empty at every launch.
//
// X11 keeps no change count, so the history keeps its own: every QClipboard::changed of the
// clipboard (not the selection) raises it. Once started, a one-second tick reads the clipboard
// only when the count moved since it last looked, so the clipboard's owner is never asked while
// nothing changed, and two changes within one tick record the later content. Offers a password
// manager marks as secret ("x-kde-passwordManagerHint" = "secret") and texts over 1 MiB are not
// recorded. Clipboard contents are never logged. Main thread only.
class ClipboardHistory : public QObject
{
    Q_OBJECT
public:
    struct Entry
    {
        QUuid id;
        QString text; // never empty
        QDateTime recordedAt;

        friend bool operator==(const Entry &, const Entry &) = default;
    };

    static constexpr int limit = 50;
    static constexpr qsizetype largestText = 1024 * 1024; // UTF-8 bytes
    static constexpr int pollMilliseconds = 1000;
    using Clock = std::function<QDateTime()>;

    static ClipboardHistory &shared();

    // Watches clipboard (the application's by default); clock gives recordedAt (tests pin it).
    explicit ClipboardHistory(QClipboard *clipboard = nullptr, Clock clock = {}, QObject *parent = nullptr);

    // Starts the one-second poll; a second call does nothing. It runs until the history goes.
    void start();
    bool isRunning() const { return m_running; }
    // One tick of the poll: reads the clipboard when the change count moved since the last look.
    void poll();

    // Puts text at the top (an entry with the same text moves there, with a new id and time) and
    // keeps at most 50. Empty text is ignored.
    void record(const QString &text);

    const QList<Entry> &entries() const { return m_entries; }
    void setEntries(const QList<Entry> &entries);

    // The clipboard's changes seen so far, and the count the poll last looked at.
    int changeCount() const { return m_changeCount; }
    int lastChangeCount() const { return m_lastChangeCount; }

    // Copies an entry's text back: writes it to the clipboard as plain text, marks that write as
    // seen (so the poll does not take it again) and records it.
    void copyBack(const QString &text);

    // The plain text an offer is recorded as, or nothing: no text, empty text, a secret of a
    // password manager, or more than largestText bytes.
    static std::optional<QString> recordableText(const QMimeData *offer);

Q_SIGNALS:
    void entriesChanged();

private:
    QClipboard *m_clipboard;
    Clock m_clock;
    QTimer *m_timer = nullptr;
    QList<Entry> m_entries;
    int m_changeCount = 0;
    int m_lastChangeCount = 0;
    bool m_running = false;
};

} // namespace Pelk
