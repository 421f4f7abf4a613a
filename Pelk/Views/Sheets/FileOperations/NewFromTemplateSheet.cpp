/*
 * Runs a dialog with a template list on the left and the target folder, file name and preview on
 * the right. m_selectedID is the central state: select() changes it, selectedTemplate() resolves
 * it against m_templates, and updateCreate() derives the button, folder text and preview
 * visibility from it. The built-in templates are there from the start, and the first show starts a
 * pool read that adds the user's own. Creation and previews of templates without a body also run
 * on the pool, and each coroutine checks that the dialog still exists before it continues.
 */
#include "NewFromTemplateSheet.h"

#include "SheetChrome.h"

#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Models/AppState/SheetState.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pelk {

// The initialiser list relies on the declaration order: the preview box has to exist before the
// editor that is created inside it.
NewFromTemplateSheet::NewFromTemplateSheet(SheetState &sheets, QWidget *parent)
    : QDialog(parent)
    , m_sheets(sheets)
    , m_templates(FileTemplates::builtIns())
    , m_selectedID(QStringLiteral("txt"))
    , m_list(new QListWidget(this))
    , m_field(new QLineEdit(QStringLiteral("Untitled.txt"), this))
    , m_previewBox(new QWidget(this))
    , m_preview(new QPlainTextEdit(m_previewBox))
    , m_error(SheetChrome::messageLine(SheetChrome::Tone::failure, this))
{
    QVBoxLayout *column = SheetChrome::column(this, QStringLiteral("New file from template sheet"), 620, 360);
    SheetChrome::titleBar(column, QStringLiteral("New File from Template"), this);
    column->addWidget(SheetChrome::divider(this));

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    m_list->setObjectName(QStringLiteral("template.list"));
    m_list->setFixedWidth(240);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setAccessibleName(QStringLiteral("Templates"));
    middle->addWidget(m_list);
    middle->addWidget(SheetChrome::verticalDivider(this));

    auto *right = new QVBoxLayout;
    right->setSpacing(12);
    auto *folder = new QVBoxLayout;
    folder->setSpacing(4);
    folder->addWidget(SheetChrome::heading(QStringLiteral("Folder"), this));
    // Created empty; updateCreate() fills in the path at the end of the constructor and again
    // whenever the folder changes.
    m_folder = SheetChrome::monoPath(QString(), 12, this);
    SheetChrome::setSecondary(m_folder);
    folder->addWidget(m_folder);
    right->addLayout(folder);
    auto *name = new QVBoxLayout;
    name->setSpacing(4);
    name->addWidget(SheetChrome::heading(QStringLiteral("Filename"), this));
    m_field->setObjectName(QStringLiteral("template.name"));
    m_field->setPlaceholderText(QStringLiteral("name"));
    m_field->setAccessibleName(QStringLiteral("Filename"));
    name->addWidget(m_field);
    right->addLayout(name);
    auto *preview = new QVBoxLayout(m_previewBox);
    preview->setContentsMargins(0, 0, 0, 0);
    preview->setSpacing(4);
    preview->addWidget(SheetChrome::heading(QStringLiteral("Preview"), m_previewBox));
    m_preview->setObjectName(QStringLiteral("template.preview"));
    m_preview->setReadOnly(true);
    m_preview->setFont(PelkFont::mono(m_preview->font(), 11));
    m_preview->setMaximumHeight(160);
    m_preview->setFrameShape(QFrame::NoFrame);
    m_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    preview->addWidget(m_preview);
    right->addWidget(m_previewBox);
    right->addStretch(1);
    auto *rightBand = SheetChrome::band(right, 12, this);
    middle->addWidget(rightBand, 1);
    auto *middleHolder = new QWidget(this);
    middleHolder->setLayout(middle);
    column->addWidget(middleHolder, 1);

    QHBoxLayout *bar = nullptr;
    m_create = SheetChrome::buttonBar(column, this, QStringLiteral("Create"), &bar);
    // Placed before the buttons with a stretch of 1, so the message takes the bar's spare width.
    // Wrapping is turned off to keep it on one line there.
    bar->insertWidget(0, m_error, 1);
    m_error->setWordWrap(false);

    connect(m_create, &QPushButton::clicked, this, &NewFromTemplateSheet::create);
    connect(m_field, &QLineEdit::textChanged, this, &NewFromTemplateSheet::updateCreate);
    connect(&m_sheets, &SheetState::newFileFolderChanged, this, &NewFromTemplateSheet::updateCreate);
    // The list reports row -1 when it has no current row, hence the lower bound. Rows map to
    // m_templates by index, so the list and m_templates must keep the same order.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < m_templates.size())
            select(m_templates.at(row).id);
    });
    rebuildList();
    // Filled directly, without the coroutine, so the preview has text before the dialog is first
    // shown. This needs at least one built-in template.
    m_preview->setPlainText(FileTemplates::previewText(m_templates.constFirst()));
    updateCreate();
}

QString NewFromTemplateSheet::previewText() const
{
    // Without a selected template the box is hidden but the editor may still hold older text, so
    // an empty string is returned instead.
    return selectedTemplate() ? m_preview->toPlainText() : QString();
}

QString NewFromTemplateSheet::folderText() const
{
    return m_folder->accessibleName();
}

QString NewFromTemplateSheet::errorText() const
{
    return m_error->accessibleDescription();
}

// Returns a pointer into m_templates, or null when no entry has the selected id. It is valid until
// the list is replaced, so code that waits takes a copy of the template.
const FileTemplate *NewFromTemplateSheet::selectedTemplate() const
{
    for (const FileTemplate &templ : m_templates) {
        if (templ.id == m_selectedID)
            return &templ;
    }
    return nullptr;
}

void NewFromTemplateSheet::rebuildList()
{
    // Clearing the list and setting its current item would emit currentRowChanged and call
    // select() in the middle of the rebuild.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    for (const FileTemplate &templ : std::as_const(m_templates)) {
        // Passing the list to the constructor appends the item. The text has two lines: a label
        // "Notes" with the extension "md" shows "Notes" above ".md".
        auto *item = new QListWidgetItem(templ.label + QStringLiteral("\n.") + templ.suggestedExtension, m_list);
        item->setData(Qt::UserRole, templ.id);
        item->setIcon(QIcon::fromTheme(templ.sourceURL ? QStringLiteral("text-x-script") : QStringLiteral("text-x-generic")));
        // Only a height: the rows take the list's width, beside its scroll bar.
        item->setSizeHint(QSize(0, 36));
        if (templ.id == m_selectedID)
            m_list->setCurrentItem(item);
    }
}

// Makes a template current, whether the call comes from the list or from code. An id that matches
// no template is still stored; updateCreate() then hides the preview and disables the button.
void NewFromTemplateSheet::select(const QString &id)
{
    if (id == m_selectedID)
        return;
    // Set before the field changes, because setText() can trigger updateCreate(), which looks up
    // the selected template.
    m_selectedID = id;
    if (const FileTemplate *templ = selectedTemplate()) {
        m_field->setText(FileTemplates::filenameFor(m_field->text(), *templ));
        const qsizetype row = m_templates.indexOf(*templ);
        // A click in the list has already moved the row. A call from code has not, so the row is
        // moved here with the list's signals blocked.
        if (m_list->currentRow() != row) {
            const QSignalBlocker quiet(m_list);
            m_list->setCurrentRow(int(row));
        }
        showPreview(*templ);
    }
    updateCreate();
}

// Single place that derives the visible state; call it after changing m_working, the selection or
// the template list. The button needs a selected template, a target folder, a name that is not
// blank and no attempt in progress.
void NewFromTemplateSheet::updateCreate()
{
    const QUrl folder = m_sheets.newFileFolder();
    const QString path = folder.isEmpty() ? QStringLiteral("(no active pane)") : FileNameCodec::display(FileNameCodec::localPath(folder));
    SheetChrome::setPath(m_folder, path);
    m_previewBox->setVisible(selectedTemplate() != nullptr);
    m_create->setEnabled(!m_working && selectedTemplate() && !folder.isEmpty() && !m_field->text().trimmed().isEmpty());
}

void NewFromTemplateSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // exchange() returns the old value while setting the flag, so the first show starts the load
    // and later shows skip it.
    if (!std::exchange(m_loaded, true))
        loadTemplates();
}

QCoro::Task<> NewFromTemplateSheet::loadTemplates()
{
    QPointer<NewFromTemplateSheet> self(this);
    QFuture<QList<FileTemplate>> user = WorkPool::run(WorkPool::io(), [] { return FileTemplates::loadUserTemplates(); });
    const QList<FileTemplate> found = co_await WorkPool::joining(user);
    if (!self)
        co_return;
    // The list, selected id and name are replaced before the rows are rebuilt, since rebuildList()
    // reads both the templates and the id. The selection goes back to the first template, even if
    // another was picked during the load.
    m_templates = FileTemplates::builtIns() + found;
    m_selectedID = m_templates.constFirst().id;
    m_field->setText(FileTemplates::filenameFor(m_field->text(), m_templates.constFirst()));
    rebuildList();
    updateCreate();
    showPreview(m_templates.constFirst());
    Q_EMIT templatesLoaded();
}

// A user template's head is read off the main thread; only the newest request is shown.
QCoro::Task<> NewFromTemplateSheet::showPreview(FileTemplate templ)
{
    QPointer<NewFromTemplateSheet> self(this);
    // Each request takes the next number. If requests 5 and 6 overlap and the read for 5 ends
    // last, 5 no longer equals 6 and its text is dropped.
    const quint64 generation = ++m_previewGeneration;
    QString text;
    // With the body in memory no wait is needed, and the preview is set before the call returns.
    if (templ.body) {
        text = FileTemplates::previewText(templ);
    } else {
        QFuture<QString> read = WorkPool::run(WorkPool::io(), [templ] { return FileTemplates::previewText(templ); });
        text = co_await WorkPool::joining(read);
        if (!self)
            co_return;
    }
    if (generation != m_previewGeneration)
        co_return;
    m_preview->setPlainText(text);
    Q_EMIT previewShown();
}

void NewFromTemplateSheet::create()
{
    const FileTemplate *templ = selectedTemplate();
    const QUrl folder = m_sheets.newFileFolder();
    // Repeats the button's conditions because create() is public and can be called without the
    // button.
    if (m_working || !templ || folder.isEmpty() || m_field->text().trimmed().isEmpty())
        return;
    m_working = true;
    updateCreate();
    // Template and folder are passed by value, so a template reload or a folder change during the
    // wait does not affect this attempt.
    run(*templ, folder, m_field->text().trimmed());
}

QCoro::Task<> NewFromTemplateSheet::run(FileTemplate templ, QUrl folder, QString name)
{
    QPointer<NewFromTemplateSheet> self(this);
    QFuture<std::optional<QString>> work = WorkPool::run(WorkPool::io(), [templ, folder, name] {
        return FileTemplates::create(templ, folder, name);
    });
    // An empty optional means success: setMessage() gets no text and the dialog is accepted.
    // Otherwise the text is shown and the dialog stays open for another try.
    const std::optional<QString> failure = co_await WorkPool::joining(work);
    if (!self)
        co_return;
    m_working = false;
    updateCreate();
    SheetChrome::setMessage(m_error, failure);
    Q_EMIT attemptFinished();
    if (!failure)
        accept();
}

} // namespace Pelk
