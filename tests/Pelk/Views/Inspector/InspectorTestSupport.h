#pragma once

#include "Platform/BlockingWait.h"
#include "Views/Inspector/InspectorSection.h"
#include "Models/AppState/SheetState.h"
#include "Views/Sheets/SheetWindows.h"

#include <QCoreApplication>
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
        Pelk::SheetWindows::attachTo(&window, sheets);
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

// Waits until the layouts of root have come to rest: a load's last results (the git card's
// rows, folded when a wide font makes their buttons wider than the column, and the scroll bar
// that then appears) take several passes, each posted by the one before it. Where the
// widgets stand is read only after that.
[[nodiscard]] inline bool laidOut(QWidget &root)
{
    QList<QRect> last;
    return QTest::qWaitFor(
        [&root, &last] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QList<QRect> now;
            for (const QWidget *child : root.findChildren<QWidget *>())
                now << QRect(child->mapTo(&root, QPoint(0, 0)), child->size());
            const bool same = !last.isEmpty() && now == last;
            last = std::move(now);
            return same;
        },
        20000);
}

} // namespace PelkTest
