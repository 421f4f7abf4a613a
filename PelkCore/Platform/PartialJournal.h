#pragma once

#include "ProcessOwner.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace Pelk {

// Remembers, on disk, every hidden item the application is building or has set aside (a
// ".pelk-partial-" copy, an archive being written, an extraction's staging folder, an item a
// replace moved out of the way, a user's item a bulk rename passes through a hidden name), so
// that a run killed half-way leaves nothing hidden for good: the next start removes the
// partial output and puts back what was set aside while its place is still empty. One small
// entry file per item, written before the item is made: whole, under a name that names its
// writer, then renamed into place, so no other process ever reads it half written.
//
// Several processes of one user may share a journal (a second login, a second display,
// pelk-bench): each entry names the process that wrote it, and the next start settles only
// the entries whose process is gone, never another process's work in progress.
//
// The transfer queue and the archive service keep journals of their own; ofFiles() is the one
// of the file engine (FileOps) and of everything else.
class PartialJournal
{
public:
    // The process that wrote an entry (its boot, id and start time).
    using Owner = ProcessOwner;

    // An empty folder gives a journal that records nothing (queues without a file).
    explicit PartialJournal(QString folder, Owner owner = Owner::thisProcess());

    static constexpr const char *prefix = ".pelk-partial-";

    // The journal of the hidden items the file engine makes (FileOps' copies, moves across
    // volumes and writes through a temporary sibling) and of those that code outside the
    // transfer queue and the archive service makes itself: "file_partials" in the data folder,
    // settled at start (LeftoverSweep, run by main).
    static std::shared_ptr<PartialJournal> ofFiles();

    // Where a start puts an item of the user's own that stood under a hidden name only for a
    // moment (a step of a bulk rename): at `first` while that is free, else at `then`. Such an
    // item is never removed; while both places are taken it stays noted. A start places such
    // items one at a time, those with a single place free first, so that in a cycle of names
    // none takes the one place another has.
    struct PutBack
    {
        QString first;
        QString then;
    };

    // One hidden item: settle() (or the destructor) removes it, or moves it back to restoreTo
    // when that place is empty; release() forgets it once it became the real item (or was put
    // where it belongs); leave() keeps it as it is, noted, for the next start.
    class Item
    {
    public:
        Item(std::shared_ptr<PartialJournal> journal, QString path, QString restoreTo = {});
        Item(std::shared_ptr<PartialJournal> journal, QString path, PutBack putBack);
        ~Item();
        Item(const Item &) = delete;
        Item &operator=(const Item &) = delete;

        const QString &path() const { return m_path; }
        void release();
        void settle();
        void leave();

    private:
        std::shared_ptr<PartialJournal> m_journal;
        QString m_path;
        QString m_restoreTo;
        QString m_then;
        bool m_usersOwn = false;
        QString m_entry;
        bool m_done = false;
    };

    // Settles whatever entries a process that has ended left. Called once before any work of
    // the journal's kind runs; an entry of a process that still runs (this one included) is
    // left to it, and so is one still being written. An item whose folder can't be reached
    // (a volume or share not mounted now) keeps its entry for a month, for a later start.
    // Entries written before entries named their process are settled as before: their
    // process is taken for gone (but one such entry still empty or cut short is left while it
    // is young, as an older Pelk may be writing it).
    void recover();

private:
    struct Noted
    {
        QString path;
        QString restoreTo;
        QString then;
        bool usersOwn = false;
    };

    struct NotedEntry
    {
        QString entry;
        Noted item;
    };

    QString record(const Noted &item);
    void forget(const QString &entry);
    void settleEntry(const QString &entry, const QList<QByteArray> &parts, QList<NotedEntry> &usersItems);
    void settleUsersItems(QList<NotedEntry> items);
    static int freePlaces(const Noted &item);
    static bool settleItem(const Noted &item);

    QString m_folder;
    Owner m_owner;
};

} // namespace Pelk
