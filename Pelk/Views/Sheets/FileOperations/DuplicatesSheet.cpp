/*
 * Runs a duplicate search without blocking the window and shows each group found as a card.
 * startScan passes the root, the chosen strategy and a token to the scan coroutine, which awaits
 * the service, stores the groups in m_groups and has the cards rebuilt. Cards are made lazily:
 * m_cardsShown counts the groups that have one, and scrolling near the end adds more. A Trash
 * button moves its file on the I/O pool and calls run() after a success. Both coroutines check
 * after waiting that the sheet still exists before they touch a member.
 */
#include "DuplicatesSheet.h"

#include "SheetChrome.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/FileOperations/NewItems.h"
#include "Platform/FileManagerReveal.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/Trash.h"
#include "Platform/WorkPool.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/SymbolLabel.h"
#include "Views/FileList/FileRowTexts.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace Pelk {

namespace {
// Cards are made as the list scrolls near its end, this many at a time.
constexpr int cardBatch = 100;
// The page drawn before each copy's path, about as tall as the caption's line.
constexpr int documentSide = 12;

// For showing only: Reveal and Trash work from the URL itself, not from this text.
QString pathText(const QUrl &url)
{
    return FileNameCodec::display(FileNameCodec::localPath(url));
}

// A group's card: a faint rounded fill in the colours of the theme of the moment. The fill is
// the card's window colour, so that the colours of the texts and buttons on it, made from the
// card's palette, are legible on the card itself.
class DuplicateCard : public QWidget
{
public:
    explicit DuplicateCard(QWidget *parent) : QWidget(parent)
    {
        PaletteFollower::follow(this, QStringLiteral("cardFill"), [](QWidget *target, const QPalette &inherited) {
            const QColor window = inherited.color(QPalette::Active, QPalette::Window);
            const QColor fill = PelkContrast::over(PelkColor::withAlpha(PelkColor::tertiary(inherited), 0.3), window);
            QPalette own = target->palette();
            // Setting a palette sends the widget a palette change, so an unchanged fill is left
            // alone.
            if (own.isBrushSet(QPalette::Active, QPalette::Window) && own.color(QPalette::Active, QPalette::Window) == fill)
                return;
            // paintEvent reads the colour of the current group, so the three groups share one fill
            // and the card looks the same in an inactive or disabled window.
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                own.setColor(group, QPalette::Window, fill);
            target->setPalette(own);
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Window));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};
} // namespace

DuplicatesSheet::DuplicatesSheet(AppState *app, QUrl initialRoot, QWidget *parent)
    : ScanSheet(std::move(initialRoot),
                {QStringLiteral("Find duplicates sheet"), QStringLiteral("Find Duplicates"), QStringLiteral("duplicates.scan"),
                 QStringLiteral("duplicates.summary")},
                parent)
    , m_app(app)
    , m_strategy(new QComboBox(this))
    , m_results(new QScrollArea(this))
{
    m_strategy->setObjectName(QStringLiteral("duplicates.strategy"));
    m_strategy->setAccessibleName(QStringLiteral("Strategy"));
    m_strategy->addItem(QStringLiteral("Name + Size"), int(DuplicatesService::Strategy::NameAndSize));
    m_strategy->addItem(QStringLiteral("Content Hash"), int(DuplicatesService::Strategy::ContentHash));
    addControl(m_strategy);

    auto *content = new QWidget;
    m_cards = new QVBoxLayout(content);
    m_cards->setContentsMargins(8, 8, 8, 8);
    m_cards->setSpacing(8);
    m_statusRow = new QWidget(content);
    auto *status = new QHBoxLayout(m_statusRow);
    status->setContentsMargins(12, 12, 12, 12);
    m_busy = new QProgressBar(m_statusRow);
    // A range of 0 to 0 makes the bar a busy indicator without a percentage.
    m_busy->setRange(0, 0);
    m_busy->setFixedSize(60, 8);
    m_busy->setTextVisible(false);
    status->addWidget(m_busy);
    m_status = SheetChrome::caption(QString(), m_statusRow);
    m_status->setObjectName(QStringLiteral("duplicates.status"));
    status->addWidget(m_status);
    status->addStretch(1);
    // The status row stays first and the stretch added next stays last. Cards go between them, and
    // showGroups and addCards count on these positions.
    m_cards->addWidget(m_statusRow);
    m_cards->addStretch(1);
    m_results->setWidget(content);
    m_results->setWidgetResizable(true);
    m_results->setFrameShape(QFrame::NoFrame);
    m_results->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_results->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResults(m_results);

    // More cards are made within 200 pixels of the end: with a maximum of 5000, from a value of
    // 4800 on. Once each group has its card, addCards does nothing.
    connect(m_results->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= m_results->verticalScrollBar()->maximum() - 200)
            addCards(cardBatch);
    });
    refresh();
}

DuplicatesService::Strategy DuplicatesSheet::strategy() const
{
    return DuplicatesService::Strategy(m_strategy->currentData().toInt());
}

void DuplicatesSheet::setStrategy(DuplicatesService::Strategy strategy)
{
    // Finds the entry by its stored value, so the order of the entries in the box does not matter.
    m_strategy->setCurrentIndex(m_strategy->findData(int(strategy)));
}

QString DuplicatesSheet::statusText() const
{
    // isHidden reports the row's own flag, so the text is right even while the sheet itself is not
    // on screen.
    return m_statusRow->isHidden() ? QString() : m_status->text();
}

// Sums over m_groups, not over the cards made so far, so the total does not change while
// scrolling. Two groups with 10 and 30 redundant bytes count as 2 groups and 40 bytes.
QString DuplicatesSheet::summary() const
{
    qint64 reclaimable = 0;
    for (const DuplicateGroup &group : m_groups)
        reclaimable += group.totalRedundantBytes;
    return QStringLiteral("%1 groups · %2 reclaimable").arg(m_groups.size()).arg(FileRowText::byteCount(reclaimable));
}

QString DuplicatesSheet::groupHeader(const DuplicateGroup &group)
{
    return QStringLiteral("%1 copies").arg(group.entries.size());
}

// The strategy is read once here and passed by value, so a change in the box does not affect a
// scan already started. The coroutine goes on after its returned task is dropped.
void DuplicatesSheet::startScan(quint64 generation, QUrl root, CancellationToken token)
{
    scan(generation, std::move(root), strategy(), std::move(token));
}

// The groups are emptied first, so showGroups removes the cards and finds none to add.
void DuplicatesSheet::clearResults()
{
    m_groups.clear();
    showGroups();
}

// The parameters are taken by value because the coroutine's frame must own them across the wait.
QCoro::Task<> DuplicatesSheet::scan(quint64 generation, QUrl root, DuplicatesService::Strategy strategy, CancellationToken token)
{
    QPointer<DuplicatesSheet> self(this);
    // One service per scan; the frame keeps it alive until its work has ended.
    auto service = std::make_shared<DuplicatesService>();
    QFuture<QList<DuplicateGroup>> found = service->find({root}, strategy, token);
    Outcome<QList<DuplicateGroup>> outcome = co_await outcomeOf(found);
    // Only the current scan speaks: a cancelled or replaced one ends silently.
    if (!self || !isCurrentScan(generation))
        co_return;
    // Without a value, or after a cancel, m_groups stays as it was. The cards are rebuilt either
    // way, before finishScan receives the failure.
    if (outcome.value && !token.isCancelled())
        m_groups = std::move(*outcome.value);
    showGroups();
    finishScan(outcome.failure);
}

// Must follow each change of m_groups, since m_cardsShown is an index into it. With three cards
// the layout holds five items, so the loop runs three times and leaves the status row and the
// stretch.
void DuplicatesSheet::showGroups()
{
    while (m_cards->count() > 2) {
        QLayoutItem *item = m_cards->takeAt(1);
        // takeAt only detaches the item, and deleting a layout item does not delete its widget, so
        // both are deleted here.
        delete item->widget();
        delete item;
    }
    m_cardsShown = 0;
    addCards(cardBatch);
}

// Continues where the last batch ended and stops at the last group: 250 groups get their cards in
// batches of 100, 100 and 50. Each card goes in just before the stretch, which keeps the groups in
// order.
void DuplicatesSheet::addCards(int count)
{
    const int until = std::min<int>(int(m_groups.size()), m_cardsShown + count);
    for (; m_cardsShown < until; ++m_cardsShown)
        m_cards->insertWidget(m_cards->count() - 1, card(m_groups.at(m_cardsShown)));
}

// The labels and buttons are children of the box, so showGroups removes a whole card by deleting
// that one widget.
QWidget *DuplicatesSheet::card(const DuplicateGroup &group)
{
    auto *box = new DuplicateCard(m_cards->parentWidget());
    box->setObjectName(QStringLiteral("duplicateCard"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    auto *header = new QHBoxLayout;
    QLabel *copies = SheetChrome::caption(groupHeader(group), box);
    QFont bold = copies->font();
    bold.setWeight(QFont::DemiBold);
    copies->setFont(bold);
    header->addWidget(copies);
    header->addWidget(SheetChrome::caption(QStringLiteral("· ") + FileRowText::byteCount(group.totalRedundantBytes)
                                               + QStringLiteral(" reclaimable"), box, true));
    header->addStretch(1);
    column->addLayout(header);
    for (const QUrl &entry : group.entries) {
        auto *row = new QHBoxLayout;
        // Drawn, not a character: a row's mark never waits on a font that has the glyph.
        QLabel *doc = symbolLabel(PelkSymbol::Name::doc, PelkToken::secondary, documentSide, box);
        doc->setObjectName(QStringLiteral("duplicateDocument"));
        row->addWidget(doc);
        row->addWidget(SheetChrome::monoPath(pathText(entry), 11, box), 1);
        auto *revealButton = new QPushButton(QStringLiteral("Reveal"), box);
        auto *trashButton = new QPushButton(QStringLiteral("Trash"), box);
        for (QPushButton *button : {revealButton, trashButton}) {
            // In a dialog push buttons are auto-default, so without this Enter could press a
            // Reveal or Trash button.
            button->setAutoDefault(false);
            button->setFont(PelkFont::caption(button->font()));
            row->addWidget(button);
        }
        PaletteFollower::setTextColour(trashButton, PelkToken::danger);
        connect(revealButton, &QPushButton::clicked, this, [this, entry] { reveal(entry); });
        // The URL is captured as a copy, because the group it comes from can be replaced while the
        // card still exists.
        connect(trashButton, &QPushButton::clicked, this, [this, entry] { trash(entry); });
        column->addLayout(row);
    }
    return box;
}

// The status row stands in for the cards and shows only while there are no groups. Its text is set
// even when the row is hidden, which is why statusText checks the row first.
void DuplicatesSheet::refreshResults()
{
    const bool empty = m_groups.isEmpty();
    m_statusRow->setVisible(empty);
    m_busy->setVisible(isRunning() && empty);
    m_status->setText(isRunning() ? QStringLiteral("Scanning…") : QStringLiteral("No duplicates yet."));
    SheetChrome::setToken(m_status, isRunning() ? PelkToken::primary : PelkToken::secondary);
    footer()->setText(summary());
}

void DuplicatesSheet::reveal(const QUrl &url)
{
    // The parent folder is found from the text alone, without reading the disk: "/home/a/x.txt/.."
    // becomes "/home/a".
    const QUrl folder = FileNameCodec::fileUrl(QDir::cleanPath(FileNameCodec::localPath(url) + QStringLiteral("/..")));
    // The first pane's active tab goes to the folder if there is one. The file manager is asked in
    // either case, also without an AppState.
    if (m_app && !m_app->panes().isEmpty()) {
        if (TabState *tab = m_app->panes().constFirst()->activeTab())
            tab->navigate(folder);
    }
    FileManagerReveal::reveal({url});
}

void DuplicatesSheet::trash(const QUrl &url)
{
    moveToTrash(url);
}

QCoro::Task<> DuplicatesSheet::moveToTrash(QUrl url)
{
    QPointer<DuplicatesSheet> self(this);
    QFuture<QString> moved = WorkPool::run(WorkPool::io(), [url] {
        // An exception is turned into its message on the worker, so the sheet gets a plain string
        // in which empty means success.
        try {
            Trash::moveToTrash(FileNameCodec::localPath(url));
        } catch (...) {
            return NewItems::describe(std::current_exception());
        }
        return QString();
    });
    const QString failure = co_await WorkPool::joining(moved);
    if (!self)
        co_return;
    // No card is removed by hand here: a success calls run(), while a failure leaves the list
    // alone and shows the message. trashFinished follows both and does not say which it was.
    if (failure.isEmpty())
        run();
    else
        setFailure(failure);
    Q_EMIT trashFinished();
}

} // namespace Pelk
