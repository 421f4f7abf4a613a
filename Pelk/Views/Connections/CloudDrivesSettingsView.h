#pragma once

#include "Models/Connections/Connection.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace Pelk {

// The "Cloud Drives" settings page: tells the user that the three cloud-drive kinds exist but
// cannot be connected yet, and how to reach them meanwhile. It reads and writes nothing; its
// "Connect" buttons stay disabled.
class CloudDrivesSettingsView : public QWidget
{
    Q_OBJECT
public:
    struct Provider
    {
        ConnectionKind kind;
        QString blurb;
        QString id() const { return ConnectionKinds::rawValue(kind); }
    };

    // Google Drive, Dropbox and OneDrive, in this order.
    static QList<Provider> defaultProviders();

    explicit CloudDrivesSettingsView(QWidget *parent = nullptr);
    // The given rows in order; a second row of a kind already listed is left out.
    explicit CloudDrivesSettingsView(QList<Provider> providers, QWidget *parent = nullptr);

    const QList<Provider> &providers() const { return m_providers; }

    static inline const QString chipText = QStringLiteral("Awaiting OAuth client");
    static inline const QString connectToolTip = QStringLiteral("Awaiting OAuth client provisioning");

private:
    QWidget *section(const QString &title, const QString &symbol, QWidget *content);
    QWidget *providerRow(const Provider &provider, QWidget *parent);

    QList<Provider> m_providers;
};

} // namespace Pelk
