#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QUrl>

#include <optional>

namespace Pelk {

// The diff sheet's note about the files it shows as they lie in the work tree where git reads
// them through a filter of the repository's (found with check-attr, which runs none of the
// repository's programs), kept for the paths of the diff on screen.
class DiffFilterNote : public QObject
{
    Q_OBJECT
public:
    // repoRoot: the sheet's repository, read as it stands when git is asked.
    DiffFilterNote(const QUrl &repoRoot, QObject *parent);

    const std::optional<QString> &text() const { return m_note; }
    // Finds the note for the diff `raw`, when the paths it names changed; only the newest
    // diff's note is told.
    QCoro::Task<> find(QByteArray raw);

Q_SIGNALS:
    // The note was found for the files the diff now shows (or none).
    void found();

private:
    const QUrl &m_repoRoot;
    std::optional<QString> m_note;
    QList<QByteArray> m_notedPaths;
    quint64 m_generation = 0;
    quint64 m_pathReadings = 0;
};

} // namespace Pelk
