/*
 * Builds a settings form section by section and gives each preference control to a binding helper
 * together with the getter, setter and change signal of one property in the shared store. The
 * constructor fixes the order of the sections and calls the three build helpers, which append to
 * the same form. Edits go to the store, and the store's signals lead back, as with the custom path
 * row, which shows or hides when the launch choice changes. The folder chooser and the hot-key
 * installer come in as callbacks from the context. The repositories sheet is a separate dialog,
 * tracked by a pointer that clears itself when the dialog is deleted.
 */
#include "GeneralSettingsView.h"

#include "GlobalHotkeyRow.h"
#include "ReposSettingsView.h"
#include "SettingsBinding.h"
#include "SettingsForm.h"
#include "SettingsNotes.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Platform/FileNameCodec.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkToken.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace Pelk {

namespace {

using PS = PreferencesStore;
namespace Bind = SettingsBinding;

// A flat button that reads like a row: [symbol] a title with a caption under it.
QCommandLinkButton *rowButton(const QString &title, const QString &symbol, const QString &caption, QWidget *parent)
{
    auto *button = new QCommandLinkButton(title, caption, parent);
    // The symbol is asked for at 16 and the icon size below is 16 as well. Keep the two numbers
    // equal, since a command link button brings its own default icon size.
    button->setIcon(PelkTokens::symbolFor(symbol, PelkToken::secondary, 16));
    button->setIconSize(QSize(16, 16));
    button->setAccessibleName(title);
    return button;
}

} // namespace

// The context is copied into the pane, so the caller's object need not outlive this call. The
// store is held by reference: the pane keeps no values of its own.
GeneralSettingsView::GeneralSettingsView(const SettingsContext &context, QWidget *parent)
    : QWidget(parent), m_prefs(PreferencesStore::shared()), m_context(context)
{
    setObjectName(QStringLiteral("GeneralSettingsView"));
    SettingsForm *form = SettingsForm::filling(this);

    SettingsSection *basics = form->addSection(QStringLiteral("Basics"), QStringLiteral("person.crop.circle"));
    QCheckBox *simple = basics->addSwitch(
        QStringLiteral("Simple sidebar"), QStringLiteral("sidebar.squares.left"),
        QStringLiteral("Hide advanced sections (Smart Folders, Repos, Tags, Remotes). Only Favorites stays visible."));
    simple->setObjectName(QStringLiteral("simpleSidebar"));
    // Getter, setter and signal must name the same preference. The switches all bind on/off
    // values, so a mixed-up trio would still compile and would show one preference while writing
    // another.
    Bind::toggle(simple, m_prefs, &PS::simpleSidebar, &PS::setSimpleSidebar, &PS::simpleSidebarChanged);

    // Each helper adds its section at the moment it is called, so moving one of these calls moves
    // its section within the form.
    buildLayoutSection(form);
    buildStartupSection(form);
    buildFilesSection(form);

    SettingsSection *sidebar = form->addSection(QStringLiteral("Sidebar"), QStringLiteral("sidebar.left"));
    QCommandLinkButton *repos = rowButton(QStringLiteral("Repos discovery…"),
                                          QStringLiteral("chevron.left.forwardslash.chevron.right"),
                                          QStringLiteral("Search roots, depth, skip list, hidden repos."), sidebar);
    repos->setObjectName(QStringLiteral("reposDiscovery"));
    connect(repos, &QPushButton::clicked, this, &GeneralSettingsView::showReposSheet);
    sidebar->addRow(repos);

    // Both hot-key rows get the same callback and tell it their own role when they call it. It may
    // be empty: a row checks before calling and still stores its chord.
    const auto apply = m_context.applyHotkey;
    SettingsSection *launcher = form->addSection(QStringLiteral("Launcher"), QStringLiteral("command"),
                                                 GlobalHotkeyRow::footer(GlobalHotkeyChord::Role::launcher));
    // The section becomes the row's QObject parent and deletes it, so the pointer kept here does
    // not own anything. The same holds for the window's row below.
    m_launcherHotkey = new GlobalHotkeyRow(GlobalHotkeyChord::Role::launcher, apply, launcher);
    SettingsSection *window = form->addSection(QStringLiteral("Window"), QStringLiteral("macwindow"),
                                               GlobalHotkeyRow::footer(GlobalHotkeyChord::Role::window));
    m_windowHotkey = new GlobalHotkeyRow(GlobalHotkeyChord::Role::window, apply, window);

    SettingsSection *safety = form->addSection(
        QStringLiteral("Safety"), QStringLiteral("checkmark.shield"),
        QStringLiteral("None of these switches changes what Pelk does yet."));
    // The promises of safety say under their own titles that they are not kept yet.
    QCheckBox *confirmDelete = safety->addSwitch(
        QStringLiteral("Confirm before deleting"), QStringLiteral("trash.circle"),
        SettingsNotes::storedOnly()
            + QStringLiteral(" Delete Immediately and Empty Trash always ask first; Move to Trash never does."));
    confirmDelete->setObjectName(QStringLiteral("confirmBeforeDeleting"));
    Bind::toggle(confirmDelete, m_prefs, &PS::confirmBeforeDeleting, &PS::setConfirmBeforeDeleting,
                 &PS::confirmBeforeDeletingChanged);
    QCheckBox *confirmMove = safety->addSwitch(QStringLiteral("Confirm before moving across volumes"),
                                               QStringLiteral("externaldrive.connected.to.line.below"),
                                               SettingsNotes::storedOnly());
    confirmMove->setObjectName(QStringLiteral("confirmCrossVolumeMove"));
    Bind::toggle(confirmMove, m_prefs, &PS::confirmCrossVolumeMove, &PS::setConfirmCrossVolumeMove,
                 &PS::confirmCrossVolumeMoveChanged);
    QCheckBox *secure = safety->addSwitch(
        QStringLiteral("Empty Trash securely"), QStringLiteral("lock.shield"),
        SettingsNotes::storedOnly() + QStringLiteral(" Emptying the Trash removes files without overwriting them."));
    secure->setObjectName(QStringLiteral("emptyTrashSecurely"));
    Bind::toggle(secure, m_prefs, &PS::emptyTrashSecurely, &PS::setEmptyTrashSecurely, &PS::emptyTrashSecurelyChanged);

    // This call receives the whole pane, so it comes after every section has been added. A control
    // created below it would not exist yet when it runs.
    SettingsNotes::markUnread(this);
}

void GeneralSettingsView::buildLayoutSection(SettingsForm *form)
{
    SettingsSection *section = form->addSection(QStringLiteral("Layout"), QStringLiteral("rectangle.3.group"),
                                                QStringLiteral("Default View is where a pane starts until a view is chosen in "
                                                               "it; every pane offers the Icons, List, Columns and List + "
                                                               "Columns views. Default Mode and Default Sort are stored for "
                                                               "later; Pelk does not act on them yet."));
    QComboBox *mode = section->addPicker(QStringLiteral("Default Mode"), QStringLiteral("rectangle.split.2x1"));
    mode->setObjectName(QStringLiteral("defaultMode"));
    // The mode is kept as text, so its choices are written out as pairs of a label and the stored
    // value. The two can differ: picking "Workspace" stores "pro". Renaming a label is harmless to
    // saved settings, while changing the second string is not.
    Bind::options<QString>(mode, m_prefs, &PS::defaultMode, &PS::setDefaultMode, &PS::defaultModeChanged,
                           {{QStringLiteral("Simple"), QStringLiteral("simple")},
                            {QStringLiteral("Dual"), QStringLiteral("dual")},
                            {QStringLiteral("Workspace"), QStringLiteral("pro")}});

    QComboBox *density = section->addPicker(QStringLiteral("Default Density"), QStringLiteral("rectangle.compress.vertical"));
    density->setObjectName(QStringLiteral("density"));
    // The choices come from the enum type through labelled(), not from a list written here. The
    // view and sort pickers below work the same way.
    Bind::options(density, m_prefs, &PS::density, &PS::setDensity, &PS::densityChanged, Bind::labelled<Density>());

    QComboBox *view = section->addPicker(QStringLiteral("Default View"), QStringLiteral("list.bullet.rectangle"));
    view->setObjectName(QStringLiteral("defaultView"));
    Bind::options(view, m_prefs, &PS::defaultView, &PS::setDefaultView, &PS::defaultViewChanged,
                  Bind::labelled<DefaultViewPref>());

    QComboBox *sort = section->addPicker(QStringLiteral("Default Sort"), QStringLiteral("arrow.up.arrow.down"));
    sort->setObjectName(QStringLiteral("defaultSort"));
    Bind::options(sort, m_prefs, &PS::defaultSort, &PS::setDefaultSort, &PS::defaultSortChanged,
                  Bind::labelled<DefaultSortPref>());
}

// Adds the launch-folder picker and, beneath it, a path row that is built once and then only shown
// or hidden. Keeping the row alive lets the field stay bound to its preference even while another
// choice is selected.
void GeneralSettingsView::buildStartupSection(SettingsForm *form)
{
    SettingsSection *section = form->addSection(
        QStringLiteral("Startup"), QStringLiteral("power"),
        SettingsNotes::storedOnly() + QStringLiteral(" A new window opens where the last one was."));
    QComboBox *folder = section->addPicker(QStringLiteral("Default Folder on Launch"), QStringLiteral("house"));
    folder->setObjectName(QStringLiteral("launchFolder"));
    Bind::options(folder, m_prefs, &PS::launchFolder, &PS::setLaunchFolder, &PS::launchFolderChanged,
                  Bind::labelled<LaunchFolderPref>());

    m_customPathRow = SettingsRows::row(section);
    // The cast is unchecked and relies on SettingsRows::row laying out its row with a QHBoxLayout.
    // If that layout type changes, this line has to change with it.
    auto *rowLayout = static_cast<QHBoxLayout *>(m_customPathRow->layout());
    // Only the left margin grows, which sets the row in beneath its picker. A left margin of 12,
    // for example, becomes 36, and the other three are passed back as they were.
    rowLayout->setContentsMargins(rowLayout->contentsMargins().left() + 24, rowLayout->contentsMargins().top(),
                                  rowLayout->contentsMargins().right(), rowLayout->contentsMargins().bottom());
    m_customPath = new QLineEdit(m_customPathRow);
    m_customPath->setObjectName(QStringLiteral("launchFolderCustomPath"));
    m_customPath->setPlaceholderText(QStringLiteral("Path"));
    m_customPath->setAccessibleName(QStringLiteral("Custom launch folder"));
    m_customPath->setClearButtonEnabled(false);
    // chooseLaunchFolder writes to the store and never touches this field, so a chosen path can
    // reach the field only through the change signal given here.
    Bind::text(m_customPath, m_prefs, &PS::launchFolderCustomPath, &PS::setLaunchFolderCustomPath,
               &PS::launchFolderCustomPathChanged);
    // The stretch of 1 gives the field all the spare width, and the button keeps its natural size.
    rowLayout->addWidget(m_customPath, 1);
    auto *choose = new QPushButton(QStringLiteral("Choose…"), m_customPathRow);
    choose->setObjectName(QStringLiteral("chooseLaunchFolder"));
    connect(choose, &QPushButton::clicked, this, &GeneralSettingsView::chooseLaunchFolder);
    rowLayout->addWidget(choose);
    // The divider returned by addRow is kept because hiding the row alone would leave its line
    // behind.
    QWidget *divider = section->addRow(m_customPathRow);
    // The row and its divider come and go with the choice; the stored path stays either way.
    const auto showRow = [this, divider] {
        const bool custom = m_prefs.launchFolder() == LaunchFolderPref::custom;
        m_customPathRow->setVisible(custom);
        divider->setVisible(custom);
    };
    // The signal reports later changes only, so the state at opening has to be applied by hand
    // once.
    showRow();
    // With the row as context object, Qt drops the connection when the row is destroyed. Without
    // it, a later change in the shared store would run the lambda on a pane that no longer exists.
    connect(&m_prefs, &PS::launchFolderChanged, m_customPathRow, showRow);
}

void GeneralSettingsView::buildFilesSection(SettingsForm *form)
{
    SettingsSection *section = form->addSection(
        QStringLiteral("Files"), QStringLiteral("doc.on.doc"),
        QStringLiteral("Show hidden files acts at once. The other three are stored for later; Pelk does not act on them yet."));
    QComboBox *extensions = section->addPicker(QStringLiteral("Show File Extensions"), QStringLiteral("doc.text"));
    extensions->setObjectName(QStringLiteral("showExtensionsMode"));
    Bind::options(extensions, m_prefs, &PS::showExtensionsMode, &PS::setShowExtensionsMode,
                  &PS::showExtensionsModeChanged, Bind::labelled<ShowExtensionsPref>());

    // Storing the value is all that happens here. The immediate effect promised in the section's
    // note depends on code that reads the store.
    QCheckBox *hidden = section->addSwitch(QStringLiteral("Show hidden files"), QStringLiteral("eye.slash"));
    hidden->setObjectName(QStringLiteral("showHiddenFiles"));
    Bind::toggle(hidden, m_prefs, &PS::showHiddenFiles, &PS::setShowHiddenFiles, &PS::showHiddenFilesChanged);

    QCheckBox *sizes = section->addSwitch(QStringLiteral("Calculate folder sizes"), QStringLiteral("sum"),
                                          QStringLiteral("Off by default — recursive sizing can be slow on large trees."));
    sizes->setObjectName(QStringLiteral("calculateFolderSizes"));
    Bind::toggle(sizes, m_prefs, &PS::calculateFolderSizes, &PS::setCalculateFolderSizes, &PS::calculateFolderSizesChanged);

    QComboBox *encoding = section->addPicker(QStringLiteral("Text Encoding for Previews"), QStringLiteral("character"));
    encoding->setObjectName(QStringLiteral("defaultTextEncoding"));
    Bind::options(encoding, m_prefs, &PS::defaultTextEncoding, &PS::setDefaultTextEncoding,
                  &PS::defaultTextEncodingChanged, Bind::labelled<TextEncodingPref>());
}

// Turns the stored path into a URL for the chooser and the answer back into a path, using
// FileNameCodec in both directions. Without a chooser callback it returns before reading anything.
void GeneralSettingsView::chooseLaunchFolder()
{
    if (!m_context.chooseFolder)
        return;
    const QString current = m_prefs.launchFolderCustomPath();
    // With no stored path the chooser gets an empty URL, meaning no starting folder, instead of a
    // file URL built from empty text.
    const QUrl start = current.isEmpty() ? QUrl() : FileNameCodec::fileUrl(current);
    const std::optional<QUrl> chosen = m_context.chooseFolder(start, QStringLiteral("Default Folder on Launch"),
                                                              QStringLiteral("Choose"));
    // Two results leave the preference alone: no value at all, and a URL that is not a local file,
    // such as one with an sftp scheme, which has no local path to store.
    if (chosen && chosen->isLocalFile())
        m_prefs.setLaunchFolderCustomPath(FileNameCodec::localPath(*chosen));
}

void GeneralSettingsView::showReposSheet()
{
    // At most one sheet is open at a time. The pointer turns null once a closed sheet has been
    // deleted, and from then on a click builds a new one.
    if (m_reposSheet) {
        m_reposSheet->raise();
        return;
    }
    // Being a child of the settings window, the window-modal sheet blocks that window while it is
    // open.
    auto *sheet = new QDialog(window());
    sheet->setObjectName(QStringLiteral("reposSheet"));
    sheet->setWindowTitle(QStringLiteral("Repos"));
    sheet->setWindowModality(Qt::WindowModal);
    // Closing deletes the dialog, and so does accept() from the Done button. This is what resets
    // m_reposSheet; without it a closed sheet would stay in memory and the test above would keep
    // finding it.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The header sits outside the scroll area, so Done stays in view however far the settings are
    // scrolled.
    auto *header = new QWidget(sheet);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 12, 12, 12);
    auto *title = new QLabel(QStringLiteral("Repos"), header);
    title->setFont(PelkFont::title(title->font()));
    headerRow->addWidget(title);
    headerRow->addStretch();
    auto *done = new QPushButton(QStringLiteral("Done"), header);
    done->setObjectName(QStringLiteral("reposDone"));
    headerRow->addWidget(done);
    column->addWidget(header);
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, sheet));

    // The settings scroll when a long list of roots makes them taller than the sheet.
    auto *scroller = new QScrollArea(sheet);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view is created without a parent because setWidget takes ownership of it. It uses the
    // same folder chooser callback as this pane.
    scroller->setWidget(new ReposSettingsView(m_context.chooseFolder));
    scroller->setMinimumSize(520, 480);
    column->addWidget(scroller, 1);
    // Return means Done wherever the focus is, but in a text editor.
    for (QPushButton *button : sheet->findChildren<QPushButton *>())
        button->setAutoDefault(false);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
    // Measured after the content is in place. A hint of 600 by 500 gives a minimum of 600 by 560,
    // and the sheet then opens at 600 by 700. A minimum height above 700 is used as it is.
    sheet->setMinimumSize(sheet->minimumSizeHint().expandedTo(QSize(560, 560)));
    sheet->resize(sheet->minimumSize().width(), std::max(sheet->minimumHeight(), 700));
    m_reposSheet = sheet;
    // open() returns at once instead of waiting for the sheet to close, so the dialog must live on
    // the heap and be remembered in m_reposSheet.
    sheet->open();
}

} // namespace Pelk
