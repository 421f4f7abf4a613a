#include "PelkSettingsView.h"

#include "GroupHeader.h"
#include "GroupedSettingsContainer.h"
#include "SettingsGroups.h"

#include "Views/DesignSystem/PelkToken.h"
#include "Views/DesignSystem/ScreenFit.h"

#include <QAction>
#include <QKeySequence>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Pelk {

PelkSettingsView::PelkSettingsView(const SettingsContext &context, QWidget *parent)
    : QWidget(parent, Qt::Window), m_tabs(new QTabWidget(this))
{
    setWindowTitle(QStringLiteral("Pelk Settings"));
    setObjectName(QStringLiteral("PelkSettingsView"));
    // Ctrl+Q closes it with the main windows; a later request opens it again.
    setProperty("pelkCanBecomeMain", true);
    setMinimumSize(minimumWidth, minimumHeight);
    resize(800, 720);
    ScreenFit::install(); // a smaller screen sizes it down as it opens

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    m_tabs->setDocumentMode(true);
    m_tabs->setUsesScrollButtons(false);
    layout->addWidget(m_tabs);

    const QList<SettingsGroup> groups = SettingsGroups::all();
    for (const SettingsTab tab : SettingsGroups::tabs()) {
        auto *container = new GroupedSettingsContainer(m_tabs);
        for (const SettingsGroup &group : groups) {
            if (group.tab != tab)
                continue;
            QWidget *pane = group.makePane(context);
            pane->setParent(container->column());
            m_panes.insert(group.title, pane);
            container->addGroup(new GroupHeader(group.title, group.symbol, container->column()), pane);
        }
        // Drawn in the theme's colour of the moment the tab paints: the window may stay open
        // while the theme changes.
        const QIcon icon = PelkTokens::symbolFor(SettingsGroups::tabSymbol(tab), PelkToken::primary, 16);
        // "&" is a mnemonic marker in tab texts: "Files & Tools" keeps its ampersand.
        m_tabs->addTab(container, icon, SettingsGroups::tabTitle(tab).replace(QLatin1Char('&'), QStringLiteral("&&")));
    }

    auto *close = new QAction(QStringLiteral("Close"), this);
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
}

void PelkSettingsView::showGroup(const QString &groupTitle)
{
    QWidget *pane = m_panes.value(groupTitle);
    if (!pane)
        return;
    for (int i = 0; i < m_tabs->count(); ++i) {
        auto *container = static_cast<GroupedSettingsContainer *>(m_tabs->widget(i));
        if (!container->column()->isAncestorOf(pane))
            continue;
        m_tabs->setCurrentIndex(i);
        container->ensureWidgetVisible(pane, 0, 0);
        return;
    }
}

} // namespace Pelk
