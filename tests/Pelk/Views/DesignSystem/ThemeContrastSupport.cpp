/*
 * Drives an open window through the themes and gathers whatever is hard to read in it. A test
 * prepares the application once, opens its window, waits in settled() until the views have
 * finished reading and two pictures agree, then calls expectLegibleInBothThemes(). That switches
 * the theme through the shared preferences, probes the window after each switch and reports the
 * problems together. The theme is application-wide state and stays at light afterwards, so the
 * tests have to put it back themselves.
 */
#include "ThemeContrastSupport.h"

#include "ContrastProbe.h"
#include "../../../PelkCore/Git/GitFixture.h"

#include "Views/DesignSystem/PelkContrast.h"
#include "Views/Git/BranchPicker.h"
#include "Views/Git/CommitDetailView.h"
#include "Views/Git/DiffView.h"
#include "Views/Git/HistoryView.h"
#include "Views/Git/StagingView.h"
#include "Views/Git/StashSheet.h"
#include "Views/Sheets/FileOperations/PermissionsSheet.h"
#include "Views/Shell/WindowAppearance.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

using namespace Pelk;

namespace PelkTest {

namespace {

// The dominant colour of a picture: the window's background.
QColor background(const QImage &picture)
{
    // Every second pixel of every second row is enough to find the commonest colour: 1200 by 800
    // gives 240,000 samples. Alpha is forced to opaque so that equal colours share one count.
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); y += 2) {
        for (int x = 0; x < picture.width(); x += 2)
            ++counts[picture.pixel(x, y) | 0xFF000000u];
    }
    QRgb most = 0;
    // Starting below zero lets the first colour win at once. On a tie the one met first in the
    // hash stays, and its order is not fixed; an empty picture gives black.
    int count = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > count) {
            count = it.value();
            most = it.key();
        }
    }
    return QColor(most);
}

void keepPicture(const QImage &picture, const QString &name, const QString &scheme)
{
    const QString folder = qEnvironmentVariable("PELK_THEME_SHOTS");
    if (folder.isEmpty())
        return;
    // "the menu bar" in the light theme becomes "the-menu-bar-light-1200x800.png". The size is the
    // configured window size, not the picture's own, and the folder must already exist because
    // saving does not create it.
    QString file = name;
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    const QSize size = themeWindowSize();
    picture.save(QStringLiteral("%1/%2-%3-%4x%5.png").arg(folder, file, scheme).arg(size.width()).arg(size.height()));
}

// Whether one of the views of a window, shown, is still reading what it shows as it opens: a
// repository's status, log, diff, stashes or branches, an item's mode.
template<typename View, typename Busy>
bool anyBusy(QWidget *root, Busy busy)
{
    // findChildren() leaves out the root itself, so a root that is such a view, as a sheet opened
    // alone is, has to be added. Hidden views are passed over and cannot hold up the wait.
    QList<View *> views = root->findChildren<View *>();
    if (auto *self = qobject_cast<View *>(root))
        views.prepend(self);
    return std::any_of(views.cbegin(), views.cend(), [&busy](View *view) { return view->isVisible() && busy(view); });
}

// A permissions sheet that failed to load counts as finished; otherwise the wait would run to its
// time limit on an error already shown.
bool loading(QWidget *root)
{
    return anyBusy<StagingView>(root, [](StagingView *view) { return view->isLoading() || view->isLoadingDiff(); })
        || anyBusy<DiffView>(root, [](DiffView *view) { return view->isLoading(); })
        || anyBusy<HistoryView>(root, [](HistoryView *view) { return view->isLoading(); })
        || anyBusy<CommitDetailView>(root, [](CommitDetailView *view) { return view->isLoadingFiles() || view->isLoadingDiff(); })
        || anyBusy<StashSheet>(root, [](StashSheet *view) { return view->isLoading(); })
        || anyBusy<BranchPicker>(root, [](BranchPicker *view) { return view->isLoading(); })
        || anyBusy<PermissionsSheet>(root, [](PermissionsSheet *view) { return !view->isLoaded() && view->loadErrorText().isEmpty(); });
}

} // namespace

void prepareContrastChecks()
{
    QFont font = QApplication::font();
    font.setStyleStrategy(QFont::NoAntialias);
    QApplication::setFont(font);
    WindowAppearance::followApplication();
    setGitIdentity();
}

QSize themeWindowSize()
{
    // "1600x900" gives that size. An unset variable, a missing part or a number that is zero or
    // unreadable, as in "1600x", falls back to the default.
    const QStringList size = qEnvironmentVariable("PELK_THEME_SIZE").split(QLatin1Char('x'));
    if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0)
        return {size[0].toInt(), size[1].toInt()};
    return {1200, 800};
}

void setTheme(Theme theme)
{
    PreferencesStore::shared().setTheme(theme);
    // Handles the events the change has queued before returning, so that a picture taken next does
    // not miss them.
    QCoreApplication::processEvents();
}

bool settled(QWidget *root)
{
    QImage last;
    return QTest::qWaitFor(
        [root, &last] {
            // Forgetting the last picture while anything loads means that two equal pictures must
            // both come from after the loading.
            if (loading(root)) {
                last = QImage();
                return false;
            }
            // Pending layouts are carried out first, so the picture shows widgets at their new
            // places.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QImage now = root->grab().toImage();
            // The first picture has nothing to be compared with, so success takes at least two
            // rounds. A window that keeps changing gives false after 20 seconds.
            const bool same = !last.isNull() && now == last;
            last = std::move(now);
            return same;
        },
        20000);
}

void expectLegibleInBothThemes(QWidget *root, const QString &name)
{
    QStringList problems;
    // The second light round catches colours left over from the dark one.
    for (const Theme theme : {Theme::light, Theme::dark, Theme::light}) {
        setTheme(theme);
        const PelkTest::ContrastProbe probe(root);
        const bool dark = theme == Theme::dark;
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        keepPicture(probe.picture(), name, scheme);
        const qreal luminance = PelkContrast::luminance(background(probe.picture()));
        // The gap between the limits is deliberate in effect: a mid-grey background of luminance
        // 0.2 fails in either theme.
        if (!(dark ? luminance < 0.05 : luminance > 0.5))
            problems << QStringLiteral("%1 in the %2 theme has the background %3").arg(name, scheme, background(probe.picture()).name());
        // With nothing measured there are no failures either, so an empty window would pass
        // without this.
        if (probe.measured() == 0)
            problems << name + QStringLiteral(": nothing measured");
        if (!probe.failures().isEmpty())
            problems << QStringLiteral("%1 in the %2 theme:\n%3").arg(name, scheme, probe.report());
    }
    // Checked after the loop so that one run names the problems of all the rounds. A failure here
    // returns only from this helper; the calling test goes on.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

} // namespace PelkTest
