/*
 * Puts together the snippets sheet and carries out its commands. The search field drives the
 * model's query, the delegate's button signals arrive as row numbers, and those rows are looked up
 * in the model to find the snippet meant. Changes are made on the store only, and the model picks
 * them up through the store's change signal. A single editor at a time works on a draft and hands
 * the result back through its saved signal.
 */
#include "SnippetsSheet.h"

#include "SnippetEditor.h"
#include "SnippetsDelegate.h"
#include "SnippetsModel.h"

#include "Models/SnippetsStore/SnippetsStore.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/Sheets/ListSheetParts.h"
#include "Views/Sheets/SheetHost.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

namespace Pelk {

SnippetsSheet::SnippetsSheet(SnippetsStore &store, QWidget *parent)
    : ListSheet(PelkSymbol::Name::textBadgePlus, QStringLiteral("Snippets"), parent)
    , m_store(store)
    , m_model(new SnippetsModel(store, this))
{
    setObjectName(QStringLiteral("snippetsSheet"));
    QLineEdit *search = nullptr;
    // Fills in search through its reference parameter, so it has to run before search is passed to
    // setUp() and connected below.
    QWidget *header = makeHeader(search);
    auto *delegate = new SnippetsDelegate(list());
    connect(delegate, &SnippetsDelegate::editClicked, this, &SnippetsSheet::editRow);
    connect(delegate, &SnippetsDelegate::trashClicked, this, &SnippetsSheet::deleteRow);
    list()->setAccessibleName(QStringLiteral("Snippets"));
    emptyState()->setTexts(emptyTitle(), emptyDescription(), true);
    // IdRole is passed along because row numbers shift whenever the filter or the store changes,
    // while a snippet's id stays the same.
    setUp(header, search, m_model, delegate, SnippetsModel::IdRole);
    connect(search, &QLineEdit::textChanged, m_model, &SnippetsModel::setQuery);
}

void SnippetsSheet::install(SheetHost &host)
{
    // The factory builds a new sheet on each call, on the shared store.
    host.setFactory(QStringLiteral("isSnippetsPresented"), [](const QVariant &, QWidget *parent) -> QDialog * {
        return new SnippetsSheet(SnippetsStore::shared(), parent);
    });
}

QString SnippetsSheet::emptyTitle()
{
    return QStringLiteral("No snippets yet");
}

QString SnippetsSheet::emptyDescription()
{
    return QStringLiteral("Click \u201CAdd Snippet\u201D to create one. Tokens like `{{date}}` and `{{cwd}}` expand at insertion.");
}

QWidget *SnippetsSheet::makeHeader(QLineEdit *&search)
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(8);
    row->addWidget(ListSheetParts::headerSymbol(PelkSymbol::Name::textBadgePlus, header));
    auto *title = new QLabel(QStringLiteral("Snippets"), header);
    title->setFont(PelkFont::title(font()));
    row->addWidget(title);
    row->addStretch();
    row->addWidget(ListSheetParts::filterField(QStringLiteral("Search\u2026"), search, header), 1);
    m_add = ListSheetParts::headerButton(QStringLiteral("Add Snippet"), header);
    connect(m_add, &QPushButton::clicked, this, &SnippetsSheet::addSnippet);
    m_done = ListSheetParts::headerButton(QStringLiteral("Done"), header);
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject); // Escape closes it too
    row->addWidget(m_add);
    row->addWidget(m_done);
    return header;
}

SnippetEditor *SnippetsSheet::editor() const
{
    return m_editor;
}

void SnippetsSheet::addSnippet()
{
    // The draft gets its id here but is not in the store yet. Its empty body is what makes the
    // editor treat it as new, and cancelling leaves nothing behind.
    openEditor(Snippet{QUuid::createUuid(), QStringLiteral("/"), QString(), QString()});
}

void SnippetsSheet::editRow(int row)
{
    // Row numbers are those of the filtered list, and snippetAt() does no range check of its own.
    if (row >= 0 && row < m_model->rowCount())
        openEditor(m_model->snippetAt(row));
}

// No confirmation: the row goes, and the file is rewritten at once.
void SnippetsSheet::deleteRow(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        m_store.deleteSnippet(m_model->snippetAt(row).id);
}

void SnippetsSheet::openEditor(const Snippet &draft)
{
    // A second request while an editor is open is ignored, so text being typed is not lost.
    if (m_editor)
        return;
    auto *editor = new SnippetEditor(draft, this);
    editor->setWindowModality(Qt::WindowModal);
    // Closing deletes the editor, which also clears the QPointer m_editor and so lets the next one
    // open.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &SnippetEditor::saved, this, [this](const Snippet &snippet) { m_store.upsert(snippet); });
    m_editor = editor;
    editor->open();
}

} // namespace Pelk
