#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

namespace Pelk {

class AccentSwatchPicker;
class DensityPreviewRow;
class PreferencesStore;
class SegmentedPicker;

// The Appearance pane: theme, accent, density with a sample row and extra row spacing, the
// window chrome and layout switches, window opacity and animation speed. Every control writes
// its preference the moment it changes; the pane takes the chosen accent as its own tint. The
// rest of the application follows the preferences itself. Controls carry the preference's key
// as their object name.
class AppearanceSettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit AppearanceSettingsView(PreferencesStore &prefs, QWidget *parent = nullptr);

    SegmentedPicker *themePicker() const { return m_theme; }
    AccentSwatchPicker *accentPicker() const { return m_accent; }
    SegmentedPicker *densityPicker() const { return m_density; }
    DensityPreviewRow *preview() const { return m_preview; }
    QSlider *spacingSlider() const { return m_spacing; }
    QLabel *spacingReadout() const { return m_spacingReadout; }
    QSlider *opacitySlider() const { return m_opacity; }
    QLabel *opacityReadout() const { return m_opacityReadout; }

private:
    void buildThemeAndAccent();
    void buildDensity();
    void buildChrome();
    void buildWindowAndMotion();
    void followAccent();

    PreferencesStore &m_prefs;
    class SettingsForm *m_form = nullptr;
    SegmentedPicker *m_theme = nullptr;
    AccentSwatchPicker *m_accent = nullptr;
    SegmentedPicker *m_density = nullptr;
    DensityPreviewRow *m_preview = nullptr;
    QSlider *m_spacing = nullptr;
    QLabel *m_spacingReadout = nullptr;
    QSlider *m_opacity = nullptr;
    QLabel *m_opacityReadout = nullptr;
};

} // namespace Pelk
