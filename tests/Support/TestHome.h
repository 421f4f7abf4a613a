#pragma once

#include <QString>

namespace PelkTest {

// The private home of one run of a test program: HOME, the XDG folders and TMPDIR point inside
// it, so whatever the run and the programs it starts make in a temporary folder (fixtures,
// servers' folders, a test program it starts again as a child, with that child's own home) goes
// with it. Its name says whose it is ("pelk-test-home-<pid>.<start time>-XXXXXX"): a run that
// was killed (a crash test's child, a class past ctest's limit) leaves its home behind, and
// the next run that makes one beside it removes it.
class TestHome
{
public:
    // Makes the home in base (the caller's temporary folder), after sweeping base.
    explicit TestHome(const QString &base);
    ~TestHome(); // removes the home and everything in it
    TestHome(const TestHome &) = delete;
    TestHome &operator=(const TestHome &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    const QString &path() const { return m_path; }
    // Points the environment at the home (HOME, XDG_*, TMPDIR, the session bus nowhere).
    void enter() const;

    // Removes the homes in base whose run has ended; gives how many went.
    static int sweepEnded(const QString &base);

private:
    QString m_path;
};

} // namespace PelkTest
