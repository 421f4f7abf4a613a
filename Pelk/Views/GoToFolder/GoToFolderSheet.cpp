/*
 * Every navigation takes one path: the Go button, Return in the field and a click on a recent row
 * end in submit(), which starts the coroutine check(). They share m_checking, set by submit() and
 * cleared by check() once the pool has answered, so a second submit in between is dropped. check()
 * then either shows the message and leaves the sheet open, or calls the callback, stores the
 * history and accepts. The recent rows are built from m_history in the constructor alone, so they
 * don't show an entry stored later.
 */
#include "GoToFolderSheet.h"

#include "HistoryRow.h"

#include "Models/Navigation/GoToFolder.h"
#include "Platform/DesktopTerms.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PlainLabel.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace Pelk {

namespace {
constexpr int sheetWidth = 460;
constexpr int recentMaxHeight = 120;

QLabel *label(const QString &text, qreal pixelSize, QWidget *parent)
{
    QLabel *result = plainLabel(text, parent);
    result->setFont(PelkFont::body(result->font(), pixelSize));
    return result;
}
} // namespace

// m_recentScroll takes m_recent as its parent, so m_recent must stay declared before it: members
// are initialised in declaration order. m_recentRows has no parent until setLayout() hands it to
// the rows' holder.
GoToFolderSheet::GoToFolderSheet(std::function<void(const QUrl &)> onNavigate, QWidget *parent)
    : QDialog(parent)
    , m_onNavigate(std::move(onNavigate))
    , m_history(GoToFolder::loadHistory())
    , m_field(new QLineEdit(this))
    , m_error(label(QString(), 11, this))
    , m_recent(new QWidget(this))
    , m_recentRows(new QVBoxLayout)
    , m_recentScroll(new QScrollArea(m_recent))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_go(new QPushButton(QStringLiteral("Go"), this))
{
    setWindowTitle(QStringLiteral("Go to Folder"));
    setAccessibleName(QStringLiteral("Go to Folder"));
    setFixedWidth(sheetWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    // Ties the dialog's size to the layout's size hint, so it grows when the error label appears.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(label(QStringLiteral("Go to the folder:"), 13, this));

    m_field->setObjectName(QStringLiteral("goToFolder.pathField"));
    m_field->setAccessibleName(QStringLiteral("Folder path"));
    m_field->setPlaceholderText(DesktopTerms::text(QStringLiteral("/Users/you/path or ~/Documents")));
    m_field->setFont(PelkFont::mono(font(), 14));
    // 420 plus the column's 20 margin on either side makes 460, so the size hint that fixes the
    // dialog doesn't fall below sheetWidth.
    m_field->setMinimumWidth(sheetWidth - 40);
    column->addWidget(m_field);

    m_error->setObjectName(QStringLiteral("goToFolder.error"));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PaletteFollower::setRole(m_error, QPalette::WindowText, PelkToken::danger);
    m_error->hide();
    column->addWidget(m_error);

    auto *recentColumn = new QVBoxLayout(m_recent);
    recentColumn->setContentsMargins(0, 0, 0, 0);
    recentColumn->setSpacing(4);
    QLabel *header = label(QStringLiteral("Recent"), 10, m_recent);
    QFont headerFont = header->font();
    headerFont.setWeight(QFont::DemiBold);
    headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    header->setFont(headerFont);
    PaletteFollower::setRole(header, QPalette::WindowText, PelkToken::tertiary);
    recentColumn->addWidget(header);
    auto *rowsHolder = new QWidget;
    rowsHolder->setLayout(m_recentRows);
    m_recentRows->setContentsMargins(0, 0, 0, 0);
    m_recentRows->setSpacing(0);
    // The holder must have its layout before setWidget(), as QScrollArea requires. The scroll area
    // then owns the holder, and rebuildHistory() reaches it through widget().
    m_recentScroll->setWidget(rowsHolder);
    m_recentScroll->setWidgetResizable(true);
    m_recentScroll->setFrameShape(QFrame::NoFrame);
    m_recentScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_recentScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_recentScroll->setMaximumHeight(recentMaxHeight);
    recentColumn->addWidget(m_recentScroll);
    column->addWidget(m_recent);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_go);
    column->addLayout(buttons);
    // Push buttons in a QDialog are auto-default, so a focused Cancel would otherwise take Return
    // away from Go.
    m_cancel->setAutoDefault(false);
    m_go->setDefault(true);
    m_go->setEnabled(false);

    // Escape reaches the dialog from the field and from anywhere else, and only closes it.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Return in the field presses the default button, so Return and Go take one road.
    connect(m_go, &QPushButton::clicked, this, &GoToFolderSheet::submit);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) { m_go->setEnabled(!text.isEmpty()); });
    rebuildHistory();
}

void GoToFolderSheet::rebuildHistory()
{
    for (HistoryRow *row : std::as_const(m_rows))
        row->deleteLater();
    m_rows.clear();
    m_recent->setVisible(!m_history.isEmpty());
    for (int position = 0; position < m_history.size(); ++position) {
        auto *row = new HistoryRow(m_history.at(position), position, m_recentScroll->widget());
        // The click handler keeps its own copy of the entry, because check() replaces m_history.
        // Setting the field's text also enables Go through textChanged.
        const QString entry = m_history.at(position);
        connect(row, &HistoryRow::clicked, this, [this, entry] {
            m_field->setText(entry);
            submit();
        });
        m_recentRows->addWidget(row);
        m_rows.append(row);
    }
    // Tall enough for every row up to the limit, then it scrolls.
    int rowsHeight = 0;
    // Adds up size hints, as the new rows have no laid-out geometry yet. With hints of 22, four
    // rows give 88, while six give 132 and are held to 120.
    for (HistoryRow *row : std::as_const(m_rows))
        rowsHeight += row->sizeHint().height();
    m_recentScroll->setFixedHeight(std::min(rowsHeight, recentMaxHeight));
}

void GoToFolderSheet::submit()
{
    const QString typed = m_field->text().trimmed();
    if (typed.isEmpty() || m_checking)
        return;
    // Must be set before the call: a QCoro task starts running at once and goes on after the
    // returned object is dropped.
    m_checking = true;
    check(typed);
}

// Takes the text by value, so the coroutine's frame holds its own copy; a reference to submit()'s
// local would dangle after the first suspension.
QCoro::Task<> GoToFolderSheet::check(QString typed)
{
    // The sheet can be destroyed while the check is awaited. After the co_await no member may be
    // touched before this pointer is tested.
    QPointer<GoToFolderSheet> self(this);
    // Resolved before the wait, so the pool's lambda captures just the URL and doesn't touch the
    // sheet from another thread.
    const QUrl target = GoToFolder::resolve(typed);
    // A stat of a hung mount must never freeze the window.
    QFuture<bool> exists = WorkPool::run(WorkPool::io(), [target] { return GoToFolder::isExistingFolder(target); });
    const bool isFolder = co_await WorkPool::joining(exists);
    if (!self)
        co_return;
    // Cleared ahead of both outcomes, so a failed check leaves the sheet ready for another submit.
    m_checking = false;
    if (!isFolder) {
        showError(GoToFolder::notFoundMessage(target));
        Q_EMIT submitFinished();
        co_return;
    }
    if (m_onNavigate)
        m_onNavigate(target);
    // Remembers the trimmed text, not the resolved URL, and only after the folder was found.
    m_history = GoToFolder::remembered(m_history, typed);
    GoToFolder::storeHistory(m_history);
    // Emitted before accept(), so directly connected slots run before the sheet is closed.
    Q_EMIT submitFinished();
    accept();
}

void GoToFolderSheet::showError(const QString &message)
{
    m_error->setText(message);
    m_error->show();
}

void GoToFolderSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs when control is back in the event loop, after the show event is handled. With m_field
    // as the context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::OtherFocusReason); });
}

} // namespace Pelk
