#pragma once

#include "PaletteCommand.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QPropertyAnimation;
class QStackedWidget;
class QTimer;

namespace Pelk {

class ActionRegistry;
class AppState;
class MainWindow;
class PaletteFolderFacts;
class PaletteListModel;
class PaneContainerView;
class SheetState;

// The command palette: a search field over the list of the window's commands
// (PaletteCommands), used from the keyboard. The window makes a new one each time
// AppState::commandPaletteVisible turns true and shows it over the panes; everything that
// closes it clears that flag, and the palette then does nothing more.
//
// Typing filters the list 60 ms after the last keystroke (at once when the field is cleared)
// and moves the highlight to the first row at once. In the field, Down and Up move the
// highlight, Page Down and Page Up a listful at a time (stopping at the ends; with no row they
// pass on), Return runs the highlighted row
// of the list as shown, Escape and the palette's own command key close it. A click runs the
// row clicked. The field claims these keys before the window's shortcuts see them. A query
// no row matches says so where the rows stand ("No matches for “…”").
class CommandPaletteView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int paletteWidth = 560;
    static constexpr int listHeight = 320;
    static constexpr int debounceMs = 60;
    static constexpr int shadowMargin = 16;

    struct Window
    {
        AppState *app = nullptr;
        ActionRegistry *actions = nullptr;
        SheetState *sheets = nullptr;
        PaneContainerView *panes = nullptr; // the active list's repository; may be null
    };

    explicit CommandPaletteView(const Window &window, QWidget *parent = nullptr);
    ~CommandPaletteView() override;

    // Makes the window show a new palette each time its palette opens.
    static void install(MainWindow &window);

    // The list as it would be shown now: the window's rows filtered by the debounced query.
    QList<PaletteCommand> commands() const;
    QSize sizeHint() const override;
    // Runs the highlighted row of commands() (the last one when the highlight is past the end);
    // nothing without rows.
    void runSelected();

    QLineEdit *searchField() const { return m_field; }
    QListView *list() const { return m_list; }
    PaletteListModel *model() const { return m_model; }
    int selectedIndex() const { return m_selectedIndex; }
    const QString &debouncedQuery() const { return m_debouncedQuery; }
    // What stands where the rows are: the list, or the words that no row matches.
    QWidget *shownBody() const;
    QLabel *emptyText() const { return m_emptyText; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum class Key { none, up, down, pageUp, pageDown, run, close, focusMove };

    QWidget *makeSearchRow();
    void makeList();
    QWidget *makeEmptyState();
    void showBody();
    Key paletteKey(const QKeyEvent *event) const;
    bool handleFieldKey(QKeyEvent *event);
    bool handleListMouse(QEvent *event);
    void queryChanged(const QString &query);
    void setDebouncedQuery(const QString &query);
    void rebuild();
    void setSelectedIndex(int index);
    int pageStep() const;
    void followHighlight();
    void dismiss();
    void paletteClosed();
    QRect panelRect() const;

    Window m_window;
    QLineEdit *m_field = nullptr;
    QListView *m_list = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyText = nullptr;
    PaletteListModel *m_model;
    QTimer *m_debounce;
    QPropertyAnimation *m_scroll = nullptr;
    PaletteFolderFacts *m_facts;
    QString m_pendingQuery;
    QString m_debouncedQuery;
    int m_selectedIndex = 0;
    bool m_open = true;
    bool m_rowRan = false; // a row's action ran (it may have moved the keyboard)
    QPointer<QWidget> m_previousFocus;
};

} // namespace Pelk
