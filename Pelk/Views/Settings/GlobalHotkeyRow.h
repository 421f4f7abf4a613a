#pragma once

#include "KeyRecorderButton.h"

#include "Models/Launcher/GlobalHotkeyChord.h"

#include <QObject>
#include <QString>

#include <functional>

class QCheckBox;
class QKeyEvent;
class QPushButton;

namespace Pelk {

class SettingsSection;

// One global hot key in the General pane (the launcher's, the main window's): a row showing
// the stored chord with its recorder and a "Default" button, and the switch that turns the hot
// key off. The chord and the switch are the user defaults the application installs from at
// start (GlobalHotkeyChord::defaultsKey, disabledDefaultsKey); every change here stores its
// value and has the hot key installed again at once (or removed), through `apply`.
//
// Recording takes a chord with Ctrl, Alt or Meta, or Shift with a function or navigation key
// (GlobalHotkeyChord::from); anything else keeps recording, and Escape ends it with nothing
// stored. The stored text is the mask, ":" and the key code ("2304:49"); "Default" stores the
// empty text, which stands for the role's default chord.
class GlobalHotkeyRow : public QObject
{
    Q_OBJECT
public:
    using Role = GlobalHotkeyChord::Role;

    GlobalHotkeyRow(Role role, std::function<void(Role)> apply, SettingsSection *section);

    Role role() const { return m_role; }
    KeyRecorderButton *recorder() const { return m_recorder; }
    QPushButton *defaultButton() const { return m_default; }
    QCheckBox *disableSwitch() const { return m_disable; }

    // The chord shown while not recording: the stored one, or the default when none parses.
    QString label() const;
    void restoreDefault();

    static QString title(Role role);
    static QString caption(Role role);
    static QString defaultHelp(Role role); // "Restore Ctrl+Shift+Space"
    // The footers of the Launcher and Window sections.
    static QString footer(Role role);

private:
    KeyRecorderButton::Outcome handleKey(const QKeyEvent &event);
    void installCurrentChord();
    void setDisabled(bool disabled);
    void showState();

    Role m_role;
    std::function<void(Role)> m_apply;
    KeyRecorderButton *m_recorder;
    QPushButton *m_default;
    QCheckBox *m_disable;
};

} // namespace Pelk
