#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// Where the paths of the address bar and the breadcrumb live: on this machine, or on the
// connection of a remote tab. Which one is decided by what the location's driver offers (its
// items being local files), never by the URL's scheme. A remote path is never taken for a
// local folder of the same path, and a local rule (the home folder, the working folder) never
// applies to a remote one.
class LocationScope
{
public:
    // The scope of a tab's location. A file URL with no driver registered for it yet still
    // counts as local.
    static LocationScope of(const QUrl &location);
    static LocationScope local();

    bool isLocal() const { return m_local; }
    // The URL of an absolute path in this scope: a file URL locally, otherwise the location's
    // own URL (same scheme, connection and port) with that path.
    QUrl urlForPath(const QString &absolutePath) const;
    // The path part of a URL of this scope; a local name that is not UTF-8 keeps its bytes
    // (FileNameCodec), and displayPath gives the text for people.
    static QString pathOf(const QUrl &url);

    // Where a text submitted in the address bar leads. Locally a leading tilde is expanded and
    // a relative text is taken against the process's working folder; remotely only an absolute
    // path leads anywhere. Nothing for an empty text, which keeps the tab where it is.
    std::optional<QUrl> submitURL(const QString &text) const;
    // The folder the bar shows for its path text: locally with the tilde expanded and the home
    // folder for an empty text; remotely the path itself ("/" when empty).
    QUrl currentURL(const QString &path) const;
    // The text the field is filled with: the home folder abbreviated to "~" locally.
    QString displayPath(const QString &path) const;

    friend bool operator==(const LocationScope &a, const LocationScope &b)
    {
        return a.m_local == b.m_local && a.m_base == b.m_base;
    }

private:
    bool m_local = true;
    QUrl m_base; // remote: the location with its path, query and fragment removed
};

} // namespace Pelk
