/*
 * Provides the common frame and scan lifecycle for sheets that scan a folder; a subclass supplies
 * the scan and its results through startScan(), clearResults() and refreshResults(). run() cancels
 * the previous scan, takes a new generation and calls startScan(), and the subclass reports back
 * through finishScan(). Cancelling both signals the token and invalidates the generation, so work
 * that stops late no longer counts as current. State changes go through refresh(), which updates
 * the button, the failure line and the subclass's parts.
 */
#include "ScanSheet.h"

#include "Platform/FolderChooser.h"
#include "SheetChrome.h"

#include "Models/FileOperations/NewItems.h"
#include "Platform/FileNameCodec.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pelk {

namespace {
QString pathText(const QUrl &url)
{
    return FileNameCodec::display(FileNameCodec::localPath(url));
}
} // namespace

ScanSheet::ScanSheet(QUrl initialRoot, const Names &names, QWidget *parent)
    : QDialog(parent)
    , m_root(std::move(initialRoot))
    , m_scan(new QPushButton(QStringLiteral("Scan"), this))
    , m_errorLine(SheetChrome::messageLine(SheetChrome::Tone::failure, this))
{
    // The constructor does not call refresh(), because that reaches refreshResults(), which is
    // pure virtual until the subclass is built. The initial texts and visibility are therefore set
    // by hand.
    m_column = SheetChrome::column(this, names.accessibleName, 640, 480);
    SheetChrome::titleBar(m_column, names.title, this);
    m_column->addWidget(SheetChrome::divider(this));

    m_controls = new QHBoxLayout;
    m_controls->setSpacing(12);
    auto *folder = new QVBoxLayout;
    folder->setSpacing(2);
    folder->addWidget(SheetChrome::caption(QStringLiteral("Folder"), this, true));
    m_rootPath = SheetChrome::monoPath(pathText(m_root), 11, this);
    folder->addWidget(m_rootPath);
    m_controls->addLayout(folder, 1);
    auto *choose = new QPushButton(QStringLiteral("Choose…"), this);
    choose->setAutoDefault(false);
    m_controls->addWidget(choose);
    m_scan->setObjectName(names.scanObjectName);
    // Return starts a scan; the other two buttons give up auto-default so that they cannot take
    // that key.
    m_scan->setDefault(true);
    m_controls->addWidget(m_scan);
    m_column->addWidget(SheetChrome::band(m_controls, 12, this));
    m_column->addWidget(SheetChrome::divider(this));

    auto *errorHolder = new QVBoxLayout;
    errorHolder->addWidget(m_errorLine);
    m_errorBand = SheetChrome::band(errorHolder, 8, this);
    m_errorBand->setVisible(false);
    m_column->addWidget(m_errorBand);
    m_column->addWidget(SheetChrome::divider(this));

    auto *footer = new QHBoxLayout;
    m_footer = SheetChrome::caption(QString(), this, true);
    m_footer->setObjectName(names.footerObjectName);
    footer->addWidget(m_footer);
    footer->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setAutoDefault(false);
    footer->addWidget(close);
    m_column->addWidget(SheetChrome::band(footer, 12, this));

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(choose, &QPushButton::clicked, this, &ScanSheet::pick);
    connect(m_scan, &QPushButton::clicked, this, &ScanSheet::scanOrCancel);
}

ScanSheet::~ScanSheet()
{
    // m_cancel is empty until the first run(). Only the token is signalled here: the subclass part
    // is already destroyed, so its hooks must not be called.
    if (m_cancel)
        m_cancel->cancel();
}

void ScanSheet::addControl(QWidget *control)
{
    // Inserting at the Scan button's index keeps controls in the order they were added.
    m_controls->insertWidget(m_controls->indexOf(m_scan), control);
}

void ScanSheet::addBand(QWidget *band)
{
    m_column->insertWidget(m_column->indexOf(m_errorBand), band);
}

void ScanSheet::setResults(QWidget *results)
{
    // The error band is the fixed point of the column: bands go in before it, results straight
    // after it, above the divider and footer.
    m_column->insertWidget(m_column->indexOf(m_errorBand) + 1, results, 1);
}

void ScanSheet::setRoot(const QUrl &root)
{
    m_root = root;
    SheetChrome::setPath(m_rootPath, pathText(root));
    // What was found under the previous folder goes at once.
    clearResults();
    refresh();
}

QString ScanSheet::errorText() const
{
    return m_error.value_or(QString());
}

void ScanSheet::pick()
{
    if (const std::optional<QUrl> chosen = FolderChooser::chooseFolder(m_root, QStringLiteral("Choose Folder"), QStringLiteral("Choose")))
        setRoot(*chosen);
}

void ScanSheet::scanOrCancel()
{
    if (m_running)
        cancel();
    else
        run();
}

void ScanSheet::run()
{
    if (m_cancel)
        m_cancel->cancel();
    // Each scan gets its own source, so cancelling an old scan does not touch the token of the new
    // one.
    m_cancel.emplace();
    const quint64 generation = m_generation.begin();
    m_error.reset();
    // Set before startScan(), which may call finishScan() before returning; setting it afterwards
    // would leave the sheet marked as running.
    m_running = true;
    clearResults();
    refresh();
    startScan(generation, m_root, m_cancel->token());
}

void ScanSheet::cancel()
{
    if (m_cancel)
        m_cancel->cancel();
    // The cancelled scan is no longer current and is not expected to call finishScan(), so the
    // running state is cleared here and scanFinished is not emitted.
    m_generation.invalidate();
    m_running = false;
    refresh();
}

// Does not check the generation itself. Callers must test isCurrentScan() first, or a stale scan
// would clear the running state of a newer one.
void ScanSheet::finishScan(std::optional<QString> failure)
{
    m_running = false;
    m_error = std::move(failure);
    refresh();
    Q_EMIT scanFinished();
}

void ScanSheet::setFailure(std::optional<QString> failure)
{
    m_error = std::move(failure);
    refresh();
}

void ScanSheet::refresh()
{
    m_scan->setText(m_running ? QStringLiteral("Cancel") : QStringLiteral("Scan"));
    SheetChrome::setMessage(m_errorLine, m_error);
    m_errorBand->setVisible(m_error.has_value());
    refreshResults();
}

QString ScanSheet::describe(std::exception_ptr error)
{
    return NewItems::describe(std::move(error));
}

void ScanSheet::hideEvent(QHideEvent *event)
{
    // Close rejects the dialog, which hides it, so this is where closing ends a running scan.
    if (m_cancel)
        m_cancel->cancel();
    m_generation.invalidate();
    QDialog::hideEvent(event);
}

} // namespace Pelk
