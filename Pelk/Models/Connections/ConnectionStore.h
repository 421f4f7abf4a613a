#pragma once

#include <QObject>

namespace Pelk {

// Stand-in for the store of saved connections until the connections subsystem provides it:
// the window's state only passes it on to RemoteSession::make.
class ConnectionStore : public QObject
{
    Q_OBJECT
public:
    static ConnectionStore &shared();
    using QObject::QObject;
};

} // namespace Pelk
