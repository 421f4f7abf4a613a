#pragma once

#include "AISummariser.h"

namespace Pelk {

// A provider that answers each task by sending its prompt (AIPrompts) and reading one answer
// text: the three one-shot tasks are built here over complete(); drafts are split the one way.
class PromptSummariser : public AISummariser
{
public:
    QCoro::Task<QString> summariseDiff(QString diff) override;
    QCoro::Task<QString> summariseCommit(QString subject, QString body, QString stats) override;
    QCoro::Task<AICommitDraft> draftCommitMessage(QString diff) override;

protected:
    // The answer to one prompt. Throws AIError or the transport's error.
    virtual QCoro::Task<QString> complete(QString prompt) const = 0;
};

} // namespace Pelk
