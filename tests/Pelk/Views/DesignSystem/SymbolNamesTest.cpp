/*
 * Checks that the symbol names listed here can be drawn, both in a fixed colour and in the form
 * that follows the theme. The list feeds the data function, which makes one test row per name, so
 * a failure reports the name at fault and the other names still run. Each row renders its icon at
 * 16 by 16 pixels and counts the painted pixels, because an icon object can exist and still draw
 * nothing.
 */
#include "TestRegistry.h"

#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PelkToken.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTest>

using namespace Pelk;

namespace {

// Every system symbol name the views and models are described with: settings panes, the
// sidebar, the launcher, sheets, rows and menus. Each must draw something: an empty slot in
// its place is a fault.
const QStringList &symbolNames()
{
    // Built once, on the first call, and handed out by reference. The list is written by hand, so
    // a name newly used by a view is tested only once it is added here.
    static const QStringList names{
        "ant.circle", "antenna.radiowaves.left.and.right", "antenna.radiowaves.left.and.right.slash", "app",
        "app.badge", "app.badge.checkmark", "app.dashed", "archivebox", "arrow.clockwise", "arrow.clockwise.circle",
        "arrow.counterclockwise", "arrow.counterclockwise.circle", "arrow.down", "arrow.down.app",
        "arrow.down.circle", "arrow.down.right.and.arrow.up.left", "arrow.down.right.circle", "arrow.down.to.line",
        "arrow.left", "arrow.right", "arrow.right.to.line", "arrow.triangle.2.circlepath", "arrow.triangle.branch",
        "arrow.triangle.merge", "arrow.up", "arrow.up.and.down.text.horizontal", "arrow.up.arrow.down",
        "arrow.up.arrow.down.circle", "arrow.up.left.and.arrow.down.right", "arrow.up.right.square",
        "arrow.up.to.line", "arrow.uturn.backward", "arrow.uturn.backward.circle", "bolt", "bookmark",
        "bubble.left.and.text.bubble.right", "character", "character.cursor.ibeam", "chart.bar", "checklist",
        "checkmark", "checkmark.circle", "checkmark.circle.fill", "checkmark.seal", "checkmark.seal.fill",
        "checkmark.shield", "chevron.down", "chevron.down.circle", "chevron.left",
        "chevron.left.forwardslash.chevron.right", "chevron.right", "chevron.up", "chevron.up.circle",
        "circle.fill", "circle.lefthalf.filled", "circle.lefthalf.filled.righthalf.striped.horizontal", "clock",
        "clock.arrow.circlepath", "clock.badge.questionmark", "cloud", "command", "desktopcomputer", "doc",
        "doc.badge.gearshape", "doc.badge.plus", "doc.fill", "doc.on.clipboard", "doc.on.doc", "doc.on.doc.fill",
        "doc.questionmark", "doc.text", "doc.text.magnifyingglass", "doc.zipper", "dot.radiowaves.left.and.right",
        "ellipsis.circle", "ellipsis.rectangle", "equal.circle", "exclamationmark.triangle",
        "exclamationmark.triangle.fill", "externaldrive", "externaldrive.connected.to.line.below", "eye",
        "eye.slash", "film", "folder", "folder.badge.gearshape", "folder.badge.plus", "folder.badge.questionmark",
        "folder.fill", "gearshape", "globe", "hammer", "hand.point.left", "hand.raised", "hand.raised.fill",
        "heart.text.square", "hourglass", "house", "house.fill", "icloud", "info.circle", "internaldrive",
        "internaldrive.fill", "key.fill", "key.slash", "keyboard", "line.3.horizontal",
        "line.3.horizontal.decrease.circle", "link", "link.badge.plus", "list.bullet", "list.bullet.below.rectangle",
        "list.bullet.indent", "list.bullet.rectangle", "list.bullet.rectangle.portrait", "location.circle", "lock",
        "lock.shield", "macwindow", "macwindow.on.rectangle", "magnifyingglass", "magnifyingglass.circle.fill",
        "menubar.dock.rectangle", "minus", "minus.circle", "minus.square", "music.note", "network", "nosign",
        "number", "number.circle", "paintpalette", "pause.circle", "pencil", "person.2", "person.crop.circle",
        "person.crop.rectangle", "person.crop.rectangle.badge.questionmark", "personalhotspot", "photo", "pin.fill",
        "play.circle", "plus", "plus.circle", "plus.rectangle.on.rectangle", "plus.square", "plus.square.dashed",
        "power", "questionmark.circle", "rectangle.2.swap", "rectangle.3.group", "rectangle.3.group.fill",
        "rectangle.badge.minus", "rectangle.badge.plus", "rectangle.bottomthird.inset.filled",
        "rectangle.compress.vertical", "rectangle.dashed", "rectangle.portrait.and.arrow.right",
        "rectangle.split.1x2", "rectangle.split.2x1", "rectangle.split.2x1.fill", "rectangle.split.2x2",
        "rectangle.split.3x1", "safari", "scope", "server.rack", "shippingbox", "sidebar.left", "sidebar.right",
        "sidebar.squares.left", "slider.horizontal.3", "sparkle.magnifyingglass", "sparkles", "speedometer",
        "square.grid.2x2", "square.stack.3d.down.right", "star", "sum", "tag", "tag.circle", "terminal",
        "text.alignleft", "text.badge.plus", "text.cursor", "trash", "trash.circle", "tray", "tray.and.arrow.down",
        "tray.full", "wand.and.stars", "wrench.and.screwdriver", "xmark", "xmark.circle", "xmark.circle.fill",
        "xmark.rectangle", "xmark.seal.fill",
    };
    return names;
}

// How many pixels of the picture are painted at all.
int paintedPixels(const QImage &picture)
{
    // A pixel counts when its alpha is above 40 of 255, so the faintest smoothed edges are left
    // out: alpha 40 adds nothing, 41 adds one. The picture needs an alpha channel, since in an
    // opaque format each pixel would count. A null picture has no rows or columns and gives 0,
    // which fails the callers' lower limit.
    int painted = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            painted += qAlpha(picture.pixel(x, y)) > 40 ? 1 : 0;
    }
    return painted;
}

} // namespace

// Q_OBJECT stands in a source file here, so the .moc include at the end is needed to bring in the
// generated code for the slots.
class SymbolNamesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs this with the test of the same name without "_data": it runs first, and the
    // test then runs once for each row made here.
    void everyNameDrawsASymbol_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : symbolNames())
            QTest::newRow(qPrintable(name)) << name;
    }
    void everyNameDrawsASymbol()
    {
        QFETCH(QString, name);
        // Black is opaque, so the alpha counted below comes from the shape drawn and not from a
        // translucent colour.
        const QIcon icon = PelkSymbol::iconFor(name, Qt::black, 16);
        // Checked before the pixels so that an unknown name gets its own message; a null icon
        // would otherwise be reported merely as painting 0 pixels.
        QVERIFY2(!icon.isNull(), qPrintable(name + QStringLiteral(" has no symbol")));
        // The ratio of 1.0 keeps the picture to at most 16 by 16 real pixels whatever the screen's
        // scale. At a ratio of 2 it could hold 32 by 32, or 1024, and the limit of 256 below would
        // no longer mean a filled square.
        const QImage picture = icon.pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        // More than a dot, less than a filled square: a drawing.
        const int painted = paintedPixels(picture);
        // 5 painted pixels fail and 6 pass; 255 pass and 256, the whole square, fail. A failure
        // leaves the function, so the themed form is not tried for that name.
        QVERIFY2(painted >= 6 && painted < 16 * 16, qPrintable(QStringLiteral("%1 paints %2 pixels").arg(name).arg(painted)));
        // The same through the theme-following form the views use.
        const QImage followed = PelkTokens::symbolFor(name, PelkToken::secondary, 16).pixmap(QSize(16, 16), 1.0).toImage();
        // Only the lower limit is checked here, on the same scale as above: this form must draw
        // something, and a missing symbol gives 0.
        QVERIFY2(paintedPixels(followed.convertToFormat(QImage::Format_ARGB32)) >= 6, qPrintable(name));
    }
};

PELK_TEST_CLASS(SymbolNamesTest)

#include "SymbolNamesTest.moc"
