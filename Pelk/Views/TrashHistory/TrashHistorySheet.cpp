/*
 * Puts the trash log's list, its empty page and an error banner into one dialog. A click on a
 * row's button reaches attemptRecover(), which waits for the log to finish and then sets or clears
 * the banner. The list itself is never edited here: recovering and clearing go to the log, whose
 * change resets the model, and that reset runs refresh(). An event filter on the list's viewport
 * sees mouse events before the delegate does.
 */
#include "TrashHistorySheet.h"

#include "TrashHistoryDelegate.h"
#include "TrashHistoryModel.h"

#include "Models/TrashLog/TrashLog.h"
#include "Views/DesignSystem/PelkSurface.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace Pelk {

namespace {

QWidget *emptyState(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->addStretch();
    auto *icon = new QLabel(box);
    icon->setPixmap(QIcon::fromTheme(QStringLiteral("user-trash")).pixmap(40, 40));
    icon->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(QObject::tr("Trash history is empty"), box);
    title->setFont(PelkFont::title3(box->font()));
    title->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(QObject::tr("Files you trash from Pelk appear here so you can recover them. Items already in "
                                        "your Trash that Pelk didn't move aren't tracked."),
                            box);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(PelkFont::secondary(box->font()));
    layout->addWidget(icon);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addStretch();
    return box;
}

} // namespace

TrashHistorySheet::TrashHistorySheet(TrashLog &log, QWidget *parent)
    : QDialog(parent), m_log(log), m_model(new TrashHistoryModel(log, this)), m_list(new QListView(this)),
      m_content(new QStackedWidget(this)), m_clear(nullptr), m_banner(new QLabel(this))
{
    setObjectName(QStringLiteral("trashHistorySheet"));
    setWindowTitle(tr("Trash History"));
    setMinimumSize(720, 420);
    resize(880, 540);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Also creates m_clear, which is null until now and which refresh() uses at the end of the
    // constructor.
    layout->addWidget(makeHeader());
    layout->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));

    m_banner->setObjectName(QStringLiteral("trashHistoryError"));
    m_banner->setFont(PelkFont::caption(font()));
    m_banner->setTextFormat(Qt::PlainText); // a failure's sentence names items
    m_banner->setWordWrap(true);
    m_banner->setContentsMargins(12, 6, 12, 6);
    m_banner->setStyleSheet(QStringLiteral("color: #d70015; background: rgba(255, 59, 48, 20);"));
    m_banner->hide();
    layout->addWidget(m_banner);

    // The view does not take ownership of its delegate, so the list is made its parent.
    auto *delegate = new TrashHistoryDelegate(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(delegate);
    // Without tracking, mouse moves arrive only while a button is held.
    m_list->setMouseTracking(true);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(delegate, &TrashHistoryDelegate::recoverClicked, this, [this](int row) { attemptRecover(row); });
    // Mouse events of an item view arrive at its viewport, not at the view itself.
    m_list->viewport()->installEventFilter(this);
    // The order matters: page 0 is the empty state and page 1 the list, as refresh() and
    // isShowingEmptyState() assume.
    m_content->addWidget(emptyState(m_content));
    m_content->addWidget(m_list);
    layout->addWidget(m_content, 1);

    connect(m_model, &QAbstractItemModel::modelReset, this, &TrashHistorySheet::refresh);
    // The model loaded itself before the connection above existed, so the first state is set by
    // hand.
    refresh();
}

QWidget *TrashHistorySheet::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(8);
    auto *icon = new QLabel(header);
    icon->setPixmap(QIcon::fromTheme(QStringLiteral("user-trash")).pixmap(22, 22));
    row->addWidget(icon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto *title = new QLabel(tr("Trash History"), header);
    QFont titleFont = PelkFont::body(font(), 17);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    auto *subtitle = new QLabel(tr("Items Pelk moved to Trash since you started using it"), header);
    subtitle->setFont(PelkFont::secondary(font()));
    PaletteFollower::setRole(subtitle, QPalette::WindowText, PelkToken::secondary);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    row->addLayout(titles);
    row->addStretch();
    m_clear = new QPushButton(tr("Clear Log"), header);
    // Push buttons in a dialog are auto-default, so Enter could otherwise clear the log.
    m_clear->setAutoDefault(false);
    connect(m_clear, &QPushButton::clicked, this, [this] { m_log.clear(); });
    auto *done = new QPushButton(tr("Done"), header);
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::reject); // Escape closes it too
    row->addWidget(m_clear);
    row->addWidget(done);
    return header;
}

// The view would turn a double click into a press of its own (its row changed under it since
// the first click) and the release after it into a click: both are taken here.
bool TrashHistorySheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            // A double click arrives as press, release, double click, release. The first pair has
            // already acted as a click; the flag marks the last release to be dropped as well.
            m_swallowRelease = true;
            return true;
        }
        // The exchange clears the flag as it reads it, so just one release is dropped and the next
        // ordinary click works.
        if (event->type() == QEvent::MouseButtonRelease && std::exchange(m_swallowRelease, false))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TrashHistorySheet::isShowingEmptyState() const
{
    return m_content->currentIndex() == 0;
}

void TrashHistorySheet::refresh()
{
    const bool empty = m_model->rowCount() == 0;
    m_content->setCurrentIndex(empty ? 0 : 1);
    m_clear->setEnabled(!m_log.records().isEmpty());
}

void TrashHistorySheet::setError(const QString &error)
{
    // An empty text hides the banner, which is how a successful put-back clears an earlier
    // failure.
    m_banner->setText(error);
    m_banner->setVisible(!error.isEmpty());
}

QCoro::Task<> TrashHistorySheet::attemptRecover(int row)
{
    // The row comes from outside and the list may have shrunk, so a row out of range is ignored.
    if (row < 0 || row >= m_model->rowCount())
        co_return;
    // A copy, since the log may change during the wait and reset the model, which would leave a
    // reference into its list dangling. The copy lives in the coroutine and outlasts even the
    // sheet.
    const TrashRecord record = m_model->recordAt(row);
    if (m_recovering.contains(record.id))
        co_return;
    // Marked before the wait, so that a second click on the same record returns above. The mark
    // goes by id, as the record's row can shift meanwhile.
    m_recovering.insert(record.id);
    QPointer<TrashHistorySheet> self(this);
    QCoro::Task<std::optional<QString>> recovering = m_log.recover(record);
    const std::optional<QString> failure = co_await std::move(recovering);
    // The sheet may have been destroyed during the wait; from here on members are touched only
    // through this checked pointer.
    if (!self)
        co_return;
    // Removed after failure as well as success, so a failed record can be tried again.
    self->m_recovering.remove(record.id);
    // A failure "no space" for a.txt reads "a.txt: no space".
    self->setError(failure ? record.displayName + QStringLiteral(": ") + *failure : QString());
    Q_EMIT self->recoverFinished();
}

} // namespace Pelk
