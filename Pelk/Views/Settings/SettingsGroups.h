#pragma once

#include "SettingsContext.h"

#include "Models/Connections/Connection.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

class QWidget;

namespace Pelk {

enum class SettingsTab { basics, filesAndTools, power, about };

// One group of the settings window: the tab it sits in, its header and how its pane is made.
struct SettingsGroup
{
    SettingsTab tab;
    QString title;
    QString symbol;
    std::function<QWidget *(const SettingsContext &)> makePane;
};

// The window's tabs and groups, in order of display. A pane whose issue has not landed is an
// honest placeholder naming it; its owner replaces that one entry of the table.
namespace SettingsGroups {
QList<SettingsTab> tabs();
QString tabTitle(SettingsTab tab);
QString tabSymbol(SettingsTab tab);
QList<SettingsGroup> all();
// The cloud-drive providers the Cloud Drives pane lists, whatever connections are saved:
// Google Drive, Dropbox, OneDrive, each with its blurb.
QList<std::pair<ConnectionKind, QString>> cloudDriveProviders();
} // namespace SettingsGroups

} // namespace Pelk
