#pragma once

#include <QString>

namespace PelkTest {

// The private folder of one run of a test program. HOME (with the XDG folders), the runtime
// folder and TMPDIR are three folders in it ("home", "run", "tmp"), side by side as on a
// desktop, so a temporary path never reads as one in the home ("~/..."), and the runtime
// folder's path stays short enough for the sockets made in it. Whatever the run and the
// programs it starts make in a temporary folder (fixtures, servers' folders, a test program it
// starts again as a child, with that child's own run folder) goes with it. Its name is short
// whatever the process's id and the machine's uptime ("pelk-run-NNNNNN", digits only, so a test
// that matches text against its paths meets the same letters every run), and its file "owner"
// says whose it is (Pelk::ProcessOwner: boot, id, start time): a run that was killed (a crash
// test's child, a class past ctest's limit, a ctest killed outright) leaves its folder behind,
// and the next run that makes one beside it ends what that run left running (its servers, smbd
// too) and mounted, and removes it.
class TestHome
{
public:
    // Makes the run's folder in base (the caller's temporary folder), after sweeping base.
    explicit TestHome(const QString &base);
    ~TestHome(); // removes the run's folder and everything in it
    TestHome(const TestHome &) = delete;
    TestHome &operator=(const TestHome &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    const QString &path() const { return m_path; }
    // Points the environment into it (HOME, XDG_*, TMPDIR, the session bus nowhere).
    void enter() const;

    // Removes the run folders in base whose run has ended, after ending the processes that
    // name them and unmounting what is mounted in them; gives how many went.
    static int sweepEnded(const QString &base);

private:
    QString m_path;
};

} // namespace PelkTest
