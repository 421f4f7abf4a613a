#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace Pelk {

class PreferencesStore;

// The Search pane: whether the file index is used, whether file contents are searched, the
// result limit, the default scope and the exclusion patterns (one glob per line, stored
// exactly as typed), with a button that puts the four default patterns back. It only stores
// the values; every search started afterwards reads them (the exclusions through
// SearchExclusions).
class SearchSettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit SearchSettingsView(PreferencesStore &prefs, QWidget *parent = nullptr);

    QPlainTextEdit *exclusionsEditor() const { return m_exclusions; }
    void resetExclusions();

private:
    PreferencesStore &m_prefs;
    QPlainTextEdit *m_exclusions;
};

} // namespace Pelk
