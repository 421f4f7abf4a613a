#include "KeyRouter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

namespace Pelk {

namespace {
constexpr char routerName[] = "pelkKeyRouter";
} // namespace

KeyRouter::KeyRouter(QObject *parent) : QObject(parent)
{
    setObjectName(QLatin1String(routerName));
}

KeyRouter &KeyRouter::of(QCoreApplication *application)
{
    Q_ASSERT(application);
    if (auto *router = application->findChild<KeyRouter *>(QLatin1String(routerName), Qt::FindDirectChildrenOnly))
        return *router;
    auto *router = new KeyRouter(application);
    application->installEventFilter(router);
    return *router;
}

KeyRouter &KeyRouter::shared()
{
    return of(QCoreApplication::instance());
}

void KeyRouter::add(Stage stage, QObject *owner, Taker taker)
{
    std::erase_if(m_takers, [owner](const Entry &entry) { return !entry.owner || entry.owner == owner; });
    // Before the first of its stage: the newest asks first.
    const auto at = std::find_if(m_takers.begin(), m_takers.end(), [stage](const Entry &entry) { return entry.stage >= stage; });
    m_takers.insert(at, Entry{stage, owner, std::move(taker)});
}

void KeyRouter::remove(QObject *owner)
{
    std::erase_if(m_takers, [owner](const Entry &entry) { return !entry.owner || entry.owner == owner; });
    std::erase_if(m_watchers, [owner](const Watcher &watcher) { return !watcher.owner || watcher.owner == owner; });
}

void KeyRouter::watchHides(QObject *owner, HideWatcher watcher)
{
    m_watchers.push_back(Watcher{owner, std::move(watcher)});
}

bool KeyRouter::route(QObject *receiver, QKeyEvent *event)
{
    // A taker may add or remove takers, or send keys on itself (a sheet's held keys): the
    // stages ask as they stood when this key came.
    const std::vector<Entry> takers = m_takers;
    for (const Entry &entry : takers) {
        if (entry.owner && entry.take(receiver, event))
            return true;
    }
    return false;
}

void KeyRouter::hiding(QWidget *hidden)
{
    const std::vector<Watcher> watchers = m_watchers;
    for (const Watcher &watcher : watchers) {
        if (watcher.owner)
            watcher.hiding(hidden);
    }
}

bool KeyRouter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return route(watched, static_cast<QKeyEvent *>(event));
    case QEvent::Hide: {
        // Sent before Qt hands the keys of a hidden control to the next one in its chain.
        if (event->spontaneous() || !watched->isWidgetType())
            return false;
        auto *hidden = static_cast<QWidget *>(watched);
        const QWidget *focused = QApplication::focusWidget();
        if (focused && (hidden == focused || hidden->isAncestorOf(focused)))
            hiding(hidden);
        return false;
    }
    default: return false;
    }
}

} // namespace Pelk
