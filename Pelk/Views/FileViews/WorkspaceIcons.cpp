/*
 * Finds icons for files and folders, first from the name alone and, where that leaves doubt, from
 * a MIME type name worked out from the file's first bytes. A caller shows the icon from byName at
 * once; if it is not final, it can run sniffMimeName off the main thread and hand the result to
 * forMimeName back on it. Theme lookups try several names in order and end at a drawn folder or
 * sheet. The generic icons and those found by MIME name are kept for the life of the process.
 */
#include "WorkspaceIcons.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

namespace Pelk::WorkspaceIcons {

namespace {
// As much of a file as the MIME database looks at for its signatures.
constexpr qint64 contentSniffBytes = 16384;

// Draws a folder or a sheet of paper at any size: the last resort when the theme has no icon.
class BundledIconEngine : public QIconEngine
{
public:
    explicit BundledIconEngine(bool folder) : m_folder(folder) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The shorter side sets the drawing's size, so a 32 by 16 rect gets a 16 by 16 picture in
        // its middle and nothing is stretched.
        const qreal side = std::min(rect.width(), rect.height());
        const QRectF square(rect.center().x() - side / 2.0 + 0.5, rect.center().y() - side / 2.0 + 0.5, side, side);
        // The caller's painter is shared, so the hint and the opacity set here are undone by the
        // restore below.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.5);
        if (m_folder)
            PelkSymbol::paint(painter, square, PelkSymbol::Name::folderFill, QColor(0x5A, 0x9B, 0xE6));
        else
            paintDocument(painter, square);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap's content is undefined; without this, stray pixels would show around the
        // drawing.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine *clone() const override { return new BundledIconEngine(m_folder); }
    QString key() const override { return QStringLiteral("PelkBundledIcon"); }

private:
    static void paintDocument(QPainter *painter, const QRectF &square)
    {
        // The sheet is laid out on a 16-unit grid: 3 to 13 across, 1 to 15 down, with the top
        // right corner cut off by 3 units. At 32 pixels a unit is 2 and the outline 1.6 wide; at
        // 16 pixels the outline would be 0.8 and is held at 1.
        const qreal unit = square.width() / 16.0;
        QPainterPath page;
        page.moveTo(square.left() + 3 * unit, square.top() + 1 * unit);
        page.lineTo(square.left() + 10 * unit, square.top() + 1 * unit);
        page.lineTo(square.left() + 13 * unit, square.top() + 4 * unit);
        page.lineTo(square.left() + 13 * unit, square.top() + 15 * unit);
        page.lineTo(square.left() + 3 * unit, square.top() + 15 * unit);
        page.closeSubpath();
        painter->setPen(QPen(QColor(0x9A, 0x9A, 0xA0), std::max(1.0, unit * 0.8)));
        painter->setBrush(QColor(0xFC, 0xFC, 0xFC));
        painter->drawPath(page);
    }

    bool m_folder;
};

// One shared instance for both threads' callers; QMimeDatabase's functions are thread-safe, which
// sniffMimeName relies on.
const QMimeDatabase &mimeDatabase()
{
    static const QMimeDatabase database;
    return database;
}

// The order of the names is the order of preference. Empty names are skipped, and the fallback is
// returned when the theme has none of them.
QIcon themed(const QStringList &names, const QIcon &fallback)
{
    PelkSymbol::ensureIconTheme();
    for (const QString &name : names) {
        if (!name.isEmpty() && QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return fallback;
}

QString placeIconName(const QString &path)
{
    static const QHash<QString, QString> places = [] {
        QHash<QString, QString> map;
        const auto add = [&map](QStandardPaths::StandardLocation location, const char *icon) {
            const QString where = QStandardPaths::writableLocation(location);
            // The first entry for a path wins. Home is added first, so a standard folder that is
            // set to the home directory itself keeps the home icon.
            if (!where.isEmpty() && !map.contains(QDir::cleanPath(where)))
                map.insert(QDir::cleanPath(where), QString::fromLatin1(icon));
        };
        add(QStandardPaths::HomeLocation, "user-home");
        add(QStandardPaths::DesktopLocation, "user-desktop");
        add(QStandardPaths::DocumentsLocation, "folder-documents");
        add(QStandardPaths::DownloadLocation, "folder-download");
        add(QStandardPaths::MusicLocation, "folder-music");
        add(QStandardPaths::PicturesLocation, "folder-pictures");
        add(QStandardPaths::MoviesLocation, "folder-videos");
        add(QStandardPaths::PublicShareLocation, "folder-publicshare");
        add(QStandardPaths::TemplatesLocation, "folder-templates");
        return map;
    }();
    // Both sides are cleaned, so a trailing slash does not spoil the match. A path that is no
    // standard folder gives an empty string, which byName takes as an ordinary folder.
    return places.value(QDir::cleanPath(path));
}
} // namespace

QIcon genericFolder()
{
    // The icon takes ownership of the engine it is given.
    static const QIcon icon = themed({QStringLiteral("folder"), QStringLiteral("inode-directory")},
                                     QIcon(new BundledIconEngine(true)));
    return icon;
}

QIcon genericDocument()
{
    static const QIcon icon = themed({QStringLiteral("text-x-generic"), QStringLiteral("application-x-generic")},
                                     QIcon(new BundledIconEngine(false)));
    return icon;
}

QIcon forMimeName(const QString &mimeName)
{
    // Not locked, which is why this function must stay on the main thread.
    static QHash<QString, QIcon> byName;
    const auto it = byName.constFind(mimeName);
    if (it != byName.constEnd())
        return *it;
    const QMimeType type = mimeDatabase().mimeTypeForName(mimeName);
    QIcon icon;
    if (type.isValid() && type.inherits(QStringLiteral("inode/directory")))
        icon = genericFolder();
    else if (type.isValid())
        icon = themed({type.iconName(), type.genericIconName()}, genericDocument());
    else
        icon = genericDocument();
    // Unknown type names are remembered as well, with the generic document as their icon.
    byName.insert(mimeName, icon);
    return icon;
}

WorkspaceIcon byName(const QUrl &url, bool isDirectory)
{
    // The folder flag settles the type, so a folder's icon is final even when its name looks like
    // a file's.
    if (isDirectory) {
        const QString place = url.isLocalFile() ? placeIconName(FileNameCodec::localPath(url)) : QString();
        return {place.isEmpty() ? genericFolder() : themed({place}, genericFolder()), true};
    }
    // Exactly one candidate is conclusive. With several, the first serves as a guess; with none,
    // the generic document does. Both of those are marked as not final.
    const QList<QMimeType> candidates = mimeDatabase().mimeTypesForFileName(url.fileName());
    if (candidates.size() == 1)
        return {forMimeName(candidates.first().name()), true};
    if (candidates.isEmpty())
        return {genericDocument(), false};
    return {forMimeName(candidates.first().name()), false};
}

QString sniffMimeName(const QString &path)
{
    // Only a regular file's head is read (a FIFO or a device could block for ever), through the
    // codec, so a name that is not UTF-8 is read as well; anything else is known by its name.
    QByteArray head;
    try {
        head = FileOps::readHead(path, contentSniffBytes);
    } catch (const FileSystemError &) {
        // When the head cannot be read, the extension alone decides, so a name still comes back
        // instead of an exception.
        return mimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    }
    return mimeDatabase().mimeTypeForFileNameAndData(QFileInfo(path).fileName(), head).name();
}

} // namespace Pelk::WorkspaceIcons
