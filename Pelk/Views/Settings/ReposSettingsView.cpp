/*
 * Builds the settings pane for repository discovery, tying its editors to the shared preferences
 * and its maintenance buttons to a RepoDiscovery. The constructor lays out the sections and makes
 * the connections. The search roots take a path of their own: hydrateRoots cuts the stored text
 * into m_roots, showRoots builds one row per entry, and writeRoots joins the list into text again.
 * An edit changes m_roots, rebuilds the rows and only then writes, so a change signal that comes
 * back finds the list already shown. Scan state arrives from RepoDiscovery through showScanning.
 */
#include "ReposSettingsView.h"

#include "SettingsBinding.h"
#include "SettingsForm.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Models/Repositories/RepoDiscovery.h"
#include "Platform/DesktopTerms.h"
#include "Platform/FileNameCodec.h"
#include "Platform/TextLists.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PlainLabel.h"
#include "Views/Sidebar/HiddenReposSheet.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Pelk {

namespace {

using PS = PreferencesStore;

} // namespace

// Delegates with the shared discovery, so both ways of construction build the same pane.
ReposSettingsView::ReposSettingsView(FolderChooser::Function chooseFolder, QWidget *parent)
    : ReposSettingsView(RepoDiscovery::shared(), std::move(chooseFolder), parent)
{
}

// Only the discovery can be chosen by the caller; the preferences are the shared store either way.
// The pane keeps a reference to the discovery and does not own it, so the discovery has to outlive
// the pane.
ReposSettingsView::ReposSettingsView(RepoDiscovery &discovery, FolderChooser::Function chooseFolder, QWidget *parent)
    : QWidget(parent), m_prefs(PreferencesStore::shared()), m_discovery(discovery), m_chooseFolder(std::move(chooseFolder))
{
    setObjectName(QStringLiteral("ReposSettingsView"));
    SettingsForm *form = SettingsForm::filling(this);

    SettingsSection *roots = form->addSection(
        QStringLiteral("Search Roots"), QStringLiteral("folder.badge.gearshape"),
        QStringLiteral("Pelk scans these folders for git repositories. Tilde (~) paths are expanded automatically."));
    // The rows live in a widget of their own, so showRoots can empty and refill its layout without
    // touching the section's other contents, such as the add button.
    m_rootRows = new QWidget;
    m_rootLayout = new QVBoxLayout(m_rootRows);
    m_rootLayout->setContentsMargins(0, 0, 0, 0);
    m_rootLayout->setSpacing(0);
    roots->addRow(m_rootRows);
    m_add = roots->addButton(QStringLiteral("Add Search Root…"), QStringLiteral("plus"));
    m_add->setObjectName(QStringLiteral("addSearchRoot"));
    connect(m_add, &QPushButton::clicked, this, &ReposSettingsView::addRoot);

    SettingsSection *depth = form->addSection(QStringLiteral("Walk Depth"), QStringLiteral("arrow.down.right.circle"),
                                              QStringLiteral("Higher values find more nested repos but slow down each scan."));
    m_depth = new QSpinBox;
    m_depth->setObjectName(QStringLiteral("repoDiscoveryDepth"));
    m_depth->setRange(1, 6);
    m_depth->setFont(PelkFont::mono(m_depth->font()));
    m_depth->setMinimumWidth(64);
    depth->addControlRow(QStringLiteral("Max scan depth"), QString(), m_depth);
    const auto showDepth = [this] {
        // Without the blocker, showing a stored value outside the range would write the clamped
        // one back: a stored 9 shows as 6, and the preference stays 9 until the user changes the
        // number. The clamp also comes before the conversion to int, so a huge stored value cannot
        // overflow.
        const QSignalBlocker blocker(m_depth);
        m_depth->setValue(int(std::clamp<qint64>(m_prefs.repoDiscoveryDepth(), 1, 6)));
    };
    showDepth();
    connect(m_depth, &QSpinBox::valueChanged, &m_prefs, [this](int value) { m_prefs.setRepoDiscoveryDepth(value); });
    connect(&m_prefs, &PS::repoDiscoveryDepthChanged, m_depth, showDepth);

    SettingsSection *skip = form->addSection(QStringLiteral("Skip List"), QStringLiteral("nosign"),
                                             QStringLiteral("One folder name per line. Any directory matching exactly is "
                                                            "not descended into."));
    auto *skipEditor = new QPlainTextEdit;
    skipEditor->setObjectName(QStringLiteral("repoDiscoverySkipList"));
    skipEditor->setAccessibleName(QStringLiteral("Skip List"));
    skipEditor->setFont(PelkFont::mono(skipEditor->font()));
    skipEditor->setMinimumHeight(120);
    skipEditor->setTabChangesFocus(true);
    SettingsBinding::plainText(skipEditor, m_prefs, &PS::repoDiscoverySkipList, &PS::setRepoDiscoverySkipList,
                               &PS::repoDiscoverySkipListChanged);
    QWidget *skipLine = SettingsRows::row(skip);
    skipLine->layout()->addWidget(skipEditor);
    skip->addRow(skipLine);

    SettingsSection *refresh = form->addSection(
        QStringLiteral("Auto-refresh"), QStringLiteral("arrow.clockwise"),
        DesktopTerms::text(QStringLiteral("Pelk re-scans your search roots in the background, plus when an FSEvent "
                                          "reports a new .git folder.")));
    QComboBox *interval = refresh->addPicker(QStringLiteral("Auto-refresh interval"), QStringLiteral("clock.arrow.circlepath"));
    interval->setObjectName(QStringLiteral("repoDiscoveryAutoRefreshInterval"));
    // The values are seconds, so 5 minutes is 5 × 60 = 300. A stored value that is not listed,
    // such as 600, leaves the picker without a selection and is not overwritten.
    SettingsBinding::options<qint64>(interval, m_prefs, &PS::repoDiscoveryAutoRefreshInterval,
                                     &PS::setRepoDiscoveryAutoRefreshInterval, &PS::repoDiscoveryAutoRefreshIntervalChanged,
                                     {{QStringLiteral("Off"), 0},
                                      {QStringLiteral("5 minutes"), 300},
                                      {QStringLiteral("30 minutes"), 1800},
                                      {QStringLiteral("1 hour"), 3600}});

    SettingsSection *maintenance = form->addSection(QStringLiteral("Maintenance"), QStringLiteral("wrench.and.screwdriver"));
    m_refresh = maintenance->addButton(QStringLiteral("Refresh now"), QStringLiteral("arrow.clockwise.circle"));
    m_refresh->setObjectName(QStringLiteral("refreshNow"));
    connect(m_refresh, &QPushButton::clicked, this, &ReposSettingsView::refreshNow);
    m_scanning = new QProgressBar(m_refresh->parentWidget());
    // A range from 0 to 0 makes QProgressBar show a busy indicator instead of a share of work
    // done.
    m_scanning->setRange(0, 0);
    m_scanning->setTextVisible(false);
    m_scanning->setMaximumSize(80, 10);
    m_scanning->setAccessibleName(QStringLiteral("Scanning"));
    m_refresh->parentWidget()->layout()->addWidget(m_scanning); // at the trailing edge

    QPushButton *hidden = maintenance->addButton(QStringLiteral("Show hidden repos…"), QStringLiteral("eye.slash"));
    hidden->setObjectName(QStringLiteral("showHiddenRepos"));
    connect(hidden, &QPushButton::clicked, this, &ReposSettingsView::showHiddenRepos);
    QPushButton *reset = maintenance->addButton(QStringLiteral("Reset discovery cache"), QStringLiteral("trash"), true);
    reset->setObjectName(QStringLiteral("resetDiscoveryCache"));
    connect(reset, &QPushButton::clicked, this, &ReposSettingsView::resetCache);

    connect(&m_discovery, &RepoDiscovery::isScanningChanged, this, &ReposSettingsView::showScanning);
    connect(&m_prefs, &PS::repoDiscoveryRootsChanged, this, &ReposSettingsView::hydrateRoots);
    // Both are called once by hand because the signals connected above report only later changes;
    // this fills the rows and sets the button and the bar to the present state.
    hydrateRoots();
    showScanning();
}

void ReposSettingsView::showEvent(QShowEvent *event)
{
    // Reads the stored roots again each time the pane is shown. This costs little when nothing has
    // changed, since hydrateRoots then keeps the existing rows.
    hydrateRoots();
    QWidget::showEvent(event);
}

void ReposSettingsView::hydrateRoots()
{
    const QStringList roots = TextLists::pieces(m_prefs.repoDiscoveryRoots(), QLatin1Char('\n'));
    // Equal text with a row for each entry means there is nothing to do. This is what stops the
    // pane's own writes from rebuilding the rows a second time, which would drop the keyboard
    // focus removeRoot has just placed.
    if (roots == m_roots && m_rootLayout->count() == roots.size())
        return;
    m_roots = roots;
    showRoots();
}

void ReposSettingsView::showRoots()
{
    // Later: the row whose button removed a root is still running its click.
    while (QLayoutItem *item = m_rootLayout->takeAt(0)) {
        // Hidden at once, because deleteLater leaves the widget alive until control returns to the
        // event loop and it would stay visible outside the layout. takeAt hands over the layout
        // item but not its widget, so the two are disposed of separately.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    for (qsizetype i = 0; i < m_roots.size(); ++i) {
        QWidget *line = SettingsRows::row(m_rootRows);
        // The cast relies on SettingsRows::row giving its widget a QHBoxLayout.
        auto *layout = static_cast<QHBoxLayout *>(line->layout());
        layout->addWidget(SettingsRows::symbol(QStringLiteral("folder"), line));
        auto *path = new QLabel(line);
        path->setFont(PelkFont::mono(path->font()));
        // Folder names may contain characters that look like markup; plain text shows them
        // literally. A tool tip has no such setting and guesses the format from its content, hence
        // the detour through plainRichText.
        path->setTextFormat(Qt::PlainText);
        path->setText(m_roots.at(i));
        path->setToolTip(plainRichText(m_roots.at(i)));
        path->setMinimumWidth(40);
        // The Ignored policy disregards the width the path would like, so a long path cannot widen
        // the pane. The label takes the space left over through its stretch of 1 and keeps at
        // least the 40 pixels set above.
        path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        path->setObjectName(QStringLiteral("searchRoot"));
        layout->addWidget(path, 1);
        auto *remove = new QToolButton(line);
        PaletteFollower::follow(remove, QStringLiteral("icon"), [](QWidget *button, const QPalette &inherited) {
            static_cast<QToolButton *>(button)->setIcon(
                PelkSymbol::iconFor(QStringLiteral("minus.circle"), PelkColor::system(PelkColor::System::red, inherited), 16));
        });
        remove->setAutoRaise(true);
        remove->setToolTip(QStringLiteral("Remove this search root"));
        remove->setAccessibleName(QStringLiteral("Remove %1").arg(m_roots.at(i)));
        remove->setObjectName(QStringLiteral("removeSearchRoot"));
        // The index is captured by value and stays right only because every change to m_roots is
        // followed by showRoots. After entry 1 of three is removed, the former entry 2 gets a new
        // row that captures 1.
        connect(remove, &QToolButton::clicked, this, [this, i] { removeRoot(i); });
        layout->addWidget(remove);
        m_rootLayout->addWidget(line);
        // A widget added to a parent that is already visible stays hidden until it is shown; doing
        // it here lets removeRoot give the focus to a button in a new row straight away.
        line->show();
    }
}

void ReposSettingsView::writeRoots()
{
    // The list "~/src", "/work" is stored as two lines with no newline at the end; an empty list
    // is stored as an empty text.
    m_prefs.setRepoDiscoveryRoots(m_roots.join(QLatin1Char('\n')));
}

void ReposSettingsView::addRoot()
{
    if (!m_chooseFolder)
        return;
    const std::optional<QUrl> chosen = m_chooseFolder(QUrl(), QStringLiteral("Add Search Root"), QStringLiteral("Add Search Root"));
    // A cancelled chooser and a URL that is not a local file both leave the list as it was.
    if (!chosen || !chosen->isLocalFile())
        return;
    const QString path = FileNameCodec::localPath(*chosen);
    // The comparison is by text alone, so a root stored with "~/" does not match the same folder
    // chosen under its absolute path.
    if (path.isEmpty() || m_roots.contains(path))
        return;
    m_roots.append(path);
    showRoots();
    writeRoots();
}

// Whether the keyboard was in the rows has to be asked before showRoots runs, because hiding the
// old rows moves the focus away. The focus is placed last, after writeRoots, so the button is
// looked up among the rows that remain on screen.
void ReposSettingsView::removeRoot(qsizetype at)
{
    if (at < 0 || at >= m_roots.size())
        return;
    // The rows are made anew: a keyboard on the removed row's button moves on to the row that
    // takes its place (or the last one, or "Add Search Root…") instead of being dropped.
    const bool hadKeyboard = m_rootRows->isAncestorOf(QApplication::focusWidget());
    m_roots.removeAt(at);
    showRoots();
    writeRoots();
    if (!hadKeyboard)
        return;
    QWidget *next = m_add;
    if (!m_roots.isEmpty()) {
        // Removing entry 2 of three leaves two, and min(2, 1) = 1 picks the new last row; removing
        // entry 0 picks the row that moved up to 0. The button is then found by the object name
        // showRoots gave it.
        QLayoutItem *row = m_rootLayout->itemAt(int(std::min<qsizetype>(at, m_roots.size() - 1)));
        next = row->widget()->findChild<QToolButton *>(QStringLiteral("removeSearchRoot"));
    }
    next->setFocus(Qt::TabFocusReason);
}

void ReposSettingsView::refreshNow()
{
    // Runs on by itself; the button follows isScanning.
    m_discovery.refresh(true);
}

void ReposSettingsView::resetCache()
{
    m_discovery.resetCache();
}

void ReposSettingsView::showHiddenRepos()
{
    // Keeps to one sheet at a time. The sheet deletes itself when closed, which sets this QPointer
    // to null, so the next call builds a new one.
    if (m_hiddenSheet) {
        m_hiddenSheet->raise();
        return;
    }
    QDialog *sheet = new HiddenReposSheet(m_discovery, window());
    sheet->setObjectName(QStringLiteral("hiddenReposSheet"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_hiddenSheet = sheet;
    // Returns at once instead of waiting for the sheet to close, which is why the sheet is created
    // on the heap and remembered in m_hiddenSheet.
    sheet->open();
}

void ReposSettingsView::showScanning()
{
    // Reads the state from the discovery instead of tracking clicks, so the button and the bar
    // also follow a change in isScanning that this pane did not start.
    const bool scanning = m_discovery.isScanning();
    m_refresh->setEnabled(!scanning);
    m_scanning->setVisible(scanning);
}

} // namespace Pelk
