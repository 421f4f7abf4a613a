/*
 * Builds the two workspace dialogs and hands them to a sheet host as factories. The saving one
 * passes a trimmed name and the window's model to the store. The loading one works on its own
 * sorted copy of the store's snapshots: rows, summaries and click handlers share one index into
 * that copy. Its rows change only through a rebuild, run once on construction and again whenever
 * the store signals a change, so list and index are replaced together.
 */
#include "WorkspaceSheets.h"

#include "Models/AppState/AppState.h"
#include "Models/Workspaces/WorkspaceStore.h"
#include "Views/Commands/WindowCommandBindings.h"
#include "Views/DesignSystem/PelkSurface.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PlainLabel.h"
#include "Views/Sheets/SheetHost.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace Pelk {

namespace {

QFont titleFont(const QFont &base)
{
    QFont font = PelkFont::title3(base);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont emphasizedFont(const QFont &base)
{
    QFont font = PelkFont::body(base);
    font.setWeight(QFont::DemiBold);
    return font;
}

QLabel *secondaryLabel(const QString &text, const QFont &font, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    PaletteFollower::setRole(label, QPalette::WindowText, PelkToken::secondary);
    return label;
}

// Spaces and tabs only: line breaks are the store's to trim.
QString trimmedOfSpacesAndTabs(const QString &text)
{
    // Each end moves inward until it meets a character that is not blank. A space, a tab, "Dev"
    // and a space give start 2 and end 5, so three characters are kept. In a text of blanks only,
    // start reaches end, the second loop does not run and the result is empty.
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

// The model is held through a QPointer, so a sheet that outlives it finds null instead of a
// dangling pointer. The store is a plain reference and must outlive the sheet.
SaveWorkspaceSheet::SaveWorkspaceSheet(AppState &app, WorkspaceStore &store, QWidget *parent)
    : QDialog(parent), m_app(&app), m_store(store), m_name(new QLineEdit(this)), m_save(new QPushButton(tr("Save"), this))
{
    setMinimumWidth(420);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    auto *title = new QLabel(tr("Save Workspace"), this);
    title->setFont(titleFont(font()));
    header->addWidget(title);
    header->addWidget(secondaryLabel(
        tr("Captures every pane's tabs and view style. Restore later from the command palette."), PelkFont::secondary(font()), this));
    column->addLayout(header);
    m_name->setPlaceholderText(tr("Name (e.g. AppDev)"));
    column->addWidget(m_name);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one takes
    // over as the default. Turning that off here keeps Return on Save.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_save->setDefault(true);
    // The field starts empty and textChanged fires only on a change, so the disabled state has to
    // be set by hand first.
    m_save->setEnabled(false);
    connect(m_save, &QPushButton::clicked, this, &SaveWorkspaceSheet::commit);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    // Uses the same trimming as commit, so the button is enabled for exactly the names commit
    // accepts.
    connect(m_name, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_save->setEnabled(!trimmedOfSpacesAndTabs(text).isEmpty()); });
    // Return in the field presses the default button, which is disabled while the name is blank.
    m_name->setFocus();
}

void SaveWorkspaceSheet::commit()
{
    // commit is public and can be called without the button, so it checks the name again. With a
    // blank name or a model that is gone, nothing is saved and the sheet stays open.
    const QString name = trimmedOfSpacesAndTabs(m_name->text());
    if (name.isEmpty() || !m_app)
        return;
    m_store.save(name, *m_app);
    accept();
}

// An empty clock is replaced by the current UTC time, so m_clock can be called without a check. A
// clock passed in decides the "now" that the row summaries are worked out against.
LoadWorkspaceSheet::LoadWorkspaceSheet(AppState &app, WorkspaceStore &store, QWidget *parent, Clock clock)
    : QDialog(parent)
    , m_app(&app)
    , m_store(store)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    setMinimumSize(560, 360);
    resize(680, 480);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    header->setSpacing(8);
    auto *symbol = new QLabel(this);
    symbol->setPixmap(QIcon::fromTheme(QStringLiteral("view-grid")).pixmap(18, 18));
    header->addWidget(symbol);
    auto *title = new QLabel(tr("Workspaces"), this);
    title->setFont(titleFont(font()));
    header->addWidget(title);
    header->addStretch(1);
    auto *done = new QPushButton(tr("Done"), this);
    // Every button of this sheet turns auto-default off and none is the default, so a stray Return
    // neither restores nor deletes a workspace.
    done->setAutoDefault(false);
    // Closing through reject undoes nothing: deletions have already gone to the store by then.
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(done);
    column->addLayout(header);
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));

    // The order of the pages matters: the empty page is added first and has index 0, the scrolled
    // list has index 1. rebuild and isShowingEmptyState rely on these numbers.
    m_content = new QStackedLayout;
    auto *empty = new QWidget(this);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto *emptyTitle = new QLabel(tr("No saved workspaces"), empty);
    emptyTitle->setFont(titleFont(font()));
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyTitle);
    auto *emptyText = secondaryLabel(
        tr("Pick \u201cSave Workspace\u2026\u201d from the %1 to capture your current pane layout.")
            .arg(WindowCommandBindings::withKey(tr("Command Palette"), WindowCommandBindings::chordText(CommandID::openCommandPalette))),
        PelkFont::secondary(font()), empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    m_content->addWidget(empty);
    auto *scroll = new QScrollArea(this);
    // Lets the host widget follow the viewport's width and grow as rebuild adds rows. Without it
    // the scroll area would leave the host at its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rowsHost = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(16, 8, 16, 8);
    scroll->setWidget(m_rowsHost);
    m_content->addWidget(scroll);
    column->addLayout(m_content, 1);

    // Connected before the first fill, which needs m_content, m_rowsHost and m_rows to exist
    // already. Later changes to the store, from this sheet or elsewhere, arrive through the
    // signal.
    connect(&m_store, &WorkspaceStore::snapshotsChanged, this, &LoadWorkspaceSheet::rebuild);
    rebuild();
}

// Needs m_summaries filled up to this row. The buttons capture the index, not the snapshot, so
// they are valid only for the m_shown they were built from; rebuild discards them along with it.
QWidget *LoadWorkspaceSheet::makeRow(const WorkspaceSnapshot &snapshot, int row)
{
    auto *widget = new QWidget(m_rowsHost);
    auto *line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 4, 0, 4);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new QLabel(snapshot.name, widget);
    name->setFont(emphasizedFont(font()));
    // The name is free text, and a label left to detect the format itself would render markup in
    // it: "<b>Dev</b>" would show as a bold Dev.
    name->setTextFormat(Qt::PlainText);
    texts->addWidget(name);
    texts->addWidget(secondaryLabel(m_summaries.at(row), PelkFont::caption(font()), widget));
    line->addLayout(texts);
    line->addStretch(1);
    auto *restore = new QPushButton(tr("Restore"), widget);
    restore->setAutoDefault(false);
    connect(restore, &QPushButton::clicked, this, [this, row] { restoreRow(row); });
    line->addWidget(restore);
    auto *remove = new QPushButton(QIcon::fromTheme(QStringLiteral("user-trash")), QString(), widget);
    // An icon theme without this icon yields a null icon, which would leave a blank button, so the
    // word takes its place.
    if (remove->icon().isNull())
        remove->setText(tr("Delete"));
    remove->setToolTip(tr("Delete this workspace"));
    remove->setAccessibleName(tr("Delete this workspace"));
    remove->setAutoDefault(false);
    connect(remove, &QPushButton::clicked, this, [this, row] { deleteRow(row); });
    line->addWidget(remove);
    return widget;
}

void LoadWorkspaceSheet::rebuild()
{
    // takeAt hands over the layout item but leaves its widget alive, so both are disposed of here.
    // The trailing stretch is an item without a widget. The widgets go through deleteLater because
    // a rebuild may run inside the click of a button in one of these rows, and deleting that
    // button at once would pull it away from under its own handler.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_shown = WorkspaceStore::newestFirst(m_store.snapshots());
    // Read once, so that all summaries are measured from the same moment.
    const QDateTime now = m_clock();
    m_summaries.clear();
    // The summaries must be complete before the loop below, since makeRow looks its own up by
    // index.
    for (const WorkspaceSnapshot &snapshot : std::as_const(m_shown))
        m_summaries << WorkspaceStore::summary(snapshot, now);
    for (int row = 0; row < m_shown.size(); ++row)
        m_rows->addWidget(makeRow(m_shown.at(row), row));
    // Takes up the spare height, so that a few rows stay at the top instead of spreading out. The
    // next rebuild removes it with the rows.
    m_rows->addStretch(1);
    m_content->setCurrentIndex(m_shown.isEmpty() ? 0 : 1);
}

QStringList LoadWorkspaceSheet::rowNames() const
{
    QStringList names;
    for (const WorkspaceSnapshot &snapshot : m_shown)
        names << snapshot.name;
    return names;
}

QStringList LoadWorkspaceSheet::rowSummaries() const
{
    return m_summaries;
}

bool LoadWorkspaceSheet::isShowingEmptyState() const
{
    return m_content->currentIndex() == 0;
}

// An index outside the list, or a model that is gone, is ignored and leaves the sheet open. With
// three rows, 0 to 2 are accepted.
void LoadWorkspaceSheet::restoreRow(int row)
{
    if (row < 0 || row >= m_shown.size() || !m_app)
        return;
    m_store.restore(m_shown.at(row), *m_app);
    accept();
}

// Only asks the store to delete, by id and not by name. The row itself goes when snapshotsChanged
// leads to a rebuild, so the shown list is not edited here.
void LoadWorkspaceSheet::deleteRow(int row)
{
    if (row >= 0 && row < m_shown.size())
        m_store.deleteWorkspace(m_shown.at(row).id);
}

namespace WorkspaceSheets {

void install(SheetHost &host, AppState &app, std::function<WorkspaceStore &()> store)
{
    // Calling an empty std::function throws, so a missing supplier is replaced now. The lambda
    // delays the call to shared() until a factory runs.
    if (!store)
        store = [] () -> WorkspaceStore & { return WorkspaceStore::shared(); };
    // The factories stay with the host and may be called after the model is destroyed; they then
    // return null instead of building a sheet on a dangling reference.
    QPointer<AppState> window(&app);
    host.setFactory(QStringLiteral("isSaveWorkspacePresented"), [window, store](const QVariant &, QWidget *parent) -> QDialog * {
        return window ? new SaveWorkspaceSheet(*window, store(), parent) : nullptr;
    });
    host.setFactory(QStringLiteral("isLoadWorkspacePresented"), [window, store](const QVariant &, QWidget *parent) -> QDialog * {
        return window ? new LoadWorkspaceSheet(*window, store(), parent) : nullptr;
    });
}

} // namespace WorkspaceSheets

} // namespace Pelk
