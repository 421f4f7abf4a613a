#pragma once

#include "FileListTestSupport.h"
#include "TempTree.h"
#include "WindowModelStores.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Views/FileList/FileListController.h"
#include "Views/FileList/FileListRoles.h"
#include "Views/FileList/FileListView.h"
#include "Views/FileList/FolderLister.h"
#include "Models/AppState/SheetState.h"
#include "Platform/BlockingWait.h"

#include <QAbstractItemView>
#include <QPromise>
#include <QTest>

#include <functional>
#include <memory>

namespace PelkTest {

// Runs the event loop until the condition holds; false when it still does not after the
// timeout (a bound for failing, not a measure of anything).
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The names of entries, in their order.
inline QStringList namesOf(const QList<Pelk::FileEntry> &entries)
{
    QStringList names;
    for (const Pelk::FileEntry &e : entries)
        names << e.name();
    return names;
}

// A pane's real file list, offscreen, on a temporary folder, in one view style.
struct StyleViewFixture
{
    TempTree tree;
    std::unique_ptr<Pelk::AppState> app;
    std::unique_ptr<Pelk::FileListView> view;

    StyleViewFixture()
    {
        resetDefaults();
        Pelk::SheetState::shared().setQuickLookURL(QUrl());
    }

    ~StyleViewFixture()
    {
        view.reset();
        app.reset();
        Pelk::SheetState::shared().setQuickLookURL(QUrl());
    }

    // Shows the folder (relative to the tree) in the style, once its listing is in the rows.
    bool open(Pelk::FileViewStyle style, const QString &relative = {})
    {
        app = std::make_unique<Pelk::AppState>(PelkTest::windowStores());
        pane()->setViewStyle(style);
        tab()->navigate(tree.url(relative));
        view = std::make_unique<Pelk::FileListView>(pane(), app.get());
        view->resize(1000, 700);
        view->show();
        return waitLoaded(tree.url(relative));
    }

    bool waitLoaded(const QUrl &folder)
    {
        Pelk::FileListController *c = controller();
        return waitFor([c, folder] {
            return c->loadedURL() == folder && !c->isLoading() && c->model()->isSettled() && c->model()->rowCount() > 0;
        });
    }

    Pelk::PaneState *pane() const { return app->activePane(); }
    Pelk::TabState *tab() const { return pane()->activeTab(); }
    Pelk::FileListController *controller() const { return view->controller(); }
    QUrl url(const QString &relative) const { return tree.url(relative); }

    template<typename View>
    View *body() const
    {
        return qobject_cast<View *>(view->currentBody());
    }
};

// Clicks on the row of url in an item view (the centre of its rectangle), once or twice.
inline bool clickRow(QAbstractItemView *list, const QUrl &url, Qt::KeyboardModifiers modifiers = {},
                     bool twice = false)
{
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (index.data(Pelk::FileListRole::Entry).value<Pelk::FileEntry>().url() != url)
            continue;
        list->scrollTo(index);
        const QPoint at = list->visualRect(index).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, at);
        if (twice) { // the rest of what a double-click sends: the second press, then its release
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, modifiers, at);
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, modifiers, at);
        }
        return true;
    }
    return false;
}

// A listing whose answers the test hands out, in the order it chooses, so that a slow earlier
// request and a quick later one can be played deterministically.
struct HeldListings
{
    QHash<QUrl, std::shared_ptr<QPromise<QList<Pelk::FileEntry>>>> pending;

    Pelk::FolderLister lister()
    {
        return [this](const QUrl &folder, bool) {
            auto promise = std::make_shared<QPromise<QList<Pelk::FileEntry>>>();
            promise->start();
            pending.insert(folder, promise);
            return promise->future();
        };
    }

    // Answers the request for folder with what the real listing service reads there.
    void answer(const QUrl &folder)
    {
        auto promise = pending.take(folder);
        promise->addResult(Pelk::blockingWait(Pelk::defaultFolderLister()(folder, false)));
        promise->finish();
    }
};

} // namespace PelkTest
