#include "AppServices.h"
#include "Platform/SingleInstance.h"
#include "Platform/TerminationSignals.h"
#include "Remotes/RemotePartials.h"
#include "Remotes/SFTP/SFTPMasterSweep.h"
#include "Services/LeftoverSweep.h"
#include "Views/Shell/ApplicationShell.h"

#include "Platform/ProcessMemory.h"
#include "Platform/WorkPool.h"

#include <QApplication>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Ending the services waits for work still running; work stuck on a dead mount must not keep
// a closed window's process alive, so after a grace period the process ends without them.
class ExitWatchdog
{
public:
    ExitWatchdog(int exitCode, std::chrono::seconds grace)
        : m_thread([this, exitCode, grace] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, grace, [this] { return m_disarmed; })) {
                qWarning("Pelk: work still running %lld s after the window closed; exiting without it",
                         static_cast<long long>(grace.count()));
                std::_Exit(exitCode);
            }
        })
    {
    }
    ~ExitWatchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_disarmed = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_disarmed = false;
    std::thread m_thread;
};

} // namespace

int main(int argc, char **argv)
{
    Pelk::ProcessMemory::applyPolicy();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelk"));
    QApplication::setOrganizationName(QStringLiteral("Pelk"));
    QApplication::setDesktopFileName(QStringLiteral("pelk"));

    // One Pelk per user: a later launch hands its pelk:// URL (or its wish for a window) to
    // the running one and ends.
    Pelk::SingleInstance instance;
    // The pelk:// URLs and the folders named among the arguments (none means "a window"), read
    // from their bytes: a path that is not UTF-8 keeps them.
    const QStringList handOver = Pelk::SingleInstance::launchMessages(argc, argv);
    if (instance.sendToRunning(handOver))
        return 0;

    // Everything process-wide lives inside this owner and ends before the application object.
    std::optional<Pelk::AppServices> services(std::in_place);
    // Partial downloads a killed run left behind go (those that can still be continued stay).
    Pelk::RemotePartials::sweepAtStart();
    // Shared ssh connections a killed run left (their owner gone) end, with their sessions.
    Pelk::SFTPMasterSweep::sweepAtStart();
    // What a killed Pelk left hidden goes at start, off the main thread.
    Pelk::WorkPool::run(Pelk::WorkPool::io(), [] { Pelk::LeftoverSweep::run(); });
    int exitCode = 0;
    {
        Pelk::ApplicationShell shell;
        QObject::connect(&instance, &Pelk::SingleInstance::messageReceived, &shell,
                         &Pelk::ApplicationShell::handleLaunchMessage);
        // A signal to end quits as the tray's "Quit Pelk" does, so what sessions started ends too.
        Pelk::TerminationSignals endSignals;
        QObject::connect(&endSignals, &Pelk::TerminationSignals::received, &shell, &Pelk::ApplicationShell::quitFromTray);
        instance.listen();
        shell.installTray();
        shell.openMainWindow();
        for (const QString &url : handOver) {
            if (!url.isEmpty())
                shell.handleURL(url);
        }
        exitCode = app.exec();
    }
    ExitWatchdog watchdog(exitCode, std::chrono::seconds(10));
    services.reset();
    return exitCode;
}
