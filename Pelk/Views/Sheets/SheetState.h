#pragma once

#include <QObject>
#include <QUrl>

namespace Pelk {

// Stand-in for the window's shared sheet state until the application shell provides it: only
// the field the window's state sets, the file shown in the preview panel.
class SheetState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl quickLookURL READ quickLookURL WRITE setQuickLookURL NOTIFY quickLookURLChanged)
public:
    static SheetState &shared();
    using QObject::QObject;

    QUrl quickLookURL() const { return m_quickLookURL; } // empty: no preview
    void setQuickLookURL(const QUrl &url);

Q_SIGNALS:
    void quickLookURLChanged();

private:
    QUrl m_quickLookURL;
};

} // namespace Pelk
