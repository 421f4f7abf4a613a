#pragma once

#include "Git/Discovery/RepoScanner.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>
#include <vector>

namespace Pelk {

class FilesystemWatcher;
class PreferencesStore;

// The watches repository discovery keeps on the folders its walk of the roots looks into: a
// folder made, removed or renamed there (only what the walk would see, never a file saved in a
// root) is announced, on the main thread, as changed(). Main thread only.
class RepoRootWatches : public QObject
{
    Q_OBJECT
public:
    explicit RepoRootWatches(PreferencesStore &preferences);
    ~RepoRootWatches() override;

    // Walks the roots as the settings are now, off the main thread, and watches what it
    // looked into; a later watch or apply wins over a walk still under way.
    QCoro::Task<> watch();
    // Watches what a walk of config looked into (a scan's own walk). The new watches are
    // placed before the old ones go: a folder in both never goes unwatched.
    void apply(const RepoDiscoveryConfig &config, const RepoWalk &walk);
    // No watch calls back once this returns.
    void stop();

Q_SIGNALS:
    void changed();

private:
    PreferencesStore &m_preferences;
    std::vector<std::unique_ptr<FilesystemWatcher>> m_watchers;
    quint64 m_generation = 0;
};

} // namespace Pelk
