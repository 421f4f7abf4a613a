#pragma once

#include <QString>

namespace Pelk {

// True for 127.0.0.0/8, ::1 and "localhost": a host that only this machine answers.
bool isLoopbackHost(const QString &host);

} // namespace Pelk
