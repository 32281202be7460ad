// Qt's own connection to the X server, for the requests Qt has no API for.
#pragma once

#include <QGuiApplication>

struct xcb_connection_t;

namespace morunata {

inline xcb_connection_t* QtXcbConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace morunata
