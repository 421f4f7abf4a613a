#pragma once

#include "RemoteCredentials.h"
#include "RemoteProtocol.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace Pelk {

// A generic remote service: its kind, then connecting, listing and disconnecting. Part of the
// remote interface as declared; connections use their kind's driver and adapter instead.
class RemoteService
{
public:
    virtual ~RemoteService() = default;

    virtual RemoteProtocol protocol() const = 0;
    virtual QCoro::Task<> connect(RemoteCredentials credentials) = 0;
    virtual QCoro::Task<QList<QString>> listNames(QString path) = 0;
    virtual QCoro::Task<> disconnect() = 0;
};

} // namespace Pelk
