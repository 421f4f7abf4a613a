#include "SnippetsSheet.h"

#include "SnippetEditor.h"
#include "SnippetsDelegate.h"
#include "SnippetsModel.h"

#include "Models/SnippetsStore/SnippetsStore.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSurface.h"
#include "Views/Sheets/ListSheetParts.h"
#include "Views/Sheets/SheetHost.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Pelk {

SnippetsSheet::SnippetsSheet(SnippetsStore &store, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_model(new SnippetsModel(store, this))
    , m_list(new QListView(this))
    , m_content(new QStackedWidget(this))
    , m_empty(new EmptyStateView(PelkSymbol::Name::textBadgePlus, this))
{
    setObjectName(QStringLiteral("snippetsSheet"));
    setAccessibleName(QStringLiteral("Snippets"));
    setMinimumSize(640, 420);
    resize(760, 540);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));

    auto *delegate = new SnippetsDelegate(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(delegate);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setAccessibleName(QStringLiteral("Snippets"));
    m_list->installEventFilter(this);
    connect(delegate, &SnippetsDelegate::editClicked, this, &SnippetsSheet::editRow);
    connect(delegate, &SnippetsDelegate::trashClicked, this, &SnippetsSheet::deleteRow);
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &index) { editRow(index.row()); });
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        if (current.isValid())
            m_selected = current.data(SnippetsModel::IdRole).toUuid();
    });
    m_empty->setTexts(emptyTitle(), emptyDescription(), true);
    m_content->addWidget(m_list);
    m_content->addWidget(m_empty);
    column->addWidget(m_content, 1);

    connect(m_model, &QAbstractItemModel::modelReset, this, &SnippetsSheet::refresh);
    connect(m_search, &QLineEdit::textChanged, m_model, &SnippetsModel::setQuery);
    refresh();
    m_search->setFocus();
}

void SnippetsSheet::install(SheetHost &host)
{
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

QWidget *SnippetsSheet::makeHeader()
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
    row->addWidget(ListSheetParts::filterField(QStringLiteral("Search\u2026"), m_search, header), 1);
    m_search->installEventFilter(this);
    m_add = ListSheetParts::headerButton(QStringLiteral("Add Snippet"), header);
    connect(m_add, &QPushButton::clicked, this, &SnippetsSheet::addSnippet);
    m_done = ListSheetParts::headerButton(QStringLiteral("Done"), header);
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject); // Escape closes it too
    row->addWidget(m_add);
    row->addWidget(m_done);
    return header;
}

bool SnippetsSheet::isShowingEmptyState() const
{
    return m_content->currentWidget() == m_empty;
}

void SnippetsSheet::refresh()
{
    m_content->setCurrentWidget(m_model->rowCount() > 0 ? static_cast<QWidget *>(m_list) : m_empty);
    // The list was rebuilt: the selected snippet stays selected while it is shown.
    const int row = m_selected.isNull() ? -1 : m_model->rowOf(m_selected);
    if (row >= 0)
        m_list->setCurrentIndex(m_model->index(row));
}

SnippetEditor *SnippetsSheet::editor() const
{
    return m_editor;
}

void SnippetsSheet::addSnippet()
{
    openEditor(Snippet{QUuid::createUuid(), QStringLiteral("/"), QString(), QString()});
}

void SnippetsSheet::editRow(int row)
{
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
    if (m_editor)
        return;
    auto *editor = new SnippetEditor(draft, this);
    editor->setWindowModality(Qt::WindowModal);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &SnippetEditor::saved, this, [this](const Snippet &snippet) { m_store.upsert(snippet); });
    m_editor = editor;
    editor->open();
}

int SnippetsSheet::selectedRow() const
{
    return ListSheetParts::selectedRow(m_list);
}

bool SnippetsSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!plain)
        return QDialog::eventFilter(watched, event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        editRow(selectedRow());
        return true;
    }
    if (watched == m_list && key->key() == Qt::Key_Delete) {
        deleteRow(selectedRow());
        return true;
    }
    if (watched == m_search && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
        ListSheetParts::moveSelection(m_list, key->key() == Qt::Key_Down ? 1 : -1);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace Pelk
