#pragma once

#include <QObject>

#include <memory>

namespace Pelk {

// Owns an object that must go once the event loop is back, never at once: a network session
// made for one request, say, whose request ends inside one of the session's own events
// (deleting it there frees what Qt is still using when the event returns).
struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

template<typename T>
using LaterOwned = std::unique_ptr<T, DeleteLater>;

} // namespace Pelk
