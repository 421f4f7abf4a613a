/*
 * Shows the update settings, the state of update checks and the version of this build. Check Now
 * only starts a check; the outcome arrives later through the checker's checkFinished signal and
 * goes to showResult(). refresh() is the one place that updates the time and the button, and it
 * runs at construction, on each show, after a result and whenever the manager or the preference
 * reports a change. The current time comes from a clock the caller may pass in, so the relative
 * time can be worked out against a chosen moment.
 */
#include "UpdatesSettingsView.h"

#include "SettingsBinding.h"
#include "SettingsControls.h"
#include "SettingsForm.h"
#include "SettingsNotes.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Models/Updates/UpdateChecker.h"
#include "Models/Updates/UpdateManager.h"
#include "Platform/BundleInfo.h"
#include "Platform/RelativeTimeFormatter.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PlainLabel.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeZone>

#include <cmath>

namespace Pelk {

namespace {
using PS = PreferencesStore;
namespace Bind = SettingsBinding;

// Makes a value label in the secondary colour. It has no parent yet; the callers hand it to a
// control row. Plain text format keeps any markup in a value from being interpreted.
QLabel *secondaryValue(const QString &text)
{
    auto *value = new QLabel(text);
    value->setTextFormat(Qt::PlainText);
    PaletteFollower::setRole(value, QPalette::WindowText, PelkToken::secondary);
    return value;
}

// A link: a flat button that opens its address in the default browser.
QPushButton *addLink(SettingsSection *section, const QString &title, const QString &symbol, const QUrl &url)
{
    QPushButton *link = section->addButton(title, symbol);
    link->setFlat(true);
    // Keeps the address readable from outside, since the click handler holds its own copy.
    link->setProperty("url", url);
    // Tooltips guess whether a text is rich, so the address goes through plainRichText() first.
    link->setToolTip(plainRichText(url.toString()));
    PaletteFollower::setRole(link, QPalette::ButtonText, PelkToken::accent);
    QObject::connect(link, &QPushButton::clicked, link, [url] { QDesktopServices::openUrl(url); });
    return link;
}
} // namespace

// Without a clock the pane uses the current time in UTC. Both prefs and updates are held by
// reference and must outlive the pane.
UpdatesSettingsView::UpdatesSettingsView(PreferencesStore &prefs, UpdateManager &updates, QWidget *parent, Clock clock)
    : QWidget(parent), m_prefs(prefs), m_updates(updates),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    setObjectName(QStringLiteral("UpdatesSettingsView"));
    SettingsForm *form = SettingsForm::filling(this);

    SettingsSection *channel = form->addSection(
        QStringLiteral("Channel"), QStringLiteral("antenna.radiowaves.left.and.right"),
        QStringLiteral("Beta builds may include unfinished features and break preferences. Stable is recommended. The "
                       "channel is stored for later: Pelk reads one update feed."));
    QCheckBox *automatic = channel->addSwitch(QStringLiteral("Automatically check for updates"), QStringLiteral("arrow.down.circle"));
    automatic->setObjectName(QStringLiteral("autoCheckUpdates"));
    // This stores the preference; the connection below separately tells the updater. Both are
    // needed, as neither does the other's work here.
    Bind::toggle(automatic, m_prefs, &PS::autoCheckUpdates, &PS::setAutoCheckUpdates, &PS::autoCheckUpdatesChanged);
    // Only the user's own flips reach the updater (showing the stored value is signal-blocked).
    connect(automatic, &QCheckBox::toggled, &m_updates, &UpdateManager::setAutomaticChecks);
    auto *picker = new SegmentedPicker;
    picker->setObjectName(QStringLiteral("updateChannel"));
    channel->addControlRow(QStringLiteral("Update channel"), QStringLiteral("tray.full"), picker);
    SettingsControls::segments(picker, m_prefs, &PS::updateChannel, &PS::setUpdateChannel, &PS::updateChannelChanged,
                               Bind::labelled<UpdateChannelPref>());
    SettingsNotes::markUnread(channel);

    SettingsSection *status = form->addSection(QStringLiteral("Status"), QStringLiteral("info.circle"));
    // Empty for now; the refresh() at the end of the constructor fills it in.
    m_lastChecked = secondaryValue(QString());
    m_lastChecked->setObjectName(QStringLiteral("lastChecked"));
    status->addControlRow(QStringLiteral("Last checked"), QStringLiteral("clock"), m_lastChecked);
    m_checkNow = status->addButton(QStringLiteral("Check Now"), QStringLiteral("arrow.clockwise.circle"));
    m_checkNow->setObjectName(QStringLiteral("checkNow"));
    m_failure = SettingsRows::caption(QString(), this);
    m_failure->setObjectName(QStringLiteral("checkFailure"));
    PaletteFollower::setRole(m_failure, QPalette::WindowText, PelkToken::danger);
    m_failure->setContentsMargins(10, 0, 10, 6);
    status->addRow(m_failure);
    m_failure->hide();
    connect(m_checkNow, &QPushButton::clicked, this, [this] {
        // An earlier failure goes away as soon as a new check is asked for, so it is not read as
        // the outcome of the check now running.
        m_failure->hide();
        m_updates.checkForUpdates();
    });
    // The second argument is dropped, so a result is shown whatever that flag says and not only
    // after Check Now.
    connect(&m_updates.updaterController(), &UpdateChecker::checkFinished, this,
            [this](const UpdateCheckResult &result, bool) { showResult(result); });

    SettingsSection *build = form->addSection(QStringLiteral("Build"), QStringLiteral("hammer"));
    const BundleInfo bundle = BundleInfo::current();
    m_version = secondaryValue(bundle.shownVersion() + QStringLiteral(" (") + bundle.shownBuild() + QStringLiteral(")"));
    m_version->setObjectName(QStringLiteral("version"));
    // Selectable, so the version can be copied into a message.
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    build->addControlRow(QStringLiteral("Version"), QStringLiteral("number"), m_version);
    // A build that names no source repository shows no links to one.
    if (BundleInfo::sourceURL().isValid()) {
        addLink(build, QStringLiteral("View release notes"), QStringLiteral("doc.text"), BundleInfo::releaseNotesURL())
            ->setObjectName(QStringLiteral("releaseNotes"));
        addLink(build, QStringLiteral("View source on GitHub"), QStringLiteral("chevron.left.forwardslash.chevron.right"),
                BundleInfo::sourceURL())
            ->setObjectName(QStringLiteral("source"));
    }

    // Three sources lead to the same method: the first concerns the button, the other two the
    // time. Connected before the first refresh(), so no later change is missed.
    connect(&m_updates, &UpdateManager::canCheckForUpdatesChanged, this, &UpdatesSettingsView::refresh);
    connect(&m_updates, &UpdateManager::lastCheckDateChanged, this, &UpdatesSettingsView::refresh);
    connect(&m_prefs, &PS::lastUpdateCheckChanged, this, &UpdatesSettingsView::refresh);
    refresh();
}

QString UpdatesSettingsView::lastCheckedString() const
{
    // The manager's own date wins; the preference is consulted only when the manager has none.
    std::optional<QDateTime> when = m_updates.lastCheckDate();
    const double seconds = m_prefs.lastUpdateCheck();
    // The preference holds seconds since 1970, so 1700000000.5 becomes 1700000000500 milliseconds.
    // Zero, negative, infinite and NaN values count as no check at all. The upper bound keeps the
    // product below 1e16, well inside qint64, since converting a double that does not fit is
    // undefined.
    if (!when && std::isfinite(seconds) && seconds > 0 && seconds < 1e13)
        when = QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), QTimeZone::utc());
    if (!when)
        return QStringLiteral("Never");
    return RelativeTimeFormatter::format(*when, m_clock(), RelativeTimeFormatter::UnitsStyle::fullUnits);
}

void UpdatesSettingsView::showEvent(QShowEvent *event)
{
    refresh(); // the relative time does not tick by itself
    QWidget::showEvent(event);
}

void UpdatesSettingsView::refresh()
{
    m_lastChecked->setText(lastCheckedString());
    m_checkNow->setEnabled(m_updates.canCheckForUpdates());
}

void UpdatesSettingsView::showResult(const UpdateCheckResult &result)
{
    // Done for every outcome, since a finished check can change both the time and whether another
    // may start.
    refresh();
    if (result.outcome == UpdateCheckResult::Outcome::failed) {
        // The text is set before the label is shown, so an older message never flashes up.
        m_failure->setText(result.failureMessage);
        m_failure->show();
    } else {
        // Any outcome but a failure only clears the line; the pane says nothing more about it.
        m_failure->hide();
    }
}

} // namespace Pelk
