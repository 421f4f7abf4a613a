#pragma once

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Connections/ConnectionStore.h"
#include "Models/Connections/Discovery/AWSProfileDiscovery.h"
#include "Models/Connections/Discovery/SSHConfigDiscovery.h"
#include "Models/Sidebar/FavoritesStore.h"
#include "Search/SmartFolderStore.h"
#include "TempTree.h"
#include "WindowModelStores.h"
#include "Models/AppState/SheetState.h"
#include "Views/Sidebar/SidebarList.h"
#include "Views/Sidebar/SidebarView.h"
#include "../../Models/Repositories/DiscoveryFixture.h"

#include <QMimeData>
#include <QStandardItemModel>
#include <QTest>

namespace PelkTest {

inline QStringList rowTitles(const Pelk::SidebarList *list)
{
    QStringList titles;
    for (int row = 0; row < list->rowCount(); ++row)
        titles << list->rows()->index(row, 0).data().toString();
    return titles;
}

inline QVariant rowData(const Pelk::SidebarList *list, int row, int role)
{
    return list->rows()->index(row, 0).data(role);
}

inline QUrl activeURL(const Pelk::AppState &app)
{
    return app.activePane()->activeTab()->url();
}

// A click in the middle of a row, as the user makes it.
inline void clickRow(Pelk::SidebarList *list, int row, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(list->viewport(), button, {}, list->rowRect(row).center());
}

inline QMimeData *urlData(const QList<QUrl> &urls)
{
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

// A sidebar over stores of its own in a temporary folder: no favourites, no saved connections,
// the AWS and SSH files under aws/ and ssh/ (none yet), no smart folders, no repositories.
struct SidebarRig
{
    TempTree files;
    DiscoveryRig repos;
    Pelk::FavoritesStore favorites{files.makeFile(QStringLiteral("favorites.json"), "[]")};
    Pelk::AWSProfileDiscovery aws{files.path(QStringLiteral("aws/credentials")), files.path(QStringLiteral("aws/config"))};
    // The file alone: no ssh -G, which would read the real user's configuration.
    Pelk::SSHConfigDiscovery ssh{files.path(QStringLiteral("ssh/config")), QStringLiteral("/nonexistent/ssh")};
    Pelk::ConnectionStore connections{files.path(QStringLiteral("store")),
                                      QStringLiteral("dev.pelk.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces), &aws,
                                      &ssh};
    Pelk::SmartFolderStore smartFolders{files.path(QStringLiteral("smart-folders.json"))};
    Pelk::AppState app{PelkTest::windowStores()};
    Pelk::SheetState sheets;

    Pelk::SidebarView::Stores stores() { return {favorites, *repos.discovery, connections, smartFolders}; }
};

} // namespace PelkTest
