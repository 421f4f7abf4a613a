#include "DuplicatesSheet.h"

#include "Platform/FolderChooser.h"
#include "SheetChrome.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/FileOperations/NewItems.h"
#include "Platform/FileManagerReveal.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Trash.h"
#include "Platform/WorkPool.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/FileList/FileRowTexts.h"

#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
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

QString pathText(const QUrl &url)
{
    return FileNameCodec::display(FileNameCodec::localPath(url));
}
} // namespace

DuplicatesSheet::DuplicatesSheet(AppState *app, QUrl initialRoot, QWidget *parent)
    : QDialog(parent)
    , m_app(app)
    , m_root(std::move(initialRoot))
    , m_strategy(new QComboBox(this))
    , m_scan(new QPushButton(QStringLiteral("Scan"), this))
    , m_errorLine(SheetChrome::messageLine(SheetChrome::Tone::failure, this))
    , m_results(new QScrollArea(this))
{
    QVBoxLayout *column = SheetChrome::column(this, QStringLiteral("Find duplicates sheet"), 640, 480);
    SheetChrome::titleBar(column, QStringLiteral("Find Duplicates"), this);
    column->addWidget(SheetChrome::divider(this));

    auto *controls = new QHBoxLayout;
    controls->setSpacing(12);
    auto *folder = new QVBoxLayout;
    folder->setSpacing(2);
    folder->addWidget(SheetChrome::caption(QStringLiteral("Folder"), this, true));
    m_rootPath = SheetChrome::monoPath(pathText(m_root), 11, this);
    folder->addWidget(m_rootPath);
    controls->addLayout(folder, 1);
    auto *choose = new QPushButton(QStringLiteral("Choose…"), this);
    choose->setAutoDefault(false);
    controls->addWidget(choose);
    m_strategy->setObjectName(QStringLiteral("duplicates.strategy"));
    m_strategy->setAccessibleName(QStringLiteral("Strategy"));
    m_strategy->addItem(QStringLiteral("Name + Size"), int(DuplicatesService::Strategy::NameAndSize));
    m_strategy->addItem(QStringLiteral("Content Hash"), int(DuplicatesService::Strategy::ContentHash));
    controls->addWidget(m_strategy);
    m_scan->setObjectName(QStringLiteral("duplicates.scan"));
    m_scan->setDefault(true);
    controls->addWidget(m_scan);
    column->addWidget(SheetChrome::band(controls, 12, this));
    column->addWidget(SheetChrome::divider(this));

    auto *errorHolder = new QVBoxLayout;
    errorHolder->addWidget(m_errorLine);
    QWidget *errorBand = SheetChrome::band(errorHolder, 8, this);
    column->addWidget(errorBand);

    auto *content = new QWidget;
    m_cards = new QVBoxLayout(content);
    m_cards->setContentsMargins(8, 8, 8, 8);
    m_cards->setSpacing(8);
    m_statusRow = new QWidget(content);
    auto *status = new QHBoxLayout(m_statusRow);
    status->setContentsMargins(12, 12, 12, 12);
    m_busy = new QProgressBar(m_statusRow);
    m_busy->setRange(0, 0);
    m_busy->setFixedSize(60, 8);
    m_busy->setTextVisible(false);
    status->addWidget(m_busy);
    m_status = SheetChrome::caption(QString(), m_statusRow);
    m_status->setObjectName(QStringLiteral("duplicates.status"));
    status->addWidget(m_status);
    status->addStretch(1);
    m_cards->addWidget(m_statusRow);
    m_cards->addStretch(1);
    m_results->setWidget(content);
    m_results->setWidgetResizable(true);
    m_results->setFrameShape(QFrame::NoFrame);
    m_results->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_results->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_results, 1);
    column->addWidget(SheetChrome::divider(this));

    auto *footer = new QHBoxLayout;
    m_summary = SheetChrome::caption(QString(), this, true);
    m_summary->setObjectName(QStringLiteral("duplicates.summary"));
    footer->addWidget(m_summary);
    footer->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setAutoDefault(false);
    footer->addWidget(close);
    column->addWidget(SheetChrome::band(footer, 12, this));

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(choose, &QPushButton::clicked, this, &DuplicatesSheet::pick);
    connect(m_scan, &QPushButton::clicked, this, &DuplicatesSheet::scanOrCancel);
    connect(m_results->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= m_results->verticalScrollBar()->maximum() - 200)
            addCards(cardBatch);
    });
    m_errorLine->parentWidget()->setVisible(false);
    refresh();
}

DuplicatesSheet::~DuplicatesSheet()
{
    if (m_cancel)
        m_cancel->cancel();
}

void DuplicatesSheet::setRoot(const QUrl &root)
{
    m_root = root;
    SheetChrome::setPath(m_rootPath, pathText(root));
}

DuplicatesService::Strategy DuplicatesSheet::strategy() const
{
    return DuplicatesService::Strategy(m_strategy->currentData().toInt());
}

void DuplicatesSheet::setStrategy(DuplicatesService::Strategy strategy)
{
    m_strategy->setCurrentIndex(m_strategy->findData(int(strategy)));
}

QString DuplicatesSheet::errorText() const
{
    return m_error.value_or(QString());
}

QString DuplicatesSheet::statusText() const
{
    return m_statusRow->isHidden() ? QString() : m_status->text();
}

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

void DuplicatesSheet::pick()
{
    if (const std::optional<QUrl> chosen = FolderChooser::chooseFolder(m_root, QStringLiteral("Choose Folder"), QStringLiteral("Choose")))
        setRoot(*chosen);
}

void DuplicatesSheet::scanOrCancel()
{
    if (m_running)
        cancel();
    else
        run();
}

void DuplicatesSheet::run()
{
    if (m_cancel)
        m_cancel->cancel();
    m_cancel.emplace();
    const quint64 generation = m_generation.begin();
    m_groups.clear();
    m_error.reset();
    m_running = true;
    showGroups();
    scan(generation, m_root, strategy(), m_cancel->token());
}

void DuplicatesSheet::cancel()
{
    if (m_cancel)
        m_cancel->cancel();
    m_generation.invalidate();
    m_running = false;
    refresh();
}

QCoro::Task<> DuplicatesSheet::scan(quint64 generation, QUrl root, DuplicatesService::Strategy strategy, CancellationToken token)
{
    QPointer<DuplicatesSheet> self(this);
    // One service per scan; the frame keeps it alive until its work has ended.
    auto service = std::make_shared<DuplicatesService>();
    QFuture<QList<DuplicateGroup>> found = service->find({root}, strategy, token);
    std::optional<QList<DuplicateGroup>> groups;
    std::optional<QString> failure;
    try {
        groups = co_await found;
    } catch (const CancelledError &) {
    } catch (...) {
        failure = NewItems::describe(std::current_exception());
    }
    // Only the current scan speaks: a cancelled or replaced one ends silently.
    if (!self || !m_generation.isCurrent(generation))
        co_return;
    m_running = false;
    if (groups && !token.isCancelled())
        m_groups = *groups;
    m_error = failure;
    showGroups();
    Q_EMIT scanFinished();
}

void DuplicatesSheet::showGroups()
{
    while (m_cards->count() > 2) {
        QLayoutItem *item = m_cards->takeAt(1);
        delete item->widget();
        delete item;
    }
    m_cardsShown = 0;
    addCards(cardBatch);
    refresh();
}

void DuplicatesSheet::addCards(int count)
{
    const int until = std::min<int>(int(m_groups.size()), m_cardsShown + count);
    for (; m_cardsShown < until; ++m_cardsShown)
        m_cards->insertWidget(m_cards->count() - 1, card(m_groups.at(m_cardsShown)));
}

QWidget *DuplicatesSheet::card(const DuplicateGroup &group)
{
    auto *box = new QWidget(m_cards->parentWidget());
    box->setObjectName(QStringLiteral("duplicateCard"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#duplicateCard { border-radius: 6px; background: %1; }")
                           .arg(PelkColor::withAlpha(PelkColor::tertiary(palette()), 0.3).name(QColor::HexArgb)));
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
        QLabel *doc = SheetChrome::caption(QStringLiteral("▤"), box, true);
        row->addWidget(doc);
        row->addWidget(SheetChrome::monoPath(pathText(entry), 11, box), 1);
        auto *revealButton = new QPushButton(QStringLiteral("Reveal"), box);
        auto *trashButton = new QPushButton(QStringLiteral("Trash"), box);
        for (QPushButton *button : {revealButton, trashButton}) {
            button->setAutoDefault(false);
            button->setFont(PelkFont::caption(button->font()));
            row->addWidget(button);
        }
        SheetChrome::setColour(trashButton, SheetChrome::toneColour(SheetChrome::Tone::failure, this));
        QPalette buttonText = trashButton->palette();
        buttonText.setColor(QPalette::ButtonText, SheetChrome::toneColour(SheetChrome::Tone::failure, this));
        trashButton->setPalette(buttonText);
        connect(revealButton, &QPushButton::clicked, this, [this, entry] { reveal(entry); });
        connect(trashButton, &QPushButton::clicked, this, [this, entry] { trash(entry); });
        column->addLayout(row);
    }
    return box;
}

void DuplicatesSheet::refresh()
{
    m_scan->setText(m_running ? QStringLiteral("Cancel") : QStringLiteral("Scan"));
    const bool empty = m_groups.isEmpty();
    m_statusRow->setVisible(empty);
    m_busy->setVisible(m_running && empty);
    m_status->setText(m_running ? QStringLiteral("Scanning…") : QStringLiteral("No duplicates yet."));
    SheetChrome::setColour(m_status, m_running ? PelkColor::primary(palette()) : PelkColor::secondary(palette()));
    SheetChrome::setMessage(m_errorLine, m_error);
    m_errorLine->parentWidget()->setVisible(m_error.has_value());
    m_summary->setText(summary());
}

void DuplicatesSheet::reveal(const QUrl &url)
{
    const QUrl folder = FileNameCodec::fileUrl(QDir::cleanPath(FileNameCodec::localPath(url) + QStringLiteral("/..")));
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
        try {
            Trash::moveToTrash(FileNameCodec::localPath(url));
        } catch (...) {
            return NewItems::describe(std::current_exception());
        }
        return QString();
    });
    const QString failure = co_await moved;
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        run();
    } else {
        m_error = failure;
        refresh();
    }
    Q_EMIT trashFinished();
}

void DuplicatesSheet::hideEvent(QHideEvent *event)
{
    if (m_cancel)
        m_cancel->cancel();
    m_generation.invalidate();
    QDialog::hideEvent(event);
}

} // namespace Pelk
