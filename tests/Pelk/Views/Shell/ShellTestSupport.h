#pragma once

#include "../../Models/ModelTestSupport.h"

#include "AppServices.h"
#include "WindowModelStores.h"
#include "Models/AppState/AppState.h"
#include "Views/MainWindow.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace PelkTest {

// A main window over a window model of its own, shown and active, as the application makes it.
struct ShellWindow
{
    std::unique_ptr<Pelk::AppState> app;
    std::unique_ptr<Pelk::MainWindow> window;

    explicit ShellWindow(Pelk::ShellHooks hooks = {})
    {
        resetStandardDefaults();
        app = std::make_unique<Pelk::AppState>(PelkTest::windowStores());
        window = std::make_unique<Pelk::MainWindow>(app.get(), hooks);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    ~ShellWindow()
    {
        window.reset();
        Pelk::AppServices::current().setActiveWindowSheets(nullptr);
    }
};

} // namespace PelkTest
