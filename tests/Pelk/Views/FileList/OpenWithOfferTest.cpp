// A file the desktop has no application for: double-clicked, it is not opened, and the list
// says so above the rows and offers to open it with an application the user chooses.
#include "TestRegistry.h"
#include "FileListViewFixture.h"

#include "Platform/DesktopOpener.h"
#include "Views/FileList/FileListStates.h"

#include <QFutureWatcher>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

using namespace Pelk;
using PelkTest::FileListFixture;

namespace {

QString executable(PelkTest::TempTree &tree, const QString &relative, const QByteArray &script)
{
    const QString path = tree.makeFile(relative, script);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

class OpenWithOfferTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The desktop's opener stands in for a desktop with or without an application for the
    // type: xdg-open says "no method available" (3) where it finds none, and fails (4) where
    // the desktop's own opener (gio, kde-open) found none; 0 where it opened the file.
    void anOpenNoApplicationTakesSaysSo_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("offered");
        QTest::newRow("opened") << 0 << false;
        QTest::newRow("no method available") << 3 << true;
        QTest::newRow("the desktop's opener failed") << 4 << true;
    }
    void anOpenNoApplicationTakesSaysSo()
    {
        QFETCH(int, status);
        QFETCH(bool, offered);
        FileListFixture f;
        f.tree.makeFile(QStringLiteral("archive.zip"), "PK");
        const QString record = f.tree.path(QStringLiteral("opened"));
        executable(f.tree, QStringLiteral("bin/xdg-open"),
                   "#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(record) + "'\nexit " + QByteArray::number(status) + "\n");
        const QByteArray savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(f.tree.path(QStringLiteral("bin"))) + ':' + savedPath);
        const auto restore = qScopeGuard([&savedPath] { qputenv("PATH", savedPath); });
        QVERIFY(f.open());
        QFuture<bool> opening;
        f.controller()->setDesktopOpener([&opening](const QUrl &url) { return opening = DesktopOpener::open(url); });

        QTest::mouseDClick(f.list()->viewport(), Qt::LeftButton, {}, f.rowCenter(f.rowNamed(QStringLiteral("archive.zip"))));
        QVERIFY(opening.isValid());
        // The list hears of the outcome before a watcher made now does.
        QFutureWatcher<bool> watcher;
        QSignalSpy ended(&watcher, &QFutureWatcher<bool>::finished);
        watcher.setFuture(opening);
        QVERIFY(opening.isFinished() || ended.wait(20000));
        QCOMPARE(f.tree.read(QStringLiteral("opened")), QFile::encodeName(f.tree.path(QStringLiteral("archive.zip"))));
        if (!offered) {
            QVERIFY(!f.controller()->actionMessage());
            QVERIFY(f.controller()->openWithOffer().isEmpty());
            return;
        }
        QTRY_VERIFY(f.controller()->actionMessage().has_value());
        QCOMPARE(*f.controller()->actionMessage(), QStringLiteral("No application is set up to open \u201Carchive.zip\u201D."));
        QCOMPARE(f.controller()->openWithOffer(), f.url(QStringLiteral("archive.zip")));
        ActionMessageBar *bar = f.view->actionMessage();
        QVERIFY(bar->isVisible());
        QVERIFY(bar->actionButton()->isVisible());
        QCOMPARE(bar->actionButton()->text(), QStringLiteral("Open With…"));
        // Dismissed, it offers nothing more.
        bar->dismissButton()->click();
        QVERIFY(!f.controller()->actionMessage());
        QVERIFY(f.controller()->openWithOffer().isEmpty());
    }

    // "Open With…" asks for an application with the desktop's chooser and opens the file with
    // the one chosen: a desktop entry by its Exec line, a program by its path; cancelled, the
    // offer stays.
    void openWithOpensTheFileWithTheChosenApplication_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::newRow("a desktop entry") << "entry";
        QTest::newRow("a program") << "program";
        QTest::newRow("nothing") << "";
    }
    void openWithOpensTheFileWithTheChosenApplication()
    {
        QFETCH(QString, chosen);
        FileListFixture f;
        f.tree.makeFile(QStringLiteral("report.pdf"), "%PDF");
        const QString record = f.tree.path(QStringLiteral("viewed"));
        const QString viewer = executable(f.tree, QStringLiteral("bin/viewer"),
                                          "#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(record) + "'\n");
        const QString entry = f.tree.makeFile(QStringLiteral("apps/viewer.desktop"),
                                              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + QFile::encodeName(viewer)
                                                  + " %f\n");
        QVERIFY(f.open());
        f.controller()->setDesktopOpener([](const QUrl &) { return QtFuture::makeReadyFuture(false); });
        QStringList asked;
        f.controller()->setApplicationChooser([&](bool several, const QString &prompt) -> std::optional<QStringList> {
            asked << (several ? QStringLiteral("several, ") : QStringLiteral("one, ")) + prompt;
            if (chosen.isEmpty())
                return std::nullopt;
            return QStringList{chosen == QLatin1String("entry") ? entry : viewer};
        });
        QTest::mouseDClick(f.list()->viewport(), Qt::LeftButton, {}, f.rowCenter(f.rowNamed(QStringLiteral("report.pdf"))));
        QTRY_VERIFY(f.view->actionMessage()->actionButton()->isVisible());

        f.view->actionMessage()->actionButton()->click();
        QCOMPARE(asked, QStringList{QStringLiteral("one, Open")});
        if (chosen.isEmpty()) {
            QVERIFY(f.controller()->actionMessage());
            QCOMPARE(f.controller()->openWithOffer(), f.url(QStringLiteral("report.pdf")));
            return;
        }
        QVERIFY(!f.controller()->actionMessage());
        QTRY_COMPARE_WITH_TIMEOUT(f.tree.read(QStringLiteral("viewed")), QFile::encodeName(f.tree.path(QStringLiteral("report.pdf"))),
                                  20000);
    }
};

PELK_TEST_CLASS(OpenWithOfferTest)
#include "OpenWithOfferTest.moc"
