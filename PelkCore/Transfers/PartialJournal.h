#pragma once

#include <QString>

#include <memory>

namespace Pelk {

// Remembers, on disk, every hidden ".pelk-partial-" item a transfer is building or has set
// aside, so that a run killed half-way leaves nothing behind for good: the next start removes
// the partial output and puts back an item that was set aside while its place is still empty.
// One small entry file per item, written before the item is made.
class PartialJournal
{
public:
    // An empty folder gives a journal that records nothing (queues without a file).
    explicit PartialJournal(QString folder);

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

    // Settles whatever entries a previous process left. Called once before any transfer runs.
    void recover();

private:
    QString record(const QString &path, const QString &restoreTo);
    void forget(const QString &entry);
    static bool settleItem(const QString &path, const QString &restoreTo);

    QString m_folder;
};

} // namespace Pelk
