#pragma once

#include "Connection.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

namespace Pelk {

class AddConnectionModel;

// The add-connection sheet's connection test: a throw-away driver made from the chosen kind's
// form, with the settings remote sessions use, one small operation that needs a working
// address, working credentials and a readable root. Nothing is saved, no keychain item is
// read or written, no session is left behind.
class ConnectionProbe
{
public:
    using Model = QPointer<AddConnectionModel>;

    // The success text. Throws the driver's error, a sentence of the form's own, and
    // CancelledError when the model is gone by the time the form is read again: each probe
    // takes what it needs from the form at the moment it needs it (the user may type while a
    // driver works).
    static QCoro::Task<QString> run(Model model, ConnectionKind kind);

private:
    static QCoro::Task<QString> probeSFTP(Model model);
    static QCoro::Task<QString> probeFTP(Model model);
    static QCoro::Task<QString> probeS3(Model model);
    static QCoro::Task<QString> probeWebDAV(Model model);
    static QCoro::Task<QString> probeSMB(Model model);
    static const AddConnectionModel &alive(const Model &model);
};

} // namespace Pelk
