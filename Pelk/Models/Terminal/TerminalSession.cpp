#include "TerminalSession.h"

#include "PTYProcess.h"

#include "Platform/FileNameCodec.h"
#include "Platform/Paths.h"
#include "Terminal/TerminalGrid.h"
#include "Terminal/TerminalScreen.h"
#include "Terminal/TerminalText.h"

#include <QMetaObject>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace Pelk {

TerminalSession::TerminalSession(QObject *parent)
    : QObject(parent), m_cwd(FileNameCodec::fileUrl(Paths::homeDir())),
      m_screen(std::make_shared<TerminalScreen>(24, 80)), m_historyQueue(QStringLiteral("pelk.terminal.history"))
{
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, &TerminalSession::publishFrame);
}

TerminalSession::~TerminalSession()
{
    m_oneShots.cancel();
    // First of all: once the shell is terminated no callback of it runs any more.
    m_pty.reset();
}

void TerminalSession::setOutput(const QString &text)
{
    if (m_output == text)
        return;
    m_output = text;
    Q_EMIT outputChanged();
}

void TerminalSession::setDisplayName(const QString &name)
{
    if (m_displayName == name)
        return;
    m_displayName = name;
    Q_EMIT displayNameChanged();
}

void TerminalSession::setCwd(const QUrl &url)
{
    if (m_cwd == url)
        return;
    m_cwd = url;
    Q_EMIT cwdChanged();
}

bool TerminalSession::hasShell() const
{
    return m_pty != nullptr;
}

qint64 TerminalSession::shellPid() const
{
    return m_pty ? m_pty->pid() : 0;
}

QString TerminalSession::userShell()
{
    const QString fromEnvironment = qEnvironmentVariable("SHELL");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    passwd entry{};
    passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_shell &&
        *found->pw_shell)
        return FileNameCodec::decode(found->pw_shell);
    if (::access("/bin/bash", X_OK) == 0)
        return QStringLiteral("/bin/bash");
    return QStringLiteral("/bin/sh");
}

void TerminalSession::start(const QUrl &folder)
{
    if (m_pty) {
        ++m_generation;
        m_pty.reset();
    }
    setCwd(folder);
    m_frameTimer.stop();
    m_screen->reset();
    setOutput(QString());
    loadHistory(++m_historyGeneration);

    const QMap<QString, QString> environment{{QStringLiteral("PS1"), QString()},
                                             {QStringLiteral("PROMPT_COMMAND"), QString()}};
    std::unique_ptr<PTYProcess> pty;
    try {
        pty = PTYProcess::start(userShell(), folder, environment, quint16(m_screen->rows()),
                                quint16(m_screen->cols()));
    } catch (const PTYError &) {
        // Silently no shell: commands then run one-shot.
        Q_EMIT hasShellChanged();
        return;
    }
    const quint64 generation = ++m_generation;
    // Both run on the shell's reader thread. They may use `this`: the session terminates its
    // shell before anything of it goes, and no callback runs once that has returned.
    pty->setOnOutput([this, screen = m_screen](QByteArray chunk) {
        if (screen->feed(chunk))
            QMetaObject::invokeMethod(this, &TerminalSession::frameDue, Qt::QueuedConnection);
    });
    pty->setOnExit([this, generation](int exitCode) {
        QMetaObject::invokeMethod(
            this, [this, generation, exitCode] { shellEnded(generation, exitCode); }, Qt::QueuedConnection);
    });
    m_pty = std::move(pty);
    m_pty->startReading();
    Q_EMIT hasShellChanged();
}

void TerminalSession::stop()
{
    if (!m_pty)
        return;
    ++m_generation;
    m_pty.reset();
    Q_EMIT hasShellChanged();
}

void TerminalSession::sendControlByte(quint8 value)
{
    if (m_pty)
        m_pty->write(QString(QChar(value)).toUtf8());
}

void TerminalSession::setSize(quint16 rows, quint16 cols)
{
    const int r = std::clamp(int(rows), 1, TerminalGrid::maxRows);
    const int c = std::clamp(int(cols), 1, TerminalGrid::maxCols);
    if (m_pty)
        m_pty->setWindowSize(quint16(r), quint16(c));
    m_screen->resize(r, c);
}

int TerminalSession::rows() const
{
    return m_screen->rows();
}

int TerminalSession::cols() const
{
    return m_screen->cols();
}

void TerminalSession::appendOutput(const QString &text)
{
    // Bounded like the shell's rendering: one-shot output must not grow without end either.
    setOutput(TerminalText::lastGraphemes(m_output + text, TerminalScreen::maxRenderedCharacters));
}

// A change of the grid: shown at once when the last frame is old enough, else with the next
// frame, so a flood of output costs one rendering per frame.
void TerminalSession::frameDue()
{
    if (m_frameTimer.isActive())
        return;
    const qint64 since = m_sinceFrame.isValid() ? m_sinceFrame.elapsed() : frameIntervalMs;
    if (since >= frameIntervalMs)
        publishFrame();
    else
        m_frameTimer.start(int(frameIntervalMs - since));
}

void TerminalSession::publishFrame()
{
    m_sinceFrame.restart();
    if (std::optional<QString> text = m_screen->takeChange())
        setOutput(*text);
}

void TerminalSession::shellEnded(quint64 generation, int exitCode)
{
    if (generation != m_generation || !m_pty)
        return;
    m_frameTimer.stop();
    publishFrame(); // the last output comes before the notice
    m_pty.reset();
    appendOutput(QStringLiteral("\n[shell exited %1]\n").arg(exitCode));
    Q_EMIT hasShellChanged();
}

} // namespace Pelk
