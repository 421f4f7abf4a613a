#pragma once

#include "Platform/BlockingWait.h"
#include "Views/Inspector/InspectorSection.h"
#include "Models/AppState/SheetState.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace PelkTest {

// A window holding one section, with a sheet state of its own that the section's links
// write, as a main window has.
template<typename Section>
struct SectionWindow
{
    QWidget window;
    Pelk::SheetState sheets;
    Section *section;

    template<typename... Arguments>
    explicit SectionWindow(Arguments &&...arguments) : section(new Section(std::forward<Arguments>(arguments)..., &window))
    {
        sheets.attachTo(&window);
        window.resize(280, 600);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(section);
        window.show();
    }

    // Shows url and waits until its load has published.
    void show(const QUrl &url) { Pelk::blockingWait(section->setURL(url)); }
    void reload() { Pelk::blockingWait(section->reload()); }
};

// Waits until no section load runs, superseded ones included.
template<typename Loads>
[[nodiscard]] bool settle(const Loads &loads)
{
    return QTest::qWaitFor([&loads] { return loads() == 0; }, 20000);
}

} // namespace PelkTest
