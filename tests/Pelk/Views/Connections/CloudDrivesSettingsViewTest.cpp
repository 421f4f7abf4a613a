/*
 * Checks the settings page for cloud drives through its widgets, which are found by object name.
 * One test shows the default page and goes through its titles, its rows and their disabled
 * buttons; the other builds the page from a given list and checks how repeated kinds are merged.
 * Changing an object name in the view breaks these lookups.
 */
#include "TestRegistry.h"

#include "Views/Connections/CloudDrivesSettingsView.h"

#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

using namespace Pelk;

class CloudDrivesSettingsViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void showsStatusAndTheThreeProvidersInOrder()
    {
        CloudDrivesSettingsView view;
        view.resize(640, 480);
        view.show();
        // The rows get their final positions when the window is laid out, and the comparisons of
        // height below depend on that.
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QStringList titles;
        // findChildren() walks the children in order, so this checks the order of the two sections
        // as well as their titles.
        for (const QLabel *title : view.findChildren<QLabel *>(QStringLiteral("cloudDrives.sectionTitle")))
            titles << title->text();
        QCOMPARE(titles, (QStringList{QStringLiteral("Status"), QStringLiteral("Providers")}));
        QVERIFY(view.findChild<QLabel *>(QStringLiteral("cloudDrives.status"))->text().startsWith(QStringLiteral("Native cloud drives are scaffolded")));

        // Rows top to bottom, each with its name, chip and a disabled Connect.
        QList<QWidget *> rows;
        for (const QString &id : {QStringLiteral("googleDrive"), QStringLiteral("dropbox"), QStringLiteral("oneDrive")}) {
            QWidget *row = view.findChild<QWidget *>(QStringLiteral("cloudDrives.row.") + id);
            // Stops at a missing row and names its id, before the null pointer is used.
            QVERIFY2(row, qPrintable(id));
            rows << row;
            QPushButton *connect = row->findChild<QPushButton *>(QStringLiteral("cloudDrives.connect.") + id);
            QVERIFY(connect);
            QCOMPARE(connect->text(), QStringLiteral("Connect"));
            QVERIFY(!connect->isEnabled());
            QCOMPARE(connect->toolTip(), QStringLiteral("Awaiting OAuth client provisioning"));
            QCOMPARE(row->findChild<QLabel *>(QStringLiteral("cloudDrives.chip"))->text(), QStringLiteral("Awaiting OAuth client"));
            // A click does nothing and leaves it disabled.
            QTest::mouseClick(connect, Qt::LeftButton);
            QVERIFY(!connect->isEnabled());
        }
        QCOMPARE(rows[0]->findChild<QLabel *>(QStringLiteral("cloudDrives.name"))->text(), QStringLiteral("Google Drive"));
        QCOMPARE(rows[1]->findChild<QLabel *>(QStringLiteral("cloudDrives.name"))->text(), QStringLiteral("Dropbox"));
        QCOMPARE(rows[2]->findChild<QLabel *>(QStringLiteral("cloudDrives.name"))->text(), QStringLiteral("OneDrive"));
        // Positions are mapped to the view because a widget's own y is relative to its parent, and
        // rows need not share one.
        QVERIFY(rows[0]->mapTo(&view, QPoint()).y() < rows[1]->mapTo(&view, QPoint()).y());
        QVERIFY(rows[1]->mapTo(&view, QPoint()).y() < rows[2]->mapTo(&view, QPoint()).y());

        // Keyboard focus never lands on a button that cannot act.
        for (QPushButton *button : view.findChildren<QPushButton *>())
            QVERIFY(!button->hasFocus());
    }

    void takesAProvidersListKeepingOneRowPerKind()
    {
        // OneDrive comes twice and ahead of Dropbox. The result has two providers, in the order in
        // which each kind first appears, not in the default order.
        const QList<CloudDrivesSettingsView::Provider> providers{
            {ConnectionKind::oneDrive, QStringLiteral("first")},
            {ConnectionKind::dropbox, QStringLiteral("second")},
            {ConnectionKind::oneDrive, QStringLiteral("again")},
        };
        CloudDrivesSettingsView view(providers);
        QCOMPARE(view.providers().size(), 2);
        QCOMPARE(view.providers().at(0).id(), QStringLiteral("oneDrive"));
        QCOMPARE(view.providers().at(1).blurb, QStringLiteral("second"));
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("cloudDrives.row.googleDrive")));
        // One Connect button per row and no other button on the page.
        QCOMPARE(view.findChildren<QPushButton *>().size(), 2);
        QCOMPARE(CloudDrivesSettingsView().providers().size(), 3);
    }
};

PELK_TEST_CLASS(CloudDrivesSettingsViewTest)
#include "CloudDrivesSettingsViewTest.moc"
