/*
 * Drives AddressBarView with mouse and keys in a shown window and checks what it displays, when it
 * submits and how far it follows the host. setPath() is the way in for the host and the submitted
 * signal the way out; the edit buffer in between belongs to the user while they type. Each test
 * makes its own Host and waits for its window to become active, since focus checks depend on that.
 * The stored text mode is reset before every test, as it would otherwise decide how the next bar
 * starts.
 */
#include "TestRegistry.h"

#include "../../Models/ModelTestSupport.h"

#include "Models/Navigation/PathExpansion.h"
#include "Platform/UserDefaults.h"
#include "Views/AddressBarView/AddressBarView.h"
#include "Views/Navigation/PathBreadcrumbView.h"
#include "Views/Navigation/SegmentChip.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Pelk;

namespace {

// The bar in a window with one other control that can take the focus.
struct Host
{
    // Owns the bar and the line edit as its children, so both pointers are valid only as long as
    // the Host.
    QWidget window;
    AddressBarView *bar;
    QLineEdit *elsewhere;

    Host()
    {
        auto *column = new QVBoxLayout(&window);
        bar = new AddressBarView(&window);
        elsewhere = new QLineEdit(&window);
        column->addWidget(bar);
        column->addWidget(elsewhere);
        window.resize(700, 120);
        window.show();
        window.activateWindow();
    }
};

QString home()
{
    return PathExpansion::homeFolder();
}

} // namespace

// The bar's three states, what it submits and when the host's path reaches the field.
class AddressBarViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { PelkTest::resetStandardDefaults(); }

    void breadcrumbByDefaultFollowingThePath()
    {
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        QVERIFY(!host.bar->alwaysText());
        QVERIFY(host.bar->breadcrumb()->isVisible());
        QVERIFY(!host.bar->field()->isVisible());
        QCOMPARE(host.bar->editButton()->toolTip(), QStringLiteral("Edit path"));
        QCOMPARE(host.bar->modeButton()->toolTip(), QStringLiteral("Show as plain text path"));
        QCOMPARE(host.bar->modeButton()->accessibleName(), QStringLiteral("Switch to text path"));
        // An empty path shows the home folder.
        QCOMPARE(host.bar->breadcrumb()->url(), QUrl::fromLocalFile(home()));
        host.bar->setPath(home() + QStringLiteral("/Documents"));
        QCOMPARE(host.bar->breadcrumb()->url(), QUrl::fromLocalFile(home() + QStringLiteral("/Documents")));
    }

    void editTypeReturnSubmits()
    {
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        host.bar->setPath(home() + QStringLiteral("/Music"));
        QSignalSpy submitted(host.bar, &AddressBarView::submitted);
        QSignalSpy edited(host.bar, &AddressBarView::pathEdited);
        QTest::mouseClick(host.bar->editButton(), Qt::LeftButton);
        QVERIFY(host.bar->isEditing());
        // The home folder is written as ~ in the text, though the path was set in full.
        QCOMPARE(host.bar->editBuffer(), QStringLiteral("~/Music"));
        // Focus can arrive later through the event loop, so the check is repeated until it holds.
        QTRY_VERIFY(host.bar->field()->hasFocus());
        QCOMPARE(host.bar->editButton()->toolTip(), QStringLiteral("Finish editing path"));
        QCOMPARE(host.bar->editButton()->accessibleName(), QStringLiteral("Confirm path"));
        // With the whole text selected, the first key replaces it; otherwise the typing would be
        // added to ~/Music.
        host.bar->field()->selectAll();
        QTest::keyClicks(host.bar->field(), QStringLiteral("~/Documents"));
        QTest::keyClick(host.bar->field(), Qt::Key_Return);
        QCOMPARE(submitted.size(), 1);
        // The signal carries a full file URL, with ~ already expanded.
        QCOMPARE(submitted.at(0).at(0).toUrl(), QUrl::fromLocalFile(home() + QStringLiteral("/Documents")));
        // The typed text, untouched, becomes the path until the host replaces it.
        QCOMPARE(edited.at(0).at(0).toString(), QStringLiteral("~/Documents"));
        QCOMPARE(host.bar->path(), QStringLiteral("~/Documents"));
        QVERIFY(!host.bar->isEditing());
        QVERIFY(host.bar->breadcrumb()->isVisible());
    }

    // An empty text is no destination: Return ends the edit, sends no signal and leaves the path
    // as it was.
    void emptySubmitKeepsTheTabWhereItIs()
    {
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        host.bar->setPath(QStringLiteral("/tmp"));
        QSignalSpy submitted(host.bar, &AddressBarView::submitted);
        host.bar->beginEdit();
        QTRY_VERIFY(host.bar->field()->hasFocus());
        host.bar->field()->clear();
        QTest::keyClick(host.bar->field(), Qt::Key_Return);
        QCOMPARE(submitted.size(), 0);
        QCOMPARE(host.bar->path(), QStringLiteral("/tmp"));
        QVERIFY(!host.bar->isEditing());
    }

    void escapeAndFocusLossAbandonTheEdit()
    {
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        host.bar->setPath(QStringLiteral("/tmp"));
        QSignalSpy submitted(host.bar, &AddressBarView::submitted);
        host.bar->beginEdit();
        QTRY_VERIFY(host.bar->field()->hasFocus());
        QTest::keyClicks(host.bar->field(), QStringLiteral("/etc"));
        QTest::keyClick(host.bar->field(), Qt::Key_Escape);
        QVERIFY(!host.bar->isEditing());
        QVERIFY(!host.bar->field()->hasFocus());

        host.bar->beginEdit();
        QTRY_VERIFY(host.bar->field()->hasFocus());
        QTest::keyClicks(host.bar->field(), QStringLiteral("/etc"));
        // Focus is moved by code here, with the reason a mouse click would give.
        host.elsewhere->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(!host.bar->isEditing());
        QVERIFY(host.bar->breadcrumb()->isVisible());

        // The checkmark ends an edit without going anywhere, too.
        host.bar->beginEdit();
        QTRY_VERIFY(host.bar->field()->hasFocus());
        QTest::mouseClick(host.bar->editButton(), Qt::LeftButton);
        QVERIFY(!host.bar->isEditing());
        // One spy covers the three edits ended above, by Escape, focus loss and checkmark; none of
        // them may submit.
        QCOMPARE(submitted.size(), 0);
        QCOMPARE(host.bar->path(), QStringLiteral("/tmp"));
    }

    void textModeIsRememberedAndFollowsThePathWhenNotTyping()
    {
        {
            // The inner block destroys the first bar before the second is made, so the second can
            // know the mode only from the stored default.
            Host host;
            QVERIFY(QTest::qWaitForWindowActive(&host.window));
            host.bar->setPath(home() + QStringLiteral("/Documents"));
            QTest::mouseClick(host.bar->modeButton(), Qt::LeftButton);
            QVERIFY(host.bar->alwaysText());
            QVERIFY(UserDefaults::standard().boolValue(AddressBarView::alwaysTextKey()));
            // In text mode the field is there all the time, so there is no edit to begin and the
            // button goes.
            QVERIFY(!host.bar->editButton()->isVisible());
            QCOMPARE(host.bar->editBuffer(), QStringLiteral("~/Documents"));
            QCOMPARE(host.bar->modeButton()->toolTip(), QStringLiteral("Show breadcrumb chips"));
        }
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        QVERIFY(host.bar->alwaysText());
        QVERIFY(host.bar->field()->isVisible());
        // The window gave its first focus to the field; the user is elsewhere now.
        host.elsewhere->setFocus();
        QTRY_VERIFY(!host.bar->field()->hasFocus());
        host.bar->setPath(QStringLiteral("/tmp"));
        QCOMPARE(host.bar->editBuffer(), QStringLiteral("/tmp"));
        // While the user types, a navigation made elsewhere does not overwrite the text.
        host.bar->field()->setFocus();
        QTRY_VERIFY(host.bar->field()->hasFocus());
        host.bar->field()->setText(QStringLiteral("/us"));
        // In text mode setPath() changes the text only while the field has no focus; here it has,
        // so /us stays and /var is not shown.
        host.bar->setPath(QStringLiteral("/var"));
        QCOMPARE(host.bar->editBuffer(), QStringLiteral("/us"));
        // Escape leaves focus, keeps the text, and the mode stays.
        QTest::keyClick(host.bar->field(), Qt::Key_Escape);
        QVERIFY(!host.bar->field()->hasFocus());
        QVERIFY(host.bar->alwaysText());
        QCOMPARE(host.bar->editBuffer(), QStringLiteral("/us"));
        // Escape has taken the focus away, so the next path from the host replaces the leftover
        // /us; home itself is written as a bare ~.
        host.bar->setPath(home());
        QCOMPARE(host.bar->editBuffer(), QStringLiteral("~"));
        QTest::mouseClick(host.bar->modeButton(), Qt::LeftButton);
        QVERIFY(!host.bar->alwaysText());
        // Switching back is stored too, so a later bar would start with the breadcrumb.
        QVERIFY(!UserDefaults::standard().boolValue(AddressBarView::alwaysTextKey(), true));
    }

    void chipsAndEmptyClicksOfTheBreadcrumb()
    {
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        host.bar->setPath(home() + QStringLiteral("/a/b"));
        QSignalSpy submitted(host.bar, &AddressBarView::submitted);
        // For ~/a/b the first chip is the home folder, and a click on it submits at once without
        // an edit.
        QTest::mouseClick(host.bar->breadcrumb()->chips().first(), Qt::LeftButton);
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(submitted.at(0).at(0).toUrl(), QUrl::fromLocalFile(home()));
        QVERIFY(!host.bar->isEditing());
        // Three pixels from the right edge lies past the last chip, where a click starts an edit.
        QTest::mouseClick(host.bar->breadcrumb(), Qt::LeftButton, {}, QPoint(host.bar->breadcrumb()->width() - 3, 10));
        QVERIFY(host.bar->isEditing());
        QCOMPARE(host.bar->editBuffer(), QStringLiteral("~/a/b"));
    }

    void remoteLocationsStayOnTheirConnection()
    {
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        const QUrl remote(QStringLiteral("pelk-sftp://0F0F0F0F-0000-0000-0000-000000000001/srv"));
        // The location brings scheme and host, setPath() only the path on that connection; the
        // breadcrumb shows both together.
        host.bar->setLocation(remote);
        host.bar->setPath(QStringLiteral("/srv"));
        QCOMPARE(host.bar->breadcrumb()->url(), remote);
        QSignalSpy submitted(host.bar, &AddressBarView::submitted);
        host.bar->beginEdit();
        QCOMPARE(host.bar->editBuffer(), QStringLiteral("/srv"));
        host.bar->field()->setText(QStringLiteral("/etc"));
        host.bar->submit();
        QCOMPARE(submitted.size(), 1);
        const QUrl target = submitted.at(0).at(0).toUrl();
        QCOMPARE(target.scheme(), QStringLiteral("pelk-sftp"));
        // QUrl writes host names in small letters, so the comparison is with the host of the
        // parsed URL and not with the text above.
        QCOMPARE(target.host(), remote.host());
        QCOMPARE(target.path(), QStringLiteral("/etc"));
        // A text that is no absolute path has no meaning on the connection.
        host.bar->beginEdit();
        host.bar->field()->setText(QStringLiteral("~/x"));
        host.bar->submit();
        // Still the one submission from before, and the path stays at /etc, which that submission
        // set.
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(host.bar->path(), QStringLiteral("/etc"));
    }
};

PELK_TEST_CLASS(AddressBarViewTest)
#include "AddressBarViewTest.moc"
