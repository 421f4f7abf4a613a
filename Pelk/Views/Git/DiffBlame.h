#pragma once

#include "Git/BlameLine.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QUrl>

namespace Pelk {

// The inline blame of a diff sheet's file: read once through the git service, kept by the
// line number on the new side, dropped when the work tree it is of changes.
class DiffBlame : public QObject
{
    Q_OBJECT
public:
    explicit DiffBlame(QObject *parent);

    const QHash<int, BlameLine> &byNewLine() const { return m_byNewLine; }
    bool isLoading() const { return m_loading; }
    // Reads the blame of `file` unless it is read or being read.
    QCoro::Task<> loadIfNeeded(QUrl file, QUrl root);
    // The work tree changed: what was read goes, and a read under way is left behind.
    void drop();

Q_SIGNALS:
    // A read gave the blame (a failed one keeps the rows' look and tells nothing).
    void loaded();

private:
    quint64 m_generation = 0;
    QHash<int, BlameLine> m_byNewLine;
    bool m_loading = false;
};

} // namespace Pelk
