/*
 * Lays out the Tools pane and ties its controls to the preferences. The four default tools come
 * from one template, which pairs a picker with a custom path row and shows that row according to
 * the stored choice. Values pass through member pointers of PreferencesStore and its changed
 * signals, so the pane keeps no copies of them. Choosing and revealing go through the functions of
 * the SettingsContext, which the pane copies at construction. What a chooser returns is written to
 * the store rather than to the text field, which is bound to the same preference.
 */
#include "ToolsIntegrationSettingsView.h"

#include "OpenWithCommonAppsEditor.h"
#include "SettingsBinding.h"
#include "SettingsForm.h"
#include "SettingsNotes.h"

#include "Models/Navigation/PathExpansion.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Platform/FileNameCodec.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkToken.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace Pelk {

namespace {
using PS = PreferencesStore;
namespace Bind = SettingsBinding;
} // namespace

// Adds one tool: its picker, then an indented row with the path field and a Choose button. Choice
// must have a value named custom, since that is the one that brings the row into view. Calls need
// not name the type, as it is deduced from the getter and setter pointers.
template<typename Choice>
void ToolsIntegrationSettingsView::addToolPicker(SettingsSection *section, const QString &title, const QString &symbol,
                                                 const QString &key, const QString &placeholder,
                                                 Choice (PS::*getChoice)() const, void (PS::*setChoice)(const Choice &),
                                                 void (PS::*choiceChanged)(), QString (PS::*getPath)() const,
                                                 void (PS::*setPath)(const QString &), void (PS::*pathChanged)())
{
    QComboBox *picker = section->addPicker(title, symbol);
    // The names all come from key: "editorCustomPath" names the field, and gives "editorChoice"
    // for the picker, "editorCustomPathRow" for the row and "editorCustomPathChoose" for the
    // button. A key without "CustomPath" in it would leave picker and field with the same name.
    picker->setObjectName(QString(key).replace(QLatin1String("CustomPath"), QLatin1String("Choice")));
    Bind::options(picker, m_prefs, getChoice, setChoice, choiceChanged, Bind::labelled<Choice>());

    QWidget *row = SettingsRows::row(section);
    row->setObjectName(key + QLatin1String("Row"));
    // The cast is unchecked: it holds as long as SettingsRows::row() lays its rows out with a
    // QHBoxLayout, and the stretch given to the field below needs that type.
    auto *layout = static_cast<QHBoxLayout *>(row->layout());
    // Adds 24 on the left to whatever margins the row came with, so it reads as belonging to the
    // picker above.
    layout->setContentsMargins(layout->contentsMargins() + QMargins(24, 0, 0, 0));
    auto *field = new QLineEdit(row);
    field->setObjectName(key);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setClearButtonEnabled(true);
    Bind::text(field, m_prefs, getPath, setPath, pathChanged);
    auto *choose = new QPushButton(QStringLiteral("Choose…"), row);
    choose->setObjectName(key + QLatin1String("Choose"));
    choose->setAccessibleName(QStringLiteral("Choose ") + placeholder.toLower());
    layout->addWidget(field, 1);
    layout->addWidget(choose);
    // The divider is kept because it has to disappear together with the row; it may be null, which
    // showRow below allows for.
    QWidget *divider = section->addRow(row);
    // Bound here rather than captured as a member pointer: GCC 12's sanitizer build read such a
    // capture back as garbage inside this template's slot.
    const std::function<void(const QString &)> storePath = std::bind_front(setPath, &m_prefs);
    // No answer, or an answer in which nothing is an acceptable application, leaves the stored
    // path alone. Of several accepted entries only the first is stored.
    connect(choose, &QPushButton::clicked, this, [this, storePath] {
        const std::optional<QStringList> chosen = m_context.chooseApplications(false, QStringLiteral("Choose"));
        const QStringList accepted = chosen ? ApplicationChooser::acceptedOnly(*chosen) : QStringList();
        if (!accepted.isEmpty())
            storePath(accepted.constFirst());
    });
    // Lets customRow() find the row by its key; a key that was never added gives null there.
    m_customRows.insert(key, row);

    // The row shows only while the picker holds the custom choice; the path stays meanwhile.
    const auto showRow = [this, row, divider, getChoice] {
        // Asks the store, not the picker, so the row also follows a choice that was changed
        // somewhere else.
        const bool custom = (m_prefs.*getChoice)() == Choice::custom;
        row->setVisible(custom);
        if (divider)
            divider->setVisible(custom);
    };
    // Called once for the value already stored, then on each change. The row is the context of the
    // connection, so the connection ends when the row is deleted.
    showRow();
    connect(&m_prefs, choiceChanged, row, showRow);
}

ToolsIntegrationSettingsView::ToolsIntegrationSettingsView(PreferencesStore &prefs, const SettingsContext &context,
                                                           QWidget *parent)
    : QWidget(parent), m_prefs(prefs), m_context(context)
{
    setObjectName(QStringLiteral("ToolsIntegrationSettingsView"));
    SettingsForm *form = SettingsForm::filling(this);

    SettingsSection *apps = form->addSection(
        QStringLiteral("Default Apps"), QStringLiteral("app.badge.checkmark"),
        QStringLiteral("Stored for later; Pelk does not act on these yet. Custom paths point to a specific desktop entry "
                       "or executable."));
    // The arguments run in step: texts and key first, then getter, setter and signal for the
    // choice, then the same three for the path. Paths and choices of different tools have the same
    // types, so the compiler would not notice a path setter taken from the wrong tool.
    addToolPicker(apps, QStringLiteral("Default Text Editor"), QStringLiteral("text.cursor"), QStringLiteral("editorCustomPath"),
                  QStringLiteral("Path to editor"), &PS::editorChoice, &PS::setEditorChoice, &PS::editorChoiceChanged,
                  &PS::editorCustomPath, &PS::setEditorCustomPath, &PS::editorCustomPathChanged);
    addToolPicker(apps, QStringLiteral("Default Terminal"), QStringLiteral("terminal"), QStringLiteral("terminalCustomPath"),
                  QStringLiteral("Path to terminal app"), &PS::terminalChoice, &PS::setTerminalChoice,
                  &PS::terminalChoiceChanged, &PS::terminalCustomPath, &PS::setTerminalCustomPath,
                  &PS::terminalCustomPathChanged);
    addToolPicker(apps, QStringLiteral("Default Merge Tool"), QStringLiteral("arrow.triangle.merge"),
                  QStringLiteral("mergeToolCustomPath"), QStringLiteral("Path to merge tool"), &PS::mergeToolChoice,
                  &PS::setMergeToolChoice, &PS::mergeToolChoiceChanged, &PS::mergeToolCustomPath,
                  &PS::setMergeToolCustomPath, &PS::mergeToolCustomPathChanged);
    addToolPicker(apps, QStringLiteral("Default Image Viewer"), QStringLiteral("photo"), QStringLiteral("imageViewerCustomPath"),
                  QStringLiteral("Path to image viewer"), &PS::imageViewerChoice, &PS::setImageViewerChoice,
                  &PS::imageViewerChoiceChanged, &PS::imageViewerCustomPath, &PS::setImageViewerCustomPath,
                  &PS::imageViewerCustomPathChanged);

    SettingsSection *openWith = form->addSection(
        QStringLiteral("\"Open with…\" Common Apps"), QStringLiteral("ellipsis.rectangle"),
        QStringLiteral("Stored for later; the Open With submenu does not list these yet. One path per line."));
    // The editor is given just the application chooser out of the context, the same one the Choose
    // buttons above use.
    m_openWith = new OpenWithCommonAppsEditor(m_prefs, m_context.chooseApplications);
    openWith->addRow(m_openWith);

    SettingsSection *templates = form->addSection(QStringLiteral("New File Templates"), QStringLiteral("doc.badge.plus"),
                                                  SettingsNotes::storedOnly()
                                                      + QStringLiteral(" New File from Template… lists the Templates folder "
                                                                       "of Pelk's data folder."));
    QWidget *row = SettingsRows::row(templates);
    auto *layout = static_cast<QHBoxLayout *>(row->layout());
    m_templates = new QLineEdit(row);
    m_templates->setObjectName(QStringLiteral("templatesFolderPath"));
    m_templates->setPlaceholderText(QStringLiteral("Templates folder path"));
    m_templates->setAccessibleName(QStringLiteral("Templates folder path"));
    Bind::text(m_templates, m_prefs, &PS::templatesFolderPath, &PS::setTemplatesFolderPath, &PS::templatesFolderPathChanged);
    auto *choose = new QPushButton(QStringLiteral("Choose…"), row);
    choose->setObjectName(QStringLiteral("chooseTemplates"));
    choose->setAccessibleName(QStringLiteral("Choose templates folder"));
    m_reveal = new QPushButton(QStringLiteral("Reveal"), row);
    m_reveal->setObjectName(QStringLiteral("revealTemplates"));
    m_reveal->setIcon(PelkTokens::symbolFor(QStringLiteral("folder"), PelkToken::primary, 14));
    layout->addWidget(m_templates, 1);
    layout->addWidget(choose);
    layout->addWidget(m_reveal);
    templates->addRow(row);
    connect(choose, &QPushButton::clicked, this, &ToolsIntegrationSettingsView::chooseTemplates);
    connect(m_reveal, &QPushButton::clicked, this, &ToolsIntegrationSettingsView::revealTemplates);
    // Without a stored path there is nothing to reveal. The button follows the preference rather
    // than the field, so a folder set by the chooser enables it as well.
    const auto enableReveal = [this] { m_reveal->setEnabled(!m_prefs.templatesFolderPath().isEmpty()); };
    enableReveal();
    connect(&m_prefs, &PS::templatesFolderPathChanged, m_reveal, enableReveal);
    // Comes last, when all sections of the pane it is given are in place.
    SettingsNotes::markUnread(this);
}

void ToolsIntegrationSettingsView::chooseTemplates()
{
    // The stored text may begin with a tilde, which a file URL would take literally. The expanded
    // form only decides where the chooser opens; the preference is not rewritten by it.
    const QString shown = PathExpansion::expandTilde(m_prefs.templatesFolderPath());
    // With no path stored, the chooser opens in the home folder.
    const QUrl start = FileNameCodec::fileUrl(shown.isEmpty() ? PathExpansion::homeFolder() : shown);
    const std::optional<QUrl> chosen = m_context.chooseFolder(start, QString(), QStringLiteral("Choose"));
    // Only a local folder is stored. No choice, or a URL of another scheme, leaves the preference
    // as it was.
    if (chosen && chosen->isLocalFile())
        m_prefs.setTemplatesFolderPath(FileNameCodec::localPath(*chosen));
}

void ToolsIntegrationSettingsView::revealTemplates()
{
    // Tested here as well as through the button's enabled state, because this method is public and
    // can be called without the button.
    const QString stored = m_prefs.templatesFolderPath();
    if (stored.isEmpty())
        return;
    // Revealed as written: whether it exists is the file manager's to say.
    m_context.reveal({FileNameCodec::fileUrl(PathExpansion::expandTilde(stored))});
}

} // namespace Pelk
