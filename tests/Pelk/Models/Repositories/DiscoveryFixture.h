#pragma once

#include "TempTree.h"
#include "../../../PelkCore/Git/GitFixture.h"

#include "Git/GitService.h"
#include "Models/Repositories/DiscoveryClock.h"
#include "Models/Repositories/RepoDiscovery.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace PelkTest {

// A clock whose time moves only when the test advances it; its timers fire then, in order.
class ManualClock : public Pelk::DiscoveryClock
{
public:
    struct Entry
    {
        std::chrono::milliseconds due;
        std::chrono::milliseconds period; // 0: fires once
        std::function<void()> fire;
        bool alive = true;
    };

    ManualClock();
    QDateTime now() const override;
    std::unique_ptr<Timer> repeat(std::chrono::milliseconds period, std::function<void()> fire) override;
    std::unique_ptr<Timer> once(std::chrono::milliseconds delay, std::function<void()> fire) override;

    // Moves time on by `by`, firing every timer that comes due on the way.
    void advance(std::chrono::milliseconds by);
    std::chrono::milliseconds elapsed() const { return m_state->now; }
    // The periods of the repeating timers that run now, in the order they were made.
    QList<std::chrono::milliseconds> repeatingPeriods() const;
    // When the one-shot timer that runs now is due (elapsed time), or -1 ms when none runs.
    std::chrono::milliseconds onceDue() const;
    int timersMade() const { return m_state->made; }

private:
    struct State
    {
        std::chrono::milliseconds now{0};
        QList<std::shared_ptr<Entry>> entries;
        int made = 0;
    };
    std::unique_ptr<Timer> add(std::chrono::milliseconds delay, std::chrono::milliseconds period, std::function<void()> fire);
    std::shared_ptr<State> m_state;
    QDateTime m_start;
};

// A discovery over files in a temporary folder, real git and the test's clock. The five
// discovery preferences are the runner's: the rig sets the roots (folders of its tree; none
// given: one that does not exist) and the depth, and removes all five when it ends.
class DiscoveryRig
{
public:
    explicit DiscoveryRig(const QStringList &roots = {}, int depth = 3, Pelk::GitService *git = nullptr);
    ~DiscoveryRig();

    TempTree tree;
    ManualClock *clock = nullptr; // owned by the discovery
    Pelk::GitService service;
    std::unique_ptr<Pelk::RepoDiscovery> discovery;

    QString filesFolder() const { return tree.path(QStringLiteral("support")); }
    Pelk::RepoDiscoveryFiles files() const { return Pelk::RepoDiscoveryFiles::in(filesFolder()); }
    // A new discovery over the same files (what the next start of the application sees).
    void restart(Pelk::GitService *git = nullptr);
    // The listed roots as paths relative to the tree, in the published order.
    QStringList listed() const;
    const Pelk::DiscoveredRepo *row(const QString &relative) const;
    QUrl folder(const QString &relative) const;
    void flush() { discovery->flush(); }

private:
    Pelk::GitService *m_git = nullptr;
};

void setDiscoveryPreference(const QString &key, const QJsonValue &value);
void clearDiscoveryPreferences();

} // namespace PelkTest
