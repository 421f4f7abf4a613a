#pragma once

#include "Platform/ApplicationChooser.h"

#include <QStringList>
#include <QWidget>

class QPushButton;
class QTreeWidget;

namespace Pelk {

class PreferencesStore;

// The list of applications offered first under Open With, kept in "openWithCommonApps" as one
// path per line. Blank lines are no entries (a line of spaces is one); every change the editor
// makes writes the entries back joined by single newlines, so blank lines go at the first change.
class OpenWithCommonAppsEditor : public QWidget
{
    Q_OBJECT
public:
    OpenWithCommonAppsEditor(PreferencesStore &prefs, ApplicationChooser::Function chooseApplications,
                             QWidget *parent = nullptr);

    static QStringList lines(const QString &text);
    QStringList lines() const;
    QTreeWidget *list() const { return m_list; }
    QPushButton *removeButton() const { return m_remove; }

    // Asks for applications (several at once) and appends those not listed yet.
    void addApp();
    void removeSelected();

private:
    void showEntries();
    void write(const QStringList &entries);

    PreferencesStore &m_prefs;
    ApplicationChooser::Function m_choose;
    QTreeWidget *m_list;
    QPushButton *m_remove;
};

} // namespace Pelk
