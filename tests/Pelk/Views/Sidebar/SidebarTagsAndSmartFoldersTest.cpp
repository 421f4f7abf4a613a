#include "TestRegistry.h"
#include "SidebarTestSupport.h"
#include "../../Models/ModelTestSupport.h"

#include "Models/Sidebar/TagsBrowser.h"
#include "Platform/BlockingWait.h"
#include "Tags/TagService.h"
#include "Views/Sheets/SearchSheet/SearchCommand.h"
#include "Views/Sheets/SearchSheet/SearchCollector.h"
#include "Views/Sheets/SearchSheet/SearchResultsModel.h"
#include "Views/Sheets/SearchSheet/SearchSheet.h"
#include "Views/Sheets/SheetHost.h"
#include "Views/Sidebar/SidebarSmartFoldersSection.h"
#include "Views/Sidebar/SidebarTagsSection.h"

#include <QDir>
#include <QLineEdit>
#include <QToolButton>

#include <sys/xattr.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

void tag(const QString &path, const QList<Tag> &tags)
{
    const QByteArray value = TagService::encodeTags(tags);
    QVERIFY(::setxattr(QFile::encodeName(path).constData(), TagService::systemXattrName.constData(), value.constData(),
                       size_t(value.size()), 0) == 0);
}

std::shared_ptr<TagService> serviceOver(const QString &folder)
{
    MetadataQuery query = TagService::defaultIndexQuery();
    query.scopes = QStringList{folder};
    query.backend = MetadataBackend::Walk;
    return std::make_shared<TagService>(query);
}

SmartFolder smartFolder(const QString &name, const SearchScope &scope, std::optional<QString> icon = std::nullopt)
{
    SmartFolder folder;
    folder.id = QUuid::createUuid();
    folder.name = name;
    folder.query.scope = scope;
    folder.icon = icon;
    return folder;
}

} // namespace

class SidebarTagsAndSmartFoldersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { resetStandardDefaults(); }

    void tagsAreReadWhenAskedAndOpenTheSearch()
    {
        // Tagged files in the home folder, where the row's search looks.
        HomeFolders home;
        const QString folder = home.make("tagged");
        QFile(folder + "/report.txt").open(QIODevice::WriteOnly);
        QDir().mkpath(folder + "/docs");
        QFile(folder + "/docs/plan.md").open(QIODevice::WriteOnly);
        tag(folder + "/report.txt", {{"Work", 6}, {"urgent", 0}});
        tag(folder + "/docs/plan.md", {{"Archive", 1}, {"Plain", 0}});
        TagsBrowser browser(serviceOver(folder));
        AppState app;
        QWidget window;
        SheetState sheets;
        sheets.attachTo(&window);
        SheetHost host(sheets, &window, &window);
        SearchCommand::install(&window, &app, host, sheets);
        SidebarTagsSection section(&app, sheets, browser, &window);
        window.show();
        // Nothing is read before the first refresh.
        QCOMPARE(section.list()->rowCount(), 0);
        QCOMPARE(section.list()->emptyText(), QStringLiteral("No tags yet. Right-click any file to add a colored tag."));
        QCOMPARE(section.refreshButton()->toolTip(), QStringLiteral("Rescan the file index for tags"));

        // While the first read runs, the button is off and the list says so.
        connect(&browser, &TagsBrowser::isLoadingChanged, this, [&] {
            if (browser.isLoading()) {
                m_sawLoading = !section.refreshButton()->isEnabled()
                               && section.list()->emptyText() == QStringLiteral("Loading tags…");
            }
        });
        section.refreshButton()->click();
        QTRY_VERIFY(!browser.isLoading());
        QVERIFY(m_sawLoading);
        QCOMPARE(rowTitles(section.list()), (QStringList{"Archive", "Plain", "urgent", "Work"}));
        QVERIFY(section.refreshButton()->isEnabled());
        const QColor neutral = SidebarTagsSection::swatchColor(0, section.palette());
        QCOMPARE(rowData(section.list(), 1, SidebarRole::swatch).value<QColor>(), neutral);
        QCOMPARE(rowData(section.list(), 2, SidebarRole::swatch).value<QColor>(), neutral);
        QVERIFY(rowData(section.list(), 3, SidebarRole::swatch).value<QColor>() != neutral);
        QCOMPARE(rowData(section.list(), 3, Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Show files tagged Work"));

        // A row: the search over the home folder, filtered to the tag, running.
        clickRow(section.list(), 3);
        SearchSheet *search = nullptr;
        QTRY_VERIFY((search = window.findChild<SearchSheet *>()));
        QCOMPARE(search->initialScope(), QUrl::fromLocalFile(QDir::homePath()));
        QCOMPARE(search->tagField()->text(), QStringLiteral("Work"));
        QTRY_VERIFY(search->resultsModel()->rowCount() > 0);
        search->close();
    }

    void smartFoldersOpenTheFolderTheySearch()
    {
        SidebarRig rig;
        const QUrl home = QUrl::fromLocalFile(QDir::homePath());
        const QUrl a = QUrl::fromLocalFile(rig.files.makeDir("a")), b = QUrl::fromLocalFile(rig.files.makeDir("b"));
        blockingWait(rig.smartFolders.upsert(smartFolder("Here", SearchScope::currentFolder(b), QStringLiteral("star"))));
        blockingWait(rig.smartFolders.upsert(smartFolder("Several", SearchScope::folders({a, b}))));
        blockingWait(rig.smartFolders.upsert(smartFolder("None", SearchScope::folders({}))));
        blockingWait(rig.smartFolders.upsert(smartFolder("All", SearchScope::everywhere())));
        SidebarSmartFoldersSection section(&rig.app, rig.smartFolders);
        // Closed while its key is unset, and still loaded when shown.
        QVERIFY(!section.isExpanded());
        QCOMPARE(section.list()->emptyText(), QStringLiteral("No smart folders yet"));
        section.show();
        QTRY_COMPARE(rowTitles(section.list()), (QStringList{"Here", "Several", "None", "All"}));
        QCOMPARE(rowData(section.list(), 1, SidebarRole::symbol).toString(), QStringLiteral("folder.badge.gearshape"));
        QCOMPARE(rowData(section.list(), 0, SidebarRole::symbol).toString(), QStringLiteral("star"));
        section.toggle();
        const QList<QUrl> expected{b, a, home, home};
        for (int row = 0; row < 4; ++row) {
            clickRow(section.list(), row);
            QCOMPARE(activeURL(rig.app), expected.at(row));
        }
    }

private:
    bool m_sawLoading = false;
};

PELK_TEST_CLASS(SidebarTagsAndSmartFoldersTest)
#include "SidebarTagsAndSmartFoldersTest.moc"
