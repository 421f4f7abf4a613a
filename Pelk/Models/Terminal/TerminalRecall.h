#pragma once

#include "ShellHistory.h"

#include "Platform/SerialQueue.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Pelk {

// A terminal tab's command history: the recall list (oldest first, at most 500) and the
// history file every tab appends to and searches, read and written off the main thread, one
// access at a time. Main thread only.
class TerminalRecall : public QObject
{
    Q_OBJECT
public:
    explicit TerminalRecall(QObject *parent = nullptr);

    const QStringList &commands() const { return m_commands; }
    // The history file (ShellHistory::defaultPath() unless set).
    void setPath(const QString &path);

    // The entry stepsBack places back from the newest among the commands beginning with prefix.
    std::optional<QString> entry(int stepsBack, const QString &prefix) const;
    // The best command containing query, for a session in folder: ranked over the file's newest
    // 5,000 lines as they are when asked (another tab's command of a moment ago included), else
    // the newest matching command of the recall list.
    QCoro::Task<std::optional<QString>> search(QString query, QString folder);
    // A command entered in folder: into the recall list (a repeat of the newest entry once) and,
    // repeats included, into the file.
    void record(const QString &command, const QString &folder);
    // Seeds the recall list from the file again (a shell starts over), keeping the commands
    // entered while it is read; a reload asked for meanwhile wins.
    QCoro::Task<> reload();

Q_SIGNALS:
    void commandsChanged();

private:
    void adoptSearchRecords(const ShellHistory::Tail &tail, quint64 askedAt);

    QStringList m_commands;
    QString m_path;
    SerialQueue m_queue;
    // The records this session made, each with its place in the order of recording: a read of
    // the file asked for after a record's append sees it, the others get it added.
    std::vector<std::pair<quint64, HistoryRecord>> m_recorded;
    quint64 m_recordCount = 0;
    quint64 m_generation = 0;
    std::shared_ptr<const std::vector<HistoryRecord>> m_searchRecords;
    HistoryFileStamp m_searchStamp;
    quint64 m_searchAskedAt = 0;
};

} // namespace Pelk
