#include "SizesSheet.h"

#include "Platform/FolderChooser.h"
#include "SheetChrome.h"
#include "SizesTreeView.h"

#include "Models/FileOperations/LatestValueRelay.h"
#include "Models/FileOperations/NewItems.h"
#include "Platform/FileNameCodec.h"
#include "Sizes/SizesService.h"
#include "Views/FileList/FileRowTexts.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pelk {

namespace {
QString pathText(const QUrl &url)
{
    return FileNameCodec::display(FileNameCodec::localPath(url));
}
} // namespace

SizesSheet::SizesSheet(QUrl initialRoot, QWidget *parent)
    : QDialog(parent)
    , m_root(std::move(initialRoot))
    , m_scan(new QPushButton(QStringLiteral("Scan"), this))
    , m_progressRow(new QWidget(this))
    , m_errorLine(SheetChrome::messageLine(SheetChrome::Tone::failure, this))
    , m_tree(new SizesTreeView(this))
{
    QVBoxLayout *column = SheetChrome::column(this, QStringLiteral("Folder sizes sheet"), 640, 480);
    SheetChrome::titleBar(column, QStringLiteral("Folder Sizes"), this);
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
    m_scan->setObjectName(QStringLiteral("sizes.scan"));
    m_scan->setDefault(true);
    controls->addWidget(m_scan);
    column->addWidget(SheetChrome::band(controls, 12, this));
    column->addWidget(SheetChrome::divider(this));

    auto *progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(12, 6, 12, 6);
    m_busy = new QProgressBar(m_progressRow);
    m_busy->setRange(0, 0);
    m_busy->setFixedSize(60, 8);
    m_busy->setTextVisible(false);
    progress->addWidget(m_busy);
    m_counts = SheetChrome::caption(QString(), m_progressRow);
    m_counts->setObjectName(QStringLiteral("sizes.progress"));
    progress->addWidget(m_counts);
    m_current = SheetChrome::caption(QString(), m_progressRow, true);
    m_current->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    progress->addWidget(m_current, 1);
    column->addWidget(m_progressRow);

    auto *errorHolder = new QVBoxLayout;
    errorHolder->addWidget(m_errorLine);
    column->addWidget(SheetChrome::band(errorHolder, 8, this));

    auto *results = new QVBoxLayout;
    results->setContentsMargins(0, 0, 0, 0);
    m_placeholder = SheetChrome::caption(QStringLiteral("Press Scan to compute sizes."), this, true);
    m_placeholder->setContentsMargins(12, 12, 12, 12);
    m_placeholder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    results->addWidget(m_placeholder);
    results->addWidget(m_tree, 1);
    auto *resultsHolder = new QWidget(this);
    resultsHolder->setLayout(results);
    column->addWidget(resultsHolder, 1);
    column->addWidget(SheetChrome::divider(this));

    auto *footer = new QHBoxLayout;
    m_footer = SheetChrome::caption(QString(), this, true);
    m_footer->setObjectName(QStringLiteral("sizes.footer"));
    footer->addWidget(m_footer);
    footer->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setAutoDefault(false);
    footer->addWidget(close);
    column->addWidget(SheetChrome::band(footer, 12, this));

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(choose, &QPushButton::clicked, this, &SizesSheet::pick);
    connect(m_scan, &QPushButton::clicked, this, &SizesSheet::scanOrCancel);
    refresh();
}

SizesSheet::~SizesSheet()
{
    if (m_cancel)
        m_cancel->cancel();
}

const std::optional<SizesNode> &SizesSheet::rootNode() const
{
    return m_tree->root();
}

void SizesSheet::setRoot(const QUrl &root)
{
    m_root = root;
    SheetChrome::setPath(m_rootPath, pathText(root));
    // The tree of the previous folder goes at once, with its total.
    m_tree->setRoot(std::nullopt);
    refresh();
}

QString SizesSheet::progressText() const
{
    return m_progressRow->isHidden() ? QString() : m_counts->text();
}

QString SizesSheet::footerText() const
{
    return m_footer->text();
}

QString SizesSheet::errorText() const
{
    return m_error.value_or(QString());
}

QString SizesSheet::placeholderText() const
{
    return m_placeholder->isHidden() ? QString() : m_placeholder->text();
}

void SizesSheet::pick()
{
    if (const std::optional<QUrl> chosen = FolderChooser::chooseFolder(m_root, QStringLiteral("Choose Folder"), QStringLiteral("Choose")))
        setRoot(*chosen);
}

void SizesSheet::scanOrCancel()
{
    if (m_running)
        cancel();
    else
        run();
}

void SizesSheet::run()
{
    if (m_cancel)
        m_cancel->cancel();
    m_cancel.emplace();
    const quint64 generation = m_generation.begin();
    m_tree->setRoot(std::nullopt);
    m_error.reset();
    m_running = true;
    m_progress = {};
    refresh();
    scan(generation, m_root, m_cancel->token());
}

void SizesSheet::cancel()
{
    if (m_cancel)
        m_cancel->cancel();
    m_generation.invalidate();
    m_running = false;
    refresh();
}

QCoro::Task<> SizesSheet::scan(quint64 generation, QUrl root, CancellationToken token)
{
    QPointer<SizesSheet> self(this);
    // Reports come once per file from the walk's thread; the newest reaches the screen once
    // per turn of the event loop, and only while this scan is the current one.
    auto relay = LatestValueRelay<SizesProgress>::make(this, [self, generation](const SizesProgress &progress) {
        if (self)
            self->showProgress(generation, progress);
    });
    auto service = std::make_shared<SizesService>();
    QFuture<SizesNode> measured = service->calculate(root, [relay](const SizesProgress &progress) { relay->publish(progress); }, token);
    std::optional<SizesNode> tree;
    std::optional<QString> failure;
    try {
        tree = co_await measured;
    } catch (const CancelledError &) {
    } catch (...) {
        failure = NewItems::describe(std::current_exception());
    }
    relay->close();
    if (!self || !m_generation.isCurrent(generation))
        co_return;
    m_running = false;
    m_error = failure;
    if (tree && !token.isCancelled())
        m_tree->setRoot(std::move(tree));
    refresh();
    Q_EMIT scanFinished();
}

void SizesSheet::showProgress(quint64 generation, const SizesProgress &progress)
{
    if (!m_generation.isCurrent(generation) || !m_running)
        return;
    m_progress = progress;
    refresh();
    Q_EMIT progressShown();
}

void SizesSheet::refresh()
{
    m_scan->setText(m_running ? QStringLiteral("Cancel") : QStringLiteral("Scan"));
    m_progressRow->setVisible(m_running);
    m_counts->setText(QStringLiteral("Scanned %1 files · %2").arg(m_progress.scanned).arg(FileRowText::byteCount(m_progress.bytesSoFar)));
    const QString current = m_progress.currentPath.isEmpty()
                              ? QString()
                              : QDir::cleanPath(pathText(m_progress.currentPath)).section(u'/', -1);
    m_current->setText(current);
    SheetChrome::setMessage(m_errorLine, m_error);
    m_errorLine->parentWidget()->setVisible(m_error.has_value());
    const std::optional<SizesNode> &node = m_tree->root();
    m_tree->setVisible(node.has_value());
    m_placeholder->setVisible(!node && !m_running);
    m_footer->setText(node ? QStringLiteral("Total: %1 · %2 items").arg(FileRowText::byteCount(node->totalBytes)).arg(node->itemCount)
                           : QString());
}

void SizesSheet::hideEvent(QHideEvent *event)
{
    if (m_cancel)
        m_cancel->cancel();
    m_generation.invalidate();
    QDialog::hideEvent(event);
}

} // namespace Pelk
