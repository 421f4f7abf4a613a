/*
 * Builds the clipboard history dialog from the shared list sheet base, a filtering model and a
 * delegate that draws the rows. Text typed in the search field goes to the model, which narrows
 * the rows. Copying from a row's button or by activating a row ends in the same method, which puts
 * the text back through the history and accepts the dialog. Clearing acts on the history itself,
 * not on the filtered rows.
 */
#include "ClipboardHistorySheet.h"

#include "ClipboardHistoryDelegate.h"
#include "ClipboardHistoryModel.h"

#include "Models/ClipboardHistory/ClipboardHistory.h"
#include "Platform/DesktopTerms.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/Sheets/ListSheetParts.h"
#include "Views/Sheets/SheetHost.h"
#include "Views/DesignSystem/PaletteFollower.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

namespace Pelk {

ClipboardHistorySheet::ClipboardHistorySheet(ClipboardHistory &history, QWidget *parent)
    : ListSheet(PelkSymbol::Name::docOnClipboard, QStringLiteral("Clipboard history"), parent)
    , m_history(history)
    , m_model(new ClipboardHistoryModel(history, this))
{
    setObjectName(QStringLiteral("clipboardHistorySheet"));
    // Filled in by makeHeader through its reference parameter, so the header has to be built
    // before setUp and the connection below use the pointer.
    QLineEdit *search = nullptr;
    QWidget *header = makeHeader(search);
    auto *delegate = new ClipboardHistoryDelegate(list());
    connect(delegate, &ClipboardHistoryDelegate::copyClicked, this, &ClipboardHistorySheet::copyRow);
    list()->setAccessibleName(QStringLiteral("Clipboard entries"));
    setUp(header, search, m_model, delegate, ClipboardHistoryModel::IdRole);
    connect(search, &QLineEdit::textChanged, this, [this](const QString &query) {
        // The query is applied first, so the selection and row count tested next already belong to
        // the narrowed list.
        m_model->setQuery(query);
        // Typing narrows to what is wanted: Return then copies the first match unless the
        // keys chose another one that still matches.
        if (!query.isEmpty() && selectedRow() < 0 && m_model->rowCount() > 0)
            list()->setCurrentIndex(m_model->index(0));
    });
}

void ClipboardHistorySheet::install(SheetHost &host)
{
    host.setFactory(QStringLiteral("isClipboardHistoryPresented"), [](const QVariant &, QWidget *parent) -> QDialog * {
        return new ClipboardHistorySheet(ClipboardHistory::shared(), parent);
    });
}

// Also sets m_clear and m_done; refresh uses m_clear without a null check, so this must run before
// the first refresh.
QWidget *ClipboardHistorySheet::makeHeader(QLineEdit *&search)
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(8);
    row->addWidget(ListSheetParts::headerSymbol(PelkSymbol::Name::docOnClipboard, header));
    row->addWidget(ListSheetParts::headerTitles(QStringLiteral("Clipboard"), DesktopTerms::text(QStringLiteral("Recent text on your pasteboard")), header));
    row->addStretch();
    // The stretch factor of 1 gives the field the spare width of the row.
    row->addWidget(ListSheetParts::filterField(QStringLiteral("Search history\u2026"), search, header), 1);
    m_clear = ListSheetParts::headerButton(QStringLiteral("Clear"), header);
    // Red while it can clear, its faded form while the history is empty.
    PaletteFollower::setRole(m_clear, QPalette::ButtonText, PelkToken::danger);
    // lastChangeCount stays: what is on the clipboard now comes back only when it changes again.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_history.setEntries({}); });
    m_done = ListSheetParts::headerButton(QStringLiteral("Done"), header);
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject); // Escape closes it too
    row->addWidget(m_clear);
    row->addWidget(m_done);
    return header;
}

void ClipboardHistorySheet::refresh()
{
    // Asks the whole history, not the filtered rows: with three entries and a query that matches
    // none, Clear stays enabled and the empty state reads "No matches".
    const bool anything = !m_history.entries().isEmpty();
    m_clear->setEnabled(anything);
    if (anything)
        emptyState()->setTexts(QStringLiteral("No matches"), QStringLiteral("Try a different search term."));
    else
        emptyState()->setTexts(QStringLiteral("Clipboard history is empty"),
                               QStringLiteral("Anything you copy from now on will appear here."));
}

// The row counts within the filtered list, so it is looked up in the model and not in the history.
void ClipboardHistorySheet::copyRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy rather than a reference, because the model follows the history live and its rows may
    // be replaced while the text is still needed.
    const QString text = m_model->entryAt(row).text;
    m_history.copyBack(text);
    accept();
}

} // namespace Pelk
