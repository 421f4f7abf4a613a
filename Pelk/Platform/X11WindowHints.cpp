/*
 * Puts a window on all virtual desktops by writing two window properties straight to the X server,
 * over the connection Qt already holds. Both property names are first turned into atoms; a
 * property whose atom could not be had is skipped.
 */
#include "X11WindowHints.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace Pelk::X11WindowHints {

namespace {

xcb_connection_t *connectionFor(QWindow *window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The offscreen platform answers as X11 too, without a connection.
    if (!x11 || !window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return x11->connection();
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    // The 0 has the server create a missing atom, so None comes back only when the request fails.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

} // namespace

void setOnAllDesktops(QWindow *window)
{
    xcb_connection_t *connection = connectionFor(window);
    if (!connection)
        return;
    // winId() creates the native window when there is none yet, so the properties have something
    // to sit on.
    const auto id = xcb_window_t(window->winId());
    const quint32 allDesktops = 0xFFFFFFFF;
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = atom(connection, "_NET_WM_STATE_STICKY");
    if (desktop != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    // Appending keeps the states already listed.
    if (state != XCB_ATOM_NONE && sticky != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &sticky);
    xcb_flush(connection);
}

} // namespace Pelk::X11WindowHints
