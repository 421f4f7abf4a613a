/*
 * Builds a fixed frame of header, empty row column and footer, then looks up on a worker which
 * folders exist and fills in the rows when the answer arrives. Rows are never updated in place:
 * the finished lookup and each change of grants in the store discard them all and make new ones. A
 * Grant button only asks the store, whose signal brings the new state back. The existence list and
 * the store's list of common folders share one index, so their order must match.
 */
#include "PermissionsOnboardingView.h"

#include "Models/Permissions/BookmarkStore.h"
#include "Platform/DesktopTerms.h"
#include "Platform/FileNameCodec.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkSurface.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PlainLabel.h"
#include "Views/DesignSystem/SymbolLabel.h"
#include "Platform/PoolAwaiter.h"
#include <QEvent>
#include "Platform/WorkPool.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>

#include <sys/stat.h>

namespace Pelk {

namespace {

// This desktop's icon names for the protected folders, by the folder's name.
QString themeIconName(const QString &folderName)
{
    // Built once, on the first call; a name not listed here gets the plain "folder" icon.
    static const QHash<QString, QString> names{
        {QStringLiteral("Desktop"), QStringLiteral("user-desktop")},
        {QStringLiteral("Documents"), QStringLiteral("folder-documents")},
        {QStringLiteral("Downloads"), QStringLiteral("folder-download")},
        {QStringLiteral("Pictures"), QStringLiteral("folder-pictures")},
        {QStringLiteral("Videos"), QStringLiteral("folder-videos")},
        {QStringLiteral("Music"), QStringLiteral("folder-music")},
    };
    return names.value(folderName, QStringLiteral("folder"));
}

// The desktop theme's icon, or the application's own folder sign where the theme has none,
// drawn again in the colour of each palette the label is shown in.
void showFolderSymbol(QLabel *label, const QString &themeName, int side, PaletteFollower::Colour colour)
{
    // The callback runs again after this function has returned, so it holds copies of the name,
    // size and colour function.
    PaletteFollower::follow(label, QStringLiteral("symbol"), [themeName, side, colour](QWidget *target, const QPalette &inherited) {
        const QIcon themed = QIcon::fromTheme(themeName);
        static_cast<QLabel *>(target)->setPixmap(
            themed.isNull() ? PelkSymbol::icon(PelkSymbol::Name::folder, colour(inherited), side).pixmap(side, side)
                            : themed.pixmap(side, side));
    });
}

void setForeground(QWidget *widget, const PaletteFollower::Colour &colour)
{
    // Labels take their text colour from WindowText and push buttons from ButtonText; setting both
    // lets one helper serve either kind.
    PaletteFollower::setRole(widget, QPalette::WindowText, colour);
    PaletteFollower::setRole(widget, QPalette::ButtonText, colour);
}

} // namespace

QString PermissionsOnboardingView::title()
{
    return QStringLiteral("Let Pelk see your folders");
}

QString PermissionsOnboardingView::message()
{
    return DesktopTerms::text(QStringLiteral(
        "Pelk can show files from your Desktop, Documents, Downloads, and other folders. macOS will ask you once for "
        "each \u2014 granting them here makes Pelk ready to use."));
}

// Which of the common folders exist, looked up off the main thread; a row is offered only
// for a folder that is there.
QCoro::Task<> PermissionsOnboardingView::findFolders()
{
    // The dialog may be closed and destroyed while the lookup runs. The guard is taken before the
    // wait and tested after it, before any member is touched.
    QPointer<PermissionsOnboardingView> self(this);
    // The work captures nothing of the dialog, so it can outlive it.
    QFuture<QList<bool>> looking = WorkPool::run(WorkPool::io(), [] {
        QList<bool> exists;
        for (const BookmarkStore::ProtectedFolder &folder : BookmarkStore::commonProtected()) {
            // stat follows symbolic links, so a link to a directory counts as a folder; a failed
            // call counts as absent. One entry is added per folder, present or not, which keeps
            // the indexes aligned: with the second of three missing the list is true, false, true.
            struct stat st {};
            exists << (::stat(FileNameCodec::encode(FileNameCodec::localPath(folder.url)).constData(), &st) == 0 && S_ISDIR(st.st_mode));
        }
        return exists;
    });
    const QList<bool> exists = co_await WorkPool::joining(looking);
    if (!self)
        co_return;
    self->m_folderExists = exists;
    self->rebuildRows();
}

PermissionsOnboardingView::PermissionsOnboardingView(BookmarkStore &store, std::function<void()> onDone, QWidget *parent)
    : QDialog(parent), m_store(store), m_onDone(std::move(onDone))
{
    setWindowTitle(title());
    setFixedWidth(540);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *symbol = new QLabel(this);
    // The colour is passed as a function, not a value, so it can be worked out anew for another
    // palette.
    showFolderSymbol(symbol, QStringLiteral("folder"), 32, &PelkColor::accent);
    header->addWidget(symbol, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *heading = new QLabel(title(), this);
    QFont headingFont = PelkFont::body(font(), 17);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    texts->addWidget(heading);
    auto *explanation = new QLabel(message(), this);
    explanation->setWordWrap(true);
    explanation->setFont(PelkFont::secondary(font()));
    setForeground(explanation, &PelkColor::secondary);
    texts->addWidget(explanation);
    header->addLayout(texts, 1);
    column->addLayout(header);
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));

    // Stays empty until findFolders has its answer; rebuildRows fills it between the two dividers.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(8);
    column->addLayout(m_rows);
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));

    auto *footer = new QHBoxLayout;
    auto *note = new QLabel(DesktopTerms::text(QStringLiteral("You can revoke access any time in Settings \u2192 Privacy.")), this);
    note->setFont(PelkFont::caption(font()));
    setForeground(note, &PelkColor::secondary);
    note->setWordWrap(true);
    footer->addWidget(note, 1);
    footer->addStretch(1);
    m_skip = new QPushButton(QStringLiteral("Skip \u2014 I'll grant later"), this);
    m_skip->setFlat(true);
    // Push buttons in a dialog become the default when focused unless this is off; without it
    // Return could press Skip instead of Continue.
    m_skip->setAutoDefault(false);
    m_skip->setCursor(Qt::PointingHandCursor);
    m_skip->setAccessibleName(QStringLiteral("Skip permissions for now"));
    setForeground(m_skip, &PelkColor::accent);
    footer->addWidget(m_skip);
    m_continue = new QPushButton(QStringLiteral("Continue"), this);
    m_continue->setDefault(true);
    footer->addWidget(m_continue);
    column->addLayout(footer);

    // Neither button closes the dialog: the callback has to do that, and it must not be empty, as
    // it is called unchecked.
    connect(m_skip, &QPushButton::clicked, this, [this] { m_onDone(); });
    connect(m_continue, &QPushButton::clicked, this, [this] { m_onDone(); });
    connect(&m_store, &BookmarkStore::grantedPathsChanged, this, &PermissionsOnboardingView::rebuildRows);
    // Started last, when the row column exists for it to fill. The task is not awaited: it runs on
    // by itself and the constructor returns at its first wait.
    findFolders();
}

// The index counts the store's common folders, not the rows shown, and must be within that list.
// The grant is read once, while the row is built, so a later change shows only through a rebuilt
// row.
QWidget *PermissionsOnboardingView::folderRow(int index)
{
    const BookmarkStore::ProtectedFolder folder = BookmarkStore::commonProtected().at(index);
    const bool granted = m_store.hasAccess(folder.url);
    auto *row = new QFrame(this);
    // Without this the frame would not paint its Window colour and the row would have no
    // background of its own.
    row->setAutoFillBackground(true);
    PaletteFollower::setRole(row, QPalette::Window, &PelkColor::backgroundSecondary);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(12);
    auto *symbol = new QLabel(row);
    // Wider than the 18 pixel icon and the same in each row, so the names line up.
    symbol->setFixedWidth(22);
    showFolderSymbol(symbol, themeIconName(folder.name), 18, granted ? &PelkColor::accent : &PelkColor::secondary);
    line->addWidget(symbol);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(folder.name, row));
    auto *path = new QLabel(FileNameCodec::display(FileNameCodec::localPath(folder.url)), row);
    path->setFont(PelkFont::monoMicro(font()));
    // A folder name may contain something that looks like markup, which a label would otherwise
    // detect and render as rich text.
    path->setTextFormat(Qt::PlainText);
    setForeground(path, &PelkColor::secondary);
    texts->addWidget(path);
    line->addLayout(texts);
    line->addStretch(1);
    if (granted) {
        auto *label = new SymbolLabel(PelkSymbol::Name::checkmarkCircleFill, QStringLiteral("Granted"), row);
        QFont captionFont = PelkFont::caption(font());
        captionFont.setWeight(QFont::Medium);
        label->setFont(captionFont);
        // rowStates and grantButton find these widgets by object name, so "granted" here and
        // "grant" below must match the names they search for.
        label->setObjectName(QStringLiteral("granted"));
        setForeground(label, [](const QPalette &inherited) { return PelkColor::system(PelkColor::System::green, inherited); });
        line->addWidget(label);
    } else {
        auto *grant = new QPushButton(QStringLiteral("Grant"), row);
        grant->setObjectName(QStringLiteral("grant"));
        grant->setAutoDefault(false);
        const QUrl url = folder.url;
        // The result shows through the store: a granted folder redraws its row.
        connect(grant, &QPushButton::clicked, this, [this, url] { m_store.requestAccess(url); });
        line->addWidget(grant);
    }
    return row;
}

void PermissionsOnboardingView::rebuildRows()
{
    for (QWidget *row : std::as_const(m_rowWidgets)) {
        // If the store reports a grant while requestAccess is still running, this is reached from
        // the click of a button inside one of these rows, and deleting it at once would destroy
        // the sender. Deletion therefore waits for the event loop, and hiding keeps the old rows
        // from showing or taking space beside the new ones meanwhile.
        row->hide();
        row->deleteLater();
    }
    m_rowWidgets.clear();
    for (int i = 0; i < BookmarkStore::commonProtected().size(); ++i) {
        // Before the lookup ends the list is empty and value() answers false for each index, so an
        // early signal from the store simply makes no rows.
        if (!m_folderExists.value(i, false))
            continue;
        QWidget *row = folderRow(i);
        m_rows->addWidget(row);
        // Row numbers skip absent folders: with existence true, false, true, row 1 is the folder
        // at index 2.
        m_rowWidgets << row;
    }
    // Lays out the new rows now, so the height is measured with them included.
    layout()->activate();
    fitHeight();
}

// The rows come after the sheet is shown, and its width is fixed: its height follows them, so
// no row is squeezed and no name or path loses its lower edge. A row added to the shown sheet
// is laid out only once it shows (a queued step of Qt's), so the height is fitted again at
// every layout pass, not only when the rows are made.
void PermissionsOnboardingView::fitHeight()
{
    // The wrapped labels make the height depend on the width. It is set only when it differs, so a
    // layout pass that changes nothing does not set it again.
    const int needed = hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height();
    if (needed > 0 && needed != minimumHeight())
        setMinimumHeight(needed);
}

bool PermissionsOnboardingView::event(QEvent *event)
{
    // The fit is an addition to the normal handling: the base class goes first and its answer is
    // returned unchanged.
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::LayoutRequest)
        fitHeight();
    return handled;
}

QList<bool> PermissionsOnboardingView::rowStates() const
{
    // Reads the state from the widgets, not the store, so it tells what the sheet displays even if
    // the store has moved on.
    QList<bool> states;
    for (const QWidget *row : m_rowWidgets)
        states << (row->findChild<QLabel *>(QStringLiteral("granted")) != nullptr);
    return states;
}

QPushButton *PermissionsOnboardingView::grantButton(int row) const
{
    // Null for a number out of range, and also for a granted row, which has no such button.
    return row >= 0 && row < m_rowWidgets.size() ? m_rowWidgets.at(row)->findChild<QPushButton *>(QStringLiteral("grant")) : nullptr;
}

} // namespace Pelk
