#pragma once

#include "SettingsContext.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace Pelk {

class OpenWithCommonAppsEditor;
class PreferencesStore;

// The Tools pane: the default editor, terminal, merge tool and image viewer (a known one or a
// custom path, whose row shows only while "Custom Path…" is chosen and whose path stays when
// another choice is made), the applications offered first under Open With, and the folder of
// new-file templates. It stores the values and validates nothing; the choosers accept only
// applications (desktop entries, executables) and folders respectively.
class ToolsIntegrationSettingsView : public QWidget
{
    Q_OBJECT
public:
    ToolsIntegrationSettingsView(PreferencesStore &prefs, const SettingsContext &context, QWidget *parent = nullptr);

    // The custom path row of a picker ("editorCustomPath", ...), its field and its button.
    QWidget *customRow(const QString &key) const { return m_customRows.value(key); }
    OpenWithCommonAppsEditor *openWithEditor() const { return m_openWith; }
    QLineEdit *templatesField() const { return m_templates; }
    QPushButton *revealButton() const { return m_reveal; }

    void chooseTemplates();
    void revealTemplates();

private:
    template<typename Choice>
    void addToolPicker(class SettingsSection *section, const QString &title, const QString &symbol, const QString &key,
                       const QString &placeholder, Choice (PreferencesStore::*getChoice)() const,
                       void (PreferencesStore::*setChoice)(const Choice &), void (PreferencesStore::*choiceChanged)(),
                       QString (PreferencesStore::*getPath)() const, void (PreferencesStore::*setPath)(const QString &),
                       void (PreferencesStore::*pathChanged)());

    PreferencesStore &m_prefs;
    SettingsContext m_context;
    QHash<QString, QWidget *> m_customRows;
    OpenWithCommonAppsEditor *m_openWith = nullptr;
    QLineEdit *m_templates = nullptr;
    QPushButton *m_reveal = nullptr;
};

} // namespace Pelk
