#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace Pelk {

// One running Pelk per user. The first process listens on a local socket in the user's runtime
// folder (only its owner can reach it, and each peer's user id is checked on arrival); a later
// launch hands its arguments over (a pelk:// URL, or nothing, which asks for a window) and
// exits. Messages are lines of UTF-8; an empty line asks for a window.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr int maximumMessageBytes = 64 * 1024;

    // name: the socket's name in the runtime folder (tests pass their own).
    explicit SingleInstance(QString name = QStringLiteral("pelk"), QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket's full path: $XDG_RUNTIME_DIR/<name>.socket, or a per-user name in the
    // temporary folder when there is no runtime folder.
    QString socketPath() const;
    // Hands messages to a running instance; false when none answers within timeoutMs (the
    // caller then becomes the running instance).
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
