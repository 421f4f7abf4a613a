#pragma once

// A folder shown in a file list offscreen, as a pane of the window shows it, for the
// benchmarks that measure what the list does with it. The window's state is kept in a private
// settings folder, never the user's.
#include "AppServices.h"
#include "Models/AppState/AppState.h"
#include "Models/AppState/WindowStores.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Views/FileList/FileListController.h"
#include "Views/FileList/FileListView.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace PelkBench {

class ShownList
{
public:
    explicit ShownList(const QString &dir)
        : m_folder(QUrl::fromLocalFile(QFileInfo(dir).absoluteFilePath()))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settings.path()));
        m_app = std::make_unique<Pelk::AppState>(Pelk::AppServices::current().windowStores());
        m_app->activePane()->activeTab()->navigate(m_folder);
        m_view = std::make_unique<Pelk::FileListView>(m_app->activePane(), m_app.get());
        m_view->resize(1200, 800);
        m_view->show();
        QObject::connect(controller(), &Pelk::FileListController::loadFinished, controller(), [this] { ++m_loads; });
    }

    const QUrl &folder() const { return m_folder; }
    // Goes to another folder in the same tab, as a user does; waitLoaded() then waits for it.
    void navigate(const QString &dir)
    {
        m_folder = QUrl::fromLocalFile(QFileInfo(dir).absoluteFilePath());
        m_app->activePane()->activeTab()->navigate(m_folder);
    }
    Pelk::FileListController *controller() const { return m_view->controller(); }
    Pelk::FileListModel *model() const { return controller()->model(); }
    int loads() const { return m_loads; }

    // Runs the event loop until more than `loadsBefore` listings have ended and the rows show
    // the folder, settled; false after timeoutMs.
    bool waitLoaded(int loadsBefore = 0, int timeoutMs = 120000) const
    {
        const auto loaded = [this, loadsBefore] {
            return m_loads > loadsBefore && !controller()->isLoading() && model()->isSettled()
                && controller()->loadedURL() == m_folder;
        };
        // A real event loop, asleep between events: a loop that spins would be measured as the
        // list's own use.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (loaded())
                loop.quit();
        });
        poll.start(10);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        if (!loaded())
            loop.exec();
        return loaded();
    }

    // Runs the event loop for ms, asleep whenever nothing is due.
    static void spin(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

private:
    QTemporaryDir m_settings;
    QUrl m_folder;
    std::unique_ptr<Pelk::AppState> m_app;
    std::unique_ptr<Pelk::FileListView> m_view;
    int m_loads = 0;
};

} // namespace PelkBench
