#include "LauncherView.h"

#include "LauncherCoordinator.h"
#include "LauncherListModel.h"
#include "LauncherRowActions.h"
#include "LauncherRowDelegate.h"

#include "AI/AISummariser.h"
#include "Launcher/LauncherAIPlanner.h"
#include "AppServices.h"
#include "Models/AI/AIPreferences.h"
#include "Models/ClipboardHistory/ClipboardHistory.h"
#include "Models/Connections/ConnectionStore.h"
#include "Models/Launcher/GlobalHotkeyChord.h"
#include "Models/Launcher/RecentPathsStore.h"
#include "Models/Repositories/RepoDiscovery.h"
#include "Models/Sidebar/FavoritesStore.h"
#include "Platform/ChordText.h"
#include "Platform/DesktopEntryCatalog.h"
#include "Platform/DesktopLauncher.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/UserDefaults.h"
#include "Platform/WorkPool.h"
#include "Search/SmartFolderStore.h"
#include "Views/Commands/TextFieldKeys.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PlainLabel.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/SymbolView.h"
#include "Views/Queue/MiddleElidedLabel.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace Pelk {

namespace {

QFont sized(QFont font, int pixelSize, QFont::Weight weight = QFont::Normal)
{
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

void setColour(QWidget *widget, PelkToken token)
{
    PaletteFollower::setTextColour(widget, token);
}

QString countText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" result") : QStringLiteral(" results"));
}

} // namespace

LauncherView::LauncherView(LauncherCoordinator *coordinator, QWidget *parent)
    : QWidget(parent)
    , m_coordinator(coordinator)
    , m_engine(LauncherSearchEngine::FileSearch{}, DesktopLauncher::actions())
    , m_model(new LauncherListModel(this))
    , m_keys(new LauncherKeyMonitor(window(), [this](const LauncherKeyMonitor::KeyEvent &key) { return handleKey(key); }, this))
{
    setObjectName(QStringLiteral("launcherView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeSearchBar());
    layout->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, this));

    m_stack = new QStackedWidget(this);
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("launcherResults"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new LauncherRowDelegate(m_list));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // rows elide to the list's width
    m_list->setResizeMode(QListView::Adjust);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; padding-top: 6px; padding-bottom: 6px; }"));
    // A click runs the row it lands on, without moving the selection first.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { activate(index.row()); });
    m_stack->addWidget(m_list);
    m_stack->addWidget(makeEmptyState());
    layout->addWidget(m_stack, 1);

    layout->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, this));
    layout->addWidget(makeFooter());

    const auto stale = [this] { m_inputsStale = true; };
    connect(&AppServices::current().favorites(), &FavoritesStore::favoritesChanged, this, stale);
    connect(&RecentPathsStore::shared(), &RecentPathsStore::pathsChanged, this, stale);
    connect(&ConnectionStore::shared(), &ConnectionStore::connectionsChanged, this, stale);
    connect(&RepoDiscovery::shared(), &RepoDiscovery::reposChanged, this, stale);
    connect(&ClipboardHistory::shared(), &ClipboardHistory::entriesChanged, this, stale);
    UserDefaults::standard().observe(GlobalHotkeyChord::defaultsKey(GlobalHotkeyChord::Role::window), this, stale);
    UserDefaults::standard().observe(GlobalHotkeyChord::disabledDefaultsKey(GlobalHotkeyChord::Role::window), this, stale);
    AIPreferences &ai = AIPreferences::shared();
    connect(&ai, &AIPreferences::enabledChanged, this, &LauncherView::updateChrome);
    connect(&ai, &AIPreferences::providerKindChanged, this, &LauncherView::updateChrome);
    connect(&ai, &AIPreferences::configurationChanged, this, &LauncherView::updateChrome);
    connect(m_field, &QLineEdit::textChanged, this, &LauncherView::queryChanged);
    refresh();
}

LauncherView::~LauncherView() = default;

QWidget *LauncherView::makeSearchBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(18, 14, 18, 14);
    row->setSpacing(12);
    row->addWidget(new SymbolView(PelkSymbol::Name::magnifyingGlass, PelkToken::secondary, 18, bar));
    m_field = new QLineEdit(bar);
    m_field->setObjectName(QStringLiteral("launcherQuery"));
    m_field->setPlaceholderText(QStringLiteral("Search folders, files, commands…"));
    m_field->setFrame(false);
    m_field->setFont(sized(font(), 22));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // The panel's one control and never without the keys: it leaves the panel's commands
    // (Quit) the chords that do not edit it, as the terminal's command line does.
    TextFieldKeys::leaveWindowCommands(m_field);
    row->addWidget(m_field, 1);
    m_clear = new QToolButton(bar);
    m_clear->setObjectName(QStringLiteral("launcherClear"));
    m_clear->setAutoRaise(true);
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setIcon(PelkTokens::symbolFor(QStringLiteral("xmark.circle.fill"), PelkToken::secondary, 16));
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    m_clear->setToolTip(QStringLiteral("Clear search"));
    m_clear->hide();
    connect(m_clear, &QToolButton::clicked, m_field, &QLineEdit::clear);
    row->addWidget(m_clear);
    return bar;
}

QWidget *LauncherView::makeEmptyState()
{
    auto *empty = new QWidget(m_stack);
    auto *column = new QVBoxLayout(empty);
    column->setSpacing(10);
    column->setContentsMargins(12, 50, 12, 12);
    m_emptySymbol = new SymbolView(PelkSymbol::Name::sparkles, PelkToken::secondary, 38, empty);
    // A long query is shortened in its middle: the sentence's start and the query's end show.
    m_emptyText = new MiddleElidedLabel(empty);
    m_emptyText->setTextFormat(Qt::PlainText);
    m_emptyText->setObjectName(QStringLiteral("launcherEmptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setFont(sized(font(), 14));
    m_emptyText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_emptyText->setContentsMargins(8, 0, 8, 0); // shortened text never runs to the card's edges
    setColour(m_emptyText, PelkToken::secondary);
    m_emptyHint = plainLabel(QStringLiteral("Folders, files, recents, repos, remotes and commands."), empty);
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setFont(sized(font(), 12));
    setColour(m_emptyHint, PelkToken::tertiary);
    column->addWidget(m_emptySymbol, 0, Qt::AlignHCenter);
    column->addWidget(m_emptyText);
    column->addWidget(m_emptyHint);
    column->addStretch(1);
    return empty;
}

QWidget *LauncherView::makeFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(14);
    const auto hint = [&](const QString &key, const QString &label) {
        auto *pair = new QWidget(footer);
        auto *line = new QHBoxLayout(pair);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        QLabel *keyLabel = plainLabel(key, pair);
        keyLabel->setFont(PelkFont::monoMicro(font()));
        PaletteFollower::setStyleSheet(keyLabel, [](const QPalette &colours) {
            const QColor secondary = PelkTokens::colour(PelkToken::secondary, colours);
            return QStringLiteral("QLabel { background: %1; color: %2; border-radius: 4px; padding: 1px 5px; }")
                .arg(PelkColor::withAlpha(secondary, 0.15).name(QColor::HexArgb), secondary.name(QColor::HexArgb));
        });
        QLabel *text = plainLabel(label, pair);
        text->setFont(sized(font(), 11));
        setColour(text, PelkToken::tertiary);
        line->addWidget(keyLabel);
        line->addWidget(text);
        row->addWidget(pair);
        m_hints << pair;
    };
    hint(QStringLiteral("↑↓"), QStringLiteral("navigate"));
    hint(QStringLiteral("↵"), QStringLiteral("open"));
    hint(ChordText::chord(1, QStringLiteral("1-9")), QStringLiteral("quick select"));
    hint(QStringLiteral("esc"), QStringLiteral("dismiss"));
    row->addStretch(1);

    auto *chip = new QToolButton(footer);
    chip->setObjectName(QStringLiteral("launcherAIChip"));
    chip->setAutoRaise(true);
    chip->setFocusPolicy(Qt::NoFocus);
    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    chip->setIcon(PelkTokens::symbol(PelkSymbol::Name::sparkles, PelkToken::secondary, 10));
    chip->setText(QStringLiteral("Type what you want — enable AI"));
    chip->setFont(sized(font(), 11));
    chip->setToolTip(QStringLiteral("Open Settings → AI to connect a local or hosted provider"));
    setColour(chip, PelkToken::secondary);
    connect(chip, &QToolButton::clicked, this, [this] {
        m_coordinator->showSettings();
        m_coordinator->hide();
    });
    m_chip = chip;
    row->addWidget(chip);
    // With AI on: the sparkles in the tint, then the provider's name.
    m_providerChip = new QWidget(footer);
    auto *providerRow = new QHBoxLayout(m_providerChip);
    providerRow->setContentsMargins(0, 0, 0, 0);
    providerRow->setSpacing(4);
    m_providerSymbol = new SymbolView(PelkSymbol::Name::sparkles, PelkToken::accent, 10, m_providerChip);
    m_providerSymbol->setObjectName(QStringLiteral("launcherAIProviderSymbol"));
    providerRow->addWidget(m_providerSymbol);
    m_provider = plainLabel(QString(), m_providerChip);
    m_provider->setObjectName(QStringLiteral("launcherAIProvider"));
    m_provider->setFont(sized(font(), 11));
    setColour(m_provider, PelkToken::secondary);
    providerRow->addWidget(m_provider);
    row->addWidget(m_providerChip);

    m_count = plainLabel(QString(), footer);
    m_count->setObjectName(QStringLiteral("launcherCount"));
    m_count->setFont(sized(font(), 11));
    setColour(m_count, PelkToken::tertiary);
    row->addWidget(m_count);
    m_footer = footer;
    return footer;
}

// Everything in the footer at its full width, whatever the desktop's font: where the card is
// too narrow for all of them, the gaps close up first, then the key hints give way from the
// last one, so the AI chip's words and the count are never cut.
void LauncherView::fitFooter()
{
    auto *row = static_cast<QHBoxLayout *>(m_footer->layout());
    const auto fits = [row, this] {
        row->invalidate();
        return row->minimumSize().width() <= m_footer->width();
    };
    for (QWidget *hint : std::as_const(m_hints))
        hint->setVisible(true);
    for (const int gap : {14, 10, 6}) {
        row->setSpacing(gap);
        if (fits())
            return;
    }
    for (qsizetype i = m_hints.size() - 1; i >= 0 && !fits(); --i)
        m_hints.at(i)->setVisible(false);
}

void LauncherView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitFooter();
}

QString LauncherView::query() const
{
    return m_field->text();
}

const QList<LauncherResult> &LauncherView::results() const
{
    return m_model->rows();
}

int LauncherView::selectedIndex() const
{
    return m_model->selected();
}

void LauncherView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_keys->setActive(true);
    m_field->setFocus(Qt::OtherFocusReason);
    // The last query comes back whole and selected: typing replaces it, the arrows keep it.
    m_field->selectAll();
    // Smart folders and applications arrive later and take part from the next change of the text.
    loadSmartFolders(this);
    loadApps(this);
    refresh();
}

void LauncherView::hideEvent(QHideEvent *event)
{
    m_keys->setActive(false);
    QWidget::hideEvent(event);
}

bool LauncherView::handleKey(const LauncherKeyMonitor::KeyEvent &event)
{
    const int count = int(results().size());
    switch (event.kind) {
    case LauncherKeyMonitor::Kind::up:
        if (count > 0)
            select(std::max(selectedIndex() - 1, 0));
        break;
    case LauncherKeyMonitor::Kind::down:
        if (count > 0)
            select(std::min(selectedIndex() + 1, count - 1));
        break;
    case LauncherKeyMonitor::Kind::escape: m_coordinator->hide(); break;
    case LauncherKeyMonitor::Kind::enter:
    case LauncherKeyMonitor::Kind::commandEnter: activate(selectedIndex()); break;
    case LauncherKeyMonitor::Kind::commandDigit: activate(event.digit - 1); break;
    }
    return true;
}

void LauncherView::activate(int index)
{
    if (index < 0 || index >= results().size())
        return;
    // A copy: the action may change the rows.
    const std::function<void()> action = results().at(index).action;
    if (action)
        action();
}

void LauncherView::select(int index)
{
    m_model->setSelected(index);
    if (index >= 0 && index < results().size())
        m_list->scrollTo(m_model->index(index), QAbstractItemView::PositionAtCenter);
}

void LauncherView::updateInputs()
{
    if (!m_inputsStale)
        return;
    m_inputsStale = false;
    LauncherSearchEngine::Inputs inputs;
    inputs.favorites = AppServices::current().favorites().favorites();
    inputs.smartFolders = m_smartFolders;
    inputs.connections = ConnectionStore::shared().connections();
    inputs.repos = RepoDiscovery::shared().repos();
    inputs.recents = RecentPathsStore::shared().paths();
    inputs.commands = LauncherRowActions::commands(m_coordinator);
    inputs.apps = m_apps;
    for (const ClipboardHistory::Entry &entry : ClipboardHistory::shared().entries()) {
        inputs.clipboardTexts << entry.text;
        inputs.clipboardKeys << entry.id.toString(QUuid::WithoutBraces);
    }
    inputs.windowIsOpen = true;
    m_engine.setInputs(std::move(inputs));
}

void LauncherView::refresh()
{
    updateInputs();
    setRows(LauncherRowActions::wire(m_engine.rankCached(query()), m_coordinator, m_smartFolders));
}

void LauncherView::queryChanged()
{
    m_clear->setVisible(!query().isEmpty());
    ++m_aiGeneration;
    refresh();
    const quint64 generation = ++m_generation;
    ++m_pendingSearches;
    completeSearch(this, generation, query());
}

QCoro::Task<> LauncherView::completeSearch(QPointer<LauncherView> view, quint64 generation, QString query)
{
    // The engine is read only here, before the wait.
    QCoro::Task<QList<LauncherResult>> search = view->m_engine.search(query);
    QList<LauncherResult> rows = co_await search;
    if (!view)
        co_return;
    --view->m_pendingSearches;
    if (view->m_generation != generation) {
        Q_EMIT view->resultsChanged();
        co_return;
    }
    view->setRows(LauncherRowActions::wire(rows, view->m_coordinator, view->m_smartFolders));
    view->runAIPlannerIfApplicable();
}

QCoro::Task<> LauncherView::loadSmartFolders(QPointer<LauncherView> view)
{
    QFuture<QList<SmartFolder>> loading = SmartFolderStore::shared().all();
    QList<SmartFolder> folders = co_await WorkPool::joining(loading);
    if (!view)
        co_return;
    view->m_smartFolders = std::move(folders);
    view->m_inputsStale = true;
}

QCoro::Task<> LauncherView::loadApps(QPointer<LauncherView> view)
{
    const std::shared_ptr<DesktopEntryCatalog::Source> source = DesktopEntryCatalog::shared().source();
    const auto read = [source] {
        QList<LauncherSearchEngine::InstalledApp> shown;
        for (const DesktopApplication &application : source->snapshot()->all())
            shown << LauncherSearchEngine::InstalledApp{application.name, application.id};
        return shown;
    };
    QFuture<QList<LauncherSearchEngine::InstalledApp>> reading = WorkPool::run(WorkPool::io(), read);
    QList<LauncherSearchEngine::InstalledApp> apps = co_await WorkPool::joining(reading);
    if (!view || apps == view->m_apps)
        co_return;
    view->m_apps = std::move(apps);
    view->m_inputsStale = true;
}

void LauncherView::setRows(QList<LauncherResult> rows)
{
    const int previous = selectedIndex();
    const int count = int(rows.size());
    m_model->setRows(std::move(rows));
    m_model->setSelected(-1);
    select(count == 0 ? 0 : std::min(previous, count - 1));
    updateChrome();
    Q_EMIT resultsChanged();
}

void LauncherView::updateChrome()
{
    const qsizetype count = results().size();
    m_count->setText(countText(count));
    const bool empty = count == 0;
    m_stack->setCurrentIndex(empty ? 1 : 0);
    if (empty) {
        const bool blank = query().isEmpty();
        m_emptySymbol->setSymbol(blank ? PelkSymbol::Name::sparkles : PelkSymbol::Name::questionmarkCircle);
        m_emptyText->setText(blank ? QStringLiteral("Start typing to search")
                                   : QStringLiteral("No matches for \"") + query() + QLatin1Char('"'));
        m_emptyHint->setVisible(blank);
    }
    const bool ai = aiAvailable();
    m_chip->setVisible(!ai);
    m_providerChip->setVisible(ai);
    if (ai)
        m_provider->setText(displayName(AIPreferences::shared().providerKind()));
    fitFooter();
}

bool LauncherView::aiAvailable()
{
    const AIPreferences &ai = AIPreferences::shared();
    return ai.enabled() && ai.summariser();
}

// A free-text query the keyword rows answer poorly goes to the AI planner, with the folders the
// user has opened from here and the favourites as the only paths it may name.
void LauncherView::runAIPlannerIfApplicable()
{
    if (!aiAvailable())
        return;
    const double topScore = results().isEmpty() ? 0.0 : results().first().score;
    if (!LauncherAIPlanner::shouldInvokeAI(query(), topScore, LauncherAIPlanner::defaultKeywordThreshold))
        return;
    QStringList allowlist;
    for (const QUrl &url : RecentPathsStore::shared().paths())
        allowlist << url.path();
    for (const Favorite &favorite : AppServices::current().favorites().favorites())
        allowlist << favorite.url.path();
    const QString prompt = LauncherAIPlanner::buildPrompt(query(), allowlist);
    const quint64 generation = ++m_aiGeneration;
    askAI(this, generation, AIPreferences::shared().summariser(), prompt, allowlist, query());
}

QCoro::Task<> LauncherView::askAI(QPointer<LauncherView> view, quint64 generation, std::shared_ptr<AISummariser> summariser,
                                  QString prompt, QStringList allowlist, QString query)
{
    QString reply;
    try {
        QCoro::Task<QString> asking = summariser->summariseDiff(prompt);
        reply = co_await asking;
    } catch (...) {
        qCInfo(lcAI) << "no launcher suggestion:" << droppedFailure();
        co_return; // no suggestion, and nothing to say in the launcher
    }
    // A newer text, or a newer request, makes this reply stale.
    if (!view || view->m_aiGeneration != generation || view->query() != query)
        co_return;
    view->showAISuggestion(LauncherAIPlanner::parse(reply, allowlist), query);
}

void LauncherView::showAISuggestion(const LauncherAIPlanner::Plan &plan, const QString &forQuery)
{
    if (forQuery != query())
        return;
    QList<LauncherResult> rows = results();
    rows.prepend(LauncherRowActions::aiRow(plan, m_coordinator));
    setRows(std::move(rows));
    select(0);
}

} // namespace Pelk
