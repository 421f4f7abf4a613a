/*
 * Shows three groups of remote places, each a disclosure row over a SidebarList, and opens what is
 * picked. The store is the one source: its change signals refill the matching list in the store's
 * order, so a row number doubles as an index into the store's list when a row is activated,
 * dragged or asked for its menu. Preferences decide whether the two discovered groups are visible
 * and whether they count in the section's total. Opening runs through the app state, for AWS
 * profiles after an awaited step that makes the connection.
 */
#include "SidebarRemotesSection.h"

#include "RemoteRowText.h"
#include "SidebarList.h"
#include "SidebarParts.h"

#include "Models/AppState/AppState.h"
#include "Models/Connections/ConnectionStore.h"
#include "Models/Connections/SSHHostOpening.h"
#include "Models/Panes/DragPayloads.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Platform/DesktopApplications.h"
#include "Platform/PelkError.h"
#include "Platform/TerminalApps.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Models/AppState/SheetState.h"
#include "Views/DesignSystem/PlainLabel.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace Pelk {

// One group of remote places: a disclosure row (symbol, title, count) over its rows.
class RemoteGroup : public QWidget
{
public:
    // The children are made without a parent and get one as the layouts take them in. Closing the
    // group hides only its list, so title and count stay visible.
    RemoteGroup(const QString &symbol, const QString &title, const QString &emptyText, bool wrapEmpty)
        : m_toggle(new QToolButton), m_count(new QLabel), m_list(new SidebarList)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *header = new QHBoxLayout;
        header->setContentsMargins(8, 0, 12, 0);
        header->setSpacing(4);
        // The disclosure triangle, then the group's symbol and title.
        m_toggle->setAutoRaise(true);
        m_toggle->setCheckable(true);
        // Checked before the connection to toggled exists, so the open state and the down arrow
        // are set by hand here and match from the start.
        m_toggle->setChecked(true);
        m_toggle->setArrowType(Qt::DownArrow);
        m_toggle->setFixedSize(16, 16);
        m_toggle->setAccessibleName(title);
        m_toggle->setFocusPolicy(Qt::StrongFocus);
        m_symbol = new QLabel;
        PaletteFollower::setSymbol(m_symbol, symbol, PelkToken::secondary, 14);
        auto *titleLabel = new QLabel(title);
        titleLabel->setTextFormat(Qt::PlainText);
        titleLabel->setFont(PelkFont::body(font(), 12));
        header->addWidget(m_toggle);
        header->addWidget(m_symbol);
        header->addWidget(titleLabel);
        header->addStretch(1);
        m_count->setFont(PelkFont::caption(font()));
        PaletteFollower::setRole(m_count, QPalette::WindowText, PelkToken::tertiary);
        header->addWidget(m_count);
        column->addLayout(header);
        // The flag ends up choosing between caption and body font; the list wraps the text in
        // either case.
        m_list->setEmptyText(emptyText, wrapEmpty);
        column->addWidget(m_list);
        QObject::connect(m_toggle, &QToolButton::toggled, m_list, [this](bool open) {
            m_list->setVisible(open);
            m_toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        });
    }

    SidebarList *list() const { return m_list; }
    void setCount(int count) { m_count->setText(QString::number(count)); }

private:
    QToolButton *m_toggle;
    QLabel *m_symbol;
    QLabel *m_count;
    SidebarList *m_list;
};

namespace {

// What a dragged host looks like under the pointer: the terminal symbol and the alias.
QPixmap hostPreview(const QString &alias, const QWidget *source)
{
    // The source widget supplies font, palette and pixel ratio, so the preview matches the list it
    // is dragged from.
    const QFont font = PelkFont::secondary(source->font());
    const QFontMetrics metrics(font);
    // Padding 10, symbol 10, gap 4, text, padding 10; the text therefore starts at 24 below. An
    // alias 60 wide in a font 14 high gives 94 by 26.
    const QSize size(10 + 10 + 4 + metrics.horizontalAdvance(alias) + 10, std::max(10, metrics.height()) + 12);
    const qreal ratio = source->devicePixelRatioF();
    // The pixmap holds device pixels but is painted in logical ones: at ratio 2, a size of 94 by
    // 26 becomes 188 by 52 pixels. Without the ratio set on it, the drawing would fill only a
    // quarter.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, and the corners outside the rounded rectangle are never
    // painted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PelkColor::barMaterial(source->palette()));
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size), 6, 6);
    PelkSymbol::paint(&painter, QRectF(10, (size.height() - 10) / 2.0, 10, 10), PelkSymbol::Name::terminal,
                      PelkColor::primary(source->palette()));
    painter.setFont(font);
    painter.setPen(PelkColor::primary(source->palette()));
    painter.drawText(QRect(24, 0, size.width() - 24, size.height()), Qt::AlignVCenter | Qt::AlignLeft, alias);
    return pixmap;
}

} // namespace

// Builds the groups, connects them, and only then fills them. The store's signals report later
// changes only, so the first fill, the counts and the visibility are done by hand at the end.
SidebarRemotesSection::SidebarRemotesSection(AppState *app, SheetState &sheets, ConnectionStore &store, QWidget *parent)
    : CollapsibleSection(QStringLiteral("remotes"), QStringLiteral("Remotes"), QStringLiteral("sidebar.section.remotes.expanded"),
                         true, parent)
    , m_app(app)
    , m_sheets(sheets)
    , m_store(store)
    , m_refresh(SidebarParts::headerButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Re-scan ~/.aws and ~/.ssh/config"),
                                           QStringLiteral("Refresh discovered remotes")))
    , m_aws(new RemoteGroup(QStringLiteral("tray.full"), QStringLiteral("AWS Profiles"), QStringLiteral("No profiles found"), false))
    , m_ssh(new RemoteGroup(QStringLiteral("terminal"), QStringLiteral("SSH Hosts"), QStringLiteral("No hosts found"), false))
    , m_saved(new RemoteGroup(QStringLiteral("bookmark"), QStringLiteral("Saved Connections"),
                              QStringLiteral("Connect to a server to browse remote files. Click “+ Add Connection” to start."),
                              true))
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(m_aws);
    column->addWidget(m_ssh);
    column->addWidget(m_saved);
    auto *add = new QPushButton(QStringLiteral("Add Connection…"));
    add->setObjectName(QStringLiteral("addConnection"));
    add->setFlat(true);
    add->setIcon(PelkTokens::symbol(PelkSymbol::Name::plusCircle, PelkToken::accent, 14));
    PaletteFollower::setStyleSheet(add, [](const QPalette &colours) {
        return QStringLiteral("QPushButton { text-align: left; padding-left: 12px; color: %1; }")
            .arg(PelkTokens::colour(PelkToken::accent, colours).name());
    });
    add->setAccessibleName(QStringLiteral("Add connection"));
    add->setAccessibleDescription(QStringLiteral("Open the Add Connection sheet"));
    // Kept under the general button type; the properties special to a push button are set through
    // the local pointer.
    m_add = add;
    column->addWidget(add);
    addTrailing(m_refresh);
    setContent(body);

    connect(m_refresh, &QToolButton::clicked, &m_store, &ConnectionStore::refreshDiscovery);
    connect(m_add, &QAbstractButton::clicked, this, [this] { m_sheets.setAddConnectionPresented(true); });
    connect(m_aws->list(), &SidebarList::rowActivated, this, [this](int row) {
        // The bound is checked because the row comes from the list while the profile comes from
        // the store, and the store's list can be shorter until the rows are rebuilt. The same
        // check guards the other groups.
        if (row < m_store.discoveredAWSProfiles().size())
            openAWS(m_store.discoveredAWSProfiles().at(row));
    });
    connect(m_ssh->list(), &SidebarList::rowActivated, this, [this](int row) {
        if (row < m_store.discoveredSSHHosts().size())
            openSSH(m_store.discoveredSSHHosts().at(row));
    });
    connect(m_saved->list(), &SidebarList::rowActivated, this, [this](int row) {
        if (row < m_store.connections().size() && m_app)
            m_app->openRemote(m_store.connections().at(row));
    });
    connect(m_ssh->list(), &SidebarList::rowMenuRequested, this, [this](int row, QPoint at) {
        if (row >= m_store.discoveredSSHHosts().size())
            return;
        QMenu *menu = sshMenu(m_store.discoveredSSHHosts().at(row), this);
        // popup returns at once, so the menu has to outlive this function; it deletes itself when
        // closed, or goes with the section, its parent.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });
    SidebarList *hosts = m_ssh->list();
    // Three things make a host draggable: this switch, the dragData hook, and the drag flag
    // rebuildSSH sets on each item.
    hosts->setDragEnabled(true);
    hosts->dragData = [this](int row) -> QMimeData * {
        if (row >= m_store.discoveredSSHHosts().size())
            return nullptr;
        // The payload carries just the alias, not the host's other fields.
        return DragPayloads::mimeData(SSHHostPayload{m_store.discoveredSSHHosts().at(row).alias});
    };
    hosts->dragPreview = [this, hosts](int row) {
        // value gives an empty host for a row out of range, where at would assert.
        return hostPreview(m_store.discoveredSSHHosts().value(row).alias, hosts);
    };

    // Each group is filled again when its own rows change, never for another group's.
    connect(&m_store, &ConnectionStore::connectionsChanged, this, [this] {
        rebuildSaved();
        showCounts();
    });
    connect(&m_store, &ConnectionStore::discoveredAWSProfilesChanged, this, [this] {
        rebuildAWS();
        showCounts();
    });
    connect(&m_store, &ConnectionStore::discoveredSSHHostsChanged, this, [this] {
        rebuildSSH();
        showCounts();
    });
    PreferencesStore &prefs = PreferencesStore::shared();
    connect(&prefs, &PreferencesStore::discoverAWSProfilesChanged, this, &SidebarRemotesSection::followPreferences);
    connect(&prefs, &PreferencesStore::discoverSSHHostsChanged, this, &SidebarRemotesSection::followPreferences);
    // The lists are filled even when their group is about to be hidden by followPreferences.
    rebuildAWS();
    rebuildSSH();
    rebuildSaved();
    showCounts();
    followPreferences();
}

SidebarList *SidebarRemotesSection::awsList() const
{
    return m_aws->list();
}

SidebarList *SidebarRemotesSection::sshList() const
{
    return m_ssh->list();
}

SidebarList *SidebarRemotesSection::savedList() const
{
    return m_saved->list();
}

QWidget *SidebarRemotesSection::awsGroup() const
{
    return m_aws;
}

QWidget *SidebarRemotesSection::sshGroup() const
{
    return m_ssh;
}

void SidebarRemotesSection::followPreferences()
{
    const PreferencesStore &prefs = PreferencesStore::shared();
    // Hides the whole group with its disclosure row. The rows stay filled and keep following the
    // store, so showing the group again needs no rebuild.
    m_aws->setVisible(prefs.discoverAWSProfiles());
    m_ssh->setVisible(prefs.discoverSSHHosts());
}

namespace {
// In pixels, the same for all three groups, so that their rows line up.
constexpr int rowInset = 16;
} // namespace

void SidebarRemotesSection::rebuildAWS()
{
    constexpr int inset = rowInset;
    m_aws->list()->rebuild([this] {
        for (const AWSProfile &profile : m_store.discoveredAWSProfiles()) {
            // The name serves as title and as key; by the key, rebuild finds the current row again
            // after a rescan.
            QStandardItem *item = m_aws->list()->append(profile.name, profile.name);
            item->setData(inset, SidebarRole::indent);
            item->setData(profile.isSSOProfile ? QStringLiteral("key.slash") : QStringLiteral("tray.full"), SidebarRole::symbol);
            // Roles hold plain integers, so the enum class value has to be converted explicitly.
            item->setData(int(profile.isSSOProfile ? SidebarTone::secondary : SidebarTone::primary), SidebarRole::symbolTone);
            item->setData(RemoteRowText::awsDetail(profile), SidebarRole::detail);
            item->setData(plainRichText(RemoteRowText::awsTooltip(profile)), Qt::ToolTipRole);
            // Turned into a QString before it is stored: where Qt's string builder is in use, the
            // sum is an expression type that a QVariant cannot take.
            item->setData(QString(QStringLiteral("AWS profile: ") + profile.name), Qt::AccessibleTextRole);
            item->setData(profile.isSSOProfile ? QStringLiteral("SSO profile — sign in via Terminal") : QStringLiteral("Open S3 bucket list"),
                          Qt::AccessibleDescriptionRole);
            // A single sign-on profile has no keys to sign with here.
            if (profile.isSSOProfile)
                item->setFlags(Qt::ItemIsSelectable);
        }
    });
    // A configuration too large to read says so where its rows would be.
    m_aws->list()->setEmptyText(m_store.awsDiscoveryProblem().value_or(QStringLiteral("No profiles found")),
                                m_store.awsDiscoveryProblem().has_value());
}

// Keyed by alias, as the AWS rows are by name. Colour tone is left unset here; the trailing key
// symbol appears only for a host that has an identity file.
void SidebarRemotesSection::rebuildSSH()
{
    constexpr int inset = rowInset;
    m_ssh->list()->rebuild([this] {
        for (const SSHHost &host : m_store.discoveredSSHHosts()) {
            QStandardItem *item = m_ssh->list()->append(host.alias, host.alias);
            item->setData(inset, SidebarRole::indent);
            item->setData(QStringLiteral("terminal"), SidebarRole::symbol);
            item->setData(RemoteRowText::sshDetail(host), SidebarRole::detail);
            if (host.identityFile)
                item->setData(QStringLiteral("key.fill"), SidebarRole::trailingSymbol);
            item->setData(plainRichText(RemoteRowText::sshTooltip(host)), Qt::ToolTipRole);
            item->setData(QString(QStringLiteral("SSH host: ") + host.alias), Qt::AccessibleTextRole);
            item->setData(QStringLiteral("Open SFTP browser, or drag onto a pane to open there"), Qt::AccessibleDescriptionRole);
            // Added to the flags append gave, so the row stays enabled and selectable.
            item->setFlags(item->flags() | Qt::ItemIsDragEnabled);
        }
    });
    // A discovery problem replaces the usual text and is set in the caption font, the usual text
    // in the body font. The list shows either only while it has no rows.
    m_ssh->list()->setEmptyText(m_store.sshDiscoveryProblem().value_or(QStringLiteral("No hosts found")),
                                m_store.sshDiscoveryProblem().has_value());
}

void SidebarRemotesSection::rebuildSaved()
{
    constexpr int inset = rowInset;
    m_saved->list()->rebuild([this] {
        for (const Connection &connection : m_store.connections()) {
            // Keyed by id rather than name: a renamed connection stays the current row, and two
            // connections with the same name are told apart.
            QStandardItem *item = m_saved->list()->append(connection.name, connection.id.toString());
            item->setData(inset, SidebarRole::indent);
            item->setData(connection.icon(), SidebarRole::symbol);
            item->setData(int(SidebarTone::accent), SidebarRole::symbolTone);
            item->setData(QString(QStringLiteral("Connection: ") + connection.name), Qt::AccessibleTextRole);
            item->setData(QStringLiteral("Open remote connection"), Qt::AccessibleDescriptionRole);
        }
    });
}

void SidebarRemotesSection::showCounts()
{
    m_aws->setCount(int(m_store.discoveredAWSProfiles().size()));
    m_ssh->setCount(int(m_store.discoveredSSHHosts().size()));
    m_saved->setCount(int(m_store.connections().size()));
    const PreferencesStore &prefs = PreferencesStore::shared();
    // A group switched off in the preferences keeps its own number but is left out of the total.
    // With 3 profiles, 4 hosts, 2 saved connections and AWS discovery off, the section shows 6.
    // Saved connections always count.
    setCount(int((prefs.discoverAWSProfiles() ? m_store.discoveredAWSProfiles().size() : 0)
                 + (prefs.discoverSSHHosts() ? m_store.discoveredSSHHosts().size() : 0) + m_store.connections().size()));
}

void SidebarRemotesSection::openAWS(const AWSProfile &profile)
{
    // Single sign-on rows are disabled and do not activate; this check covers a call that comes
    // from elsewhere. The returned task is dropped on purpose: a QCoro task starts at once and
    // runs on without its handle.
    if (!profile.isSSOProfile)
        openProfile(m_app, &m_store, profile);
}

// The profile's connection keeps one id (and one keychain item) however often it is opened;
// each open is still a tab of its own. A profile that cannot sign opens nothing.
QCoro::Task<> SidebarRemotesSection::openProfile(QPointer<AppState> app, QPointer<ConnectionStore> store, AWSProfile profile)
{
    // The arguments are held by value, because the coroutine can outlive its caller and a
    // reference into the store's list could dangle once it is suspended. The guarded pointers tell
    // whether store and app still exist.
    if (!store)
        co_return;
    std::optional<Connection> connection;
    try {
        connection = co_await store->makeConnection(profile);
    } catch (const PelkError &) {
        // The error ends here: no tab is opened and nothing is reported to the caller.
        co_return;
    }
    // The app is tested after the first await and not before, since it may have been destroyed
    // while the connection was being made.
    if (app)
        co_await app->openRemote(*connection, store);
}

void SidebarRemotesSection::openSSH(const SSHHost &host)
{
    // The store's SSH discovery goes along with the host. Without an app state nothing happens.
    if (m_app)
        SSHHostOpening::open(*m_app, host, m_store.sshDiscovery());
}

void SidebarRemotesSection::openTerminalSSH(const SSHHost &host)
{
    const QString terminal = TerminalApps::find();
    // An empty name means no terminal application was found; nothing is launched then.
    if (terminal.isEmpty())
        return;
    // The ssh call is passed on as arguments from RemoteRowText, while the menu's copy entry uses
    // the separate text form.
    DesktopApplications::launch(TerminalApps::runIn(terminal, RemoteRowText::sshArguments(host)));
}

// Only builds the menu; showing and deleting it is up to the caller. Each entry captures its own
// copy of the host, so an open menu keeps working when a rescan replaces the store's list.
QMenu *SidebarRemotesSection::sshMenu(const SSHHost &host, QWidget *parent)
{
    using SidebarParts::addEntry;
    auto *menu = new QMenu(parent);
    // The menu's parent is the caller's choice and may outlive the section, so the entry that
    // needs the section checks that it is still there.
    QPointer<SidebarRemotesSection> self(this);
    addEntry(menu, QStringLiteral("Open SFTP"), [self, host] {
        if (self)
            self->openSSH(host);
    });
    addEntry(menu, QStringLiteral("Open in Terminal"), [host] { openTerminalSSH(host); });
    addEntry(menu, QStringLiteral("Copy ssh command"), [host] { SidebarParts::copyText(RemoteRowText::sshCommandText(host)); });
    menu->addSeparator();
    addEntry(menu, QStringLiteral("Copy hostname"), [host] { SidebarParts::copyText(host.hostname); });
    // User and identity file are optional, and their entries appear only when the value exists,
    // which makes the dereference inside the actions valid. User ann on host h1 is copied as
    // ann@h1.
    if (host.user)
        addEntry(menu, QStringLiteral("Copy user@host"), [host] { SidebarParts::copyText(*host.user + QLatin1Char('@') + host.hostname); });
    if (host.identityFile)
        addEntry(menu, QStringLiteral("Copy identity file path"), [host] { SidebarParts::copyText(*host.identityFile); });
    return menu;
}

} // namespace Pelk
