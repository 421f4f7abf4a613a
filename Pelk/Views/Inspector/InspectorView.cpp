/*
 * Stacks the inspector's sections in a scrolling column under a title bar and points them all at
 * one item. Changes of selection, active tab or location arrive at follow(), which picks the item
 * through primaryURL() and hands it to each section, and the sections then load on their own. When
 * a section reports loaded(), orderTabStops() chains the keyboard order again, since loading can
 * create new controls.
 */
#include "InspectorView.h"

#include "InspectorGitSection.h"
#include "InspectorHeaderView.h"
#include "InspectorMetadataSection.h"
#include "InspectorPermissionsSection.h"
#include "InspectorPreviewSection.h"
#include "InspectorTagsSection.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Tags/TagService.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/MainWindow.h"
#include "Views/Shell/WorkArea.h"
#include "Views/ToolbarContent/ActiveTabTracker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Pelk {

InspectorView::InspectorView(AppState *app, QWidget *parent)
    : QWidget(parent), m_app(app), m_tracker(new ActiveTabTracker(app, this))
{
    setObjectName(QStringLiteral("inspectorView"));
    setAccessibleName(QStringLiteral("Inspector"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // makeTitleBar() creates m_count and makeContent() creates the sections, so both must run
    // before sections() and follow() are used below.
    column->addWidget(makeTitleBar());
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, this));
    column->addWidget(makeContent(), 1);
    // Connected before the first follow(), so that the loads it starts find the signal already
    // wired.
    for (InspectorSection *section : sections())
        connect(section, &InspectorSection::loaded, this, &InspectorView::orderTabStops);
    connect(app, &AppState::selectedURLsChanged, this, &InspectorView::follow);
    connect(m_tracker, &ActiveTabTracker::activeTabChanged, this, &InspectorView::follow);
    connect(m_tracker, &ActiveTabTracker::locationChanged, this, &InspectorView::follow);
    follow();
}

InspectorView::~InspectorView() = default;

void InspectorView::install(MainWindow &window)
{
    AppState *app = window.appState();
    // The factory captures the app state and not the window, and makes a new parentless view at
    // each call.
    window.workArea()->setInspectorFactory([app] { return new InspectorView(app); });
}

QWidget *InspectorView::makeTitleBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("inspector.titleBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    auto *title = new QLabel(QStringLiteral("Inspector"), bar);
    title->setTextFormat(Qt::PlainText);
    QFont headline = PelkFont::body(title->font(), 13);
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    title->setAccessibleDescription(QStringLiteral("heading"));
    row->addWidget(title);
    row->addStretch(1);
    m_count = new QLabel(bar);
    m_count->setObjectName(QStringLiteral("inspector.count"));
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(PelkFont::caption(m_count->font()));
    PaletteFollower::setRole(m_count, QPalette::WindowText, PelkToken::secondary);
    row->addWidget(m_count);
    return bar;
}

QWidget *InspectorView::makeContent()
{
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("inspector.scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width and there is no horizontal bar, so sections have to
    // fit the column; the tag chips wrap for this reason.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(14);
    m_header = new InspectorHeaderView(content);
    m_header->setContentsMargins(0, 0, 0, 4);
    m_metadata = new InspectorMetadataSection(content);
    // A new tag service for each column, as each column is built once.
    m_tags = new InspectorTagsSection(std::make_shared<TagService>(), content);
    m_permissions = new InspectorPermissionsSection(content);
    m_git = new InspectorGitSection(content);
    m_preview = new InspectorPreviewSection(content);
    // The order from top to bottom; sections() repeats it, and the two must agree for Tab to
    // follow the layout. A divider goes before each item but the header, so six items get five.
    const QList<QWidget *> items{m_header, m_metadata, m_tags, m_permissions, m_git, m_preview};
    for (QWidget *item : items) {
        if (item != m_header)
            stack->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, content));
        stack->addWidget(item);
    }
    stack->addStretch(1);
    m_scroll->setWidget(content);
    return m_scroll;
}

QList<InspectorSection *> InspectorView::sections() const
{
    return {m_header, m_metadata, m_tags, m_permissions, m_git, m_preview};
}

int InspectorView::runningLoads() const
{
    int running = 0;
    for (const InspectorSection *section : sections())
        running += section->runningLoads();
    return running;
}

// Falls back to the active tab's location when nothing is selected. This needs an active pane with
// an active tab, as both are dereferenced directly.
QUrl InspectorView::primaryURL() const
{
    const QSet<QUrl> &selected = m_app->selectedURLs();
    if (!selected.isEmpty())
        return *selected.constBegin(); // the set's own order: no ordering by name or click
    return m_app->activePane()->activeTab()->url();
}

// Counts the selection alone: with nothing selected it reads "0 selected" although the column
// shows the tab's location.
QString InspectorView::countText() const
{
    return QString::number(m_app->selectedURLs().size()) + QStringLiteral(" selected");
}

void InspectorView::orderTabStops()
{
    // Sections make some controls when their data arrives (Edit…, the git buttons, the tags'
    // close marks), which puts them at the end of the window's Tab order, past the status bar.
    // Chained here section by section, each in its own order, Tab goes down the column.
    QList<QWidget *> stops;
    for (InspectorSection *section : sections()) {
        // The focus chain is a ring through the whole window, so the walk ends on returning to the
        // section, and isAncestorOf() picks out the section's own controls. All stops are gathered
        // before any are relinked, because setTabOrder changes the chain being walked.
        for (QWidget *at = section->nextInFocusChain(); at && at != section; at = at->nextInFocusChain())
            if ((at->focusPolicy() & Qt::TabFocus) && section->isAncestorOf(at))
                stops << at;
    }
    // Links neighbours pairwise: stops a, b, c become a to b, then b to c. With no stop or a
    // single one the loop does nothing.
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops.at(i - 1), stops.at(i));
}

void InspectorView::follow()
{
    // Updated before the early return, since going from one selected item to three can leave the
    // primary item the same while the count changes.
    m_count->setText(countText());
    const QUrl url = primaryURL();
    if (url == m_shown)
        return;
    m_shown = url;
    // The returned tasks are dropped and run on by themselves, so a slow section does not hold up
    // the others. itemChanged can therefore be emitted while loads are still running; the emission
    // during construction comes before a caller can connect to it.
    for (InspectorSection *section : sections())
        section->setURL(url);
    Q_EMIT itemChanged(url);
}

} // namespace Pelk
