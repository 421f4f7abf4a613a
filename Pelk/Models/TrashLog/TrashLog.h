#pragma once

#include "Platform/Trash.h"

#include <QList>
#include <QObject>

namespace Pelk {

// Stand-in for the log of items the application moved to the Trash, until the trash-log
// subsystem provides it: it keeps this run's records in memory only. It is told of each item
// after its move succeeded, with its place in the Trash, so a failed move never leaves a record.
class TrashLog : public QObject
{
    Q_OBJECT
public:
    static TrashLog &shared();
    using QObject::QObject;

    void record(const QList<TrashedItem> &items);
    const QList<TrashedItem> &records() const { return m_records; }

Q_SIGNALS:
    void recordsChanged();

private:
    QList<TrashedItem> m_records;
};

} // namespace Pelk
