/*
 * Turns a dotted symbol name into an icon of one colour. The name is tried against the symbols
 * drawn by the program, then against a table of aliases for those drawings, and last against a
 * table of desktop theme icons. A theme icon is recoloured so that it sits beside the drawn ones,
 * after the icon search has been set up once for the process. A name that none of the steps knows
 * gives a null icon, which callers can test for.
 */
#include "PelkSymbol.h"

#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace Pelk::PelkSymbol {

namespace {

// Names drawn here under another spelling than the one table of named().
const QHash<QString, Name> &drawnAliases()
{
    // Built on the first call and kept until the program ends, so handing out a reference is fine.
    // Several names may share one drawing, as the plain and the filled check mark circle do. An
    // entry counts only when named() does not know the name. If a key is listed twice, the later
    // entry wins.
    static const QHash<QString, Name> aliases{
        {QStringLiteral("lock.shield"), Name::lockShield},
        {QStringLiteral("clock.arrow.circlepath"), Name::clockArrowCirclepath},
        {QStringLiteral("sidebar.squares.left"), Name::sidebarLeft},
        // The appearance, privacy, folder-access and update panes.
        {QStringLiteral("doc.fill"), Name::doc},
        {QStringLiteral("exclamationmark.triangle"), Name::exclamationTriangle},
        {QStringLiteral("exclamationmark.triangle.fill"), Name::exclamationTriangleFill},
        {QStringLiteral("checkmark.circle.fill"), Name::checkmarkCircleFill},
        {QStringLiteral("rectangle.split.2x1.fill"), Name::rectangleSplit2x1},
        {QStringLiteral("magnifyingglass.circle.fill"), Name::magnifyingGlass},
        // The launcher's rows: a web address, an application.
        {QStringLiteral("safari"), Name::globe},
        {QStringLiteral("app.dashed"), Name::app},
        // Names the views use whose drawing is already here under a near spelling.
        {QStringLiteral("arrow.down.app"), Name::arrowDownApp},
        {QStringLiteral("arrow.left"), Name::arrowLeft},
        {QStringLiteral("arrow.right"), Name::arrowRight},
        {QStringLiteral("checkmark.circle"), Name::checkmarkCircleFill},
        {QStringLiteral("chevron.down"), Name::chevronDown},
        {QStringLiteral("chevron.up"), Name::chevronUp},
        {QStringLiteral("chevron.left"), Name::chevronLeft},
        {QStringLiteral("doc.badge.gearshape"), Name::doc},
        {QStringLiteral("doc.on.doc.fill"), Name::docOnDocFill},
        {QStringLiteral("folder.badge.questionmark"), Name::docQuestionmark},
        {QStringLiteral("line.3.horizontal.decrease.circle"), Name::filterCircle},
        {QStringLiteral("list.bullet"), Name::textAlignLeft},
        {QStringLiteral("text.alignleft"), Name::textAlignLeft},
        {QStringLiteral("location.circle"), Name::locationCircle},
        {QStringLiteral("pause.circle"), Name::pauseCircle},
        {QStringLiteral("play.circle"), Name::playCircle},
        {QStringLiteral("xmark.circle"), Name::xmarkCircle},
        {QStringLiteral("xmark.seal.fill"), Name::xmarkCircleFill},
        {QStringLiteral("rectangle.split.1x2"), Name::rectangleSplit2x2},
    };
    return aliases;
}

// System symbols without a drawn counterpart, by the freedesktop icon that stands for them.
const QHash<QString, QString> &themeNames()
{
    // Consulted last, so an entry has no effect once its name is known to named() or to
    // drawnAliases(). The values should be symbolic icons: tinted() keeps nothing but the shape,
    // and a full-colour icon would come out as a flat patch. No value may be empty, because
    // iconFor() reads an empty string as a name that is not listed.
    static const QHash<QString, QString> names{
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system-symbolic")},
        {QStringLiteral("paintpalette"), QStringLiteral("color-select-symbolic")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("avatar-default-symbolic")},
        {QStringLiteral("bolt"), QStringLiteral("thunderbolt-symbolic")},
        {QStringLiteral("info.circle"), QStringLiteral("help-about-symbolic")},
        {QStringLiteral("keyboard"), QStringLiteral("input-keyboard-symbolic")},
        {QStringLiteral("hand.raised"), QStringLiteral("channel-secure-symbolic")},
        {QStringLiteral("personalhotspot"), QStringLiteral("network-wireless-hotspot-symbolic")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("dialog-question-symbolic")},
        {QStringLiteral("arrow.up.arrow.down.circle"), QStringLiteral("view-sort-descending-symbolic")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("view-sort-descending-symbolic")},
        {QStringLiteral("power"), QStringLiteral("system-shutdown-symbolic")},
        {QStringLiteral("macwindow"), QStringLiteral("video-display-symbolic")},
        {QStringLiteral("checkmark.shield"), QStringLiteral("channel-secure-symbolic")},
        {QStringLiteral("rectangle.compress.vertical"), QStringLiteral("format-justify-fill-symbolic")},
        {QStringLiteral("list.bullet.rectangle"), QStringLiteral("view-list-bullet-symbolic")},
        {QStringLiteral("list.bullet.rectangle.portrait"), QStringLiteral("view-list-bullet-symbolic")},
        {QStringLiteral("sum"), QStringLiteral("drive-harddisk-symbolic")},
        {QStringLiteral("character"), QStringLiteral("font-select-symbolic")},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("applications-engineering-symbolic")},
        {QStringLiteral("externaldrive.connected.to.line.below"), QStringLiteral("drive-removable-media-symbolic")},
        {QStringLiteral("nosign"), QStringLiteral("action-unavailable-symbolic")},
        {QStringLiteral("star"), QStringLiteral("emblem-favorite-symbolic")},
        {QStringLiteral("folder.badge.gearshape"), QStringLiteral("folder-saved-search-symbolic")},
        {QStringLiteral("tag"), QStringLiteral("bookmark-new-symbolic")},
        {QStringLiteral("number.circle"), QStringLiteral("view-list-ordered-symbolic")},
        {QStringLiteral("number"), QStringLiteral("view-list-ordered-symbolic")},
        {QStringLiteral("line.3.horizontal"), QStringLiteral("open-menu-symbolic")},
        {QStringLiteral("sparkle.magnifyingglass"), QStringLiteral("system-search-symbolic")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("edit-find-symbolic")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("preferences-other-symbolic")},
        {QStringLiteral("scope"), QStringLiteral("find-location-symbolic")},
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("edit-undo-symbolic")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("edit-undo-symbolic")},
        {QStringLiteral("minus.circle"), QStringLiteral("list-remove-symbolic")},
        {QStringLiteral("arrow.down.right.circle"), QStringLiteral("format-indent-more-symbolic")},
        {QStringLiteral("arrow.clockwise.circle"), QStringLiteral("view-refresh-symbolic")},
        // The appearance, file operations, tools, privacy, folder-access, update and about panes.
        {QStringLiteral("circle.lefthalf.filled"), QStringLiteral("weather-clear-night-symbolic")},
        {QStringLiteral("arrow.up.and.down.text.horizontal"), QStringLiteral("format-justify-fill-symbolic")},
        {QStringLiteral("circle.lefthalf.filled.righthalf.striped.horizontal"), QStringLiteral("emblem-synchronizing-symbolic")},
        {QStringLiteral("list.bullet.below.rectangle"), QStringLiteral("view-list-bullet-symbolic")},
        {QStringLiteral("rectangle.bottomthird.inset.filled"), QStringLiteral("view-paged-symbolic")},
        {QStringLiteral("macwindow.on.rectangle"), QStringLiteral("window-new-symbolic")},
        {QStringLiteral("rectangle.dashed"), QStringLiteral("display-brightness-symbolic")},
        {QStringLiteral("wand.and.stars"), QStringLiteral("media-playlist-consecutive-symbolic")},
        {QStringLiteral("arrow.triangle.branch"), QStringLiteral("view-dual-symbolic")},
        {QStringLiteral("speedometer"), QStringLiteral("network-transmit-receive-symbolic")},
        {QStringLiteral("list.bullet.indent"), QStringLiteral("view-list-bullet-symbolic")},
        {QStringLiteral("doc.zipper"), QStringLiteral("package-x-generic-symbolic")},
        {QStringLiteral("square.stack.3d.down.right"), QStringLiteral("package-x-generic-symbolic")},
        {QStringLiteral("app.badge.checkmark"), QStringLiteral("view-app-grid-symbolic")},
        {QStringLiteral("app"), QStringLiteral("application-x-executable-symbolic")},
        {QStringLiteral("text.cursor"), QStringLiteral("document-edit-symbolic")},
        {QStringLiteral("terminal"), QStringLiteral("utilities-terminal-symbolic")},
        {QStringLiteral("arrow.triangle.merge"), QStringLiteral("view-dual-symbolic")},
        {QStringLiteral("photo"), QStringLiteral("image-x-generic-symbolic")},
        {QStringLiteral("film"), QStringLiteral("camera-video-symbolic")},
        {QStringLiteral("music.note"), QStringLiteral("emblem-music-symbolic")},
        {QStringLiteral("ellipsis.rectangle"), QStringLiteral("view-more-horizontal-symbolic")},
        {QStringLiteral("arrow.counterclockwise.circle"), QStringLiteral("edit-undo-symbolic")},
        {QStringLiteral("arrow.uturn.backward.circle"), QStringLiteral("document-revert-symbolic")},
        {QStringLiteral("hand.raised.fill"), QStringLiteral("security-high-symbolic")},
        {QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("network-wireless-symbolic")},
        {QStringLiteral("antenna.radiowaves.left.and.right.slash"), QStringLiteral("network-wireless-disabled-symbolic")},
        {QStringLiteral("ant.circle"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("clock"), QStringLiteral("preferences-system-time-symbolic")},
        {QStringLiteral("internaldrive"), QStringLiteral("drive-harddisk-symbolic")},
        {QStringLiteral("internaldrive.fill"), QStringLiteral("drive-harddisk-symbolic")},
        {QStringLiteral("externaldrive"), QStringLiteral("drive-removable-media-symbolic")},
        {QStringLiteral("hammer"), QStringLiteral("applications-engineering-symbolic")},
        {QStringLiteral("heart.text.square"), QStringLiteral("emblem-favorite-symbolic")},
        {QStringLiteral("arrow.up.right.square"), QStringLiteral("go-next-symbolic")},
        {QStringLiteral("person.2"), QStringLiteral("system-users-symbolic")},
        {QStringLiteral("circle.fill"), QStringLiteral("media-record-symbolic")},
    };
    return names;
}

// A symbolic theme icon recoloured like the drawn symbols (its shape in the given colour).
QIcon tinted(const QIcon &themed, const QColor &colour, int side)
{
    // Stays a null icon if the theme yields no pixmap at either scale, so the caller sees the same
    // result as for an unknown name.
    QIcon result;
    for (const qreal scale : {1.0, 2.0}) {
        // The size is in logical pixels and the scale is the device pixel ratio: a side of 16 asks
        // for 16 pixels at scale 1 and for 32 at scale 2. With both in the icon, Qt can pick the
        // sharper one on a high-density screen.
        QPixmap pixmap = themed.pixmap(QSize(side, side), scale);
        if (pixmap.isNull())
            continue;
        QPainter painter(&pixmap);
        // SourceIn takes the colour from the fill and multiplies its alpha by that of the pixel
        // beneath. Clear pixels stay clear and soft edges stay soft: an edge pixel at alpha 0.5
        // filled with a colour at 0.38 ends at 0.19. The default mode would paint a solid square
        // instead.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The pixmap's size is in device pixels while the painter works in logical ones, so at
        // scale 2 the rectangle is larger than needed. The excess is clipped, and the whole pixmap
        // is covered either way.
        painter.fillRect(QRect(QPoint(0, 0), pixmap.size()), colour);
        // Painting must end before the pixmap is handed to the icon, which shares its data.
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace

// Bare sessions name no theme, or one without file icons; the bundled Adwaita theme
// (adwaita-icon-theme) has them, and the symbolic icons that stand for system symbols. Some
// platform plugins (offscreen, minimal) look for themes in Qt's resources only: the desktop's
// icon folders (XDG_DATA_DIRS) are added to the search.
void ensureIconTheme()
{
    // The initialiser of a local static runs once, even when threads race to it, so later calls
    // cost next to nothing. It also means that a change to XDG_DATA_DIRS or to the icon theme
    // after the first call is not looked at again here.
    static const bool done = [] {
        QStringList paths = QIcon::themeSearchPaths();
        // The default stands in when the variable is not set at all. It yields
        // /usr/local/share/icons and /usr/share/icons in the loop below.
        const QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
        // Empty parts are dropped, since a doubled colon would otherwise add the folder /icons at
        // the root.
        for (const QString &dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            const QString icons = dir + QStringLiteral("/icons");
            // Folders already listed or not present are passed over. New ones go to the end, so
            // the search paths Qt had before keep their precedence.
            if (!paths.contains(icons) && QFileInfo(icons).isDir())
                paths << icons;
        }
        // This has to come before the checks below, which search for the icon in these paths.
        QIcon::setThemeSearchPaths(paths);
        // The folder icon serves as the probe for a theme that has file icons.
        if (!QIcon::hasThemeIcon(QStringLiteral("folder"))) {
            // The gentler remedy comes first: a fallback theme fills the gaps and leaves the
            // user's own theme in charge of the icons it has. The theme itself is replaced only if
            // the probe still fails after that.
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
            if (!QIcon::hasThemeIcon(QStringLiteral("folder")))
                QIcon::setThemeName(QStringLiteral("Adwaita"));
        }
        // The value carries no meaning; it gives the static something to hold so that the block
        // runs once.
        return true;
    }();
    Q_UNUSED(done);
}

// The order of the lookups decides which picture wins: a drawing beats a theme icon even if the
// name is in both tables. For instance, "bolt" reaches the theme table when named() does not know
// it, as it has no alias, and becomes a tinted "thunderbolt-symbolic". The side is in logical
// pixels.
QIcon iconFor(const QString &systemName, const QColor &colour, int side)
{
    if (const std::optional<Name> drawn = named(systemName))
        return icon(*drawn, colour, side);
    // The iterator tells a missing key from a found one. Asking for the value would give Name's
    // zero value for a missing key, which could pass for a real symbol.
    if (const auto alias = drawnAliases().constFind(systemName); alias != drawnAliases().constEnd())
        return icon(*alias, colour, side);
    const QString themeName = themeNames().value(systemName);
    if (themeName.isEmpty())
        return {};
    // Done here and not earlier, so that drawn symbols never pay for the search through the icon
    // folders. It must precede fromTheme(), which depends on the paths and the theme set there.
    ensureIconTheme();
    const QIcon themed = QIcon::fromTheme(themeName);
    return themed.isNull() ? QIcon() : tinted(themed, colour, side);
}

} // namespace Pelk::PelkSymbol
