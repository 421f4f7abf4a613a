#pragma once

#include <QString>
#include <QStringList>

namespace PelkTest {

// A real Secret Service for the keychain tests: a private D-Bus session bus and a
// gnome-keyring (secrets only) on it, its keyring unlocked in a folder of the test's own.
// This process's session bus becomes that one, for as long as the process lives: the bus is
// never ended before the process (the Secret Service client keeps its connection and would
// end the process with it); it dies with the process, and the keyring with the bus. Nothing
// of the machine's own session or keyring is reached.
class SecretService
{
public:
    // The one service of this process, started on first use; false with the reason when it
    // cannot run here.
    static bool start(QString *why);

    // How many items the keyring holds for a service name (as the keychain stores them).
    static int itemCount(const QString &service);
    // Locks the default collection: writes are refused from then on and reads find nothing.
    // Only as the last step of a test class (each runs in a process of its own).
    static bool lockDefaultCollection();
};

} // namespace PelkTest
