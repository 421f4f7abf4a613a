#include "SingleInstance.h"

#include "Models/URLScheme/PelkURL.h"
#include "Platform/FileNameCodec.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>

#include <cerrno>
#include <climits>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(pelkInstance, "pelk.instance")

namespace Pelk {

namespace {

// A folder or file named on the command line, as a shell's user types it: read against this
// process's working folder (the caller's, not the running instance's), by its bytes. A file
// opens the folder that holds it; options and what does not exist are left alone.
std::optional<QString> folderNamed(const char *argument)
{
    QByteArray path(argument);
    if (path.isEmpty() || path.startsWith('-'))
        return std::nullopt;
    if (!path.startsWith('/')) {
        char here[PATH_MAX];
        if (!::getcwd(here, sizeof here))
            return std::nullopt;
        path = QByteArray(here) + '/' + path;
    }
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        return std::nullopt;
    QString named = QDir::cleanPath(FileNameCodec::decode(path));
    if (!S_ISDIR(info.st_mode))
        named = QDir::cleanPath(named + QStringLiteral("/.."));
    return named;
}

// The user id at the other end of a connected local socket, read from the kernel: for a
// listener it is the user who made it listen, whatever the socket file's owner says.
bool peerIsSameUser(qintptr descriptor)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == ::geteuid();
}

// A folder the user owns and nobody else may write to, looked at itself (a link is not
// followed): no other user can place or replace a socket in it.
bool isOwnUnwritableFolder(const QByteArray &path)
{
    struct stat info{};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The user's runtime folder, when it is set and really the user's.
QByteArray runtimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.startsWith('/') || !isOwnUnwritableFolder(runtime))
        return {};
    return runtime;
}

// "<temp>/<name>-<uid>", made 0700 when missing. A name someone else took first (their
// folder, a link, a file) is not used; a folder of the user's own that others may enter is
// closed to them again.
QByteArray fallbackFolder(const QString &name)
{
    const QByteArray folder = FileNameCodec::encode(QString(QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-')
                                                            + QString::number(::geteuid())));
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat info{};
    if (::lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        qCWarning(pelkInstance, "%s is not a folder of this user's own: later launches open windows of their own",
                  folder.constData());
        return {};
    }
    if ((info.st_mode & 077) != 0 && ::chmod(folder.constData(), 0700) != 0)
        return {};
    return folder;
}

} // namespace

SingleInstance::SingleInstance(QString name, QObject *parent) : QObject(parent), m_name(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QStringList SingleInstance::launchMessages(int argc, const char *const *argv)
{
    QStringList urls;
    for (int i = 1; i < argc; ++i) {
        const QString argument = FileNameCodec::percentEncodeEscapes(FileNameCodec::decode(argv[i]));
        if (argument.startsWith(QLatin1String("pelk:")))
            urls.append(argument);
        else if (const std::optional<QString> folder = folderNamed(argv[i]))
            if (const std::optional<QUrl> url = PelkURL::open(*folder))
                urls.append(url->toString(QUrl::FullyEncoded));
    }
    return urls;
}

QString SingleInstance::socketPath() const
{
    // The socket is named by text (QLocalSocket): a folder whose name is not UTF-8 cannot be.
    QByteArray folder = runtimeFolder();
    if (folder.isEmpty() || FileNameCodec::hasEscapedBytes(FileNameCodec::decode(folder)))
        folder = fallbackFolder(m_name);
    if (folder.isEmpty() || FileNameCodec::hasEscapedBytes(FileNameCodec::decode(folder)))
        return {};
    return FileNameCodec::decode(folder) + QLatin1Char('/') + m_name + QStringLiteral(".socket");
}

bool SingleInstance::sendToRunning(const QStringList &messages, int timeoutMs) const
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (!peerIsSameUser(socket.socketDescriptor())) {
        qCWarning(pelkInstance, "the listener on %s is another user's: nothing was handed to it", qPrintable(path));
        socket.abort();
        return false;
    }
    QByteArray payload;
    for (const QString &message : messages)
        payload += FileNameCodec::encode(FileNameCodec::percentEncodeEscapes(message)).replace('\n', ' ') + '\n';
    if (messages.isEmpty())
        payload = "\n";
    socket.write(payload);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool SingleInstance::listen()
{
    if (m_server)
        return true;
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a process that died answers nobody: it goes (the folder is the user's).
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        qCWarning(pelkInstance, "cannot listen for later launches: %s", qPrintable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket->socketDescriptor())) {
            qCWarning(pelkInstance, "refused a launch message from another user");
            socket->abort();
            continue;
        }
        // Held to one message's worth: a peer that never ends its line is cut off, not buffered.
        socket->setReadBufferSize(maximumMessageBytes + 1);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(maximumMessageBytes + 2);
        // A line cut short would be acted on as another URL (a shorter path): too long is
        // dropped whole, with the connection.
        if (!line.endsWith('\n') || line.size() > maximumMessageBytes) {
            qCWarning(pelkInstance, "dropped an oversized launch message");
            socket->abort();
            return;
        }
        // A byte that is not UTF-8 (from a launcher that sent it raw) stays a byte: as %XX.
        Q_EMIT messageReceived(FileNameCodec::percentEncodeEscapes(FileNameCodec::decode(line)).trimmed());
    }
    if (socket->bytesAvailable() > maximumMessageBytes) {
        qCWarning(pelkInstance, "dropped an oversized launch message");
        socket->abort();
    }
}

} // namespace Pelk
