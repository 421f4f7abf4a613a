#include "ClipboardHistorySheet.h"

#include "ClipboardHistoryDelegate.h"
#include "ClipboardHistoryModel.h"

#include "Models/ClipboardHistory/ClipboardHistory.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/Sheets/ListSheetParts.h"
#include "Views/Sheets/SheetHost.h"
#include "Views/DesignSystem/PelkSurface.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Pelk {

ClipboardHistorySheet::ClipboardHistorySheet(ClipboardHistory &history, QWidget *parent)
    : QDialog(parent)
    , m_history(history)
    , m_model(new ClipboardHistoryModel(history, this))
    , m_list(new QListView(this))
    , m_content(new QStackedWidget(this))
    , m_empty(new EmptyStateView(PelkSymbol::Name::docOnClipboard, this))
{
    setObjectName(QStringLiteral("clipboardHistorySheet"));
    setAccessibleName(QStringLiteral("Clipboard history"));
    setMinimumSize(640, 420);
    resize(760, 540);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));

    auto *delegate = new ClipboardHistoryDelegate(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(delegate);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setAccessibleName(QStringLiteral("Clipboard entries"));
    m_list->installEventFilter(this);
    connect(delegate, &ClipboardHistoryDelegate::copyClicked, this, &ClipboardHistorySheet::copyRow);
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &index) { copyRow(index.row()); });
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        if (current.isValid())
            m_selected = current.data(ClipboardHistoryModel::IdRole).toUuid();
    });
    m_content->addWidget(m_list);
    m_content->addWidget(m_empty);
    column->addWidget(m_content, 1);

    connect(m_model, &QAbstractItemModel::modelReset, this, &ClipboardHistorySheet::refresh);
    connect(m_search, &QLineEdit::textChanged, m_model, &ClipboardHistoryModel::setQuery);
    refresh();
    m_search->setFocus();
}

void ClipboardHistorySheet::install(SheetHost &host)
{
    host.setFactory(QStringLiteral("isClipboardHistoryPresented"), [](const QVariant &, QWidget *parent) -> QDialog * {
        return new ClipboardHistorySheet(ClipboardHistory::shared(), parent);
    });
}

QWidget *ClipboardHistorySheet::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(8);
    row->addWidget(ListSheetParts::headerSymbol(PelkSymbol::Name::docOnClipboard, header));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("Clipboard"), header);
    title->setFont(PelkFont::title(font()));
    auto *subtitle = new QLabel(QStringLiteral("Recent text on your pasteboard"), header);
    subtitle->setFont(PelkFont::secondary(font()));
    QPalette secondary = subtitle->palette();
    secondary.setColor(QPalette::WindowText, PelkColor::secondary(palette()));
    subtitle->setPalette(secondary);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    row->addLayout(titles);
    row->addStretch();
    row->addWidget(ListSheetParts::filterField(QStringLiteral("Search history\u2026"), m_search, header), 1);
    m_search->installEventFilter(this);
    m_clear = ListSheetParts::headerButton(QStringLiteral("Clear"), header);
    QPalette destructive = m_clear->palette();
    destructive.setColor(QPalette::ButtonText, PelkColor::system(PelkColor::System::red, palette()));
    m_clear->setPalette(destructive);
    // lastChangeCount stays: what is on the clipboard now comes back only when it changes again.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_history.setEntries({}); });
    m_done = ListSheetParts::headerButton(QStringLiteral("Done"), header);
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject); // Escape closes it too
    row->addWidget(m_clear);
    row->addWidget(m_done);
    return header;
}

bool ClipboardHistorySheet::isShowingEmptyState() const
{
    return m_content->currentWidget() == m_empty;
}

void ClipboardHistorySheet::refresh()
{
    const bool anything = !m_history.entries().isEmpty();
    m_clear->setEnabled(anything);
    if (anything)
        m_empty->setTexts(QStringLiteral("No matches"), QStringLiteral("Try a different search term."));
    else
        m_empty->setTexts(QStringLiteral("Clipboard history is empty"),
                          QStringLiteral("Anything you copy from now on will appear here."));
    m_content->setCurrentWidget(m_model->rowCount() > 0 ? static_cast<QWidget *>(m_list) : m_empty);
    // The list was rebuilt: the selected entry stays selected while it is shown.
    const int row = m_selected.isNull() ? -1 : m_model->rowOf(m_selected);
    if (row >= 0)
        m_list->setCurrentIndex(m_model->index(row));
}

void ClipboardHistorySheet::copyRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QString text = m_model->entryAt(row).text;
    m_history.copyBack(text);
    accept();
}

bool ClipboardHistorySheet::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        copyRow(ListSheetParts::selectedRow(m_list));
        return true;
    }
    if (watched == m_search && plain && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
        ListSheetParts::moveSelection(m_list, key->key() == Qt::Key_Down ? 1 : -1);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace Pelk
