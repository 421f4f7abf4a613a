#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace Pelk {

class PreferencesStore;

// The File Operations pane: how copies and moves behave (conflict policy, parallel transfers,
// bandwidth cap, queueing, resuming, verifying), the default archive format with its zip
// compression level, and whether new archives are encrypted. It only stores the values; the
// archive choices are read by nothing yet.
class FileOperationsSettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit FileOperationsSettingsView(PreferencesStore &prefs, QWidget *parent = nullptr);

    QSpinBox *transferCount() const { return m_count; }
    QSlider *bandwidthSlider() const { return m_bandwidth; }
    QLabel *bandwidthReadout() const { return m_bandwidthReadout; }
    QComboBox *formatPicker() const { return m_format; }
    QSlider *compressionSlider() const { return m_compression; }
    QLabel *compressionReadout() const { return m_compressionReadout; }

    // "Unlimited" for 0, else the whole megabytes per second ("1 MB/s"); "—" when not finite.
    static QString bandwidthText(double megabytesPerSecond);
    // The Archives section's footer.
    static QString archivesFooter();

private:
    PreferencesStore &m_prefs;
    QSpinBox *m_count = nullptr;
    QSlider *m_bandwidth = nullptr;
    QLabel *m_bandwidthReadout = nullptr;
    QComboBox *m_format = nullptr;
    QSlider *m_compression = nullptr;
    QLabel *m_compressionReadout = nullptr;
};

} // namespace Pelk
