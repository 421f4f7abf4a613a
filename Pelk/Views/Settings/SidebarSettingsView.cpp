/*
 * Builds the pane that edits which sections the sidebar shows and in what order. The switches are
 * bound straight to the preferences, while the order takes a loop: the list turns a drop or a key
 * press into moveRequested, and move() reorders m_ordered, writes it to the preference and redraws
 * the rows. Qt never rearranges the list by itself, so row n of the list and entry n of m_ordered
 * stand for the same section, which the repainting of icons relies on. hydrateOrder() goes the
 * other way, from the stored text to the rows, at construction and each time the pane is shown.
 */
#include "SidebarSettingsView.h"

#include "SettingsBinding.h"
#include "SettingsForm.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace Pelk {

namespace {

using PS = PreferencesStore;

// The row's symbols: the drag handle in the tertiary colour, then the section's own.
QIcon rowIcon(const SidebarSection &section, const QPalette &palette)
{
    // Two symbols of 16 with a gap of 8 make a picture of 40 by 16. It is allocated at twice that,
    // 80 by 32 pixels, and marked with a ratio of 2, so the painting below still counts in the
    // smaller units and stays sharp on dense screens.
    constexpr int side = 16;
    QPixmap pixmap(QSize(side * 2 + 8, side) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    PelkSymbol::iconFor(QStringLiteral("line.3.horizontal"), PelkColor::tertiary(palette), side).paint(&painter, 0, 0, side, side);
    PelkSymbol::iconFor(section.symbol, PelkColor::primary(palette), side).paint(&painter, side + 8, 0, side, side);
    // The painter lets go of the pixmap before the icon takes a copy of it.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

SectionOrderList::SectionOrderList(QWidget *parent) : QListWidget(parent)
{
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The size rowIcon() draws at; a change to the one needs the same change to the other.
    setIconSize(QSize(40, 16));
    setMinimumHeight(180);
    setSpacing(2);
}

// Turns a drop into a request that says "insert before this row", counted before anything moves,
// so it runs from 0 to count(). With five rows, the upper half of row 3 gives 3, its lower half
// gives 4, and a point over no row gives 5, the end.
void SectionOrderList::dropEvent(QDropEvent *event)
{
    if (event->source() != this) {
        event->ignore();
        return;
    }
    // Single selection means this holds one row at most, the dragged one.
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows << index.row();
    const QPoint at = event->position().toPoint();
    const QModelIndex target = indexAt(at);
    int destination = count();
    if (target.isValid()) {
        destination = target.row();
        // The lower half of a row drops below it.
        if (at.y() > visualRect(target).center().y())
            ++destination;
    }
    // Nothing for Qt to move: the pane rebuilds the list from the written order.
    event->setDropAction(Qt::IgnoreAction);
    // Accepted, so the drop counts as handled, yet with the ignore action set the drag does not
    // end as a move, after which the view would remove the dragged row itself.
    event->accept();
    if (!rows.isEmpty())
        Q_EMIT moveRequested(rows, destination);
}

void SectionOrderList::keyPressEvent(QKeyEvent *event)
{
    const int row = currentRow();
    // Arrow keys can carry the keypad modifier on some platforms, so it is masked out before
    // comparing. Alt together with Shift or Ctrl does not match.
    const bool alt = (event->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
    if (alt && row >= 0 && event->key() == Qt::Key_Up && row > 0) {
        // Inserting before the row above is one step up. On the first row the test fails and the
        // key goes on to QListWidget.
        Q_EMIT moveRequested({row}, row - 1);
        return;
    }
    if (alt && row >= 0 && event->key() == Qt::Key_Down && row + 1 < count()) {
        // The destination counts rows as they stand before the move, so one step down is row + 2:
        // from row 1, inserting before row 3 lands the section in second place from zero. Using
        // row + 1 would name the gap it already sits in front of.
        Q_EMIT moveRequested({row}, row + 2);
        return;
    }
    QListWidget::keyPressEvent(event);
}

SidebarSettingsView::SidebarSettingsView(PreferencesStore &prefs, QWidget *parent)
    : QWidget(parent), m_prefs(prefs), m_list(new SectionOrderList)
{
    setObjectName(QStringLiteral("SidebarSettingsView"));
    SettingsForm *form = SettingsForm::filling(this);

    // One line of the table below: the texts of a switch, its object name, and the member pointers
    // that tie it to its preference. A further section needs only one more line there.
    struct Switch
    {
        const char *title;
        const char *symbol;
        const char *name;
        SettingsBinding::Getter<bool> get;
        SettingsBinding::Setter<bool> set;
        SettingsBinding::Changed changed;
    };
    const Switch switches[] = {
        {"Show Favorites", "star", "sidebarShowFavorites", &PS::sidebarShowFavorites, &PS::setSidebarShowFavorites,
         &PS::sidebarShowFavoritesChanged},
        {"Show Smart Folders", "folder.badge.gearshape", "sidebarShowSmartFolders", &PS::sidebarShowSmartFolders,
         &PS::setSidebarShowSmartFolders, &PS::sidebarShowSmartFoldersChanged},
        {"Show Repos", "chevron.left.forwardslash.chevron.right", "sidebarShowRepos", &PS::sidebarShowRepos,
         &PS::setSidebarShowRepos, &PS::sidebarShowReposChanged},
        {"Show Tags", "tag", "sidebarShowTags", &PS::sidebarShowTags, &PS::setSidebarShowTags, &PS::sidebarShowTagsChanged},
        {"Show Remotes", "network", "sidebarShowRemotes", &PS::sidebarShowRemotes, &PS::setSidebarShowRemotes,
         &PS::sidebarShowRemotesChanged},
    };
    SettingsSection *sections = form->addSection(QStringLiteral("Sections"), QStringLiteral("list.bullet.rectangle.portrait"));
    for (const Switch &entry : switches) {
        QCheckBox *box = sections->addSwitch(QString::fromUtf8(entry.title), QString::fromUtf8(entry.symbol));
        box->setObjectName(QString::fromUtf8(entry.name));
        SettingsBinding::toggle(box, m_prefs, entry.get, entry.set, entry.changed);
    }

    SettingsSection *indicators = form->addSection(QStringLiteral("Indicators"), QStringLiteral("info.circle"));
    QCheckBox *counts = indicators->addSwitch(QStringLiteral("Show counts next to sections"), QStringLiteral("number.circle"));
    counts->setObjectName(QStringLiteral("sidebarShowCounts"));
    SettingsBinding::toggle(counts, m_prefs, &PS::sidebarShowCounts, &PS::setSidebarShowCounts, &PS::sidebarShowCountsChanged);

    SettingsSection *order = form->addSection(
        QStringLiteral("Section Order"), QStringLiteral("arrow.up.arrow.down"),
        QStringLiteral("Drag handles to reorder. The sidebar follows the new order at once."));
    m_list->setObjectName(QStringLiteral("sidebarSectionOrder"));
    m_list->setAccessibleName(QStringLiteral("Section Order"));
    m_list->setToolTip(QStringLiteral("Drag a row, or press Alt+Up or Alt+Down, to move it."));
    QWidget *listLine = SettingsRows::row(order);
    listLine->layout()->addWidget(m_list);
    order->addRow(listLine);
    // The rows' symbols are pictures in the colours of the theme they were drawn in.
    PaletteFollower::follow(m_list, QStringLiteral("icons"), [this](QWidget *, const QPalette &inherited) {
        for (int row = 0; row < m_list->count() && row < m_ordered.size(); ++row)
            m_list->item(row)->setIcon(rowIcon(m_ordered.at(row), inherited));
    });
    // The list only asks; this connection is what makes a drag or a key press take effect.
    connect(m_list, &SectionOrderList::moveRequested, this, &SidebarSettingsView::move);
    hydrateOrder();
}

void SidebarSettingsView::showEvent(QShowEvent *event)
{
    // Picks up an order that was changed elsewhere while the pane was hidden. Nothing here listens
    // for such changes while it is visible.
    hydrateOrder();
    QWidget::showEvent(event);
}

void SidebarSettingsView::hydrateOrder()
{
    m_ordered = SidebarSections::ordered(m_prefs.sidebarSectionOrder());
    showOrder();
}

void SidebarSettingsView::move(const QList<int> &rows, int destination)
{
    // Read before showOrder() clears the list, because the item is deleted there and its row
    // number means nothing afterwards. The id survives the move.
    const QString current = m_list->currentItem() ? m_list->currentItem()->data(Qt::UserRole).toString() : QString();
    m_ordered = SidebarSections::moved(m_ordered, rows, destination);
    // The text is written from the whole new order, not just the moved row, and before the redraw,
    // so rows and preference agree when this returns.
    m_prefs.setSidebarSectionOrder(SidebarSections::orderText(m_ordered));
    showOrder();
    // The moved row stays current, so Alt+Up can be pressed again.
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->data(Qt::UserRole).toString() == current)
            m_list->setCurrentRow(i);
    }
}

void SidebarSettingsView::showOrder()
{
    // Deletes the old items too, so no item pointer may be kept across a call.
    m_list->clear();
    for (const SidebarSection &section : m_ordered) {
        // Passing the list as parent appends the item and makes the list its owner.
        auto *item = new QListWidgetItem(rowIcon(section, m_list->palette()), section.label, m_list);
        item->setData(Qt::UserRole, section.id);
        // Rows do not accept drops onto themselves; dropEvent() works out the place between rows
        // from the position.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    }
}

} // namespace Pelk
