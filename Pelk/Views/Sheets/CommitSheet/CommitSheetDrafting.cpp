// The commit sheet's "Suggest": the diffs of what the ticked files commit (a staged file's
// staged changes, another's work-tree changes), cut to size, go to the AI provider, whose
// streamed drafts replace the subject and body as they arrive.
#include "CommitSheet.h"

#include "CommitDraftInput.h"
#include "CommitFilesModel.h"

#include "AI/AISummariser.h"
#include "Git/GitService.h"
#include "Models/AI/AIPreferences.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"

#include <QCoro/QCoroFuture>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

namespace Pelk {

QCoro::Task<> CommitSheet::suggestCommitMessage()
{
    QPointer<CommitSheet> self(this);
    const std::shared_ptr<AISummariser> summariser = m_ai->summariser();
    if (!summariser) {
        m_aiSuggestError = QStringLiteral("AI provider not configured.");
        refresh();
        co_return;
    }
    m_aiSuggestError.reset();
    m_aiSuggesting = true;
    refresh();

    // The list's order, not the set's, so that the same ticks always send the same text.
    QList<std::pair<QUrl, bool>> files; // and whether its staged changes are what it commits
    for (const GitFileEntry &entry : m_files->entries()) {
        if (m_files->tickedSet().contains(entry.url))
            files.append({entry.url, CommitFilesModel::isStaged(entry)});
    }
    const QUrl root = m_repoRoot;
    CommitDraftInput input;
    for (const auto &[file, staged] : std::as_const(files)) {
        const std::optional<QUrl> one = file;
        QFuture<QByteArray> diff = GitService::shared().diffBytes(one, staged, root);
        QByteArray text;
        try {
            text = co_await WorkPool::joining(diff);
        } catch (...) {
            qCInfo(lcGit) << "a file's diff left out of the commit draft:" << droppedFailure();
            text.clear(); // a file whose diff fails adds nothing
        }
        if (!self)
            co_return;
        if (!input.add(text))
            break;
    }
    if (input.isEmpty()) {
        m_aiSuggestError = QStringLiteral("Couldn't read a diff for the staged files.");
        m_aiSuggesting = false;
        refresh();
        co_return;
    }

    AIDraftStream stream = summariser->streamDraftCommitMessage(input.text());
    for (;;) {
        QCoro::Task<std::optional<AIDraftEvent>> next = stream.next();
        std::optional<AIDraftEvent> event = co_await next;
        if (!self)
            co_return; // dropping the stream tells the provider to stop
        if (!event)
            break;
        if (event->isFailure()) {
            m_aiSuggestError = event->errorMessage(); // the last draft received stays
            break;
        }
        // Each draft is whole: it replaces what the fields hold, typed text included.
        const AICommitDraft draft = event->value.value_or(AICommitDraft());
        m_subject->setText(draft.subject);
        m_body->setPlainText(draft.body);
    }
    m_aiSuggesting = false;
    refresh();
}

} // namespace Pelk
