// The inspector column in both themes, every part of it showing content, measured for
// legibility as ThemeContrastTest measures the windows: the column in its window, and its
// scrolled content painted whole, switched light, dark and light while it is open.
#include "TestRegistry.h"
#include "ThemeContrastSupport.h"
#include "../Shell/WindowTestSupport.h"
#include "../../../PelkCore/Git/GitFixture.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Platform/BlockingWait.h"
#include "Tags/TagService.h"
#include "Views/Inspector/InspectorGitSection.h"
#include "Views/Inspector/InspectorPreviewSection.h"
#include "Views/Inspector/InspectorTagsSection.h"
#include "Views/Inspector/InspectorView.h"

#include <QScrollArea>
#include <QTest>

using namespace Pelk;
using PelkTest::expectLegibleInBothThemes;
using PelkTest::setTheme;
using PelkTest::settled;
using PelkTest::themeWindowSize;

class InspectorContrastTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PelkTest::prepareContrastChecks(); }
    void cleanup() { setTheme(Theme::system); }

    // A tagged file of a repository, changed in the index and again in the work tree: its
    // metadata, its tag, its permissions, the git card with the file's and the repository's
    // states, its text preview. A repository's folder: its figures and the repository's card.
    void column_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("a tagged file of a repository") << "repo/notes.txt";
        QTest::newRow("a repository's folder") << "repo";
    }
    void column()
    {
        QFETCH(QString, item);
        PelkTest::WindowFixture fixture(1, themeWindowSize());
        PelkTest::GitRepo repo = PelkTest::GitRepo::withFirstCommit(fixture.tree.path(QStringLiteral("repo")));
        repo.write(QStringLiteral("notes.txt"), "first\n");
        repo.git({QStringLiteral("add"), QStringLiteral("notes.txt")});
        repo.write(QStringLiteral("notes.txt"), "first\nsecond\n");
        const QUrl shown = fixture.url(item);
        blockingWait(TagService().setTags({{QStringLiteral("Work"), 4}}, shown));
        QVERIFY(fixture.show(0));
        fixture.app->setSelectedURLs({shown});
        fixture.app->setInspectorVisible(true);
        InspectorView *inspector = nullptr;
        QTRY_VERIFY((inspector = fixture.window->findChild<InspectorView *>()) && inspector->isVisible());
        QTRY_COMPARE(inspector->primaryURL(), shown);
        QTRY_VERIFY_WITH_TIMEOUT(inspector->runningLoads() == 0 && inspector->git()->card() && inspector->git()->card()->isVisible()
                                     && !inspector->tags()->chips().isEmpty(),
                                 20000);
        QVERIFY(settled(fixture.window.get()));
        expectLegibleInBothThemes(fixture.window.get(), QStringLiteral("the window with the inspector of ") + QTest::currentDataTag());
        // The sections below the fold too: the column's content painted whole.
        auto *scroll = inspector->findChild<QScrollArea *>(QStringLiteral("inspector.scroll"));
        QVERIFY(scroll && scroll->widget());
        expectLegibleInBothThemes(scroll->widget(), QStringLiteral("the inspector column of ") + QTest::currentDataTag());
    }
};

PELK_TEST_CLASS(InspectorContrastTest)

#include "InspectorContrastTest.moc"
