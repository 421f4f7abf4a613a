/*
 * Lays out the appearance settings as sections of one form and ties each control to a property of
 * PreferencesStore. A binding takes the property's getter, setter and change signal, so an edit
 * goes to the store and a change made elsewhere comes back to the control. The accent has three
 * followers here: the swatch picker, the density preview and the pane's own palette. The
 * constructor creates the form first, because the builders add their sections to it, and the order
 * of the builder calls is the order on the page.
 */
#include "AppearanceSettingsView.h"

#include "AccentSwatchPicker.h"
#include "DensityPreviewRow.h"
#include "SettingsBinding.h"
#include "SettingsControls.h"
#include "SettingsForm.h"
#include "SettingsNotes.h"

#include "Models/Preferences/PreferencesStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace Pelk {

namespace {
using PS = PreferencesStore;
namespace Bind = SettingsBinding;
namespace Controls = SettingsControls;

// A segmented picker alone on its row, titled only for assistive technology.
SegmentedPicker *addSegmentedRow(SettingsSection *section, const QString &title)
{
    // The casts below rest on SettingsRows::row giving its row a QHBoxLayout; with another layout
    // type they would be undefined behaviour.
    QWidget *line = SettingsRows::row(section);
    auto *picker = new SegmentedPicker(line);
    picker->setAccessibleName(title);
    static_cast<QHBoxLayout *>(line->layout())->addWidget(picker);
    // Takes the spare width, so the picker keeps its own size at the leading edge.
    static_cast<QHBoxLayout *>(line->layout())->addStretch();
    section->addRow(line);
    return picker;
}
} // namespace

AppearanceSettingsView::AppearanceSettingsView(PreferencesStore &prefs, QWidget *parent) : QWidget(parent), m_prefs(prefs)
{
    setObjectName(QStringLiteral("AppearanceSettingsView"));
    m_form = SettingsForm::filling(this);
    buildThemeAndAccent();
    buildDensity();
    buildChrome();
    buildWindowAndMotion();
    // Called once by hand because accentChanged reports later changes, not the accent already
    // stored.
    followAccent();
    connect(&m_prefs, &PS::accentChanged, this, &AppearanceSettingsView::followAccent);
    // Comes after the builders, so the pane it is given already holds its sections and controls.
    SettingsNotes::markUnread(this);
}

// The theme goes through the shared segment binding; the accent is wired by hand, since its picker
// has its own signal and setter.
void AppearanceSettingsView::buildThemeAndAccent()
{
    SettingsSection *theme = m_form->addSection(QStringLiteral("Theme"), QStringLiteral("circle.lefthalf.filled"));
    m_theme = addSegmentedRow(theme, QStringLiteral("Theme"));
    m_theme->setObjectName(QStringLiteral("theme"));
    Controls::segments(m_theme, m_prefs, &PS::theme, &PS::setTheme, &PS::themeChanged, Bind::labelled<Theme>());

    SettingsSection *accent = m_form->addSection(QStringLiteral("Accent Color"), QStringLiteral("paintpalette"));
    QWidget *line = SettingsRows::row(accent);
    m_accent = new AccentSwatchPicker(line);
    m_accent->setObjectName(QStringLiteral("accent"));
    // The stretch factor lets the picker fill the row; it keeps its swatches at the leading edge
    // itself.
    static_cast<QHBoxLayout *>(line->layout())->addWidget(m_accent, 1);
    accent->addRow(line);
    // Needed before the connections: the picker starts on its built-in default, which may differ
    // from the stored accent.
    m_accent->setSelection(m_prefs.accent());
    connect(m_accent, &AccentSwatchPicker::chosen, &m_prefs, [this](AccentChoice choice) { m_prefs.setAccent(choice); });
    // Closes the circle without looping: a press sets the preference, the change signal calls
    // setSelection, and that does not emit chosen. An accent set elsewhere reaches the swatches by
    // this same connection.
    connect(&m_prefs, &PS::accentChanged, m_accent, [this] { m_accent->setSelection(m_prefs.accent()); });
}

// The preview listens to the store and not to the controls, so it shows what was stored, whether
// the change came from this section or from elsewhere.
void AppearanceSettingsView::buildDensity()
{
    SettingsSection *density = m_form->addSection(QStringLiteral("Density & Spacing"), QStringLiteral("rectangle.compress.vertical"),
                                                  QStringLiteral("Preview of a file row at the selected density and extra spacing. File "
                                                                 "lists follow the density; the extra spacing is stored "
                                                                 "for later and shows only here."));
    m_density = addSegmentedRow(density, QStringLiteral("Density"));
    m_density->setObjectName(QStringLiteral("density"));
    Controls::segments(m_density, m_prefs, &PS::density, &PS::setDensity, &PS::densityChanged, Bind::labelled<Density>());

    auto *previewLine = SettingsRows::row(density);
    // 10 px above and 6 below: the preview gets 4 px more distance from the density picker over
    // it.
    previewLine->layout()->setContentsMargins(10, 6 + 4, 10, 6);
    m_preview = new DensityPreviewRow(previewLine);
    m_preview->setObjectName(QStringLiteral("densityPreview"));
    previewLine->layout()->addWidget(m_preview);
    density->addRow(previewLine);
    // Reads all three properties each time, so the same function serves the first fill and each of
    // the three signals, whichever of them fires.
    const auto showPreview = [this] {
        m_preview->setDensity(m_prefs.density());
        m_preview->setAccent(m_prefs.accent());
        m_preview->setExtraSpacing(m_prefs.rowLineSpacing());
    };
    showPreview();
    // With m_preview as the context object, these connections end when the preview is destroyed
    // and the function cannot reach a dead widget through them.
    connect(&m_prefs, &PS::densityChanged, m_preview, showPreview);
    connect(&m_prefs, &PS::accentChanged, m_preview, showPreview);
    connect(&m_prefs, &PS::rowLineSpacingChanged, m_preview, showPreview);

    const SliderRow spacing = Controls::addSliderRow(density, QStringLiteral("File row line spacing"),
                                                     QStringLiteral("arrow.up.and.down.text.horizontal"), 44);
    m_spacing = spacing.slider;
    m_spacingReadout = spacing.readout;
    m_spacing->setObjectName(QStringLiteral("rowLineSpacing"));
    // Positions 0 to 10 at a scale of 1, so the position is the stored value: position 4 is stored
    // as 4 and read out in points.
    Controls::bindSlider(spacing, m_prefs, &PS::rowLineSpacing, &PS::setRowLineSpacing, &PS::rowLineSpacingChanged, 0, 10, 1,
                         [](double value) { return Controls::readout(value, QStringLiteral(" pt")); });
}

// The controls of these two sections are held in local variables, so their object names are the
// handle left for finding them later, for example with findChild. Renaming one breaks such a
// lookup without a compile error.
void AppearanceSettingsView::buildChrome()
{
    SettingsSection *chrome = m_form->addSection(QStringLiteral("Chrome"), QStringLiteral("macwindow"),
                                                 QStringLiteral("Stored for later; Pelk does not act on these yet."));
    QComboBox *sidebar = chrome->addPicker(QStringLiteral("Sidebar Style"), QStringLiteral("sidebar.left"));
    sidebar->setObjectName(QStringLiteral("sidebarStyle"));
    // The getter, setter and signal must belong to the same property. A mismatched set of the same
    // type would compile, and the picker would then show one preference while writing another.
    Bind::options(sidebar, m_prefs, &PS::sidebarStyle, &PS::setSidebarStyle, &PS::sidebarStyleChanged,
                  Bind::labelled<SidebarStylePref>());
    QComboBox *folders = chrome->addPicker(QStringLiteral("Folder Icon Style"), QStringLiteral("folder"));
    folders->setObjectName(QStringLiteral("folderIconStyle"));
    Bind::options(folders, m_prefs, &PS::folderIconStyle, &PS::setFolderIconStyle, &PS::folderIconStyleChanged,
                  Bind::labelled<FolderIconStylePref>());
    QCheckBox *git = chrome->addSwitch(QStringLiteral("Color-code git status"),
                                       QStringLiteral("circle.lefthalf.filled.righthalf.striped.horizontal"));
    git->setObjectName(QStringLiteral("colorCodeGitStatus"));
    // The switches follow the same pattern as the pickers but need no list of options, as the
    // property is a bool.
    Bind::toggle(git, m_prefs, &PS::colorCodeGitStatus, &PS::setColorCodeGitStatus, &PS::colorCodeGitStatusChanged);
    QCheckBox *active = chrome->addSwitch(QStringLiteral("Highlight active pane"), QStringLiteral("rectangle.split.2x1.fill"));
    active->setObjectName(QStringLiteral("highlightActivePane"));
    Bind::toggle(active, m_prefs, &PS::highlightActivePane, &PS::setHighlightActivePane, &PS::highlightActivePaneChanged);

    SettingsSection *layout = m_form->addSection(QStringLiteral("Layout Toggles"), QStringLiteral("rectangle.3.group"),
                                                 QStringLiteral("Stored for later; Pelk does not act on these yet."));
    QCheckBox *inspector = layout->addSwitch(QStringLiteral("Show inspector by default in Pro mode"), QStringLiteral("sidebar.right"));
    inspector->setObjectName(QStringLiteral("showInspectorByDefault"));
    Bind::toggle(inspector, m_prefs, &PS::showInspectorByDefault, &PS::setShowInspectorByDefault,
                 &PS::showInspectorByDefaultChanged);
    QCheckBox *queue = layout->addSwitch(QStringLiteral("Show queue strip"), QStringLiteral("list.bullet.below.rectangle"));
    queue->setObjectName(QStringLiteral("showQueueStrip"));
    Bind::toggle(queue, m_prefs, &PS::showQueueStrip, &PS::setShowQueueStrip, &PS::showQueueStripChanged);
    QCheckBox *status = layout->addSwitch(QStringLiteral("Show status bar"), QStringLiteral("rectangle.bottomthird.inset.filled"));
    status->setObjectName(QStringLiteral("showStatusBar"));
    Bind::toggle(status, m_prefs, &PS::showStatusBar, &PS::setShowStatusBar, &PS::showStatusBarChanged);
}

// Window opacity is a fraction in the store and a percentage on screen, so its binding needs a
// scale; animation speed is a plain choice among options.
void AppearanceSettingsView::buildWindowAndMotion()
{
    SettingsSection *window = m_form->addSection(
        QStringLiteral("Window & Motion"), QStringLiteral("macwindow.on.rectangle"),
        QStringLiteral("Animation speed mirrors the system Reduce Motion setting; use this to override per-app. Window "
                       "opacity is stored for later; Pelk does not act on it yet."));
    const SliderRow opacity =
        Controls::addSliderRow(window, QStringLiteral("Window opacity"), QStringLiteral("rectangle.dashed"), 44);
    m_opacity = opacity.slider;
    m_opacityReadout = opacity.readout;
    m_opacity->setObjectName(QStringLiteral("windowOpacity"));
    // Whole percent steps: 80..100 stand for 0.80..1.00.
    Controls::bindSlider(opacity, m_prefs, &PS::windowOpacity, &PS::setWindowOpacity, &PS::windowOpacityChanged, 80, 100,
                         100, [](double value) { return Controls::readout(value * 100, QStringLiteral("%")); });
    QComboBox *speed = window->addPicker(QStringLiteral("Animation speed"), QStringLiteral("wand.and.stars"));
    speed->setObjectName(QStringLiteral("animationSpeed"));
    Bind::options(speed, m_prefs, &PS::animationSpeed, &PS::setAnimationSpeed, &PS::animationSpeedChanged,
                  Bind::labelled<AnimationSpeedPref>());
}

// Runs at the end of construction and again on each accent change. The palette set on the pane
// passes down to its child widgets, so the controls need no accent handling of their own.
void AppearanceSettingsView::followAccent()
{
    // The pane's own tint: selections, checked switches and slider grooves take the accent.
    QPalette colours = palette();
    // Sets the role for the active, inactive and disabled groups alike. The work is done on a copy
    // of the current palette, so the other roles keep their colours.
    colours.setColor(QPalette::Highlight, accentColor(m_prefs.accent()));
    setPalette(colours);
}

} // namespace Pelk
