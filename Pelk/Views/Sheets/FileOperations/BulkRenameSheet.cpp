#include "BulkRenameSheet.h"

#include "RenameStepEditor.h"
#include "SheetChrome.h"

#include "Models/FileOperations/NewItems.h"
#include "Models/FileOperations/RenameRecipeEditing.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/FileList/FileRowTexts.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkToken.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace Pelk {

namespace {

// The name as the file list shows it, on one line (a line break in it as a space).
QString leaf(const QUrl &url)
{
    return FileRowText::oneLine(QDir::cleanPath(FileNameCodec::display(FileNameCodec::localPath(url))).section(u'/', -1));
}

// Where a preview row keeps its pill's token, so that its colours can be made again in
// another theme.
constexpr int pillTokenRole = Qt::UserRole + 1;

PelkToken pillToken(RenameRecipeEditing::Pill::Colour colour)
{
    using Colour = RenameRecipeEditing::Pill::Colour;
    switch (colour) {
    case Colour::green: return SheetChrome::toneToken(SheetChrome::Tone::success);
    case Colour::orange: return SheetChrome::toneToken(SheetChrome::Tone::warning);
    case Colour::red: return SheetChrome::toneToken(SheetChrome::Tone::failure);
    case Colour::secondary: return SheetChrome::toneToken(SheetChrome::Tone::note);
    }
    return PelkToken::secondary;
}

// The arrow and the pill of each row in their tokens' colours of the palette given.
void colourRows(QTreeWidget *preview, const QPalette &colours)
{
    for (int index = 0; index < preview->topLevelItemCount(); ++index) {
        QTreeWidgetItem *row = preview->topLevelItem(index);
        row->setForeground(3, PelkTokens::colour(PelkToken(row->data(3, pillTokenRole).toInt()), colours));
    }
}

// The arrow between a name and its new one, drawn: a font's "→" at this size is a hairline whose
// smoothed pixels reach barely 2.5:1, and the monospaced font may lack it altogether. In the
// note colour of the theme the row is drawn in.
constexpr int arrowSide = 12;

QIcon renameArrow()
{
    return PelkTokens::symbol(PelkSymbol::Name::arrowRight, SheetChrome::toneToken(SheetChrome::Tone::note), arrowSide, 2.0);
}

// The plan before the first one from the disk arrives: every item under its own name.
RenamePlan unchangedPlan(const QList<QUrl> &urls)
{
    RenamePlan plan;
    for (const QUrl &url : urls)
        plan.entries.append({url, url, RenameStatus::noop()});
    return plan;
}

// Plans once more and commits, on a pool thread. Whatever the outcome, says where each item
// is now and which of them the engine renamed.
BulkRenameSheet::CommitOutcome commitPlan(const QList<QUrl> &urls, const RenameRecipe &recipe, const QSet<qsizetype> &kept)
{
    BulkRenameSheet::CommitOutcome outcome;
    outcome.locations = urls;
    const BulkRenameEngine engine;
    const RenamePlan plan = engine.makePlan(urls, recipe, kept);
    if (plan.hasErrors()) {
        outcome.failure = QStringLiteral("Some names are no longer free; the preview has been updated.");
        return outcome;
    }
    QList<qsizetype> renamed;
    try {
        engine.commit(plan, &renamed);
    } catch (...) {
        outcome.failure = NewItems::describe(std::current_exception());
    }
    for (const qsizetype position : std::as_const(renamed)) {
        outcome.locations[position] = plan.entries.at(position).target;
        outcome.renamed.insert(position);
    }
    return outcome;
}

} // namespace

BulkRenameSheet::BulkRenameSheet(QList<QUrl> urls, QWidget *parent)
    : QDialog(parent)
    , m_urls(std::move(urls))
    , m_plan(unchangedPlan(m_urls))
    , m_error(SheetChrome::messageLine(SheetChrome::Tone::failure, this))
{
    QVBoxLayout *column = SheetChrome::column(this, QStringLiteral("Bulk rename sheet"), 760, 460);
    m_title = SheetChrome::titleBar(column, RenameRecipeEditing::title(m_urls.size()), this);
    column->addWidget(SheetChrome::divider(this));
    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    middle->addWidget(recipeColumn());
    middle->addWidget(SheetChrome::verticalDivider(this));
    middle->addWidget(previewColumn(), 1);
    auto *middleHolder = new QWidget(this);
    middleHolder->setLayout(middle);
    column->addWidget(middleHolder, 1);

    QHBoxLayout *bar = nullptr;
    m_rename = SheetChrome::buttonBar(column, this, QStringLiteral("Rename"), &bar);
    m_rename->setObjectName(QStringLiteral("rename.commit"));
    // A failure is shown whole, on as many lines as it takes: it names the item that stopped
    // the commit and what became of the others.
    bar->insertWidget(0, m_error, 1);
    connect(m_rename, &QPushButton::clicked, this, &BulkRenameSheet::commit);
    rebuildSteps();
    showPlan();
    replan();
}

QWidget *BulkRenameSheet::recipeColumn()
{
    auto *holder = new QWidget(this);
    holder->setFixedWidth(320);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 0);
    header->addWidget(SheetChrome::heading(QStringLiteral("Recipe"), holder));
    header->addStretch(1);
    auto *add = m_add = new QToolButton(holder);
    add->setObjectName(QStringLiteral("rename.addStep"));
    add->setText(QStringLiteral("+"));
    add->setAccessibleName(QStringLiteral("Add step"));
    add->setAutoRaise(true);
    add->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(add);
    const QStringList entries = RenameRecipeEditing::menuEntries();
    for (int index = 0; index < entries.size(); ++index)
        menu->addAction(entries.at(index), this, [this, index] { addStep(index); });
    add->setMenu(menu);
    header->addWidget(add);
    column->addLayout(header);

    auto *rows = new QWidget;
    m_steps = new QVBoxLayout(rows);
    m_steps->setContentsMargins(12, 0, 12, 12);
    m_steps->setSpacing(6);
    m_empty = SheetChrome::caption(QStringLiteral("Add a step to begin."), rows, true);
    auto *scroll = new QScrollArea(holder);
    scroll->setWidget(rows);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll, 1);
    return holder;
}

QWidget *BulkRenameSheet::previewColumn()
{
    auto *holder = new QWidget(this);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->addWidget(SheetChrome::heading(QStringLiteral("Preview"), holder));
    header->addStretch(1);
    m_counts = SheetChrome::caption(QString(), holder, true);
    m_counts->setObjectName(QStringLiteral("rename.counts"));
    header->addWidget(m_counts);
    column->addWidget(SheetChrome::band(header, 12, holder));
    column->addWidget(SheetChrome::divider(holder));
    m_preview = new QTreeWidget(holder);
    m_preview->setObjectName(QStringLiteral("rename.preview"));
    m_preview->setColumnCount(4);
    m_preview->setHeaderHidden(true);
    m_preview->setRootIsDecorated(false);
    m_preview->setUniformRowHeights(true);
    m_preview->setFrameShape(QFrame::NoFrame);
    m_preview->setSelectionMode(QAbstractItemView::NoSelection);
    m_preview->setFocusPolicy(Qt::NoFocus);
    m_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_preview->setFont(PelkFont::mono(m_preview->font(), 12));
    m_preview->setIconSize(QSize(arrowSide, arrowSide));
    QHeaderView *columns = m_preview->header();
    columns->setSectionResizeMode(0, QHeaderView::Stretch);
    columns->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    columns->setSectionResizeMode(2, QHeaderView::Stretch);
    columns->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    columns->setStretchLastSection(false);
    PaletteFollower::follow(m_preview, QStringLiteral("rows"), [](QWidget *target, const QPalette &inherited) {
        colourRows(static_cast<QTreeWidget *>(target), inherited);
    });
    column->addWidget(m_preview, 1);
    return holder;
}

QString BulkRenameSheet::titleText() const
{
    return m_title->text();
}

QString BulkRenameSheet::countsText() const
{
    return m_counts->text();
}

QString BulkRenameSheet::commitError() const
{
    return m_error->accessibleDescription();
}

QList<RenameStepEditor *> BulkRenameSheet::stepEditors() const
{
    QList<RenameStepEditor *> editors;
    for (int index = 0; index < m_steps->count(); ++index) {
        if (auto *editor = qobject_cast<RenameStepEditor *>(m_steps->itemAt(index)->widget()))
            editors.append(editor);
    }
    return editors;
}

// The rows are made anew, so the keyboard is placed again: what is typed next goes to the
// new step, not to a row that is gone.
void BulkRenameSheet::addStep(int menuIndex)
{
    m_recipe.steps.append(RenameRecipeEditing::defaultStep(menuIndex));
    rebuildSteps();
    stepEditors().constLast()->focusControl();
    replan();
}

void BulkRenameSheet::editStep(qsizetype position, const RenameStep &step)
{
    m_recipe = RenameRecipeEditing::replaced(m_recipe, position, step);
    replan();
}

void BulkRenameSheet::removeStep(qsizetype position)
{
    m_recipe = RenameRecipeEditing::removed(m_recipe, position);
    rebuildSteps();
    m_add->setFocus(Qt::OtherFocusReason);
    replan();
}

// Rows are made again only when steps come or go, so an edit keeps its field and focus.
void BulkRenameSheet::rebuildSteps()
{
    while (QLayoutItem *item = m_steps->takeAt(0)) {
        if (item->widget() && item->widget() != m_empty)
            item->widget()->deleteLater();
        delete item;
    }
    m_empty->setVisible(m_recipe.steps.isEmpty());
    m_steps->addWidget(m_empty);
    for (qsizetype position = 0; position < m_recipe.steps.size(); ++position) {
        auto *editor = new RenameStepEditor(m_recipe.steps.at(position), m_steps->parentWidget());
        connect(editor, &RenameStepEditor::edited, this, [this, position](const RenameStep &step) { editStep(position, step); });
        connect(editor, &RenameStepEditor::removeRequested, this, [this, position] { removeStep(position); });
        m_steps->addWidget(editor);
    }
    m_steps->addStretch(1);
}

void BulkRenameSheet::replan()
{
    plan(++m_planGeneration, m_recipe);
}

// Planning reads each item's modification date: off the main thread, newest request wins.
QCoro::Task<> BulkRenameSheet::plan(quint64 generation, RenameRecipe recipe)
{
    QPointer<BulkRenameSheet> self(this);
    const QList<QUrl> urls = m_urls;
    const QSet<qsizetype> kept = m_renamed;
    QFuture<RenamePlan> made = WorkPool::run(WorkPool::io(), [urls, recipe, kept] { return BulkRenameEngine().makePlan(urls, recipe, kept); });
    RenamePlan result = co_await WorkPool::joining(made);
    if (!self || generation != m_planGeneration)
        co_return;
    m_plan = std::move(result);
    m_shownGeneration = generation;
    showPlan();
    Q_EMIT planShown();
}

void BulkRenameSheet::showPlan()
{
    m_counts->setText(RenameRecipeEditing::counts(m_plan));
    m_preview->clear();
    QList<QTreeWidgetItem *> rows;
    rows.reserve(m_plan.entries.size());
    const QIcon arrow = renameArrow();
    for (const RenamePlanEntry &entry : std::as_const(m_plan.entries)) {
        const RenameRecipeEditing::Pill pill = RenameRecipeEditing::pill(entry.status);
        auto *row = new QTreeWidgetItem({leaf(entry.source), QString(), leaf(entry.target), pill.text});
        row->setIcon(1, arrow);
        row->setData(1, Qt::AccessibleTextRole, QStringLiteral("renamed to"));
        row->setData(3, pillTokenRole, int(pillToken(pill.colour)));
        QFont pillFont = PelkFont::caption2(font());
        pillFont.setWeight(pill.semibold ? QFont::DemiBold : QFont::Normal);
        row->setFont(3, pillFont);
        rows.append(row);
    }
    m_preview->addTopLevelItems(rows);
    colourRows(m_preview, m_preview->palette());
    refreshButton();
}

void BulkRenameSheet::refreshButton()
{
    m_rename->setText(m_committing ? QStringLiteral("Renaming…") : QStringLiteral("Rename"));
    m_rename->setEnabled(RenameRecipeEditing::canCommit(m_plan, m_committing));
}

void BulkRenameSheet::commit()
{
    if (!RenameRecipeEditing::canCommit(m_plan, m_committing))
        return;
    m_committing = true;
    refreshButton();
    runCommit(m_recipe);
}

// The plan committed is made afresh from the recipe as it is now, not the one last shown.
QCoro::Task<> BulkRenameSheet::runCommit(RenameRecipe recipe)
{
    QPointer<BulkRenameSheet> self(this);
    QFuture<CommitOutcome> done = WorkPool::run(WorkPool::io(), std::bind_front(&commitPlan, m_urls, std::move(recipe), m_renamed));
    const CommitOutcome outcome = co_await WorkPool::joining(done);
    if (!self)
        co_return;
    m_committing = false;
    // From now on the sheet works on the items where they are: those renamed keep their new
    // names, so a second "Rename" carries out only what is left.
    m_urls = outcome.locations;
    m_renamed.unite(outcome.renamed);
    if (outcome.failure.isEmpty()) {
        Q_EMIT commitFinished(true);
        Q_EMIT renamed(m_urls);
        accept();
        co_return;
    }
    SheetChrome::setMessage(m_error, outcome.failure);
    refreshButton();
    replan();
    Q_EMIT commitFinished(false);
}

} // namespace Pelk
