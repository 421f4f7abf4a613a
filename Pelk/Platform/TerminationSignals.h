#pragma once

#include <QObject>

#include <array>
#include <csignal>

class QSocketNotifier;

namespace Pelk {

// SIGTERM, SIGINT and SIGHUP as a request to quit, delivered on the main thread: the process
// then ends the way the tray's "Quit Pelk" ends it, so sessions close and the shared ssh
// connections they started end with them, instead of outliving Pelk. The handler only writes
// to a pipe; a second signal while the first is handled ends the process at once, as it
// would have without Pelk's handler. The previous handlers come back when this goes.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    static constexpr std::array<int, 3> handled{SIGTERM, SIGINT, SIGHUP};

Q_SIGNALS:
    // Once per signal received; the number of the signal.
    void received(int signal);

private:
    void drain();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    std::array<struct sigaction, handled.size()> m_previous{};
};

} // namespace Pelk
