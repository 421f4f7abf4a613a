#include "GitStatusSources.h"

#include "AppServices.h"
#include "Git/GitService.h"
#include "Models/AppState/LocalURL.h"

namespace Pelk {

GitStatusSources::GitStatusSources() : GitStatusSources(GitService::shared()) {}

GitStatusSources::GitStatusSources(GitService &service, GitStatusTiming timing)
    : m_service(service)
    , m_timing(timing)
{
}

GitStatusSources::~GitStatusSources()
{
    // Sources let go after the event loop ended never get their deferred deletion.
    for (const QPointer<GitStatusSource> &retired : std::as_const(m_retired))
        delete retired.data();
}

GitStatusSources &GitStatusSources::shared()
{
    return AppServices::current().gitStatusSources();
}

std::shared_ptr<GitStatusSource> GitStatusSources::acquire(const QUrl &root)
{
    if (std::shared_ptr<GitStatusSource> running = m_sources.value(root).lock())
        return running;
    for (auto it = m_sources.begin(); it != m_sources.end();) {
        if (it.value().expired())
            it = m_sources.erase(it);
        else
            ++it;
    }
    // The last user's handle stops the source at once; the object itself goes once control
    // is back in the event loop, as a signal of it may be what let the handle go.
    QPointer<GitStatusSources> registry(this);
    std::shared_ptr<GitStatusSource> source(new GitStatusSource(m_service, root, m_timing), [registry](GitStatusSource *gone) {
        gone->stop();
        gone->deleteLater();
        if (registry) {
            registry->m_retired.removeAll(nullptr);
            registry->m_retired.append(gone);
        }
    });
    m_sources.insert(root, source);
    return source;
}

OptionalRepoInfo GitStatusSources::currentRepo(const QUrl &root) const
{
    const std::optional<QString> wanted = LocalURL::cleanPath(root);
    if (!wanted)
        return std::nullopt;
    for (auto it = m_sources.cbegin(); it != m_sources.cend(); ++it) {
        if (LocalURL::cleanPath(it.key()) != wanted)
            continue;
        if (const std::shared_ptr<GitStatusSource> source = it.value().lock())
            return source->currentRepo();
    }
    return std::nullopt;
}

int GitStatusSources::runningCount() const
{
    int running = 0;
    for (const std::weak_ptr<GitStatusSource> &source : m_sources) {
        if (!source.expired())
            ++running;
    }
    return running;
}

} // namespace Pelk
