#include "AppServices.h"
#include "Views/MainWindow.h"

#include <QApplication>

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
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelk"));
    QApplication::setOrganizationName(QStringLiteral("Pelk"));
    QApplication::setDesktopFileName(QStringLiteral("pelk"));

    // Everything process-wide lives inside this owner and ends before the application object.
    std::optional<Pelk::AppServices> services(std::in_place);
    int exitCode = 0;
    {
        Pelk::MainWindow window;
        window.show();
        exitCode = app.exec();
    }
    ExitWatchdog watchdog(exitCode, std::chrono::seconds(10));
    services.reset();
    return exitCode;
}
