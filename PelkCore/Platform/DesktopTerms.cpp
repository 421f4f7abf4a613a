#include "DesktopTerms.h"

#include <QStringView>

namespace Pelk::DesktopTerms {

namespace {
struct Term
{
    const char16_t *foreign;
    const char16_t *here;
};

// Longer terms first, so that "System Settings" wins over any shorter overlap.
constexpr Term terms[] = {
    // Whole sentences first: the other desktop's Trash folder and its alias files have no
    // word-for-word counterpart here.
    {u"Couldn't read ~/.Trash. Grant Pelk Full Disk Access in System Settings → Privacy.",
     u"Couldn't read the Trash (~/.local/share/Trash). Check that you may read that folder."},
    {u"Pelk tried both a Finder alias and a symlink at ", u"Pelk tried to make a symbolic link at "},
    // Nothing asks for folder access here: the folders' own permissions decide.
    {u"macOS will ask you once for each \u2014 granting them here makes Pelk ready to use.",
     u"Linux asks nothing here: what Pelk may read is up to each folder's own permissions, and granting a "
     u"folder adds it to the folders Pelk lists as granted."},
    {u"mounted via mount_smbfs", u"mounted via GVfs"},
    {u"Detailed sharing and iCloud status are not yet exposed. Use the Share menu for AirDrop and copy-link.",
     u"Detailed sharing and cloud status are not yet exposed. Use the Share button to copy, email or reveal the file."},
    {u"Sharing & Permissions / iCloud", u"Sharing & Permissions / Cloud"},
    {u"Share via AirDrop", u"Share…"},
    // The tray icon and its menu stand in for the menu-bar item.
    {u"The menu-bar magnifying-glass icon still opens the launcher manually.",
     u"\"Show Launcher\" in the tray icon's menu still opens the launcher manually."},
    {u"The menu-bar item and the launcher's", u"The tray icon's menu and the launcher's"},
    // The chords other programs of this desktop commonly hold.
    {u"Common collisions: Spotlight (%1), Raycast (%2), iTerm (%3 sometimes).",
     u"Common collisions: input-method switching (%1), the window menu (%2), terminal shortcuts (%3 sometimes)."},
    {u"Recent text on your pasteboard", u"Recent text on your clipboard"},
    {u"Spotlight Comments", u"Comments"},
    // The file index stands in for Spotlight; inotify watches for FSEvents.
    {u"Use Spotlight when available", u"Use the file index when available"},
    {u"on volumes Spotlight does not index.", u"on volumes the file index does not cover."},
    {u"when an FSEvent reports", u"when a folder watch reports"},
    {u"Rescan Spotlight for tags", u"Rescan the file index for tags"},
    {u"Full Disk Access", u"access to all files"},
    // The Secret Service's keyring stands in for the Keychain.
    {u"stored in Keychain", u"stored in the keyring"},
    {u"Keychain", u"keyring"},
    {u"System Settings", u"Settings"},
    {u"iCloud Drive", u"Cloud Drive"},
    {u"AirDrop", u"Nearby Sharing"},
    {u"Finder", u"the file manager"},
    {u"macOS", u"Linux"},
    {u"Dock", u"panel"},
    {u"/Users/you", u"/home/you"},
};
} // namespace

QString text(const QString &input)
{
    QString result = input;
    for (const Term &term : terms)
        result.replace(QString::fromUtf16(term.foreign), QString::fromUtf16(term.here));
    return result;
}

} // namespace Pelk::DesktopTerms
