#include "InspectorGitCard.h"

#include "InspectorPlate.h"
#include "InspectorText.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PlainLabel.h"
#include "Views/DesignSystem/SymbolLabel.h"
#include "Views/Queue/MiddleElidedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace Pelk::InspectorGitCard {

namespace {

using InspectorText::Tone;

QHBoxLayout *row(QWidget *owner, int spacing, QMargins margins = {})
{
    auto *layout = new QHBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// A filled circle, `side` pixels across.
class Dot : public QWidget
{
public:
    Dot(QColor colour, int side, QWidget *parent) : QWidget(parent), m_colour(std::move(colour)) { setFixedSize(side, side); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_colour;
};

QLabel *number(int count, QWidget *parent, const QColor &colour)
{
    QLabel *label = InspectorText::caption2(QString::number(count), parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QLabel *tinted(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

QString statusWord(GitFileStatus status)
{
    return GitFileStatusText::rawValue(status);
}

QColor statusColor(GitFileStatus status, const QPalette &palette)
{
    using PelkColor::System;
    switch (status) {
    case GitFileStatus::unmodified: return Qt::transparent;
    case GitFileStatus::modified: return PelkColor::system(System::yellow, palette);
    case GitFileStatus::added: return PelkColor::system(System::green, palette);
    case GitFileStatus::deleted: return PelkColor::system(System::red, palette);
    case GitFileStatus::renamed:
    case GitFileStatus::copied: return PelkColor::system(System::blue, palette);
    case GitFileStatus::untracked: return PelkColor::system(System::gray, palette);
    case GitFileStatus::ignored: return PelkColor::withAlpha(PelkColor::secondary(palette), 0.5);
    case GitFileStatus::conflicted: return PelkColor::system(System::orange, palette);
    }
    return Qt::transparent;
}

QWidget *branchPill(const RepoInfo &repo, QWidget *parent)
{
    auto *pill = new InspectorPlate([](const QPalette &palette) { return PelkColor::withAlpha(PelkColor::accent(palette), 0.15); },
                                    InspectorPlate::capsule, parent);
    pill->setObjectName(QStringLiteral("inspector.git.branch"));
    const QColor accent = PelkColor::accent(parent->palette());
    QHBoxLayout *layout = row(pill, 4, QMargins(8, 3, 8, 3));
    layout->addWidget(symbolLabel(QStringLiteral("arrow.triangle.branch"), &PelkColor::accent, 10, pill));
    auto *name = new MiddleElidedLabel(repo.branch.value_or(QStringLiteral("(detached)")), pill);
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("inspector.git.branchName"));
    QFont font = PelkFont::caption(name->font());
    font.setWeight(QFont::DemiBold);
    name->setFont(font);
    name->setToolTip(plainRichText(name->text()));
    layout->addWidget(tinted(name, accent), 1);
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return pill;
}

QWidget *counterBadge(const QString &symbol, int count, const QColor &color, QWidget *parent)
{
    auto *badge = new InspectorPlate([color](const QPalette &) { return PelkColor::withAlpha(color, 0.15); }, InspectorPlate::capsule,
                                     parent);
    badge->setAccessibleName(QString::number(count));
    QHBoxLayout *layout = row(badge, 2, QMargins(6, 2, 6, 2));
    layout->addWidget(symbolLabel(symbol, [color](const QPalette &) { return color; }, 9, badge));
    layout->addWidget(number(count, badge, color));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

QWidget *repoStrip(const RepoInfo &repo, QWidget *parent)
{
    auto *strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("inspector.git.strip"));
    auto *column = new QVBoxLayout(strip);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(branchPill(repo, strip), 1);
    const QPalette &palette = parent->palette();
    if (repo.aheadCount > 0) {
        QWidget *ahead = counterBadge(QStringLiteral("arrow.up"), repo.aheadCount, PelkColor::system(PelkColor::System::green, palette), strip);
        ahead->setObjectName(QStringLiteral("inspector.git.ahead"));
        line->addWidget(ahead);
    }
    if (repo.behindCount > 0) {
        QWidget *behind = counterBadge(QStringLiteral("arrow.down"), repo.behindCount, PelkColor::system(PelkColor::System::orange, palette), strip);
        behind->setObjectName(QStringLiteral("inspector.git.behind"));
        line->addWidget(behind);
    }
    if (repo.isDirty) {
        auto *dirty = new QWidget(strip);
        dirty->setObjectName(QStringLiteral("inspector.git.dirty"));
        QHBoxLayout *mark = row(dirty, 3);
        mark->addWidget(new Dot(PelkColor::system(PelkColor::System::orange, palette), 6, dirty));
        mark->addWidget(InspectorText::caption2(QStringLiteral("dirty"), dirty, Tone::secondary));
        line->addWidget(dirty);
    }
    if (repo.stashCount > 0) {
        auto *stashes = new QWidget(strip);
        stashes->setObjectName(QStringLiteral("inspector.git.stashes"));
        stashes->setAccessibleName(QString::number(repo.stashCount));
        QHBoxLayout *mark = row(stashes, 3);
        mark->addWidget(symbolLabel(QStringLiteral("tray.full"), &PelkColor::secondary, 10, stashes));
        mark->addWidget(number(repo.stashCount, stashes, PelkColor::secondary(palette)));
        line->addWidget(stashes);
    }
    line->addStretch(1);
    column->addLayout(line);
    if (repo.upstream) {
        auto *upstream = new MiddleElidedLabel(*repo.upstream, strip);
        upstream->setObjectName(QStringLiteral("inspector.git.upstream"));
        upstream->setTextFormat(Qt::PlainText);
        upstream->setFont(PelkFont::mono(upstream->font(), 10));
        upstream->setToolTip(plainRichText(*repo.upstream));
        column->addWidget(tinted(upstream, PelkColor::tertiary(palette)));
    }
    return strip;
}

QWidget *statusBadge(GitFileStatus status, const QString &label, QWidget *parent)
{
    auto *badge = new QWidget(parent);
    badge->setObjectName(QStringLiteral("inspector.git.status:") + label);
    badge->setAccessibleName(label + QStringLiteral(": ") + statusWord(status));
    QHBoxLayout *layout = row(badge, 4);
    layout->addWidget(new Dot(statusColor(status, parent->palette()), 6, badge));
    layout->addWidget(InspectorText::caption2(label, badge, Tone::secondary));
    layout->addWidget(InspectorText::caption2(statusWord(status), badge));
    return badge;
}

QWidget *fileStatusRow(const GitFileEntry &entry, QWidget *parent)
{
    auto *statuses = new QWidget(parent);
    statuses->setObjectName(QStringLiteral("inspector.git.fileStatus"));
    QHBoxLayout *layout = row(statuses, 8, QMargins(0, 2, 0, 0));
    layout->addWidget(statusBadge(entry.indexStatus, QStringLiteral("Index"), statuses));
    layout->addWidget(statusBadge(entry.workTreeStatus, QStringLiteral("Worktree"), statuses));
    layout->addStretch(1);
    return statuses;
}

} // namespace Pelk::InspectorGitCard
