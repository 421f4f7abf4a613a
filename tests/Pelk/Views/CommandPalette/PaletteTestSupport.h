#pragma once

#include "../Shell/ShellTestSupport.h"
#include "TempTree.h"

#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Views/CommandPalette/CommandPaletteView.h"
#include "Views/CommandPalette/PaletteListModel.h"
#include "Models/AppState/SheetState.h"
#include "Views/Shell/WindowSlot.h"
#include "Views/Shell/WorkArea.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace PelkTest {

inline int git(const QString &folder, const QStringList &arguments)
{
    return runTool(QStringLiteral("/usr/bin/git"), arguments, nullptr, folder);
}

// A main window on sample folders, with the palette opened by its flag, as the window does:
// "app" is a git work tree (its root the project root) holding "src"; "plain" holds two files
// and no project marker up to the root of the file system.
class PaletteWindow
{
public:
    PaletteWindow()
    {
        Pelk::PreferencesStore::shared().setAnimationSpeed(Pelk::AnimationSpeedPref::reduced);
        tree.makeFile(QStringLiteral("app/src/main.c"), "int main;\n");
        tree.makeFile(QStringLiteral("plain/a.txt"), "a");
        tree.makeFile(QStringLiteral("plain/b.txt"), "b");
        QCOMPARE_EQ(git(tree.path(QStringLiteral("app")), {QStringLiteral("init"), QStringLiteral("-q")}), 0);
        window = shell.window.get();
        app = shell.app.get();
    }
    ~PaletteWindow() { Pelk::PreferencesStore::shared().setAnimationSpeed(Pelk::AnimationSpeedPref::normal); }

    Pelk::PaneState *pane() const { return app->activePane(); }
    QUrl folder() const { return pane()->activeTab()->url(); }
    QUrl url(const QString &relative) const { return tree.url(relative); }
    void go(const QString &relative) { pane()->activeTab()->navigate(url(relative)); }

    // The palette shown now (null while closed).
    Pelk::CommandPaletteView *palette() const
    {
        if (!app->commandPaletteVisible())
            return nullptr;
        return qobject_cast<Pelk::CommandPaletteView *>(window->workArea()->paletteSlot()->content());
    }
    Pelk::CommandPaletteView *open()
    {
        app->setCommandPaletteVisible(true);
        return palette();
    }
    // Opens the palette and waits until its list knows the folder (its project root and, in a
    // work tree, its repository): rows is the number expected.
    Pelk::CommandPaletteView *openSettled(int rows)
    {
        Pelk::CommandPaletteView *view = open();
        const bool inProject = folder().path().contains(QLatin1String("/app"));
        [&] { QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), rows, 15000); }();
        if (inProject)
            [&] { QTRY_VERIFY(!titles().filter(QStringLiteral("Jump to git root")).isEmpty()); }();
        return view;
    }

    // The position of the row titled title in the list as shown; -1 when it is not there.
    int shownIndex(const QString &title) const { return int(titles().indexOf(title)); }
    QStringList titles() const
    {
        QStringList shown;
        for (const Pelk::PaletteCommand &row : palette()->model()->rows())
            shown << row.title;
        return shown;
    }
    // Types into the field and waits for the list to follow.
    void type(const QString &text)
    {
        Pelk::CommandPaletteView *view = palette();
        for (const QChar c : text) {
            // QTest types Latin-1 only; other characters come as the text of an unknown key.
            if (c.unicode() < 0x100)
                QTest::keyClick(view->searchField(), char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, view->searchField(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QTRY_COMPARE(view->debouncedQuery(), view->searchField()->text());
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(palette()->searchField(), key, modifiers);
    }

    TempTree tree;
    ShellWindow shell;
    Pelk::MainWindow *window = nullptr;
    Pelk::AppState *app = nullptr;
};

} // namespace PelkTest
