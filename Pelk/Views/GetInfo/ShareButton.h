#pragma once

#include "FeedbackKind.h"

#include <QPushButton>
#include <QUrl>

class QMenu;

namespace Pelk {

// Get Info's share button. This desktop has no sending service by name, so it opens a menu of
// what it has: "Copy File" (the file on the clipboard), "Send by Email…" (a new mail with the
// file attached) and the file manager's reveal entry. Pressing it reports "Share sheet opened".
class ShareButton : public QPushButton
{
    Q_OBJECT
public:
    ShareButton(QUrl url, FeedbackCallback onFeedback, QWidget *parent = nullptr);

private:
    void share();

    QUrl m_url;
    FeedbackCallback m_onFeedback;
    QMenu *m_menu;
};

} // namespace Pelk
