/*
 * Shows a dialog that names a new folder and lists the items to be moved into it. createAndMove()
 * checks the name and the m_working flag, then run() passes copies of the folder, name and item
 * list to the I/O pool and turns the outcome into signals, an error line and a list of failures.
 * An attempt can create the folder and still fail for some items, so the folder is announced
 * separately from success, and the dialog closes on full success alone.
 */
#include "NewFolderWithSelectionSheet.h"

#include "SheetChrome.h"

#include "Models/FileOperations/NewItems.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Pelk {

namespace {

// Builds a scrollable list of the items' names, at most 160 pixels high. The rows widget starts
// without a parent and is owned by the scroll area once setWidget() takes it.
QWidget *itemsBox(const QList<QUrl> &urls, QWidget *parent)
{
    auto *rows = new QWidget;
    auto *list = new QVBoxLayout(rows);
    list->setContentsMargins(8, 8, 8, 8);
    list->setSpacing(2);
    for (const QUrl &url : urls) {
        // Cleaning drops a trailing slash, which would otherwise leave an empty last section:
        // "/a/b/" becomes "/a/b", and the section after the last slash is "b".
        const QString leaf = QDir::cleanPath(FileNameCodec::display(FileNameCodec::localPath(url))).section(u'/', -1);
        list->addWidget(SheetChrome::monoPath(leaf, 11, rows));
    }
    // Takes up the spare height, so that a short list stays at the top.
    list->addStretch(1);
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("newFolder.items"));
    scroll->setWidget(rows);
    // Lets the rows widget follow the viewport's width, which matters because sideways scrolling
    // is turned off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(160);
    // The colour is worked out from the palette handed in, not fixed once here. HexArgb keeps the
    // 0.2 alpha in the colour's name; the default name format would drop it.
    PaletteFollower::setStyleSheet(scroll, [](const QPalette &inherited) {
        return QStringLiteral("QScrollArea { border-radius: 6px; background: %1; }")
            .arg(PelkColor::withAlpha(PelkColor::tertiary(inherited), 0.2).name(QColor::HexArgb));
    });
    return scroll;
}

} // namespace

// The failure layout is installed on the failure box in the initialiser list, so the box has to be
// declared before the layout in the class.
NewFolderWithSelectionSheet::NewFolderWithSelectionSheet(QUrl parentFolder, QList<QUrl> urls, QWidget *parent)
    : QDialog(parent)
    , m_parent(std::move(parentFolder))
    , m_urls(std::move(urls))
    , m_field(new QLineEdit(QStringLiteral("New Folder"), this))
    , m_error(SheetChrome::messageLine(SheetChrome::Tone::failure, this))
    , m_failureBox(new QWidget(this))
    , m_failureLines(new QVBoxLayout(m_failureBox))
{
    QVBoxLayout *column = SheetChrome::column(this, QStringLiteral("New folder with selection sheet"), 520);
    SheetChrome::titleBar(column, QStringLiteral("New Folder with Selection"), this);
    column->addWidget(SheetChrome::divider(this));

    auto *fields = new QVBoxLayout;
    fields->setSpacing(12);
    auto *where = new QVBoxLayout;
    where->setSpacing(4);
    where->addWidget(SheetChrome::heading(QStringLiteral("Parent folder"), this));
    QLabel *path = SheetChrome::monoPath(FileNameCodec::display(FileNameCodec::localPath(m_parent)), 12, this);
    SheetChrome::setSecondary(path);
    where->addWidget(path);
    fields->addLayout(where);

    auto *name = new QVBoxLayout;
    name->setSpacing(4);
    name->addWidget(SheetChrome::heading(QStringLiteral("Folder name"), this));
    m_field->setObjectName(QStringLiteral("newFolder.name"));
    m_field->setPlaceholderText(QStringLiteral("name"));
    m_field->setAccessibleName(QStringLiteral("Folder name"));
    name->addWidget(m_field);
    fields->addLayout(name);

    auto *items = new QVBoxLayout;
    items->setSpacing(4);
    m_heading = SheetChrome::heading(QStringLiteral("Items to move (%1)").arg(m_urls.size()), this);
    items->addWidget(m_heading);
    items->addWidget(itemsBox(m_urls, this));
    fields->addLayout(items);
    fields->addWidget(m_error);

    m_failureLines->setContentsMargins(0, 0, 0, 0);
    m_failureLines->setSpacing(2);
    QLabel *failuresHeading = SheetChrome::caption(QStringLiteral("Some items couldn't be moved:"), m_failureBox);
    QFont bold = failuresHeading->font();
    bold.setWeight(QFont::DemiBold);
    failuresHeading->setFont(bold);
    SheetChrome::setToken(failuresHeading, SheetChrome::toneToken(SheetChrome::Tone::warning));
    // This heading must stay the layout's first entry: showFailures() keeps index 0 and replaces
    // what follows it.
    m_failureLines->addWidget(failuresHeading);
    // Stays hidden until an attempt reports items that could not be moved.
    m_failureBox->hide();
    fields->addWidget(m_failureBox);
    column->addWidget(SheetChrome::band(fields, 12, this));

    // "&&": a lone "&" would make the M a mnemonic and vanish from the title.
    m_create = SheetChrome::buttonBar(column, this, QStringLiteral("Create && Move"));
    m_create->setAccessibleName(QStringLiteral("Create & Move"));
    m_field->selectAll();
    connect(m_create, &QPushButton::clicked, this, &NewFolderWithSelectionSheet::createAndMove);
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_create->setEnabled(!text.trimmed().isEmpty()); });
}

QString NewFolderWithSelectionSheet::errorText() const
{
    return m_error->accessibleDescription();
}

QString NewFolderWithSelectionSheet::itemsHeading() const
{
    return m_heading->text();
}

void NewFolderWithSelectionSheet::createAndMove()
{
    // The method is public, so it checks the name itself instead of relying on the button's state.
    // Typing during an attempt can enable the button again, and m_working then turns the extra
    // click away.
    if (m_working || m_field->text().trimmed().isEmpty())
        return;
    m_working = true;
    m_create->setEnabled(false);
    run(m_field->text());
}

// Carries out one attempt. The dialog may be gone when the wait ends, so the guarded pointer is
// tested before any member is used, and the pool lambda works on copies alone.
QCoro::Task<> NewFolderWithSelectionSheet::run(QString typed)
{
    QPointer<NewFolderWithSelectionSheet> self(this);
    const QUrl parentFolder = m_parent;
    const QList<QUrl> urls = m_urls;
    QFuture<NewItems::FolderOutcome> work = WorkPool::run(WorkPool::io(), [parentFolder, typed, urls] {
        return NewItems::createFolderAndMove(parentFolder, typed, urls);
    });
    const NewItems::FolderOutcome outcome = co_await WorkPool::joining(work);
    if (!self)
        co_return;
    m_working = false;
    // Recomputed from the field instead of simply enabled, since the name may have been cleared
    // during the wait.
    m_create->setEnabled(!m_field->text().trimmed().isEmpty());
    // Comes before the success test, because the folder can exist even though some moves failed,
    // and listeners need to hear of it in both cases.
    if (outcome.folderCreated)
        Q_EMIT folderCreated(outcome.folder);
    // Filled in before attemptFinished is emitted, so a listener that reads partialFailures() then
    // sees this attempt's lines.
    if (!outcome.partialFailures.isEmpty()) {
        m_failures = outcome.partialFailures;
        showFailures();
    }
    if (!outcome.succeeded()) {
        SheetChrome::setMessage(m_error, outcome.error);
        Q_EMIT attemptFinished();
        co_return;
    }
    SheetChrome::setMessage(m_error, std::nullopt);
    Q_EMIT attemptFinished();
    accept();
}

// Rebuilds the lines below the heading from m_failures, so that a repeated attempt does not add to
// the lines of the one before.
void NewFolderWithSelectionSheet::showFailures()
{
    // Entries move up as they are taken, so index 1 is the next one each time: with a heading and
    // two lines the count goes 3, 2, 1 and the loop stops at the heading. takeAt() gives up
    // ownership, so both the label and its layout item are deleted here.
    while (m_failureLines->count() > 1) {
        QLayoutItem *item = m_failureLines->takeAt(1);
        delete item->widget();
        delete item;
    }
    for (const QString &line : std::as_const(m_failures)) {
        QLabel *text = SheetChrome::caption(line, m_failureBox, true);
        text->setFont(PelkFont::caption2(text->font()));
        text->setWordWrap(true);
        m_failureLines->addWidget(text);
    }
    m_failureBox->show();
}

} // namespace Pelk
