/*
 * Builds a small dialog that takes a name and creates an empty file in a fixed folder. The button
 * and Return both lead to create(), which hands the typed text to the coroutine run(). That does
 * the disk work on the I/O pool, then either shows the error and leaves the dialog open, or
 * updates the selection, announces the file and accepts. m_working spans the whole attempt, so one
 * runs at a time.
 */
#include "NewFileSheet.h"

#include "SheetChrome.h"

#include "Models/AppState/AppState.h"
#include "Models/FileOperations/NewItems.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QCoro/QCoroFuture>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pelk {

NewFileSheet::NewFileSheet(AppState *app, QUrl parentFolder, QWidget *parent)
    : QDialog(parent)
    , m_app(app)
    , m_parent(std::move(parentFolder))
    , m_field(new QLineEdit(QStringLiteral("untitled"), this))
    , m_error(SheetChrome::messageLine(SheetChrome::Tone::failure, this))
{
    QVBoxLayout *column = SheetChrome::column(this, QStringLiteral("New file sheet"), 480);
    SheetChrome::titleBar(column, QStringLiteral("New File"), this);
    column->addWidget(SheetChrome::divider(this));

    auto *fields = new QVBoxLayout;
    fields->setSpacing(12);
    auto *folder = new QVBoxLayout;
    folder->setSpacing(4);
    folder->addWidget(SheetChrome::heading(QStringLiteral("Folder"), this));
    QLabel *path = SheetChrome::monoPath(FileNameCodec::display(FileNameCodec::localPath(m_parent)), 12, this);
    SheetChrome::setSecondary(path);
    folder->addWidget(path);
    fields->addLayout(folder);

    auto *name = new QVBoxLayout;
    name->setSpacing(4);
    name->addWidget(SheetChrome::heading(QStringLiteral("Filename"), this));
    m_field->setObjectName(QStringLiteral("newFile.name"));
    m_field->setPlaceholderText(QStringLiteral("name"));
    m_field->setAccessibleName(QStringLiteral("Filename"));
    name->addWidget(m_field);
    QLabel *hint = SheetChrome::caption(QStringLiteral("Type the full name including extension. Leave blank if you don't want one."), this, true);
    hint->setFont(PelkFont::caption2(hint->font()));
    hint->setWordWrap(true);
    name->addWidget(hint);
    fields->addLayout(name);
    fields->addWidget(m_error);
    column->addWidget(SheetChrome::band(fields, 12, this));

    m_create = SheetChrome::buttonBar(column, this, QStringLiteral("Create"));
    connect(m_create, &QPushButton::clicked, this, &NewFileSheet::create);
    // Return in the field creates even when the button is disabled: the validator words why.
    connect(m_field, &QLineEdit::returnPressed, this, &NewFileSheet::create);
    // The test trims, so a name of three spaces disables the button just as an empty one does. The
    // text that create() passes on is not trimmed.
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_create->setEnabled(!text.trimmed().isEmpty()); });
    m_field->selectAll();
}

QString NewFileSheet::errorText() const
{
    return m_error->accessibleDescription();
}

void NewFileSheet::create()
{
    // The button stays enabled and Return keeps working while the pool is busy, so this flag is
    // what drops a second trigger.
    if (m_working)
        return;
    m_working = true;
    // A QCoro task starts at once and runs on without its handle, so the result can be discarded.
    run(m_field->text());
}

QCoro::Task<> NewFileSheet::run(QString typed)
{
    // The dialog may be destroyed during the wait; this pointer then turns null, and run() stops
    // before it touches a member.
    QPointer<NewFileSheet> self(this);
    // Copied so that the pool lambda does not capture the dialog.
    const QUrl parentFolder = m_parent;
    QFuture<NewItems::FileOutcome> work = WorkPool::run(WorkPool::io(), [parentFolder, typed] {
        return NewItems::createEmptyFile(parentFolder, typed);
    });
    const NewItems::FileOutcome outcome = co_await WorkPool::joining(work);
    if (!self)
        co_return;
    m_working = false;
    if (!outcome.created) {
        SheetChrome::setMessage(m_error, outcome.error);
        Q_EMIT attemptFinished();
        co_return;
    }
    // The app pointer may be null; the file is still announced, but no selection is set.
    if (m_app)
        m_app->setSelectedURLs({*outcome.created});
    SheetChrome::setMessage(m_error, std::nullopt);
    Q_EMIT fileCreated(*outcome.created);
    Q_EMIT attemptFinished();
    accept();
}

} // namespace Pelk
