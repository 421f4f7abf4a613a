/*
 * Builds the five sidebar sections once and arranges them in a scrolling column according to the
 * preferences. Each preference signal connected here leads to applyPreferences(), which takes all
 * sections out of the column and puts them back in the order that hydrateOrder() makes from the
 * stored text, setting visibility and counts on the way. The section ids tie the parts together:
 * they are the keys of m_sections, of the visibility switches and of the stored order, so a new
 * section needs its id in each of these places.
 */
#include "SidebarView.h"

#include "CollapsibleSection.h"
#include "Models/AppState/AppState.h"
#include "SidebarFavoritesSection.h"
#include "SidebarRemotesSection.h"
#include "SidebarReposSection.h"
#include "SidebarSmartFoldersSection.h"
#include "SidebarTagsSection.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Models/Sidebar/TagsBrowser.h"
#include "Models/Tags/TagWrites.h"
#include "Models/AppState/SheetState.h"

#include <QVBoxLayout>

namespace Pelk {

QStringList SidebarView::sectionIDs()
{
    return {QStringLiteral("favorites"), QStringLiteral("smartFolders"), QStringLiteral("repos"), QStringLiteral("tags"),
            QStringLiteral("remotes")};
}

// The result holds every known id exactly once, whatever the text says. For example "
// tags,foo,repos,tags" gives tags, repos, favorites, smartFolders, remotes: the blank is trimmed,
// the unknown foo and the second tags are dropped, and the missing ids follow.
QStringList SidebarView::hydrateOrder(const QString &stored)
{
    const QStringList known = sectionIDs();
    QStringList order;
    for (QString piece : stored.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Blanks and tabs only: a line break stays part of the name.
        while (!piece.isEmpty() && (piece.front() == QLatin1Char(' ') || piece.front() == QLatin1Char('\t')))
            piece.remove(0, 1);
        // The emptiness test comes first because back() may not be called on an empty string; a
        // piece made of blanks ends up empty and is dropped as unknown.
        while (!piece.isEmpty() && (piece.back() == QLatin1Char(' ') || piece.back() == QLatin1Char('\t')))
            piece.chop(1);
        if (known.contains(piece) && !order.contains(piece))
            order.append(piece);
    }
    // An order stored without some id still yields that section, so it cannot vanish from the
    // sidebar through the order alone.
    for (const QString &id : known) {
        if (!order.contains(id))
            order.append(id);
    }
    return order;
}

SidebarView::SidebarView(AppState *app, SheetState &sheets, const Stores &stores, QWidget *parent)
    : QScrollArea(parent)
    , m_app(app)
    , m_preferences(PreferencesStore::shared())
    , m_tags(new TagsBrowser(std::make_shared<TagService>(), TagWrites::shared(), this))
{
    setObjectName(QStringLiteral("sidebar"));
    setAccessibleName(QStringLiteral("Sidebar"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("sidebarBody"));
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 6, 0, 6);
    m_column->setSpacing(2);
    // The stretch takes the spare height below the sections, which keeps them packed at the top
    // when the column is shorter than the view.
    m_column->addStretch(1);
    setWidget(body);

    // The sections get the body as parent here but no place in the column; the applyPreferences()
    // call at the end of the constructor gives them one.
    m_sections.insert(QStringLiteral("favorites"), new SidebarFavoritesSection(app, stores.favorites, body));
    m_sections.insert(QStringLiteral("smartFolders"), new SidebarSmartFoldersSection(app, stores.smartFolders, body));
    m_sections.insert(QStringLiteral("repos"), new SidebarReposSection(app, sheets, stores.repos, body));
    m_sections.insert(QStringLiteral("tags"), new SidebarTagsSection(app, sheets, *m_tags, body));
    m_sections.insert(QStringLiteral("remotes"), new SidebarRemotesSection(app, sheets, stores.connections, body));

    PreferencesStore &prefs = m_preferences;
    // The braced list needs a single pointer type, so a signal with different parameters has to be
    // connected separately.
    for (auto signal : {&PreferencesStore::simpleSidebarChanged, &PreferencesStore::sidebarShowFavoritesChanged,
                        &PreferencesStore::sidebarShowSmartFoldersChanged, &PreferencesStore::sidebarShowReposChanged,
                        &PreferencesStore::sidebarShowTagsChanged, &PreferencesStore::sidebarShowRemotesChanged,
                        &PreferencesStore::sidebarShowCountsChanged, &PreferencesStore::sidebarSectionOrderChanged})
        connect(&prefs, signal, this, &SidebarView::applyPreferences);
    applyPreferences();
}

SidebarView::~SidebarView() = default;

// An unknown id gives a null pointer.
CollapsibleSection *SidebarView::section(const QString &id) const
{
    return m_sections.value(id);
}

QStringList SidebarView::shownSections() const
{
    QStringList shown;
    for (int i = 0; i < m_column->count(); ++i) {
        // The stretch is an item without a widget; the cast turns its null into null and the test
        // below skips it.
        auto *section = qobject_cast<CollapsibleSection *>(m_column->itemAt(i)->widget());
        // isHidden() asks for the section's own state, so the answer also holds while the window
        // itself is not on screen. isVisible() would be false then.
        if (section && !section->isHidden())
            shown.append(section->storageKey());
    }
    return shown;
}

void SidebarView::applyPreferences()
{
    const PreferencesStore &prefs = m_preferences;
    const bool simple = prefs.simpleSidebar();
    const QHash<QString, bool> switches{
        {QStringLiteral("favorites"), prefs.sidebarShowFavorites()},
        {QStringLiteral("smartFolders"), prefs.sidebarShowSmartFolders()},
        {QStringLiteral("repos"), prefs.sidebarShowRepos()},
        {QStringLiteral("tags"), prefs.sidebarShowTags()},
        {QStringLiteral("remotes"), prefs.sidebarShowRemotes()},
    };
    // Out of the column, then back in the stored order, the stretch last.
    for (CollapsibleSection *section : std::as_const(m_sections))
        m_column->removeWidget(section);
    // Counts the sections placed so far. Inserting at 0, 1, 2 and so on pushes the stretch down
    // each time, so after five sections it sits at index 5.
    int at = 0;
    for (const QString &id : hydrateOrder(prefs.sidebarSectionOrder())) {
        CollapsibleSection *section = m_sections.value(id);
        if (!section)
            continue;
        // The simple sidebar is the favourites alone, whatever the switches say of the rest.
        const bool shown = simple ? id == QStringLiteral("favorites") : switches.value(id, true);
        // Hidden sections are inserted too: they take no room, but the column keeps the full
        // order.
        m_column->insertWidget(at++, section);
        section->setVisible(shown);
        section->setShowCount(prefs.sidebarShowCounts());
    }
}

} // namespace Pelk
