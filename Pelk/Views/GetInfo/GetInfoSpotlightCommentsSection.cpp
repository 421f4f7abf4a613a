/*
 * Shows the item's comment in a small editor and writes it back to the file when Save is pressed.
 * The model fills the editor once, through seed(); after that refresh() only compares the two
 * texts to enable Save. save() writes on the I/O pool and then hands the written text to the
 * model, which makes the two equal again.
 */
#include "GetInfoSpotlightCommentsSection.h"

#include "GetInfoModel.h"
#include "GetInfoSectionParts.h"

#include "Inspection/XattrHelper.h"
#include "Platform/DesktopTerms.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pelk {

GetInfoSpotlightCommentsSection::GetInfoSpotlightCommentsSection(QUrl url, GetInfoModel *model, FeedbackCallback onFeedback,
                                                                 QWidget *parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_model(model)
    , m_onFeedback(std::move(onFeedback))
    , m_editor(new QPlainTextEdit(this))
    , m_save(GetInfoSectionParts::smallButton(QStringLiteral("Save"), this))
{
    setObjectName(QStringLiteral("getInfo.comments"));
    QVBoxLayout *column = GetInfoSectionParts::column(this, DesktopTerms::text(QStringLiteral("Spotlight Comments")),
                                                      QStringLiteral("bubble.left.and.text.bubble.right"));
    m_editor->setObjectName(QStringLiteral("getInfo.comments.editor"));
    m_editor->setAccessibleName(QStringLiteral("Comments"));
    // Tab moves on to the next control instead of typing a tab into the comment.
    m_editor->setTabChangesFocus(true);
    m_editor->setFont(PelkFont::body(m_editor->font(), 12));
    m_editor->setMinimumHeight(60);
    m_editor->setMaximumHeight(120);
    column->addWidget(m_editor);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_save->setObjectName(QStringLiteral("getInfo.comments.save"));
    row->addWidget(m_save);
    column->addLayout(row);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &GetInfoSpotlightCommentsSection::refresh);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_model, &GetInfoModel::changed, this, [this](GetInfoModel::Field field) {
        // The editor takes the comment once the load has read it (or has ended without one).
        if (field == GetInfoModel::Field::spotlightComment || (field == GetInfoModel::Field::isLoading && !m_model->isLoading()))
            seed();
        refresh();
    });
    // Covers a section made after the load, when no further signal may come. An empty comment is
    // not taken here, since the load may not have started yet, and seeding now would use up the
    // one chance.
    if (!m_model->isLoading() && !m_model->spotlightComment().isEmpty())
        seed();
    refresh();
}

void GetInfoSpotlightCommentsSection::seed()
{
    if (m_hasLoaded)
        return;
    // Set for good, so that later signals from the model cannot replace what is being typed.
    m_hasLoaded = true;
    m_editor->setPlainText(m_model->spotlightComment());
}

void GetInfoSpotlightCommentsSection::refresh()
{
    m_save->setEnabled(m_editor->toPlainText() != m_model->spotlightComment());
}

QCoro::Task<> GetInfoSpotlightCommentsSection::save()
{
    QPointer<GetInfoSpotlightCommentsSection> self(this);
    QPointer<GetInfoModel> model(m_model);
    const FeedbackCallback report = m_onFeedback;
    // The draft is fixed before the wait. Text typed while the write runs is not part of it, and
    // the refresh() at the end leaves Save enabled for it.
    const QString draft = m_editor->toPlainText();
    const QString path = FileNameCodec::localPath(m_url);
    QFuture<void> writing = WorkPool::run(WorkPool::io(), [draft, path] { XattrHelper::writeComment(draft, path); });
    try {
        co_await WorkPool::joining(writing);
    } catch (...) {
        report(FeedbackKind::error(GetInfoSectionParts::describe(std::current_exception())));
        co_return;
    }
    // Reached only after a successful write; a failure leaves the stored comment as it was, so
    // Save can be pressed again.
    if (model)
        model->setSpotlightComment(draft);
    if (self)
        refresh();
    report(FeedbackKind::success(QStringLiteral("Comment saved")));
}

} // namespace Pelk
