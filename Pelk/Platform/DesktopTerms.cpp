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
    {u"mounted via mount_smbfs", u"mounted via GVfs"},
    {u"Full Disk Access", u"access to all files"},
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
