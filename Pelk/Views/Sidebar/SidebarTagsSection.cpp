/*
 * Shows the tags held by a TagsBrowser as sidebar rows and turns an activated row into a tag
 * search. The section keeps no copy of the tags: the browser's signals lead to a rebuild, which
 * reads loading state, completeness and tags afresh and sets the buttons, the note, the rows and
 * the count from them. The first show starts a read of the disk, and the refresh and continue
 * buttons start later ones. Activating a row hands the tag's name and the home folder to the
 * SheetState.
 */
#include "SidebarTagsSection.h"

#include "SidebarList.h"

#include "Models/AppState/AppState.h"
#include "SidebarParts.h"

#include "Models/Sidebar/TagsBrowser.h"
#include "Platform/DesktopTerms.h"
#include "Platform/FileNameCodec.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/Inspector/TagColors.h"
#include "Models/AppState/SheetState.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace Pelk {

SidebarTagsSection::SidebarTagsSection(AppState *app, SheetState &sheets, TagsBrowser &browser, QWidget *parent)
    : CollapsibleSection(QStringLiteral("tags"), QStringLiteral("Tags"), QStringLiteral("sidebar.section.tags.expanded"), true,
                         parent)
    , m_app(app)
    , m_sheets(sheets)
    , m_browser(browser)
    , m_list(new SidebarList)
    , m_refresh(SidebarParts::headerButton(QStringLiteral("arrow.clockwise"),
                                           DesktopTerms::text(QStringLiteral("Rescan Spotlight for tags")),
                                           QStringLiteral("Refresh tags")))
    , m_unfinishedRow(new QWidget)
    , m_unfinished(new QLabel(QStringLiteral("The search stopped before it had looked everywhere: these are the tags found so far."),
                              m_unfinishedRow))
    , m_goOn(new QPushButton(QStringLiteral("Keep Searching"), m_unfinishedRow))
{
    m_list->setObjectName(QStringLiteral("tagsList"));
    m_list->setAccessibleName(QStringLiteral("Tags"));
    addTrailing(m_refresh);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_list);
    // The note and its button share one parent widget, so hiding that widget removes both, along
    // with these margins, from the column.
    auto *note = new QVBoxLayout(m_unfinishedRow);
    note->setContentsMargins(12, 4, 12, 4);
    note->setSpacing(4);
    m_unfinished->setObjectName(QStringLiteral("tagsUnfinished"));
    m_unfinished->setWordWrap(true);
    m_unfinished->setFont(PelkFont::caption(m_unfinished->font()));
    PaletteFollower::setRole(m_unfinished, QPalette::WindowText, PelkToken::secondary);
    note->addWidget(m_unfinished);
    m_goOn->setObjectName(QStringLiteral("tagsGoOn"));
    m_goOn->setFont(PelkFont::caption(m_goOn->font()));
    // The alignment keeps the button at its natural width at the leading edge; without it the
    // layout would stretch it across the column.
    note->addWidget(m_goOn, 0, Qt::AlignLeading);
    column->addWidget(m_unfinishedRow);
    setContent(content);
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_browser.refresh(); });
    connect(m_goOn, &QPushButton::clicked, this, [this] {
        // The same button serves two cases: it continues the stopped search where the browser can
        // do so, and otherwise starts a fresh one.
        if (m_browser.canGoOn())
            m_browser.goOn();
        else
            m_browser.refresh();
    });
    // One search may raise several of these signals. Their order does not matter, because
    // rebuild() takes nothing from the signal and reads the browser's whole state each time.
    connect(&m_browser, &TagsBrowser::isCompleteChanged, this, &SidebarTagsSection::rebuild);
    connect(m_list, &SidebarList::rowActivated, this, &SidebarTagsSection::openRow);
    connect(&m_browser, &TagsBrowser::tagsChanged, this, &SidebarTagsSection::rebuild);
    connect(&m_browser, &TagsBrowser::isLoadingChanged, this, &SidebarTagsSection::rebuild);
    // No signal has arrived yet, so this call gives the buttons, the note and the empty text their
    // first state.
    rebuild();
}

// The flag is raised on the first show even if a load is already running; that show then relies on
// the running load, and later shows start nothing.
void SidebarTagsSection::showEvent(QShowEvent *event)
{
    CollapsibleSection::showEvent(event);
    // What the disk holds, not only what this run tagged: after a restart the list would
    // otherwise stay empty until the user thought of the refresh button.
    if (!std::exchange(m_readOnce, true) && !m_browser.isLoading())
        m_browser.refresh();
}

QColor SidebarTagsSection::swatchColor(qint64 colorIndex)
{
    // Indexes 1 to 7 have a swatch: 3 goes on to TagColors, while 0, 8 or a negative number gives
    // the invalid colour.
    if (colorIndex < 1 || colorIndex > 7)
        return QColor(); // the list's secondary colour, taken when the dot is drawn
    return TagColors::swatch(colorIndex);
}

void SidebarTagsSection::rebuild()
{
    const bool loading = m_browser.isLoading();
    m_refresh->setEnabled(!loading);
    m_unfinishedRow->setVisible(!m_browser.isComplete());
    m_goOn->setEnabled(!loading);
    // Loading is tested first, so a search that is running and still incomplete reads "Loading
    // tags…" and not "No tags found so far."
    m_list->setEmptyText(loading                      ? QStringLiteral("Loading tags…")
                         : !m_browser.isComplete() ? QStringLiteral("No tags found so far.")
                                                   : QStringLiteral("No tags yet. Right-click any file to add a colored tag."));
    m_list->rebuild([this] {
        for (const Tag &tag : m_browser.tags()) {
            QStandardItem *item = m_list->append(tag.name, tag.name);
            item->setData(swatchColor(tag.colorIndex), SidebarRole::swatch);
            item->setData(QString(QStringLiteral("Tag: ") + tag.name), Qt::AccessibleTextRole);
            item->setData(QString(QStringLiteral("Show files tagged ") + tag.name), Qt::AccessibleDescriptionRole);
        }
    });
    setCount(int(m_browser.tags().size()));
}

void SidebarTagsSection::openRow(int row)
{
    // The row is checked against the browser's present list, which may have shrunk since the row
    // was drawn: with two tags, row 2 is ignored.
    if (row < 0 || row >= m_browser.tags().size())
        return;
    // The window's search, over the home folder, filtered to the tag, run at once.
    m_sheets.setSearchTag(m_browser.tags().at(row).name);
    // Set after the tag, so whatever reacts to the new scope finds the filter already in place.
    m_sheets.setSearchScopeURL(FileNameCodec::fileUrl(QDir::homePath()));
}

} // namespace Pelk
