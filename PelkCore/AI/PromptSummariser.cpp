/*
 * Turns each one-shot task into one prompt and awaits the single answer of the subclass's
 * complete(). Summaries are returned as they came, a commit draft goes through splitCommitMessage
 * first, and an exception from complete() reaches whoever awaits the task.
 */
#include "PromptSummariser.h"

#include "AIPrompts.h"

namespace Pelk {

QCoro::Task<QString> PromptSummariser::summariseDiff(QString diff)
{
    QCoro::Task<QString> asking = complete(AIPrompts::diffSummary(diff));
    QString answer = co_await std::move(asking);
    co_return answer;
}

QCoro::Task<QString> PromptSummariser::summariseCommit(QString subject, QString body, QString stats)
{
    QCoro::Task<QString> asking = complete(AIPrompts::commitExplanation(subject, body, stats));
    QString answer = co_await std::move(asking);
    co_return answer;
}

QCoro::Task<AICommitDraft> PromptSummariser::draftCommitMessage(QString diff)
{
    QCoro::Task<QString> asking = complete(AIPrompts::commitDraft(diff));
    const QString answer = co_await std::move(asking);
    co_return AIPrompts::splitCommitMessage(answer);
}

} // namespace Pelk
