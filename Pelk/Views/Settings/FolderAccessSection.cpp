/*
 * Shows folder grants as rows built from the state of a BookmarkStore and passes the clicks on
 * their buttons back to it. Rows are not updated in place: a click calls the store, the store's
 * signals queue a rebuild, and rebuild() discards the old rows and reads the store afresh, so a
 * click handler has only the store to change. Protected folders are told from the user's own by
 * comparing cleaned local paths. The folder chooser is passed in as a function and is called only
 * by addFolder().
 */
#include "FolderAccessSection.h"

#include "SettingsForm.h"

#include "Models/Navigation/PathExpansion.h"
#include "Models/Permissions/BookmarkStore.h"
#include "Platform/FileNameCodec.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PlainLabel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace Pelk {

namespace {

// Brings a folder's URL to the form that is looked up among the store's paths: "/data/Music/" and
// "/data/./Music" both become "/data/Music". cleanPath() works on the text alone and does not
// follow symbolic links.
QString standardized(const QUrl &url)
{
    return QDir::cleanPath(FileNameCodec::localPath(url));
}

// The fixed width of 24 keeps the titles of different rows in line. An accessible name is passed
// just for the status marks; the other symbols stand beside a text that names the row.
QLabel *symbolIn(const QString &name, PelkToken token, QWidget *parent, const QString &accessibleName = {})
{
    auto *image = new QLabel(parent);
    image->setFixedWidth(24);
    image->setAlignment(Qt::AlignCenter);
    PaletteFollower::setSymbol(image, name, token, 16);
    if (!accessibleName.isEmpty())
        image->setAccessibleName(accessibleName);
    return image;
}

QPushButton *smallButton(const QString &title, const QString &name, QWidget *parent, const QString &accessibleName)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(name);
    button->setAccessibleName(accessibleName);
    QFont font = button->font();
    font.setPixelSize(12);
    button->setFont(font);
    return button;
}

} // namespace

// The store is kept by reference and must outlive this widget. The first rebuild() runs directly
// so that the rows exist at once; later ones go through the queue below.
FolderAccessSection::FolderAccessSection(BookmarkStore &store, FolderChooser::Function chooseFolder, QWidget *parent)
    : QWidget(parent), m_store(store), m_chooseFolder(std::move(chooseFolder)), m_rows(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("FolderAccessSection"));
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    rebuild();
    // One rebuild per turn of the event loop, after the store's sets have both settled; never
    // while a button of the old rows is still handling its click.
    const auto queue = [this] {
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        // The timer is tied to this widget, so a rebuild still waiting when the widget is
        // destroyed is dropped.
        QTimer::singleShot(0, this, [this] {
            // Cleared before the rebuild, so that a signal arriving during it queues another one
            // instead of being lost.
            m_rebuildQueued = false;
            rebuild();
        });
    };
    connect(&m_store, &BookmarkStore::grantedPathsChanged, this, queue);
    connect(&m_store, &BookmarkStore::stalePathsChanged, this, queue);
}

FolderAccessSection *FolderAccessSection::add(SettingsForm *form, BookmarkStore &store, FolderChooser::Function chooseFolder)
{
    SettingsSection *section = form->addSection(
        QStringLiteral("Folder Access"), QStringLiteral("folder.badge.gearshape"),
        QStringLiteral("Grant Pelk access to a folder once and it won't ask again. A grant lapses when its folder is moved "
                       "or replaced since access was granted. Revoke any time."));
    auto *access = new FolderAccessSection(store, std::move(chooseFolder));
    section->addRow(access);
    return access;
}

QString FolderAccessSection::staleCountText(int count)
{
    return QString::number(count) + QStringLiteral(" folder") + (count == 1 ? QString() : QStringLiteral("s"))
        + (count == 1 ? QStringLiteral(" needs") : QStringLiteral(" need"))
        + QStringLiteral(" re-granting. They were moved or replaced since access was granted.");
}

// Granted paths are looked up exactly as the store gives them, so the protected ones are
// standardized first; without that, a protected folder spelt differently would show up a second
// time as a custom row.
QStringList FolderAccessSection::customGrants() const
{
    QSet<QString> protectedPaths;
    for (const BookmarkStore::ProtectedFolder &folder : BookmarkStore::commonProtected())
        protectedPaths.insert(standardized(folder.url));
    QStringList custom;
    for (const QString &path : m_store.grantedPaths()) {
        if (!protectedPaths.contains(path))
            custom << path;
    }
    // Sorted so that the rows keep their order from one rebuild to the next. The comparison goes
    // by character code, so "/data/Zoo" comes before "/data/art".
    std::sort(custom.begin(), custom.end());
    return custom;
}

void FolderAccessSection::rebuild()
{
    // The focused control is found again by its name, so the keyboard stays where it was.
    QWidget *focused = QApplication::focusWidget();
    const QString focusedName = focused && isAncestorOf(focused) ? focused->objectName() : QString();

    // takeAt() hands over the layout item, which is deleted here, but not the widget inside it.
    // That one goes through deleteLater() and is hidden first, since it lives on until the event
    // loop deletes it.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const int staleCount = int(m_store.stalePaths().size());
    if (staleCount > 0)
        m_rows->addWidget(banner(staleCount));
    for (const BookmarkStore::ProtectedFolder &folder : BookmarkStore::commonProtected())
        m_rows->addWidget(protectedRow(folder.name, folder.symbolName, folder.url));
    const QStringList custom = customGrants();
    if (!custom.isEmpty()) {
        auto *divider = new PelkDivider(PelkDivider::Axis::horizontal, this);
        divider->setObjectName(QStringLiteral("customDivider"));
        m_rows->addWidget(divider);
        for (const QString &path : custom)
            m_rows->addWidget(customRow(path));
    }

    QWidget *bar = SettingsRows::row(this);
    // The cast is unchecked: it relies on SettingsRows::row() giving its widget a QHBoxLayout,
    // here and in the row builders below.
    auto *barLayout = static_cast<QHBoxLayout *>(bar->layout());
    auto *add = new QPushButton(QStringLiteral("Add Folder…"), bar);
    add->setObjectName(QStringLiteral("addFolder"));
    auto *revokeAll = new QPushButton(QStringLiteral("Revoke All"), bar);
    revokeAll->setObjectName(QStringLiteral("revokeAll"));
    PaletteFollower::setRole(revokeAll, QPalette::ButtonText, PelkToken::danger);
    revokeAll->setEnabled(!m_store.grantedPaths().isEmpty());
    barLayout->addWidget(add);
    barLayout->addStretch();
    barLayout->addWidget(revokeAll);
    connect(add, &QPushButton::clicked, this, &FolderAccessSection::addFolder);
    connect(revokeAll, &QPushButton::clicked, this, [this] { m_store.revokeAll(); });
    m_rows->addWidget(bar);

    if (!focusedName.isEmpty()) {
        QWidget *again = findChild<QWidget *>(focusedName);
        if (again && again->isEnabled() && !again->isHidden())
            again->setFocus(Qt::OtherFocusReason);
        else
            add->setFocus(Qt::OtherFocusReason);
    }
}

QWidget *FolderAccessSection::banner(int staleCount)
{
    QWidget *row = SettingsRows::row(this);
    row->setObjectName(QStringLiteral("staleBanner"));
    auto *layout = static_cast<QHBoxLayout *>(row->layout());
    layout->setSpacing(10);
    layout->addWidget(symbolIn(QStringLiteral("exclamationmark.triangle.fill"), PelkToken::warning, row),
                      0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Folder access expired"), row);
    QFont font = title->font();
    font.setWeight(QFont::Medium);
    title->setFont(font);
    texts->addWidget(title);
    QLabel *count = SettingsRows::caption(staleCountText(staleCount), row);
    count->setObjectName(QStringLiteral("staleCount"));
    texts->addWidget(count);
    layout->addLayout(texts, 1);
    return row;
}

// Shows one of three states. Stale is tested before granted, so a folder that the store reports as
// both gets the warning and Re-grant, not Revoke. The colour of the folder's symbol depends on
// granted alone.
QWidget *FolderAccessSection::protectedRow(const QString &name, const QString &symbol, const QUrl &url)
{
    const QString path = standardized(url);
    const bool stale = m_store.stalePaths().contains(path);
    const bool granted = m_store.hasAccess(url);

    QWidget *row = SettingsRows::row(this);
    row->setObjectName(QStringLiteral("row:") + name);
    auto *layout = static_cast<QHBoxLayout *>(row->layout());
    layout->addWidget(symbolIn(symbol, granted ? PelkToken::accent : PelkToken::secondary, row));
    auto *title = new QLabel(name, row);
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    if (stale) {
        QLabel *mark = symbolIn(QStringLiteral("exclamationmark.triangle.fill"), PelkToken::warning, row, QStringLiteral("Access expired"));
        mark->setToolTip(QStringLiteral("Access expired — re-grant to restore."));
        layout->addWidget(mark);
    }
    layout->addStretch();
    if (stale) {
        QPushButton *regrant = smallButton(QStringLiteral("Re-grant"), QStringLiteral("regrant:") + name, row,
                                           QStringLiteral("Re-grant ") + name);
        // The URL is captured by value, because the parameter is a reference that need not last
        // beyond this call, while the button lives on.
        connect(regrant, &QPushButton::clicked, this, [this, url] { m_store.requestAccess(url); });
        layout->addWidget(regrant);
    } else if (granted) {
        QLabel *mark = symbolIn(QStringLiteral("checkmark.circle.fill"), PelkToken::success, row, QStringLiteral("Granted"));
        mark->setObjectName(QStringLiteral("granted:") + name);
        mark->setToolTip(QStringLiteral("Granted"));
        layout->addWidget(mark);
        QPushButton *revoke = smallButton(QStringLiteral("Revoke"), QStringLiteral("revoke:") + name, row,
                                          QStringLiteral("Revoke ") + name);
        connect(revoke, &QPushButton::clicked, this, [this, path] { m_store.revoke(path); });
        layout->addWidget(revoke);
    } else {
        QPushButton *grant = smallButton(QStringLiteral("Grant"), QStringLiteral("grant:") + name, row,
                                         QStringLiteral("Grant ") + name);
        connect(grant, &QPushButton::clicked, this, [this, url] { m_store.requestAccess(url); });
        layout->addWidget(grant);
    }
    return row;
}

// These rows are made from granted paths only, so Revoke is the one action they need. The whole
// path follows the name because names can repeat, as with "/data/a/Photos" and "/data/b/Photos".
QWidget *FolderAccessSection::customRow(const QString &path)
{
    QWidget *row = SettingsRows::row(this);
    row->setObjectName(QStringLiteral("row:") + path);
    auto *layout = static_cast<QHBoxLayout *>(row->layout());
    layout->addWidget(symbolIn(QStringLiteral("folder"), PelkToken::accent, row));
    const QString name = QFileInfo(path).fileName();
    auto *title = new QLabel(name, row);
    // A folder name may look like markup, and a label left to guess the format would render it as
    // styled text instead of showing its characters.
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    auto *whole = new QLabel(path, row);
    whole->setTextFormat(Qt::PlainText);
    whole->setFont(PelkFont::mono(whole->font(), 11));
    PaletteFollower::setRole(whole, QPalette::WindowText, PelkToken::secondary);
    // A tool tip also guesses whether its text is rich, and it has no format setting of its own,
    // so the path goes through plainRichText().
    whole->setToolTip(plainRichText(path));
    layout->addWidget(whole, 1);
    QPushButton *revoke = smallButton(QStringLiteral("Revoke"), QStringLiteral("revoke:") + path, row,
                                      QStringLiteral("Revoke ") + name);
    connect(revoke, &QPushButton::clicked, this, [this, path] { m_store.revoke(path); });
    layout->addWidget(revoke);
    return row;
}

// The chooser starts at the home folder, and a missing or empty choice leaves the store untouched.
// No row is added here: a new grant appears once the store signals it. If the chosen folder is a
// protected one, customGrants() filters it out and its existing row shows the new state instead.
void FolderAccessSection::addFolder()
{
    const std::optional<QUrl> chosen = m_chooseFolder(FileNameCodec::fileUrl(PathExpansion::homeFolder()),
                                                      QStringLiteral("Choose a folder to grant Pelk access to"),
                                                      QStringLiteral("Grant Access"));
    if (!chosen || chosen->isEmpty())
        return;
    m_store.requestAccess(*chosen);
}

} // namespace Pelk
