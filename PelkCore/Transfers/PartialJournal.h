#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace Pelk {

// Remembers, on disk, every hidden ".pelk-partial-" item a transfer is building or has set
// aside, so that a run killed half-way leaves nothing behind for good: the next start removes
// the partial output and puts back an item that was set aside while its place is still empty.
// One small entry file per item, written before the item is made: whole, under a name that
// names its writer, then renamed into place, so no other process ever reads it half written.
//
// Several processes of one user may share a journal (a second login, a second display,
// pelk-bench): each entry names the process that wrote it, and the next start settles only
// the entries whose process is gone, never another process's work in progress.
class PartialJournal
{
public:
    // The process that wrote an entry: its id and start time (clock ticks after boot, field 22
    // of /proc/PID/stat), so a later process given the same id is not taken for it, within one
    // boot of the machine.
    struct Owner
    {
        QByteArray bootId;
        qint64 pid = 0;
        quint64 startTime = 0;

        static Owner thisProcess();
        // None when the process is gone (or a zombie) or /proc can't tell.
        static std::optional<quint64> startTimeOf(qint64 pid);
        // Whether the very process that wrote the entry still runs.
        bool isAlive() const;
    };

    // An empty folder gives a journal that records nothing (queues without a file).
    explicit PartialJournal(QString folder, Owner owner = Owner::thisProcess());

    static constexpr const char *prefix = ".pelk-partial-";

    // One partial item: settle() (or the destructor) removes it, or moves it back to
    // restoreTo when that place is empty; release() forgets it once it became the real item.
    class Item
    {
    public:
        Item(std::shared_ptr<PartialJournal> journal, QString path, QString restoreTo = {});
        ~Item();
        Item(const Item &) = delete;
        Item &operator=(const Item &) = delete;

        const QString &path() const { return m_path; }
        void release();
        void settle();

    private:
        std::shared_ptr<PartialJournal> m_journal;
        QString m_path;
        QString m_restoreTo;
        QString m_entry;
        bool m_done = false;
    };

    // Settles whatever entries a process that has ended left. Called once before any transfer
    // runs; an entry of a process that still runs (this one included) is left to it, and so
    // is one still being written. Entries written before entries named their process are
    // settled as before: their process is taken for gone (but one such entry still empty or
    // cut short is left while it is young, as an older Pelk may be writing it).
    void recover();

private:
    QString record(const QString &path, const QString &restoreTo);
    void forget(const QString &entry);
    static bool settleItem(const QString &path, const QString &restoreTo);

    QString m_folder;
    Owner m_owner;
};

} // namespace Pelk
