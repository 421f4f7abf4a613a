/*
 * Builds the folder sync dialog and keeps it in step with a FolderSyncModel, which holds the
 * folders, the options, the plan and the outcome of an apply. The constructor assembles header,
 * options, results and footer through the make functions, which also fill the member pointers that
 * refresh() uses. Controls pass the user's choices to the model; its changed signal runs
 * refresh(), which rewrites texts, colours and enabled states from the model. The result lists are
 * costlier, so refresh() has rebuildLists() replace them just when the plan, its presence or the
 * list of skipped items differs from what is shown.
 */
#include "FolderSyncSheet.h"

#include "Platform/FolderChooser.h"
#include "MiddleElidedLabel.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Models/Queue/QueueTexts.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSurface.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include "Platform/FileNameCodec.h"
#include "Views/DesignSystem/PlainLabel.h"
#include "Views/DesignSystem/SymbolLabel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringListModel>
#include <QVBoxLayout>

#include <functional>

namespace Pelk {

namespace {
// The most rows a list shows before it scrolls. The conflict list uses half of it, since each of
// its rows holds two lines.
constexpr int listRowsShown = 10;

// The colour is given as a token through PaletteFollower rather than as a fixed colour, so the
// label can follow a change of theme.
QLabel *styled(const QString &text, const QFont &font, PelkToken colour, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setFont(font);
    PaletteFollower::setRole(label, QPalette::WindowText, colour);
    return label;
}

// A label showing the symbol in a colour of the theme of the moment.
void setSymbol(QLabel *label, PelkSymbol::Name name, std::function<QColor(const QPalette &)> colour, int side)
{
    // Everything the lambda needs is captured by value, so it can run again after setSymbol() has
    // returned. The cast holds because the widget being followed is the label passed in.
    PaletteFollower::follow(label, QStringLiteral("symbol"), [name, colour = std::move(colour), side](QWidget *target, const QPalette &inherited) {
        static_cast<QLabel *>(target)->setPixmap(PelkSymbol::icon(name, colour(inherited), side).pixmap(side, side));
    });
}

QFont semibold(QFont font)
{
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont monospace(const QFont &base, qreal size)
{
    return PelkFont::mono(base, size);
}

// Without a folder this gives a placeholder text, not an empty string; refresh() shows it in the
// path label and in its tooltip alike.
QString shownPath(const std::optional<QUrl> &url)
{
    return url ? FileNameCodec::display(FileNameCodec::localPath(*url)) : QStringLiteral("No folder selected");
}

// A faint rounded box painted in the colours of the theme of the moment. It is painted rather
// than styled so that its palette stays the sheet's, which the colours of the texts and
// symbols in it are made from.
class SyncBox : public QFrame
{
public:
    SyncBox(QWidget *parent, qreal opacity) : QFrame(parent), m_opacity(opacity) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The opacity is scaled so that 0.3 gives an alpha of 0.1; the 0.2 used for the result
        // lists gives about 0.067, a fainter box than the folder pickers'.
        painter.setBrush(PelkColor::withAlpha(PelkColor::primary(palette()), 0.1 * m_opacity / 0.3));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }

private:
    qreal m_opacity;
};

QWidget *box(QWidget *parent, qreal opacity)
{
    auto *frame = new SyncBox(parent, opacity);
    frame->setObjectName(QStringLiteral("syncBox"));
    return frame;
}

// A system colour as a symbol: darkened or lightened as far as it must be to stand out on the
// window and on the faint box it sits in.
QColor symbolColour(PelkColor::System colour, const QPalette &palette)
{
    return PelkContrast::legible(PelkColor::system(colour, palette), palette, PelkContrast::graphic + 0.3);
}
} // namespace

FolderSyncSheet::FolderSyncSheet(TransferQueue &queue, const QUrl &startLeft, const QUrl &startRight, QWidget *parent)
    : QDialog(parent)
    , m_model(new FolderSyncModel(queue, this))
{
    setWindowTitle(QStringLiteral("Folder Sync"));
    setAccessibleName(QStringLiteral("Folder Sync sheet"));
    setMinimumSize(820, 520);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));
    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    // The options column scrolls vertically only. Its width is fixed at 300 and the content is
    // resized to fit, so whatever is put in it must wrap, elide or be narrow enough, or it is cut
    // off at the right with no bar to reach it.
    auto *configScroll = new QScrollArea(this);
    configScroll->setWidget(makeConfigColumn());
    configScroll->setWidgetResizable(true);
    configScroll->setFrameShape(QFrame::NoFrame);
    configScroll->setFixedWidth(300);
    configScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->addWidget(configScroll);
    body->addWidget(PelkSurface::makeDivider(Qt::Vertical, this));
    body->addWidget(makeResultsColumn(), 1);
    column->addLayout(body, 1);
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));
    column->addWidget(makeFooter());
    // Connected after the columns exist, because refresh() uses their labels and buttons without
    // null checks. The explicit refresh() below fills the sheet even when taking the starting
    // folders signals no change.
    connect(m_model, &FolderSyncModel::changed, this, &FolderSyncSheet::refresh);
    m_model->takeStartingFolders(startLeft, startRight);
    refresh();
}

QWidget *FolderSyncSheet::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 12, 12, 12);
    auto *symbol = new QLabel(header);
    setSymbol(symbol, PelkSymbol::Name::arrowsCirclepath, [](const QPalette &inherited) { return PelkColor::accent(inherited); }, 16);
    row->addWidget(symbol);
    row->addWidget(styled(QStringLiteral("Folder Sync"), semibold(PelkFont::body(font())), PelkToken::primary, header));
    row->addStretch(1);
    m_spinner = new QProgressBar(header);
    // A range of 0 to 0 turns the bar into a busy indicator with no percentage; refresh() shows it
    // just while planning runs.
    m_spinner->setRange(0, 0);
    m_spinner->setFixedSize(60, 8);
    m_spinner->setTextVisible(false);
    row->addWidget(m_spinner);
    return header;
}

// Builds one side's picker and stores its path label in m_leftPath or m_rightPath. refresh()
// writes to both labels, so both sides have to be built before it first runs.
QWidget *FolderSyncSheet::folderPicker(const QString &label, bool left)
{
    auto *picker = new QWidget(this);
    auto *column = new QVBoxLayout(picker);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(styled(label, semibold(PelkFont::secondary(font())), PelkToken::primary, picker));
    QWidget *frame = box(picker, 0.3);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 8, 8, 8);
    auto *path = new MiddleElidedLabel(frame);
    path->setFont(monospace(font(), 12));
    // The label's own width is ignored, so a long path is elided in the space beside the button
    // instead of widening the column.
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(path, 1);
    auto *choose = new QPushButton(QStringLiteral("Choose…"), frame);
    connect(choose, &QPushButton::clicked, this, [this, left] { chooseFolder(left); });
    row->addWidget(choose);
    column->addWidget(frame);
    (left ? m_leftPath : m_rightPath) = path;
    return picker;
}

QWidget *FolderSyncSheet::makeConfigColumn()
{
    auto *config = new QWidget(this);
    auto *column = new QVBoxLayout(config);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(14);
    column->addWidget(folderPicker(QStringLiteral("Left folder"), true));
    column->addWidget(folderPicker(QStringLiteral("Right folder"), false));
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, config));
    m_directions = new QButtonGroup(config);
    auto *directions = new QVBoxLayout;
    for (FolderSyncModel::Direction direction : FolderSyncModel::allDirections()) {
        auto *radio = new QRadioButton(FolderSyncModel::label(direction), config);
        // The button's id is the direction's enum value, which idClicked hands back to be cast to
        // a Direction; selectDirection() finds its button by the same id.
        m_directions->addButton(radio, int(direction));
        directions->addWidget(radio);
    }
    // Checking a button from code does not emit idClicked, so the model is not told here: the
    // button chosen has to be the direction the model starts with, and one that allDirections()
    // contains.
    m_directions->button(int(FolderSyncModel::Direction::leftToRight))->setChecked(true);
    connect(m_directions, &QButtonGroup::idClicked, this, [this](int id) { m_model->setDirection(FolderSyncModel::Direction(id)); });
    column->addLayout(directions);
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, config));
    auto *scheduleRow = new QHBoxLayout;
    scheduleRow->addWidget(new QLabel(QStringLiteral("Schedule"), config));
    m_schedule = new QComboBox(config);
    // Each entry carries its enum value as item data, so the schedule is read from the data and
    // not from the position in the list.
    for (FolderSyncModel::Schedule schedule : FolderSyncModel::allSchedules())
        m_schedule->addItem(FolderSyncModel::label(schedule), int(schedule));
    // Connected after the entries are added: adding the first one moves the current index from -1
    // to 0, which would otherwise reach the model as a choice of the user.
    connect(m_schedule, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_model->setSchedule(FolderSyncModel::Schedule(m_schedule->itemData(index).toInt())); });
    scheduleRow->addWidget(m_schedule, 1);
    column->addLayout(scheduleRow);
    auto *note = styled(QStringLiteral("Schedule is UI-only; persistence will be added later."), PelkFont::caption2(font()),
                        PelkToken::secondary, config);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, config));
    auto *planRow = new QHBoxLayout;
    m_plan = new QPushButton(PelkTokens::symbol(PelkSymbol::Name::magnifyingGlass, PelkToken::primary, 14), QStringLiteral("Plan"), config);
    // Push buttons in a dialog are auto-default, so with the focus on it this one would take the
    // Return key over from Apply.
    m_plan->setAutoDefault(false);
    connect(m_plan, &QPushButton::clicked, this, [this] { m_model->runPlan(); });
    planRow->addWidget(m_plan);
    planRow->addStretch(1);
    column->addLayout(planRow);
    // Starts empty; refresh() hides the label while the model has no planning error, so that it
    // takes no room in the column.
    m_planError = styled(QString(), PelkFont::caption(font()), PelkToken::danger, config);
    m_planError->setWordWrap(true);
    column->addWidget(m_planError);
    column->addStretch(1);
    return config;
}

QWidget *FolderSyncSheet::makeResultsColumn()
{
    auto *results = new QWidget(this);
    auto *column = new QVBoxLayout(results);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(12, 12, 12, 12);
    headerRow->addWidget(styled(QStringLiteral("Plan"), semibold(PelkFont::secondary(font())), PelkToken::primary, results));
    headerRow->addStretch(1);
    m_summary = styled(QString(), PelkFont::caption(font()), PelkToken::secondary, results);
    headerRow->addWidget(m_summary);
    column->addLayout(headerRow);
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, results));
    // Page 0 is the message and page 1 the scrolled lists. refresh() and resultsMessage() use
    // these numbers, so the order in which the pages are added matters.
    m_results = new QStackedWidget(results);
    m_message = styled(QString(), PelkFont::secondary(font()), PelkToken::secondary, m_results);
    m_message->setAlignment(Qt::AlignCenter);
    m_results->addWidget(m_message);
    auto *scroll = new QScrollArea(m_results);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_lists = new QWidget(scroll);
    // The scroll area needs the widget's layout in place before setWidget(). Later boxes added to
    // this layout then resize m_lists with them, as the area's widget is resizable.
    m_listsColumn = new QVBoxLayout(m_lists);
    m_listsColumn->setContentsMargins(12, 12, 12, 12);
    m_listsColumn->setSpacing(12);
    scroll->setWidget(m_lists);
    m_results->addWidget(scroll);
    column->addWidget(m_results, 1);
    return results;
}

QWidget *FolderSyncSheet::makeFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 12, 12, 12);
    m_status = new SymbolLabel(footer);
    m_status->setFont(PelkFont::caption(font()));
    m_status->setWordWrap(true);
    row->addWidget(m_status, 1);
    auto *close = new QPushButton(QStringLiteral("Close"), footer);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject); // Escape as well
    row->addWidget(close);
    m_apply = new QPushButton(QStringLiteral("Apply"), footer);
    m_apply->setDefault(true); // Return
    connect(m_apply, &QPushButton::clicked, this, [this] { m_model->runApply(); });
    row->addWidget(m_apply);
    return footer;
}

void FolderSyncSheet::chooseFolder(bool left)
{
    // The chooser opens at the side's current folder, or gets an empty URL when none is set.
    // Without a choice the model stays as it is.
    const std::optional<QUrl> chosen =
        FolderChooser::chooseFolder((left ? m_model->leftURL() : m_model->rightURL()).value_or(QUrl()), QStringLiteral("Choose Folder"), QStringLiteral("Choose"));
    if (!chosen)
        return;
    // Only the model is told; the path label gets its text from refresh(), which keeps the model
    // the single source of what is shown.
    const QUrl url = *chosen;
    if (left)
        m_model->setLeftURL(url);
    else
        m_model->setRightURL(url);
}

// Selects a direction from code. Both calls are needed: setChecked() moves the radio button
// without emitting idClicked, so the model would not learn of it.
void FolderSyncSheet::selectDirection(FolderSyncModel::Direction direction)
{
    m_directions->button(int(direction))->setChecked(true);
    m_model->setDirection(direction);
}

// Builds one titled box of paths and adds its heading to m_listTitles. symbol is a
// PelkSymbol::Name passed as an int. sides is either empty or holds one entry per item, since it
// is indexed alongside items: side "Left" and path "a/b.txt" give the row "Left: a/b.txt".
QWidget *FolderSyncSheet::relList(const QString &title, const QStringList &items, int symbol, PelkColor::System tint, const QStringList &sides)
{
    QWidget *frame = box(m_lists, 0.2);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    auto *icon = new QLabel(frame);
    setSymbol(icon, PelkSymbol::Name(symbol), [tint](const QPalette &inherited) { return symbolColour(tint, inherited); }, 13);
    titleRow->addWidget(icon);
    // The count covers all items, not just the rows in view: "Delete" with three items reads
    // "Delete (3)".
    const QString heading = title + QStringLiteral(" (") + QString::number(items.size()) + QLatin1Char(')');
    m_listTitles.append(heading);
    titleRow->addWidget(styled(heading, semibold(PelkFont::secondary(font())), PelkToken::primary, frame));
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    // An empty list keeps its box and its heading with (0), so the user sees that nothing of this
    // kind is planned.
    if (items.isEmpty()) {
        column->addWidget(styled(QStringLiteral("Nothing."), PelkFont::caption(font()), PelkToken::secondary, frame));
        return frame;
    }
    QStringList shown;
    shown.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString path = FileNameCodec::display(items[i]);
        shown.append(sides.isEmpty() ? path : sides[i] + QStringLiteral(": ") + path);
    }
    // Every item is listed; the view makes rows only for what is visible.
    auto *list = new QListView(frame);
    // setModel() does not take ownership, so the model is made a child of the view and goes with
    // it when the lists are rebuilt.
    list->setModel(new QStringListModel(shown, list));
    list->setFont(monospace(font(), 11));
    list->setTextElideMode(Qt::ElideMiddle);
    // All rows are one line in one font, so the view may measure a single row and use that for the
    // rest, which matters with thousands of paths.
    list->setUniformItemSizes(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setFrameShape(QFrame::NoFrame);
    // Without its own background the list lets the faint box behind it show through.
    list->viewport()->setAutoFillBackground(false);
    const int rowHeight = QFontMetrics(list->font()).height() + 4;
    // Tall enough for the items up to ten rows, after which the list scrolls. With a font height
    // of 14 a row is 18: three items give 3 * 18 + 4 = 58 pixels, five hundred give 10 * 18 + 4 =
    // 184.
    list->setFixedHeight(int(std::min<qsizetype>(items.size(), listRowsShown)) * rowHeight + 4);
    column->addWidget(list);
    return frame;
}

// Needs a plan, which rebuildLists() checks before calling. A row's number is the conflict's index
// in the plan, and the model keeps its ticks by that index, so the rows must stay in the plan's
// order.
QWidget *FolderSyncSheet::conflictList()
{
    const QList<SyncConflict> &conflicts = m_model->plan()->conflicts;
    QWidget *frame = box(m_lists, 0.2);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    auto *icon = new QLabel(frame);
    setSymbol(icon, PelkSymbol::Name::exclamationTriangle,
              [](const QPalette &inherited) { return symbolColour(PelkColor::System::orange, inherited); }, 13);
    titleRow->addWidget(icon);
    const QString heading = QStringLiteral("Conflicts (") + QString::number(conflicts.size()) + QLatin1Char(')');
    m_listTitles.append(heading);
    titleRow->addWidget(styled(heading, semibold(PelkFont::secondary(font())), PelkToken::primary, frame));
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    column->addWidget(styled(QStringLiteral("Check items to acknowledge — apply still uses the plan above."), PelkFont::caption2(font()),
                             PelkToken::secondary, frame));
    m_conflicts = new QListWidget(frame);
    m_conflicts->setFont(monospace(font(), 11));
    m_conflicts->setTextElideMode(Qt::ElideMiddle);
    m_conflicts->setFrameShape(QFrame::NoFrame);
    m_conflicts->viewport()->setAutoFillBackground(false);
    for (int i = 0; i < conflicts.size(); ++i) {
        const QString text = FileNameCodec::display(FileNameCodec::localPath(conflicts[i].left)) + QLatin1Char('\n')
            + FileNameCodec::display(FileNameCodec::localPath(conflicts[i].right));
        // Giving the list to the item's constructor appends the item and makes the list its owner.
        auto *item = new QListWidgetItem(text, m_conflicts);
        // The flags leave out selection and editing: a row can be ticked and nothing else.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // The ticks live in the model, so a rebuilt list shows them as they were recorded there.
        item->setCheckState(m_model->includedConflictIndices().contains(i) ? Qt::Checked : Qt::Unchecked);
    }
    // Connected after the rows are filled, because setting flags and check states also emits
    // itemChanged and would report every row as ticked or unticked by the user.
    connect(m_conflicts, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *item) { m_model->setConflictTicked(m_conflicts->row(item), item->checkState() == Qt::Checked); });
    // Each row holds the left path above the right one, hence twice the font height. With a height
    // of 14 a row is 36, and the limit of five rows gives 5 * 36 + 4 = 184, as tall as ten rows in
    // the other lists.
    const int rowHeight = 2 * QFontMetrics(m_conflicts->font()).height() + 8;
    m_conflicts->setFixedHeight(int(std::min<qsizetype>(conflicts.size(), listRowsShown / 2)) * rowHeight + 4);
    column->addWidget(m_conflicts);
    return frame;
}

// Replaces all result boxes with new ones made from the model's current plan, and collects their
// headings again.
void FolderSyncSheet::rebuildLists()
{
    while (QLayoutItem *item = m_listsColumn->takeAt(0)) {
        // Taking an item out of the layout does not delete its widget, so both are disposed of
        // here. The stretch at the end has no widget. deleteLater() keeps the widget alive until
        // control is back in the event loop, so a signal handler of its own that is still running
        // can finish.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_listTitles.clear();
    // The old conflict list is on its way out with its box; the pointer stays null unless the new
    // plan has conflicts.
    m_conflicts = nullptr;
    // With no plan the column stays empty, and refresh() shows the message page instead.
    if (!m_model->plan())
        return;
    // What the last Apply left alone comes first: it is that Apply's outcome.
    if (!m_model->changedSincePlan().isEmpty()) {
        m_listsColumn->addWidget(relList(QStringLiteral("Changed since the plan"), m_model->changedSincePlan(),
                                         int(PelkSymbol::Name::exclamationTriangle), PelkColor::System::orange));
    }
    const PelkColor::System blue = PelkColor::System::blue;
    m_listsColumn->addWidget(relList(QStringLiteral("Copy Left \u2192 Right"), m_model->copiesLeftToRight(), int(PelkSymbol::Name::arrowRight), blue));
    m_listsColumn->addWidget(relList(QStringLiteral("Copy Right \u2192 Left"), m_model->copiesRightToLeft(), int(PelkSymbol::Name::arrowLeft), blue));
    const QStringList deletions = m_model->deletions();
    // Says for each deletion which side it happens on, in the same order as the deletions, as
    // relList() requires.
    QStringList sides;
    for (int i = 0; i < deletions.size(); ++i)
        sides.append(m_model->deletionSide(i));
    m_listsColumn->addWidget(relList(QStringLiteral("Delete"), deletions, int(PelkSymbol::Name::trash),
                                     PelkColor::System::red, sides));
    // Shown for one-way plans too: a file on one side where the other has a folder.
    if (!m_model->plan()->conflicts.isEmpty())
        m_listsColumn->addWidget(conflictList());
    // Takes the spare height, so that a few short boxes stay at the top instead of being spread
    // out.
    m_listsColumn->addStretch(1);
}

void FolderSyncSheet::refresh()
{
    const FolderSyncModel &model = *m_model;
    m_leftPath->setText(shownPath(model.leftURL()));
    m_rightPath->setText(shownPath(model.rightURL()));
    // A chosen folder is shown in the primary colour and the placeholder text in the secondary
    // one, so an unset side stands out from a real path.
    for (auto [label, url] : {std::pair{m_leftPath, model.leftURL()}, std::pair{m_rightPath, model.rightURL()}}) {
        PaletteFollower::setRole(label, QPalette::WindowText, url ? PelkToken::primary : PelkToken::secondary);
        label->setToolTip(plainRichText(shownPath(url)));
    }
    m_spinner->setVisible(model.isPlanning());
    m_plan->setEnabled(model.canPlan());
    m_planError->setVisible(!model.planError().isEmpty());
    m_planError->setText(model.planError());
    m_summary->setText(model.plan() ? QueueTexts::planSummary(*model.plan()) : QString());
    // Seen only on page 0, that is while the model has no plan; if it still holds one during
    // planning, the lists stay up and the spinner alone shows the work.
    m_message->setText(model.isPlanning() ? QStringLiteral("Planning…") : QStringLiteral("Pick two folders, then press Plan."));
    m_results->setCurrentIndex(model.plan() ? 1 : 0);
    // changed is also handled for things that leave the lists alone, and a rebuild would throw
    // away their scroll positions. The skipped items are compared separately, so that a new set of
    // them shows even when the plan's revision stays the same.
    if (model.planRevision() != m_shownRevision || bool(model.plan()) != m_shownHasPlan
        || model.changedSincePlan() != m_shownChanged) {
        m_shownRevision = model.planRevision();
        m_shownHasPlan = bool(model.plan());
        m_shownChanged = model.changedSincePlan();
        rebuildLists();
    }
    m_apply->setText(model.isApplying() ? QStringLiteral("Applying…") : QStringLiteral("Apply"));
    m_apply->setEnabled(model.canApply());
    // The first state that applies wins: an error, then success with skipped items, then full
    // success, then an apply under way. An error the model still holds therefore hides every other
    // state.
    if (!model.applyError().isEmpty()) {
        QString text = model.applyError();
        // Names are added from two failed removals on: "a.txt" and "b.txt" put " a.txt, b.txt"
        // after the error. With one, the error text stands alone.
        if (model.failedRemovals().size() > 1)
            text += QStringLiteral(" ") + model.failedRemovals().join(QStringLiteral(", "));
        // An apply can fail and also leave changed items alone, so the note is added to the error
        // as well.
        if (!model.changedSincePlan().isEmpty())
            text += QStringLiteral(" ") + skippedNote(model.changedSincePlan().size());
        m_status->setText(text);
        m_status->setSymbol(PelkSymbol::Name::exclamationTriangleFill);
        PaletteFollower::setRole(m_status, QPalette::WindowText, PelkToken::danger);
    } else if (model.applyDidSucceed() && !model.changedSincePlan().isEmpty()) {
        m_status->setText(QStringLiteral("Applied. Transfers running in the queue. ") + skippedNote(model.changedSincePlan().size()));
        m_status->setSymbol(PelkSymbol::Name::exclamationTriangleFill);
        PaletteFollower::setRole(m_status, QPalette::WindowText, PelkToken::warning);
    } else if (model.applyDidSucceed()) {
        m_status->setText(QStringLiteral("Applied. Transfers running in the queue."));
        m_status->setSymbol(PelkSymbol::Name::checkmarkCircleFill);
        PaletteFollower::setRole(m_status, QPalette::WindowText, PelkToken::success);
    } else if (model.isApplying()) {
        m_status->setText(QStringLiteral("Applying…"));
        m_status->setSymbol(std::nullopt);
        PaletteFollower::setRole(m_status, QPalette::WindowText, PelkToken::secondary);
    } else {
        m_status->clear();
    }
}

// Both callers first check that something was skipped, so count is at least 1: 1 gives the
// singular sentence and 3 gives "3 items changed since the plan and were left alone."
QString FolderSyncSheet::skippedNote(qsizetype count)
{
    if (count == 1)
        return QStringLiteral("1 item changed since the plan and was left alone.");
    return QStringLiteral("%1 items changed since the plan and were left alone.").arg(count);
}

// Gives the message only while its page is the current one; once the lists are up, the text still
// held by the hidden label does not count and the result is empty.
QString FolderSyncSheet::resultsMessage() const
{
    return m_results->currentIndex() == 0 ? m_message->text() : QString();
}

QString FolderSyncSheet::summaryText() const
{
    return m_summary->text();
}

QString FolderSyncSheet::planErrorText() const
{
    // isHidden() tells whether the label itself was hidden, so this also works before the sheet is
    // on screen, when isVisible() would be false for every child.
    return m_planError->isHidden() ? QString() : m_planError->text();
}

QString FolderSyncSheet::footerStatus() const
{
    return m_status->text();
}

// The headings in the order shown, counts included, as gathered by the last rebuildLists(); empty
// when there is no plan.
QStringList FolderSyncSheet::listTitles() const
{
    return m_listTitles;
}

} // namespace Pelk
