/*
 * Builds the widgets that show a repository's state and an item's two git statuses. repoStrip puts
 * the branch pill, counters, marks and upstream name together, and fileStatusRow pairs two status
 * badges. Colours travel as functions from a palette to a colour instead of fixed values, so dots,
 * plate fills, symbols and text can follow a palette change. No state is kept between calls: each
 * builder reads the data it is given and returns a new widget under the given parent.
 */
#include "InspectorGitCard.h"

#include "InspectorPlate.h"
#include "InspectorText.h"

#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkContrast.h"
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

// Installs the layout on owner, which then owns it. Margins default to zero because a fresh layout
// would otherwise take the style's own.
QHBoxLayout *row(QWidget *owner, int spacing, QMargins margins = {})
{
    auto *layout = new QHBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

using Colour = std::function<QColor(const QPalette &)>;

// A filled circle, `side` pixels across, in a colour made from the palette as it paints.
class Dot : public QWidget
{
public:
    Dot(Colour colour, int side, QWidget *parent) : QWidget(parent), m_colour(std::move(colour)) { setFixedSize(side, side); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        // The colour is worked out on each paint from the widget's current palette, so a theme
        // change needs no stored colour to be renewed.
        painter.setBrush(m_colour(palette()));
        painter.drawEllipse(QRectF(rect()));
    }

private:
    Colour m_colour;
};

// A system colour of the palette, whichever theme it is.
Colour system(PelkColor::System colour)
{
    return [colour](const QPalette &palette) { return PelkColor::system(colour, palette); };
}

// Returns the label it was given, so that a label can be made, coloured and added to a layout in
// one expression.
QLabel *tinted(QLabel *label, Colour colour)
{
    PaletteFollower::setRole(label, QPalette::WindowText, std::move(colour));
    return label;
}

QLabel *number(int count, QWidget *parent, Colour colour)
{
    return tinted(InspectorText::caption2(QString::number(count), parent), std::move(colour));
}

// A colour's tint as a plate's fill.
InspectorPlate::Fill tintOf(Colour colour)
{
    // The fill is the same hue at 0.15 alpha, so a plate and the text on it come from one colour
    // function.
    return [colour = std::move(colour)](const QPalette &palette) { return PelkColor::withAlpha(colour(palette), 0.15); };
}

// The colour itself on its own tint, darkened or lightened only as far as reading it needs (a
// symbol's thin strokes too).
Colour onTint(Colour colour)
{
    // The lambda may be called many times, so it copies colour into tintOf on each call and never
    // moves from it. The contrast is measured against the tinted plate, not the bare window, and
    // the bodyText level is used for symbols as well as for text.
    return [colour](const QPalette &palette) {
        return InspectorPlate::legibleOn(colour(palette), tintOf(colour), palette, PelkContrast::bodyText);
    };
}

} // namespace

QString statusWord(GitFileStatus status)
{
    return GitFileStatusText::rawValue(status);
}

QColor statusColor(GitFileStatus status, const QPalette &palette)
{
    using PelkColor::System;
    // The switch has no default, so a compiler that checks enum switches can point out a new
    // status without a colour. Renamed and copied share blue; ignored takes the secondary text
    // colour with 0.5 alpha.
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
    // Reached only by a value outside the enumerators, which gets no visible colour, like
    // unmodified.
    return Qt::transparent;
}

QWidget *branchPill(const RepoInfo &repo, QWidget *parent)
{
    auto *pill = new InspectorPlate(tintOf(&PelkColor::accent), InspectorPlate::capsule, parent);
    pill->setObjectName(QStringLiteral("inspector.git.branch"));
    QHBoxLayout *layout = row(pill, 4, QMargins(8, 3, 8, 3));
    layout->addWidget(symbolLabel(QStringLiteral("arrow.triangle.branch"), onTint(&PelkColor::accent), 10, pill));
    // A repository with no branch name shows "(detached)", and the tooltip below takes the same
    // text from the label.
    auto *name = new MiddleElidedLabel(repo.branch.value_or(QStringLiteral("(detached)")), pill);
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("inspector.git.branchName"));
    QFont font = PelkFont::caption(name->font());
    font.setWeight(QFont::DemiBold);
    name->setFont(font);
    // A tooltip has no text format setting and Qt guesses rich text from the content, so the name
    // goes through plainRichText first.
    name->setToolTip(plainRichText(name->text()));
    layout->addWidget(tinted(name, onTint(&PelkColor::accent)), 1);
    // Maximum makes the size hint the upper limit: a short name keeps a snug capsule, while a long
    // one can be squeezed in a narrow column.
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return pill;
}

// The symbol, the number and the plate all derive from the one colour: the plate takes its tint,
// the other two its legible form on that tint.
QWidget *counterBadge(const QString &symbol, int count, const Colour &color, QWidget *parent)
{
    auto *badge = new InspectorPlate(tintOf(color), InspectorPlate::capsule, parent);
    badge->setAccessibleName(QString::number(count));
    QHBoxLayout *layout = row(badge, 2, QMargins(6, 2, 6, 2));
    layout->addWidget(symbolLabel(symbol, onTint(color), 9, badge));
    layout->addWidget(number(count, badge, onTint(color)));
    // Fixed in both directions, so when the strip is narrow the branch pill gives way and the
    // count stays whole.
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

// Parts with nothing to say are not built at all. With ahead 2, behind 0, dirty and no stashes,
// the line holds the pill, an up arrow with 2 and the dirty mark, in that order.
QWidget *repoStrip(const RepoInfo &repo, QWidget *parent)
{
    auto *strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("inspector.git.strip"));
    auto *column = new QVBoxLayout(strip);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // This layout has no parent until addLayout below, so the widgets put in it are given strip as
    // their parent directly.
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(branchPill(repo, strip), 1);
    if (repo.aheadCount > 0) {
        QWidget *ahead = counterBadge(QStringLiteral("arrow.up"), repo.aheadCount, system(PelkColor::System::green), strip);
        ahead->setObjectName(QStringLiteral("inspector.git.ahead"));
        line->addWidget(ahead);
    }
    if (repo.behindCount > 0) {
        QWidget *behind = counterBadge(QStringLiteral("arrow.down"), repo.behindCount, system(PelkColor::System::orange), strip);
        behind->setObjectName(QStringLiteral("inspector.git.behind"));
        line->addWidget(behind);
    }
    if (repo.isDirty) {
        auto *dirty = new QWidget(strip);
        dirty->setObjectName(QStringLiteral("inspector.git.dirty"));
        QHBoxLayout *mark = row(dirty, 3);
        mark->addWidget(new Dot(system(PelkColor::System::orange), 6, dirty));
        mark->addWidget(InspectorText::caption2(QStringLiteral("dirty"), dirty, Tone::secondary));
        line->addWidget(dirty);
    }
    if (repo.stashCount > 0) {
        auto *stashes = new QWidget(strip);
        stashes->setObjectName(QStringLiteral("inspector.git.stashes"));
        stashes->setAccessibleName(QString::number(repo.stashCount));
        QHBoxLayout *mark = row(stashes, 3);
        mark->addWidget(symbolLabel(QStringLiteral("tray.full"), &PelkColor::secondary, 10, stashes));
        mark->addWidget(number(repo.stashCount, stashes, &PelkColor::secondary));
        line->addWidget(stashes);
    }
    // The stretch takes the spare width, which keeps the parts together at the left.
    line->addStretch(1);
    column->addLayout(line);
    // Without an upstream no label is made, so the strip is one line high.
    if (repo.upstream) {
        auto *upstream = new MiddleElidedLabel(*repo.upstream, strip);
        upstream->setObjectName(QStringLiteral("inspector.git.upstream"));
        upstream->setTextFormat(Qt::PlainText);
        upstream->setFont(PelkFont::mono(upstream->font(), 10));
        upstream->setToolTip(plainRichText(*repo.upstream));
        column->addWidget(tinted(upstream, &PelkColor::tertiary));
    }
    return strip;
}

QWidget *statusBadge(GitFileStatus status, const QString &label, QWidget *parent)
{
    auto *badge = new QWidget(parent);
    // The label is part of the object name, giving "inspector.git.status:Index" and
    // "inspector.git.status:Worktree", so the two badges of a row can be told apart.
    badge->setObjectName(QStringLiteral("inspector.git.status:") + label);
    badge->setAccessibleName(label + QStringLiteral(": ") + statusWord(status));
    QHBoxLayout *layout = row(badge, 4);
    // The lambda holds the status by value because it outlives this call. An unmodified status
    // paints a transparent dot that still takes its 6 pixels, so the labels keep their place.
    layout->addWidget(new Dot([status](const QPalette &palette) { return statusColor(status, palette); }, 6, badge));
    layout->addWidget(InspectorText::caption2(label, badge, Tone::secondary));
    layout->addWidget(InspectorText::caption2(statusWord(status), badge));
    return badge;
}

QWidget *fileStatusRow(const GitFileEntry &entry, QWidget *parent)
{
    auto *statuses = new QWidget(parent);
    statuses->setObjectName(QStringLiteral("inspector.git.fileStatus"));
    // The 2 pixels on top add to the spacing of the layout that holds the row, setting it slightly
    // apart from the strip.
    QHBoxLayout *layout = row(statuses, 8, QMargins(0, 2, 0, 0));
    layout->addWidget(statusBadge(entry.indexStatus, QStringLiteral("Index"), statuses));
    layout->addWidget(statusBadge(entry.workTreeStatus, QStringLiteral("Worktree"), statuses));
    layout->addStretch(1);
    return statuses;
}

} // namespace Pelk::InspectorGitCard
