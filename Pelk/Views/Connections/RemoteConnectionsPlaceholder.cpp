/*
 * Shows the store's remote connections in one flat list and opens the one that is activated.
 * rebuild() fills the list from three lists of the store and marks each item with its source and
 * its index there; open() uses the two marks to look the entry up in the store again. Saved
 * connections and SSH hosts are opened directly, while an AWS profile goes through the coroutine
 * openProfile, which first has a connection made from it. The store's change signals lead back to
 * rebuild(), which keeps the marks in step with the store.
 */
#include "RemoteConnectionsPlaceholder.h"

#include "Models/AppState/AppState.h"
#include "Models/Connections/ConnectionStore.h"
#include "Platform/PelkError.h"
#include "Views/DesignSystem/FocusRing.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/Sheets/SheetState.h"
#include "Views/Shell/Placeholders.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pelk {

namespace {

// Tells which of the store's lists an item came from; kept in the item as an int and turned back
// in open().
enum class Row { saved, profile, host };
constexpr int rowRole = Qt::UserRole;
// Index within the item's own source list, not its row in the widget. With two saved connections
// and three profiles, the second profile stands at row 3 and carries index 1.
constexpr int indexRole = Qt::UserRole + 1;

// Return opens the current row, as a double click does.
class ConnectionList : public QListWidget
{
public:
    using QListWidget::QListWidget;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Without a current item the key goes on to the base class. With one, the method returns
        // here so that the base class cannot activate the same item a second time.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
            Q_EMIT itemActivated(currentItem());
            return;
        }
        QListWidget::keyPressEvent(event);
    }

    // An empty list has no current row to light up, so the list itself shows where the keys are.
    void paintEvent(QPaintEvent *event) override
    {
        // The rows are painted first so that the ring lies on top of them.
        QListWidget::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter painter(viewport());
        FocusRing::paint(&painter, QRectF(viewport()->rect()), palette());
    }

    void focusInEvent(QFocusEvent *event) override
    {
        QListWidget::focusInEvent(event);
        // The ring runs round the whole viewport, so all of it is repainted; repainting the
        // current row alone would leave the ring incomplete, or a part of it behind when the focus
        // goes.
        viewport()->update();
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QListWidget::focusOutEvent(event);
        viewport()->update();
    }
};

// A symbol name that is not known gives a null icon, and the item or button then shows its text
// alone.
QIcon kindIcon(const QString &symbol, const QPalette &palette)
{
    const std::optional<PelkSymbol::Name> name = PelkSymbol::named(symbol);
    return name ? PelkSymbol::icon(*name, PelkColor::secondary(palette), 16) : QIcon();
}

} // namespace

RemoteConnectionsPlaceholder::RemoteConnectionsPlaceholder(AppState *app, SheetState &sheets, ConnectionStore &store,
                                                           QWidget *parent)
    : QWidget(parent), m_app(app), m_store(&store), m_list(new ConnectionList(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->addWidget(Placeholders::note(QStringLiteral("The sidebar is not available yet; its remote connections stand here."), this));
    auto *heading = new QLabel(QStringLiteral("Remote Connections"), this);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(PelkFont::bodyEmphasized(font()));
    heading->setContentsMargins(8, 4, 8, 0);
    column->addWidget(heading);
    m_list->setObjectName(QStringLiteral("remoteConnections"));
    m_list->setAccessibleName(QStringLiteral("Remote connections"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    column->addWidget(m_list, 1);
    auto *add = new QPushButton(kindIcon(QStringLiteral("plus.circle"), palette()), QStringLiteral("Add Connection…"), this);
    add->setObjectName(QStringLiteral("addConnection"));
    add->setAccessibleName(QStringLiteral("Add connection"));
    // sheets is also the context object, so the connection ends with it and the captured reference
    // is not used afterwards.
    connect(add, &QPushButton::clicked, &sheets, [&sheets] { sheets.setAddConnectionPresented(true); });
    column->addWidget(add, 0, Qt::AlignLeft);

    connect(m_list, &QListWidget::itemActivated, this, &RemoteConnectionsPlaceholder::open);
    connect(&store, &ConnectionStore::connectionsChanged, this, &RemoteConnectionsPlaceholder::rebuild);
    connect(&store, &ConnectionStore::discoveredAWSProfilesChanged, this, &RemoteConnectionsPlaceholder::rebuild);
    connect(&store, &ConnectionStore::discoveredSSHHostsChanged, this, &RemoteConnectionsPlaceholder::rebuild);
    // The signals tell only of later changes, so what the store already holds is listed here.
    rebuild();
}

// Starts from an empty list each time, so the current row is lost on a change. It is called from
// the constructor and from the store's own signals, when the store exists, and so does not check
// m_store.
void RemoteConnectionsPlaceholder::rebuild()
{
    m_list->clear();
    auto add = [this](const QString &title, const QString &subtitle, const QString &symbol, Row row, int index) {
        // Passing the list to the constructor appends the item and makes the list its owner;
        // clear() deletes it.
        auto *item = new QListWidgetItem(kindIcon(symbol, palette()), title, m_list);
        item->setToolTip(subtitle);
        item->setData(rowRole, int(row));
        item->setData(indexRole, index);
    };
    const QList<Connection> &saved = m_store->connections();
    for (int i = 0; i < saved.size(); ++i)
        add(saved.at(i).name, saved.at(i).subtitle(), saved.at(i).icon(), Row::saved, i);
    const QList<AWSProfile> &profiles = m_store->discoveredAWSProfiles();
    for (int i = 0; i < profiles.size(); ++i)
        add(QStringLiteral("AWS: ") + profiles.at(i).name, profiles.at(i).region.value_or(QString()),
            QStringLiteral("tray.full"), Row::profile, i);
    const QList<SSHHost> &hosts = m_store->discoveredSSHHosts();
    for (int i = 0; i < hosts.size(); ++i)
        add(QStringLiteral("SSH: ") + hosts.at(i).alias, hosts.at(i).hostname, QStringLiteral("terminal"), Row::host, i);
}

void RemoteConnectionsPlaceholder::open(QListWidgetItem *item)
{
    if (!m_app || !m_store || !item)
        return;
    const int index = item->data(indexRole).toInt();
    switch (Row(item->data(rowRole).toInt())) {
    case Row::saved:
        // The store is asked again at this moment, and an index past the end of its list opens
        // nothing.
        if (index < m_store->connections().size())
            m_app->openRemote(m_store->connections().at(index));
        break;
    case Row::profile:
        // Not awaited: a QCoro task starts at once and runs on after its handle is dropped. It may
        // outlast this widget, which is why openProfile is static and takes guarded pointers.
        openProfile(m_app, m_store, index);
        break;
    case Row::host:
        if (index < m_store->discoveredSSHHosts().size())
            m_app->openRemote(ConnectionStore::makeConnection(m_store->discoveredSSHHosts().at(index)));
        break;
    }
}

// A profile's connection needs its secret key in the keychain first; a profile that cannot
// be opened (single sign-on only, a keychain that refuses) says why in the active list.
QCoro::Task<> RemoteConnectionsPlaceholder::openProfile(QPointer<AppState> app, QPointer<ConnectionStore> store, int index)
{
    if (!store || index >= store->discoveredAWSProfiles().size())
        co_return;
    // Copied, because the store's list may change while the coroutine is suspended and a reference
    // into it would then dangle.
    const AWSProfile profile = store->discoveredAWSProfiles().at(index);
    std::optional<Connection> connection;
    QString failure;
    try {
        QCoro::Task<Connection> making = store->makeConnection(profile);
        connection = co_await std::move(making);
    } catch (const PelkError &error) {
        failure = error.message();
    }
    // The app may have gone during the wait, and then there is nobody to tell and nothing to open
    // in.
    if (!app)
        co_return;
    // No connection means the catch above ran, so failure holds its message.
    if (!connection) {
        Q_EMIT app->actionFailed(failure);
        co_return;
    }
    QCoro::Task<> opening = app->openRemote(*connection, store);
    co_await std::move(opening);
}

} // namespace Pelk
