#include "OpenWithCommonAppsEditor.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkToken.h"
#include "Views/DesignSystem/PlainLabel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Pelk {

namespace {

// The paths in the tertiary colour of the palette of the moment.
void colourPaths(QTreeWidget *list, const QPalette &palette)
{
    const QColor tertiary = PelkColor::tertiary(palette);
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        list->topLevelItem(row)->setForeground(1, tertiary);
}

} // namespace

OpenWithCommonAppsEditor::OpenWithCommonAppsEditor(PreferencesStore &prefs, ApplicationChooser::Function chooseApplications,
                                                   QWidget *parent)
    : QWidget(parent), m_prefs(prefs), m_choose(std::move(chooseApplications)), m_list(new QTreeWidget(this)),
      m_remove(new QPushButton(QStringLiteral("Remove"), this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(8);

    m_list->setObjectName(QStringLiteral("openWithCommonApps"));
    m_list->setAccessibleName(QStringLiteral("Open With common apps"));
    m_list->setColumnCount(2);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->header()->setStretchLastSection(true);
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_list->setMinimumHeight(100);
    m_list->setMaximumHeight(160);
    column->addWidget(m_list);
    PaletteFollower::follow(m_list, QStringLiteral("paths"), [](QWidget *list, const QPalette &inherited) {
        colourPaths(static_cast<QTreeWidget *>(list), inherited);
    });

    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    auto *add = new QPushButton(QStringLiteral("Add…"), this);
    add->setObjectName(QStringLiteral("addApp"));
    add->setIcon(PelkTokens::symbolFor(QStringLiteral("plus"), PelkToken::primary, 14));
    m_remove->setObjectName(QStringLiteral("removeApp"));
    m_remove->setIcon(PelkTokens::symbolFor(QStringLiteral("minus"), PelkToken::primary, 14));
    bar->addWidget(add);
    bar->addWidget(m_remove);
    bar->addStretch();
    column->addLayout(bar);

    connect(add, &QPushButton::clicked, this, &OpenWithCommonAppsEditor::addApp);
    connect(m_remove, &QPushButton::clicked, this, &OpenWithCommonAppsEditor::removeSelected);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_remove->setEnabled(!m_list->selectedItems().isEmpty()); });
    connect(&m_prefs, &PreferencesStore::openWithCommonAppsChanged, this, &OpenWithCommonAppsEditor::showEntries);
    showEntries();
}

QStringList OpenWithCommonAppsEditor::lines(const QString &text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList OpenWithCommonAppsEditor::lines() const
{
    return lines(m_prefs.openWithCommonApps());
}

void OpenWithCommonAppsEditor::showEntries()
{
    const int selected = m_list->currentItem() && m_list->currentItem()->isSelected()
        ? m_list->indexOfTopLevelItem(m_list->currentItem())
        : -1;
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    const QFont mono = PelkFont::mono(font(), 11);
    const QIcon icon = PelkTokens::symbolFor(QStringLiteral("app"), PelkToken::secondary, 14);
    for (const QString &entry : lines()) {
        auto *item = new QTreeWidgetItem(m_list, {QFileInfo(entry).fileName(), entry});
        item->setIcon(0, icon);
        item->setFont(1, mono);
        item->setToolTip(1, plainRichText(entry));
    }
    colourPaths(m_list, m_list->palette());
    // The selection is an index: it stays on its row while that row exists.
    if (selected >= 0 && selected < m_list->topLevelItemCount())
        m_list->setCurrentItem(m_list->topLevelItem(selected));
    else
        m_list->clearSelection();
    m_remove->setEnabled(!m_list->selectedItems().isEmpty());
}

void OpenWithCommonAppsEditor::write(const QStringList &entries)
{
    m_prefs.setOpenWithCommonApps(entries.join(QLatin1Char('\n')));
}

void OpenWithCommonAppsEditor::addApp()
{
    const std::optional<QStringList> chosen = m_choose(true, QStringLiteral("Add"));
    if (!chosen)
        return;
    QStringList entries = lines();
    for (const QString &path : ApplicationChooser::acceptedOnly(*chosen)) {
        if (!entries.contains(path))
            entries << path;
    }
    write(entries);
}

void OpenWithCommonAppsEditor::removeSelected()
{
    QTreeWidgetItem *item = m_list->currentItem();
    if (!item || !item->isSelected())
        return;
    const int index = m_list->indexOfTopLevelItem(item);
    QStringList entries = lines();
    if (index < 0 || index >= entries.size())
        return;
    entries.removeAt(index);
    m_list->clearSelection();
    m_list->setCurrentItem(nullptr);
    write(entries);
}

} // namespace Pelk
