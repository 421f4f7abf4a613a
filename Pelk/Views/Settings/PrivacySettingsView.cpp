#include "PrivacySettingsView.h"

#include "FolderAccessSection.h"
#include "SettingsBinding.h"
#include "SettingsControls.h"
#include "SettingsForm.h"
#include "SettingsNotes.h"

#include "Models/Navigation/PathExpansion.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Models/Preferences/UnreadPreferences.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/Onboarding/FirstRunSheets.h"
#include "Views/Onboarding/WalkthroughView.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace Pelk {

namespace {
using PS = PreferencesStore;
namespace Bind = SettingsBinding;
namespace Controls = SettingsControls;

struct Wipe
{
    PrivacySettingsView::WipeKind kind;
    QString name;
    QString label;
    QString symbol;
    QString title;
    QString message;
    QString key; // what the button removes from the user defaults
};

const QList<Wipe> &wipes()
{
    using Kind = PrivacySettingsView::WipeKind;
    static const QList<Wipe> all{
        {Kind::recents, QStringLiteral("recents"), QStringLiteral("Clear Recent Paths"), QStringLiteral("trash"),
         QStringLiteral("Clear Recent Paths?"),
         QStringLiteral("This removes the list of recently visited folders. It cannot be undone."),
         QStringLiteral("recentPaths")},
        {Kind::palette, QStringLiteral("palette"), QStringLiteral("Clear Command Palette History"), QStringLiteral("text.cursor"),
         QStringLiteral("Clear Command Palette History?"),
         QStringLiteral("This removes recent command palette entries. It cannot be undone."),
         QStringLiteral("commandPaletteHistory")},
        {Kind::search, QStringLiteral("search"), QStringLiteral("Clear Search History"), QStringLiteral("magnifyingglass"),
         QStringLiteral("Clear Search History?"),
         QStringLiteral("This clears Pelk's local search query history. It cannot be undone."),
         QStringLiteral("searchHistory")},
        {Kind::fsCache, QStringLiteral("fsCache"), QStringLiteral("Clear Filesystem Cache"), QStringLiteral("internaldrive"),
         QStringLiteral("Clear Filesystem Cache?"),
         QStringLiteral("This drops Pelk's on-disk filesystem cache. Browsing may briefly be slower until it warms up again."),
         QStringLiteral("fsCache")},
    };
    return all;
}

const Wipe &wipe(PrivacySettingsView::WipeKind kind)
{
    for (const Wipe &each : wipes()) {
        if (each.kind == kind)
            return each;
    }
    return wipes().constFirst();
}

// A window-modal alert with a destructive button; confirmed runs only when it is pressed.
QMessageBox *openAlert(QWidget *pane, const QString &title, const QString &message, const QString &action,
                       std::function<void()> confirmed)
{
    // The question is the dialog's heading, in bold, with the explanation under it; a window
    // title alone is not shown by every window manager.
    auto *alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, pane);
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(message);
    if (auto *heading = alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
    }
    alert->setObjectName(QStringLiteral("alert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    QPushButton *destructive = alert->addButton(action, QMessageBox::DestructiveRole);
    QPushButton *cancel = alert->addButton(QMessageBox::Cancel);
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    QObject::connect(destructive, &QPushButton::clicked, pane, std::move(confirmed));
    alert->open();
    return alert;
}

QWidget *textStack(const QString &title, const QString &caption, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *heading = new QLabel(title, box);
    heading->setWordWrap(true);
    column->addWidget(heading);
    column->addWidget(SettingsRows::caption(caption, box));
    return box;
}
} // namespace

PrivacySettingsView::PrivacySettingsView(PreferencesStore &prefs, BookmarkStore &bookmarks,
                                         const SettingsContext &context, QWidget *parent)
    : QWidget(parent), m_prefs(prefs), m_context(context)
{
    setObjectName(QStringLiteral("PrivacySettingsView"));
    SettingsForm *form = SettingsForm::filling(this);
    m_folderAccess = FolderAccessSection::add(form, bookmarks, m_context.chooseFolder);
    buildOnboarding(form);

    SettingsSection *promise = form->addSection(QStringLiteral("Privacy Promise"), QStringLiteral("lock.shield"));
    QWidget *statement = SettingsRows::row(promise);
    auto *statementLayout = static_cast<QHBoxLayout *>(statement->layout());
    statementLayout->setSpacing(10);
    auto *hand = new QLabel(statement);
    PaletteFollower::setSymbol(hand, QStringLiteral("hand.raised.fill"), PelkToken::success, 22);
    statementLayout->addWidget(hand, 0, Qt::AlignTop);
    statementLayout->addWidget(
        textStack(QStringLiteral("Pelk does not collect telemetry by default. No accounts, no tracking, no analytics."),
                  QStringLiteral("Telemetry is disabled and locked off — there is nothing to opt-out of because there is "
                                 "nothing to opt-in to."),
                  statement),
        1);
    promise->addRow(statement);
    auto *locked = new QLabel(QStringLiteral("OFF (locked)"));
    locked->setObjectName(QStringLiteral("telemetryState"));
    locked->setFont(PelkFont::monoMicro(locked->font()));
    PaletteFollower::setStyleSheet(locked, [](const QPalette &inherited) {
        const QColor green = PelkColor::system(PelkColor::System::green, inherited);
        const QColor fill = PelkColor::withAlpha(green, 0.18);
        // The text as dark (or light) as legibility on the chip's own fill, in its row, needs.
        const QColor rowFill = PelkContrast::over(PelkColor::withAlpha(PelkColor::secondary(inherited), 0.06), inherited.color(QPalette::Window));
        QPalette onChip = inherited;
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase})
            onChip.setColor(role, PelkContrast::over(fill, rowFill));
        return QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 3px 8px; }")
            .arg(PelkContrast::legible(green, onChip).name(), fill.name(QColor::HexArgb));
    });
    promise->addControlRow(QStringLiteral("Telemetry"), QStringLiteral("antenna.radiowaves.left.and.right.slash"), locked);

    SettingsSection *crashes = form->addSection(
        QStringLiteral("Crash Reports"), QStringLiteral("ant.circle"),
        QStringLiteral("Pelk has no crash reporter yet: this choice is only kept, and nothing leaves this machine."));
    QCheckBox *crash = crashes->addSwitch(QStringLiteral("Send anonymous crash reports"), QStringLiteral("ant.circle"),
                                          QStringLiteral("Helps us fix bugs. No personally identifying information is included."));
    crash->setObjectName(QStringLiteral("crashReportingEnabled"));
    Bind::toggle(crash, m_prefs, &PS::crashReportingEnabled, &PS::setCrashReportingEnabled, &PS::crashReportingEnabledChanged);

    buildHistory(form);

    SettingsSection *reset = form->addSection(
        QStringLiteral("Reset"), QStringLiteral("arrow.uturn.backward.circle"),
        QStringLiteral("Restores every Pelk preference to its default value. Shortcuts and on-disk caches are not affected."));
    QPushButton *resetAll = reset->addButton(QStringLiteral("Reset All Preferences…"), QStringLiteral("arrow.counterclockwise.circle"), true);
    resetAll->setObjectName(QStringLiteral("resetAll"));
    connect(resetAll, &QPushButton::clicked, this, &PrivacySettingsView::askToResetAll);

    buildDataLocation(form);
    SettingsNotes::markUnread(this);
}

void PrivacySettingsView::buildOnboarding(SettingsForm *form)
{
    SettingsSection *onboarding = form->addSection(QStringLiteral("Onboarding"), QStringLiteral("sparkles"));
    auto *resetButton = new QPushButton(QStringLiteral("Reset"));
    resetButton->setObjectName(QStringLiteral("resetOnboarding"));
    onboarding->addControlRow(QStringLiteral("Reset first-run experience"), QStringLiteral("arrow.counterclockwise.circle"),
                              resetButton,
                              QStringLiteral("Re-arms the welcome walkthrough and the permissions onboarding sheet. Useful "
                                             "if you skipped them or want a refresher."));
    resetButton->setAccessibleName(QStringLiteral("Reset first-run experience"));

    auto *confirmation = new QWidget;
    confirmation->setObjectName(QStringLiteral("onboardingConfirmation"));
    auto *row = new QHBoxLayout(confirmation);
    row->setContentsMargins(4, 4, 4, 0);
    row->setSpacing(12);
    row->addWidget(SettingsRows::caption(QStringLiteral("The walkthrough will appear next time you launch Pelk."), confirmation), 1);
    auto *confirm = new QPushButton(QStringLiteral("Confirm reset"), confirmation);
    confirm->setObjectName(QStringLiteral("confirmOnboardingReset"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), confirmation);
    cancel->setObjectName(QStringLiteral("cancelOnboardingReset"));
    row->addWidget(confirm);
    row->addWidget(cancel);
    form->addWidget(confirmation);
    confirmation->hide();

    connect(resetButton, &QPushButton::clicked, confirmation, [confirmation, confirm] {
        confirmation->show();
        confirm->setFocus(Qt::TabFocusReason);
    });
    connect(confirm, &QPushButton::clicked, confirmation, [confirmation, resetButton] {
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setBool(FirstRunSheets::onboardingCompletedKey(), false);
        defaults.setBool(WalkthroughView::seenKey(), false);
        confirmation->hide();
        resetButton->setFocus(Qt::TabFocusReason);
    });
    connect(cancel, &QPushButton::clicked, confirmation, [confirmation, resetButton] {
        confirmation->hide();
        resetButton->setFocus(Qt::TabFocusReason);
    });
}

void PrivacySettingsView::buildHistory(SettingsForm *form)
{
    SettingsSection *history = form->addSection(
        QStringLiteral("Local History"), QStringLiteral("clock"),
        QStringLiteral("Pelk keeps no command palette history, search history or filesystem cache yet: those three buttons "
                       "have nothing to clear."));
    const SliderRow limit =
        Controls::addSliderRow(history, QStringLiteral("Recent paths history limit"), QStringLiteral("clock.arrow.circlepath"), 44);
    m_limit = limit.slider;
    m_limitReadout = limit.readout;
    m_limit->setObjectName(QStringLiteral("recentPathsLimit"));
    Controls::bindWholeSlider(limit, m_prefs, &PS::recentPathsLimit, &PS::setRecentPathsLimit, &PS::recentPathsLimitChanged, 0,
                              200, 5, &PrivacySettingsView::limitText);
    for (const Wipe &each : wipes()) {
        QPushButton *button = history->addButton(each.label, each.symbol);
        button->setObjectName(QStringLiteral("clear:") + each.name);
        if (UnreadPreferences::unwrittenHistoryKeys().contains(each.key))
            button->setToolTip(SettingsNotes::nothingKept());
        const WipeKind kind = each.kind;
        connect(button, &QPushButton::clicked, this, [this, kind] { askToClear(kind); });
    }
}

void PrivacySettingsView::buildDataLocation(SettingsForm *form)
{
    const QString dataFolder = PathExpansion::displayPath(Paths::dataDir()) + QLatin1Char('/');
    SettingsSection *location = form->addSection(QStringLiteral("Data Location"), QStringLiteral("externaldrive"),
                                                 QStringLiteral("Reveals ") + dataFolder + QStringLiteral(" in the file manager."));
    auto *disclosure = new QWidget;
    auto *column = new QVBoxLayout(disclosure);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(6);
    auto *toggle = new QToolButton(disclosure);
    toggle->setObjectName(QStringLiteral("savedLocallyToggle"));
    toggle->setText(QStringLiteral("What we save locally"));
    toggle->setCheckable(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setAutoRaise(true);
    column->addWidget(toggle);
    auto *list = new QWidget(disclosure);
    list->setObjectName(QStringLiteral("savedLocally"));
    auto *lines = new QVBoxLayout(list);
    lines->setContentsMargins(0, 6, 0, 0);
    lines->setSpacing(6);
    for (const QString &line : savedLocally()) {
        QLabel *bullet = SettingsRows::caption(QStringLiteral("•  ") + line, list);
        bullet->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(bullet);
    }
    column->addWidget(list);
    list->hide();
    connect(toggle, &QToolButton::toggled, list, [toggle, list](bool open) {
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        list->setVisible(open);
    });
    location->addRow(disclosure);

    QPushButton *open = location->addButton(QStringLiteral("Open Pelk Data Folder"), QStringLiteral("folder"));
    open->setObjectName(QStringLiteral("revealDataFolder"));
    connect(open, &QPushButton::clicked, this, &PrivacySettingsView::revealDataFolder);
}

QString PrivacySettingsView::limitText(qint64 limit)
{
    return limit == 0 ? QStringLiteral("Off") : QString::number(limit);
}

QStringList PrivacySettingsView::savedLocally()
{
    const auto shown = [](const QString &path) { return PathExpansion::displayPath(path); };
    return {
        shown(UserDefaults::standard().filePath()) + QStringLiteral(" — preferences (theme, density, toggles) and the recently visited folders"),
        shown(Paths::dataFile(QStringLiteral("shortcuts.json"))) + QStringLiteral(" — your custom keybindings"),
        shown(Paths::dataDir()) + QStringLiteral("/ — the other stores: connections, snippets, smart folders, workspaces, the transfer queue, the trash log"),
        shown(Paths::cacheFile(QStringLiteral("shell_history.jsonl"))) + QStringLiteral(" — terminal commands"),
        QStringLiteral("The keyring — the keys of connections and AI providers"),
    };
}

QMessageBox *PrivacySettingsView::alert() const
{
    return findChild<QMessageBox *>(QStringLiteral("alert"));
}

void PrivacySettingsView::askToClear(WipeKind kind)
{
    const Wipe &each = wipe(kind);
    openAlert(this, each.title, each.message, QStringLiteral("Clear"), [this, kind] { clear(kind); });
}

void PrivacySettingsView::clear(WipeKind kind)
{
    switch (kind) {
    case WipeKind::recents:
        // The recent paths store follows the stored key, so its list in memory empties too.
        m_prefs.clearRecentPaths();
        break;
    case WipeKind::palette: m_prefs.clearCommandPaletteHistory(); break;
    case WipeKind::search: m_prefs.clearSearchHistory(); break;
    case WipeKind::fsCache: m_prefs.clearFilesystemCache(); break;
    }
}

void PrivacySettingsView::askToResetAll()
{
    openAlert(this, QStringLiteral("Reset all Pelk preferences?"),
              QStringLiteral("Every preference returns to its default. This does not delete files on disk."),
              QStringLiteral("Reset"), [this] { m_prefs.resetAll(); });
}

void PrivacySettingsView::revealDataFolder()
{
    const QString folder = Paths::dataDir();
    // A folder that cannot be made is still asked for: the file manager says what it finds.
    QDir().mkpath(folder);
    m_context.reveal({FileNameCodec::fileUrl(folder)});
}

} // namespace Pelk
