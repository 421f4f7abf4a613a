#pragma once

#include "Platform/BundleInfo.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

class QLabel;

namespace Pelk {

// The About pane: the application's symbol, name, version and build, the libraries Pelk links
// with their licences and links, and the credits. Read-only.
class AboutSettingsView : public QWidget
{
    Q_OBJECT
public:
    struct Acknowledgement
    {
        QString id;      // the name shown
        QString summary; // what Pelk uses it for
        QString licence;
        QUrl url;        // the project's page
    };

    explicit AboutSettingsView(QWidget *parent = nullptr, const BundleInfo &bundle = BundleInfo::current());

    static QList<Acknowledgement> acknowledgements();
    // "Version 1.4.0 (build 212)"
    static QString versionLine(const BundleInfo &bundle);

private:
    QWidget *m_column;
};

} // namespace Pelk
