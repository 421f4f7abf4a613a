#pragma once

#include "CollapsibleSection.h"

#include <QPointer>

class QLabel;
class QPushButton;
class QToolButton;

namespace Pelk {

class AppState;
class SheetState;
class SidebarList;
class TagsBrowser;

// The tags in use, each with a dot of its colour, read from the items on disk (off the main
// thread, within the search's time) as the section is first shown and again at each press of
// the refresh button. A tag row opens the window's search over the home folder with the tag filter
// set to the tag's name, and runs it. A search that stopped before it had looked everywhere
// says so under the tags it found, with a button that searches on.
class SidebarTagsSection : public CollapsibleSection
{
    Q_OBJECT
public:
    SidebarTagsSection(AppState *app, SheetState &sheets, TagsBrowser &browser, QWidget *parent = nullptr);

    SidebarList *list() const { return m_list; }
    QToolButton *refreshButton() const { return m_refresh; }
    // The note of a search cut short and its button; hidden while the list is whole.
    QLabel *unfinishedNote() const { return m_unfinished; }
    QPushButton *goOnButton() const { return m_goOn; }
    // A tag's dot: its colour, or for a tag without one (index 0 or unknown) an invalid colour,
    // which the list draws in its secondary colour of the moment, so it follows the theme.
    static QColor swatchColor(qint64 colorIndex);
    void openRow(int row);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();

    QPointer<AppState> m_app;
    SheetState &m_sheets;
    TagsBrowser &m_browser;
    SidebarList *m_list;
    QToolButton *m_refresh;
    QWidget *m_unfinishedRow;
    QLabel *m_unfinished;
    QPushButton *m_goOn;
    bool m_readOnce = false;
};

} // namespace Pelk
