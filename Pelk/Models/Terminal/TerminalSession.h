#pragma once

#include <QObject>
#include <QUrl>
#include <QUuid>

namespace Pelk {

// One session of the embedded terminal (one terminal tab). The window's sheet state keeps the
// open sessions, so hiding and showing the terminal area keeps them. Until the terminal itself
// lands a session only carries its identity and the folder it started in.
class TerminalSession : public QObject
{
    Q_OBJECT
public:
    explicit TerminalSession(const QUrl &workingDirectory, QObject *parent = nullptr)
        : QObject(parent), m_workingDirectory(workingDirectory)
    {
    }

    const QUuid &id() const { return m_id; }
    const QUrl &workingDirectory() const { return m_workingDirectory; }

private:
    QUuid m_id = QUuid::createUuid();
    QUrl m_workingDirectory;
};

} // namespace Pelk
