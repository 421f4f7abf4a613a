/*
 * Connects a row of controls to a chord and an off switch kept in the user defaults. The row holds
 * no copy of the chord: a key press goes from the recorder to handleKey, is written to the
 * defaults, and the callback is then told which role to install. When the recorder stops, its
 * signal runs showState, which reads the label back from the defaults. The value must be stored
 * before the callback runs, because the callback receives only the role.
 */
#include "GlobalHotkeyRow.h"

#include "SettingsForm.h"

#include "Platform/ChordText.h"
#include "Platform/DesktopTerms.h"
#include "Platform/UserDefaults.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

namespace Pelk {

namespace {

QString spaceChord(qint64 shortcutBits)
{
    return ChordText::chord(shortcutBits, QStringLiteral(" "));
}

QString defaultText(GlobalHotkeyChord::Role role)
{
    return GlobalHotkeyChord::defaultChord(role).displayText();
}

} // namespace

// The recorder and the button start without a parent and are adopted by the container's layout
// further down. m_disable stays null until addSwitch returns, so showState must not run before
// then.
GlobalHotkeyRow::GlobalHotkeyRow(Role role, std::function<void(Role)> apply, SettingsSection *section)
    : QObject(section), m_role(role), m_apply(std::move(apply)), m_recorder(new KeyRecorderButton),
      m_default(new QPushButton(QStringLiteral("Default"))), m_disable(nullptr)
{
    const bool launcher = role == Role::launcher;
    m_recorder->setObjectName(launcher ? QStringLiteral("hotkeyRecorder") : QStringLiteral("windowHotkeyRecorder"));
    m_recorder->setMinimumLabelWidth(120);
    m_recorder->setAccessibleName(title(role));
    m_recorder->setKeyHandler([this](const QKeyEvent &event) { return handleKey(event); });
    m_default->setObjectName(launcher ? QStringLiteral("hotkeyDefault") : QStringLiteral("windowHotkeyDefault"));
    m_default->setToolTip(defaultHelp(role));
    m_default->setAccessibleDescription(defaultHelp(role));
    QFont small = m_default->font();
    small.setPixelSize(11);
    m_default->setFont(small);
    connect(m_default, &QPushButton::clicked, this, &GlobalHotkeyRow::restoreDefault);

    auto *controls = new QWidget;
    auto *controlsRow = new QHBoxLayout(controls);
    controlsRow->setContentsMargins(0, 0, 0, 0);
    controlsRow->addWidget(m_recorder);
    controlsRow->addWidget(m_default);
    section->addControlRow(title(role), launcher ? QStringLiteral("command") : QStringLiteral("macwindow"), controls,
                           caption(role));
    // Has to follow addControlRow, so that no name given to the container there remains. The
    // recorder already carries the row's title for screen readers.
    controls->setAccessibleName(QString());

    m_disable = section->addSwitch(
        launcher ? QStringLiteral("Disable global hotkey") : QStringLiteral("Disable window hotkey"), QStringLiteral("nosign"),
        DesktopTerms::text(launcher ? QStringLiteral("Stops Pelk from registering a system-wide chord. The menu-bar "
                                                     "magnifying-glass icon still opens the launcher manually.")
                                    : QStringLiteral("The menu-bar item and the launcher's \"Open Pelk Window\" row still "
                                                     "work as manual fallbacks.")));
    m_disable->setObjectName(launcher ? QStringLiteral("launcherHotkeyDisabled") : QStringLiteral("windowHotkeyDisabled"));
    m_disable->setChecked(UserDefaults::standard().boolValue(GlobalHotkeyChord::disabledDefaultsKey(role)));
    // Only a change made here installs or removes the hot key, never the pane's first showing.
    connect(m_disable, &QCheckBox::toggled, this, &GlobalHotkeyRow::setDisabled);
    // Refreshes the label whenever recording starts or ends. handleKey depends on this and does
    // not call showState itself.
    connect(m_recorder, &KeyRecorderButton::recordingChanged, this, &GlobalHotkeyRow::showState);
    showState();
}

QString GlobalHotkeyRow::title(Role role)
{
    return role == Role::launcher ? QStringLiteral("Global Launcher Hotkey") : QStringLiteral("Open Pelk Window Hotkey");
}

QString GlobalHotkeyRow::caption(Role role)
{
    // The window's default is control-shift-space, whatever other texts said.
    if (role == Role::launcher)
        return DesktopTerms::text(QStringLiteral("Opens Pelk's launcher from anywhere on macOS, even when Pelk isn't in "
                                                 "front. Default %1.")
                                      .arg(defaultText(role)));
    return QStringLiteral("Brings the main window forward from anywhere — or opens a fresh one if you closed it. "
                          "Default %1.")
        .arg(defaultText(role));
}

QString GlobalHotkeyRow::defaultHelp(Role role)
{
    return QStringLiteral("Restore %1").arg(defaultText(role));
}

QString GlobalHotkeyRow::footer(Role role)
{
    // Each modifier is one bit, so they combine with |: command | shift is 1 | 2 = 3. These are
    // the bits spaceChord takes, not the mask stored with a recorded chord.
    constexpr qint64 command = 1, shift = 2, option = 4, control = 8;
    if (role == Role::launcher)
        return DesktopTerms::text(QStringLiteral("System-wide chord. Common collisions: Spotlight (%1), Raycast (%2), iTerm "
                                                 "(%3 sometimes). If recording fails silently, the chord is already taken."))
            .arg(spaceChord(command), spaceChord(option), spaceChord(command | shift));
    // One arg call fills all four places in a single pass: the role's default, then space with
    // command, with control, and with command and shift.
    return QStringLiteral("Default %1 avoids the common %2 / %3 / %4 collisions. Pick anything you like; recording "
                          "fails silently if the chord is already taken.")
        .arg(defaultText(role), spaceChord(command), spaceChord(control), spaceChord(command | shift));
}

QString GlobalHotkeyRow::label() const
{
    return GlobalHotkeyChord::stored(m_role).displayText();
}

KeyRecorderButton::Outcome GlobalHotkeyRow::handleKey(const QKeyEvent &event)
{
    // Tested before any chord is formed, so Escape ends recording even with modifiers held and can
    // never become the hot key.
    if (event.key() == Qt::Key_Escape)
        return KeyRecorderButton::Outcome::stop;
    const std::optional<GlobalHotkeyChord> chord = GlobalHotkeyChord::from(event);
    // A press that makes no usable chord leaves the recorder listening and the stored value
    // untouched.
    if (!chord)
        return KeyRecorderButton::Outcome::keepRecording;
    UserDefaults::standard().setString(GlobalHotkeyChord::defaultsKey(m_role),
                                       QStringLiteral("%1:%2").arg(chord->modifiers).arg(chord->keyCode));
    installCurrentChord();
    return KeyRecorderButton::Outcome::stop;
}

// No recording ends on this path, so the label has to be refreshed explicitly after the install.
void GlobalHotkeyRow::restoreDefault()
{
    UserDefaults::standard().setString(GlobalHotkeyChord::defaultsKey(m_role), QString());
    installCurrentChord();
    showState();
}

// The callback is optional. Without it, changes are still stored but nothing is installed from
// here.
void GlobalHotkeyRow::installCurrentChord()
{
    if (m_apply)
        m_apply(m_role);
}

// Turning the key off and on take the same path. The callback is not told which it was, so the
// flag has to be written first.
void GlobalHotkeyRow::setDisabled(bool disabled)
{
    UserDefaults::standard().setBool(GlobalHotkeyChord::disabledDefaultsKey(m_role), disabled);
    installCurrentChord();
    showState();
}

void GlobalHotkeyRow::showState()
{
    const bool off = m_disable->isChecked();
    // Disabling the recorder in the middle of a recording stops it, and its signal calls this
    // method again. The nested run reads the same switch and sets the same values.
    m_recorder->setEnabled(!off);
    m_default->setEnabled(!off);
    m_recorder->setIdleText(label());
}

} // namespace Pelk
