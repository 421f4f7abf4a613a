#pragma once

#include "FeedbackKind.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace Pelk {

class GetInfoModel;

// An editor for the item's comment and its Save button, enabled while the text differs from
// the stored comment. The editor starts from the loaded comment and is never overwritten by
// the model afterwards.
class GetInfoSpotlightCommentsSection : public QWidget
{
    Q_OBJECT
public:
    GetInfoSpotlightCommentsSection(QUrl url, GetInfoModel *model, FeedbackCallback onFeedback, QWidget *parent = nullptr);

    QCoro::Task<> save();

    QPlainTextEdit *editor() const { return m_editor; }
    QPushButton *saveButton() const { return m_save; }

private:
    void seed();
    void refresh();

    QUrl m_url;
    GetInfoModel *m_model;
    FeedbackCallback m_onFeedback;
    QPlainTextEdit *m_editor;
    QPushButton *m_save;
    bool m_hasLoaded = false;
};

} // namespace Pelk
