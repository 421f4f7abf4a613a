#pragma once

#include "../../Models/ModelTestSupport.h"
#include "WindowModelStores.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/Commands/WindowCommandBindings.h"
#include "Models/AppState/SheetState.h"
#include "Views/ToolbarContent/PelkToolbar.h"

#include <QVBoxLayout>
#include <QWidget>

namespace PelkTest {

// A window with the model, the command registry and the toolbar, as the main window makes
// them (without the file list).
struct ToolbarWindow
{
    Pelk::AppState app{PelkTest::windowStores()};
    QWidget window;
    Pelk::ActionRegistry *commands;
    Pelk::PelkToolbar *toolbar;

    ToolbarWindow()
        : commands(new Pelk::ActionRegistry(&window))
    {
        Pelk::WindowCommandBindings::bind(*commands, app, Pelk::SheetState::shared());
        toolbar = new Pelk::PelkToolbar(&app, commands, &window);
        auto *column = new QVBoxLayout(&window);
        column->addWidget(toolbar);
        column->addStretch(1);
        window.resize(1300, 80);
        window.show();
    }

    Pelk::TabState *tab() const { return app.activePane()->activeTab(); }
};

} // namespace PelkTest
