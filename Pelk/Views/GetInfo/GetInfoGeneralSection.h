#pragma once

#include "FeedbackKind.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <QWidget>

class QCheckBox;
class QGridLayout;
class QLabel;

namespace Pelk {

class GetInfoModel;

// Dates, version, kind and size, and the Locked, Hidden and Stationery pad boxes. A box shows
// the model; a click asks for the change, and only a change that succeeded moves the model
// (a failed one puts the box back).
class GetInfoGeneralSection : public QWidget
{
    Q_OBJECT
public:
    GetInfoGeneralSection(QUrl url, GetInfoModel *model, FeedbackCallback onFeedback, QWidget *parent = nullptr);

    QCoro::Task<> toggleLocked(bool locked);
    QCoro::Task<> toggleHidden(bool hidden);

    QCheckBox *lockedBox() const { return m_locked; }
    QCheckBox *hiddenBox() const { return m_hidden; }
    QCheckBox *stationeryBox() const { return m_stationery; }

private:
    QCoro::Task<> toggle(qint32 flag, bool state);
    void refresh();

    QUrl m_url;
    GetInfoModel *m_model;
    FeedbackCallback m_onFeedback;
    QGridLayout *m_grid;
    QList<std::pair<QLabel *, QLabel *>> m_rows;
    QCheckBox *m_locked;
    QCheckBox *m_hidden;
    QCheckBox *m_stationery;
};

} // namespace Pelk
