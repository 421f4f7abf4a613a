#pragma once

#include <QString>

namespace Pelk {

// A host of the user's SSH configuration, as discovery finds it.
struct SSHHost
{
    QString alias;
    QString hostName; // the address; the alias when the configuration gives none
    int port = 22;
    QString user;         // empty when the configuration names none
    QString identityFile; // empty when none

    friend bool operator==(const SSHHost &, const SSHHost &) = default;
};

} // namespace Pelk
