#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace Pelk {

// One running Pelk per user. The first process listens on a local socket in a folder only its
// user can write to; a later launch hands its arguments over (a pelk:// URL, or nothing, which
// asks for a window) and exits. Messages are lines of URL text; an empty line asks for a window.
// A byte of an argument that is not UTF-8 travels as %XX, which the URL's reader decodes
// through the file-name codec, so a path named in it keeps its bytes.
//
// Both ends check the other's user id (SO_PEERCRED): the running instance reads nothing from
// another user, and a later launch sends nothing to a listener that is not its own user's (it
// then starts as the first instance). The folder is $XDG_RUNTIME_DIR when that is the user's
// and nobody else may write to it, else "<name>-<uid>" in the temporary folder, made 0700 and
// used only while it is a real folder (no link) owned by the user: a folder another user made
// first is never used, so squatting its name costs single-instance hand-over and nothing more.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr int maximumMessageBytes = 64 * 1024;

    // name: the socket's name (tests pass their own).
    explicit SingleInstance(QString name = QStringLiteral("pelk"), QObject *parent = nullptr);
    ~SingleInstance() override;

    // The pelk:// URLs among a launch's arguments (after the program's own name), as the text
    // handed over: argument bytes that are not UTF-8 written as %XX.
    static QStringList launchMessages(int argc, const char *const *argv);

    // The socket's full path, the private folder made when it is missing; empty when there is
    // no folder of the user's own for it (or its path is not UTF-8, which a local socket's
    // name cannot carry).
    QString socketPath() const;
    // Hands messages to a running instance of the same user; false when none answers within
    // timeoutMs or the listener is another user's (the caller then becomes the running
    // instance). Nothing is written before the listener's user is known.
    bool sendToRunning(const QStringList &messages, int timeoutMs = 1000) const;
    // Starts answering later launches; false when the socket cannot be made.
    bool listen();

Q_SIGNALS:
    // One message from a later launch: a URL's text, or empty for "show a window".
    void messageReceived(const QString &message);

private:
    void accept();
    void readFrom(QLocalSocket *socket);

    QString m_name;
    QLocalServer *m_server = nullptr;
};

} // namespace Pelk
