/*
 * Builds the search dialog and joins its parts. The form's widgets are read into a query by
 * currentQuery(), which both running and saving use. The collector runs the query and reports
 * batches of results, which go to the model and so to the view, while each batch's sizes, kinds
 * and dates are read on a worker and added later. Saving and reading are coroutines that may
 * outlive the sheet, so after waiting they go through a guarded pointer and not through this.
 * Closing or destroying the sheet cancels the collector.
 */
#include "SearchSheet.h"

#include "SearchChips.h"
#include "SearchCollector.h"
#include "SearchResultsModel.h"
#include "SearchResultsView.h"

#include "Platform/DesktopOpener.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Search/SmartFolderStore.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSurface.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/SymbolLabel.h"
#include "Views/Queue/MiddleElidedLabel.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

namespace Pelk {

// The desktop actions and the store get working defaults here; setDesktopActions() can replace the
// actions later. The collector and the model are children of the sheet and are deleted with it.
SearchSheet::SearchSheet(const QUrl &initialScope, QWidget *parent)
    : QDialog(parent)
    , m_initialScope(initialScope)
    , m_open([](const QUrl &url) { DesktopOpener::open(url); })
    , m_reveal(&DesktopOpener::reveal)
    , m_store(&SmartFolderStore::shared())
    , m_collector(new SearchCollector(this))
    , m_model(new SearchResultsModel(this))
{
    setWindowTitle(QStringLiteral("Search"));
    setAccessibleName(QStringLiteral("Search sheet"));
    setMinimumSize(640, 540);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeTitle());
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));
    // The form has to be built before the footer is used: updateSaveEnabled(), which the footer's
    // name field triggers, reads the form's fields. The constructor also gives the query field the
    // focus at its end.
    column->addWidget(makeForm());
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));
    m_view = new SearchResultsView(m_model, this);
    m_view->setMaximumHeight(320);
    column->addWidget(m_view, 1);
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));
    column->addWidget(makeFooter());

    // A reset empties the model before new batches are appended, so results of two searches do not
    // mix in the list.
    connect(m_collector, &SearchCollector::resultsReset, m_model, &SearchResultsModel::clear);
    connect(m_collector, &SearchCollector::resultsAppended, this, [this](qsizetype first, qsizetype count) {
        // Just the new slice is taken: with 40 results known and 10 added, first is 40 and count
        // is 10. The rows appear at once with names alone, and readFacts() fills in the rest.
        const QList<SearchResult> added = m_collector->results().mid(first, count);
        m_model->append(added);
        QList<QUrl> urls;
        for (const SearchResult &result : added)
            urls.push_back(result.url);
        readFacts(urls);
    });
    // The view needs the running state too, since it holds back its empty-state text during a
    // search.
    connect(m_collector, &SearchCollector::runningChanged, this, [this](bool running) {
        m_progress->setVisible(running);
        m_view->setRunning(running);
    });
    // The actions are looked up when the signal comes, not when it is connected, so a later
    // setDesktopActions() takes effect here.
    connect(m_view, &SearchResultsView::openRequested, this, [this](const QUrl &url) { m_open(url); });
    connect(m_view, &SearchResultsView::revealRequested, this, [this](const QUrl &folder) { m_reveal(folder); });
    m_queryField->setFocus();
}

SearchSheet::~SearchSheet()
{
    // A sheet can be deleted without passing through done(). Cancelling here happens while the
    // model and the view still exist, as child objects are deleted later, by the base classes.
    m_collector->cancel();
}

QString SearchSheet::scopeLabel(ScopeChoice choice)
{
    return choice == ScopeChoice::currentFolder ? QStringLiteral("This Folder") : QStringLiteral("Everywhere");
}

QWidget *SearchSheet::makeTitle()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 12, 12, 12);
    auto *title = new QLabel(QStringLiteral("Search"), row);
    QFont headline = PelkFont::body(font(), 13);
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    layout->addWidget(title);
    layout->addStretch(1);
    return row;
}

QWidget *SearchSheet::makeForm()
{
    auto *form = new QWidget(this);
    auto *rows = new QVBoxLayout(form);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(8);

    auto *queryRow = new QHBoxLayout;
    queryRow->setSpacing(6);
    QLabel *glass = symbolLabel(PelkSymbol::Name::magnifyingGlass, PelkToken::secondary, 14, form);
    glass->setFixedSize(16, 16);
    queryRow->addWidget(glass);
    m_queryField = new QLineEdit(form);
    m_queryField->setObjectName(QStringLiteral("queryField"));
    m_queryField->setPlaceholderText(QStringLiteral("Search\u2026"));
    m_queryField->setFrame(false);
    m_queryField->setAccessibleName(QStringLiteral("Search"));
    queryRow->addWidget(m_queryField, 1);
    m_progress = new QProgressBar(form);
    // A range from 0 to 0 makes the bar a busy indicator, as the amount of work is not known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(60, 6);
    m_progress->setAccessibleName(QStringLiteral("Searching"));
    m_progress->setVisible(false);
    queryRow->addWidget(m_progress);
    rows->addLayout(queryRow);

    // The order matters: currentQuery() compares the selected segment's index with
    // int(ScopeChoice::everywhere).
    m_scope = new SegmentedControl({scopeLabel(ScopeChoice::currentFolder), scopeLabel(ScopeChoice::everywhere)},
                                   QStringLiteral("Scope"), form);
    rows->addWidget(m_scope);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    m_kind = new KindMenuChip(form);
    m_tag = new ChipField(QStringLiteral("Tag"), form);
    m_content = new ChipField(QStringLiteral("Content"), form);
    m_run = new QPushButton(QStringLiteral("Run"), form);
    // As the dialog's default button, Run is pressed by Return in the query, tag and content
    // fields.
    m_run->setDefault(true);
    chips->addWidget(m_kind);
    chips->addWidget(m_tag);
    chips->addWidget(m_content);
    chips->addStretch(1);
    chips->addWidget(m_run);
    rows->addLayout(chips);

    connect(m_run, &QPushButton::clicked, this, &SearchSheet::run);
    connect(m_queryField, &QLineEdit::textChanged, this, &SearchSheet::updateSaveEnabled);
    connect(m_kind, &KindMenuChip::kindChanged, this, &SearchSheet::updateSaveEnabled);
    connect(m_tag->field(), &QLineEdit::textChanged, this, &SearchSheet::updateSaveEnabled);
    connect(m_content->field(), &QLineEdit::textChanged, this, &SearchSheet::updateSaveEnabled);
    return form;
}

QWidget *SearchSheet::makeFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    m_saveName = new QLineEdit(footer);
    m_saveName->setObjectName(QStringLiteral("saveName"));
    m_saveName->setPlaceholderText(QStringLiteral("Smart Folder name"));
    m_saveName->setAccessibleName(QStringLiteral("Smart Folder name"));
    m_save = new QPushButton(QStringLiteral("Save as Smart Folder"), footer);
    // Buttons in a dialog are auto-default unless told otherwise and would take over as default on
    // focus; switched off here and for Close, it leaves that place to Run.
    m_save->setAutoDefault(false);
    // The confirmation has its room from the start, so the name field keeps its width when it
    // appears; a long name is shortened in its middle.
    m_saved = new MiddleElidedLabel(footer);
    m_saved->setFont(PelkFont::caption(font()));
    PaletteFollower::setRole(m_saved, QPalette::WindowText, PelkToken::success);
    QSizePolicy room(QSizePolicy::Ignored, QSizePolicy::Preferred);
    room.setRetainSizeWhenHidden(true);
    m_saved->setSizePolicy(room);
    m_saved->setVisible(false);
    m_close = new QPushButton(QStringLiteral("Close"), footer);
    m_close->setAutoDefault(false);
    row->addWidget(m_saveName, 1);
    row->addWidget(m_save);
    row->addWidget(m_saved, 1);
    row->addWidget(m_close);

    connect(m_saveName, &QLineEdit::textChanged, this, &SearchSheet::updateSaveEnabled);
    // Return in this field should save and not run the search; eventFilter() sees to that before
    // the key reaches the dialog.
    m_saveName->installEventFilter(this);
    // The task that comes back is dropped; the coroutine has started by then and carries on by
    // itself.
    connect(m_save, &QPushButton::clicked, this, [this] { saveAsSmartFolder(); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // No text has changed yet, so updateSaveEnabled() has not run and the first state is set by
    // hand.
    m_save->setEnabled(false);
    return footer;
}

QLineEdit *SearchSheet::tagField() const
{
    return m_tag->field();
}

QLineEdit *SearchSheet::contentField() const
{
    return m_content->field();
}

// A name and something to search for: the query's text, or a filter alone (a tag-only search
// is a search too). Emptiness of the raw texts: a field of spaces counts as filled.
void SearchSheet::updateSaveEnabled()
{
    // The scope is left out, as choosing where to look is not yet something to look for.
    const bool searches = !m_queryField->text().isEmpty() || m_kind->kind().has_value() || !tagField()->text().isEmpty()
                          || !contentField()->text().isEmpty();
    m_save->setEnabled(!m_saveName->text().isEmpty() && searches);
}

SearchQuery SearchSheet::currentQuery() const
{
    // Built anew from the widgets on each call. Empty fields add nothing: the text "report" with
    // the tag "Work" gives a query with that text and a single tag filter.
    SearchQuery query;
    const QString text = m_queryField->text();
    if (!text.isEmpty())
        query.text = text;
    // "This Folder" means the folder the sheet was opened with.
    query.scope = m_scope->current() == int(ScopeChoice::everywhere) ? SearchScope::everywhere()
                                                                     : SearchScope::currentFolder(m_initialScope);
    if (const std::optional<FileKind> kind = m_kind->kind())
        query.filters.push_back(SearchFilter::kind(*kind));
    if (!tagField()->text().isEmpty())
        query.filters.push_back(SearchFilter::tag(tagField()->text()));
    if (!contentField()->text().isEmpty())
        query.filters.push_back(SearchFilter::contentMatch(contentField()->text()));
    query.sort = SearchSort::relevance;
    return query;
}

void SearchSheet::run()
{
    // Returns without results; they come back through the collector's signals connected in the
    // constructor.
    m_collector->run(currentQuery());
}

QCoro::Task<> SearchSheet::saveAsSmartFolder()
{
    // The sheet may be deleted during the wait below, which sets this pointer to null.
    QPointer<SearchSheet> self(this);
    const QString name = m_saveName->text();
    // The name and the query are taken before the wait, so edits made meanwhile change neither
    // what is saved nor the message. Each save gets a fresh id, even under a name used before.
    SmartFolder folder{QUuid::createUuid(), name, currentQuery(), QStringLiteral("magnifyingglass")};
    QFuture<void> saving = m_store->upsert(std::move(folder));
    co_await WorkPool::joining(saving);
    if (!self)
        co_return;
    self->m_savedMessage = QStringLiteral("Saved ") + name;
    self->m_saved->setText(*self->m_savedMessage);
    self->m_saved->setVisible(true);
}

bool SearchSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_saveName && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter on the number pad carries KeypadModifier, so that one is masked out; with Shift or
        // Ctrl held, the key goes on to the dialog as usual.
        if (isReturn && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (m_save->isEnabled())
                m_save->click();
            // The key is consumed even when saving is disabled; passed on, it would press the
            // default button and start a search.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Closing by any means stops the search; the results go with the sheet.
void SearchSheet::done(int result)
{
    // Close, Escape and the window's close button all arrive here, because reject() ends in
    // done().
    m_collector->cancel();
    QDialog::done(result);
}

void SearchSheet::setDesktopActions(UrlAction open, UrlAction reveal)
{
    m_open = std::move(open);
    m_reveal = std::move(reveal);
}

// Size, kind and date of newly listed rows, read off the main thread.
QCoro::Task<> SearchSheet::readFacts(QList<QUrl> urls)
{
    QPointer<SearchSheet> self(this);
    // The worker gets its own copy of the list and calls a static function, so it needs neither
    // the sheet nor the model.
    QFuture<QHash<QUrl, SearchResultsModel::Facts>> reading =
        WorkPool::run(WorkPool::io(), [urls] { return SearchResultsModel::readFacts(urls); });
    // The wait lets the user interface go on; rows may be added or cleared meanwhile, which is why
    // facts are matched by URL and not by row.
    const QHash<QUrl, SearchResultsModel::Facts> facts = co_await WorkPool::joining(reading);
    if (self)
        self->m_model->applyFacts(facts);
}

} // namespace Pelk
