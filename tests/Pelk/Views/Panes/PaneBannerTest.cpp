#include "PaneTestSupport.h"
#include "TestRegistry.h"

#include "Views/FileList/FileListStates.h"

#include <QMimeData>

using namespace Pelk;
using namespace PelkTest;

// A banner over a pane's list is about the folder it was shown over: a refused rename ("…
// already exists here"), a refused drop, a window action's failure. It goes as soon as the pane
// shows another folder, whichever way it goes there.
class PaneBannerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bannersGoWithTheirFolder_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("leaving");
        for (const char *cause : {"a refused rename", "a refused drop", "a window action's failure"}) {
            QTest::addRow("%s, then a folder opened", cause) << cause << "open";
            QTest::addRow("%s, then Back", cause) << cause << "back";
        }
    }
    void bannersGoWithTheirFolder()
    {
        QFETCH(QString, cause);
        QFETCH(QString, leaving);
        PanesFixture f(1);
        f.tree.makeFile(QStringLiteral("start/a.txt"), "A");
        f.tree.makeFile(QStringLiteral("start/b.txt"), "B");
        f.tree.makeFile(QStringLiteral("start/inner/c.txt"), "C");
        f.tree.makeFile(QStringLiteral("before/d.txt"), "D");
        QVERIFY(f.show(0, QStringLiteral("before")));
        QVERIFY(f.show(0, QStringLiteral("start")));
        FileListController *list = f.view(0)->fileList()->controller();
        if (cause == QLatin1String("a refused rename")) {
            list->startRename(f.url(QStringLiteral("start/a.txt")));
            list->setRenameDraft(QStringLiteral("b.txt"));
            list->commitRename(f.url(QStringLiteral("start/a.txt")));
        } else if (cause == QLatin1String("a refused drop")) {
            QMimeData mime;
            mime.setUrls({QUrl(QStringLiteral("sftp://deploy@example.com/srv/report.txt"))});
            const QPoint pos = f.view(0)->fileList()->mapTo(f.view(0), QPoint(40, f.view(0)->fileList()->height() - 20));
            const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
            QDragEnterEvent enter(pos, actions, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(f.view(0), &enter);
            QDropEvent drop(pos, actions, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(f.view(0), &drop);
        } else {
            Q_EMIT f.app->actionFailed(QStringLiteral("Couldn’t do that here."));
        }
        QTRY_VERIFY(list->actionMessage().has_value());
        QTRY_VERIFY(f.view(0)->fileList()->actionMessage()->isVisible());

        TabState *tab = f.pane(0)->activeTab();
        const QString folder = leaving == QLatin1String("open") ? QStringLiteral("start/inner") : QStringLiteral("before");
        if (leaving == QLatin1String("open"))
            tab->navigate(f.url(folder));
        else
            tab->goBack();
        QCOMPARE(tab->url(), f.url(folder));
        // At once, not once the next folder has been read: it is no word about that folder.
        QVERIFY(!list->actionMessage().has_value());
        QVERIFY(f.waitLoaded(0, f.url(folder)));
        QVERIFY(!list->actionMessage().has_value());
        QVERIFY(!f.view(0)->fileList()->actionMessage()->isVisible());
    }
};

PELK_TEST_CLASS(PaneBannerTest)

#include "PaneBannerTest.moc"
