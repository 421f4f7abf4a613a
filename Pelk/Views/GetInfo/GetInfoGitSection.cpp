/*
 * Shows the git state that the model has gathered and hides whatever the model has no value for.
 * The constructor builds the widgets once; refresh() runs at the end of it and again on the
 * model's changed() signal, setting texts and visibility. The model publishes the repository
 * before the file status and the last commit, so the section can appear with its branch first and
 * fill in the rest on later signals.
 */
#include "GetInfoGitSection.h"

#include "GetInfoModel.h"
#include "GetInfoSectionParts.h"

#include "Git/GitFileStatus.h"
#include "Platform/FileNameCodec.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Models/AppState/SheetState.h"
#include "Views/Sheets/SheetWindows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pelk {

// The member order in the class matters: m_body must come before the widgets made as its children,
// and m_commit before m_subject and m_hash, since members are initialised in declaration order.
GetInfoGitSection::GetInfoGitSection(QUrl url, GetInfoModel *model, QWidget *parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_model(model)
    , m_body(new QWidget(this))
    , m_branch(GetInfoSectionParts::callout(QString(), m_body))
    , m_ahead(GetInfoSectionParts::caption(QString(), m_body, false))
    , m_behind(GetInfoSectionParts::caption(QString(), m_body, false))
    , m_dirty(new QLabel(m_body))
    , m_status(GetInfoSectionParts::caption(QString(), m_body))
    , m_commit(new QWidget(m_body))
    , m_subject(GetInfoSectionParts::callout(QString(), m_commit))
    , m_hash(GetInfoSectionParts::caption(QString(), m_commit))
    , m_history(GetInfoSectionParts::smallButton(QStringLiteral("View History"), m_body))
{
    setObjectName(QStringLiteral("getInfo.git"));
    QVBoxLayout *column = GetInfoSectionParts::column(this, QStringLiteral("Git"), QStringLiteral("arrow.triangle.branch"));
    // The branch row, status, commit and history button sit inside m_body, so refresh() can hide
    // them together with one call.
    column->addWidget(m_body);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    QFont semibold = m_branch->font();
    semibold.setWeight(QFont::DemiBold);
    m_branch->setFont(semibold);
    // Six pixels square with a corner radius of 3 makes a round dot.
    m_dirty->setFixedSize(6, 6);
    PaletteFollower::setStyleSheet(m_dirty, [](const QPalette &inherited) {
        return QStringLiteral("background: %1; border-radius: 3px;").arg(PelkColor::system(PelkColor::System::orange, inherited).name());
    });
    // The dot carries no text, so this name is what a screen reader has to go on.
    m_dirty->setAccessibleName(QStringLiteral("Uncommitted changes"));
    for (QWidget *item : {static_cast<QWidget *>(m_branch), static_cast<QWidget *>(m_ahead), static_cast<QWidget *>(m_behind),
                          static_cast<QWidget *>(m_dirty)})
        row->addWidget(item);
    row->addStretch(1);
    body->addLayout(row);
    m_status->setFont(PelkFont::monoMicro(m_status->font()));
    body->addWidget(m_status);
    // The commit's caption, subject and hash have a container of their own, so that they vanish
    // together when there is no commit.
    auto *commit = new QVBoxLayout(m_commit);
    commit->setContentsMargins(0, 0, 0, 0);
    commit->setSpacing(2);
    commit->addWidget(GetInfoSectionParts::caption(QStringLiteral("Last commit"), m_commit));
    m_subject->setWordWrap(true);
    // With a line spacing of 16 pixels the limit is 34. It is worked out from the font once, so a
    // font set later would need it set again.
    m_subject->setMaximumHeight(QFontMetrics(m_subject->font()).lineSpacing() * 2 + 2); // two lines at most
    commit->addWidget(m_subject);
    m_hash->setFont(PelkFont::mono(m_hash->font(), 10));
    commit->addWidget(m_hash);
    body->addWidget(m_commit);
    m_history->setObjectName(QStringLiteral("getInfo.git.history"));
    body->addWidget(m_history, 0, Qt::AlignLeading);
    // The history is asked for the item itself, not for the root of its repository.
    connect(m_history, &QPushButton::clicked, this, [this] { SheetWindows::of(this).setHistoryURL(m_url); });
    connect(m_model, &GetInfoModel::changed, this, &GetInfoGitSection::refresh);
    refresh();
}

// isHidden() looks at the label's own flag, whereas isVisible() would also be false while the
// window is not shown. The test is needed because refresh() leaves the old text in the label when
// it hides it.
QString GetInfoGitSection::statusText() const
{
    return m_status->isHidden() ? QString() : m_status->text();
}

void GetInfoGitSection::refresh()
{
    const auto &repo = m_model->gitInfo();
    m_body->setVisible(repo.has_value());
    // The labels keep their old texts here, out of sight with m_body. The next repository
    // overwrites them before they matter.
    if (!repo)
        return;
    m_branch->setText(repo->branch.value_or(QStringLiteral("(detached)")));
    // The text is set for zero too, but the label is then hidden: a count of 3 shows "↑3", a count
    // of 0 shows nothing. The behind count works the same way.
    m_ahead->setText(QStringLiteral("↑%1").arg(repo->aheadCount));
    m_ahead->setVisible(repo->aheadCount >= 1);
    m_behind->setText(QStringLiteral("↓%1").arg(repo->behindCount));
    m_behind->setVisible(repo->behindCount >= 1);
    m_dirty->setVisible(repo->isDirty);
    const auto &entry = m_model->gitFileStatus();
    if (entry) {
        // A change only git's run of the file's filter could confirm is not claimed.
        const QString workTree = entry->unverifiedFilter.isEmpty()
            ? GitFileStatusText::rawValue(entry->workTreeStatus)
            : QStringLiteral("possibly unchanged (filter \u201C") + FileNameCodec::display(entry->unverifiedFilter)
                + QStringLiteral("\u201D)");
        m_status->setText(QStringLiteral("Status: ") + GitFileStatusText::rawValue(entry->indexStatus) + QStringLiteral(" / ")
                          + workTree);
    }
    m_status->setVisible(entry.has_value());
    const auto &commit = m_model->gitLastCommit();
    if (commit) {
        m_subject->setText(commit->subject);
        // left(7) shortens the hash, so "0123456789ab" shows as "0123456"; a shorter string is
        // kept whole.
        m_hash->setText(commit->sha.left(7) + QStringLiteral(" · ") + commit->author);
    }
    m_commit->setVisible(commit.has_value());
}

} // namespace Pelk
