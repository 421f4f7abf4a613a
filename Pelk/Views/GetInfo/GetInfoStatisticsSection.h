#pragma once

#include "FeedbackKind.h"

#include "Sizes/SizesSummary.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;

namespace Pelk {

class GetInfoModel;
class WholePathLabel;

// A folder tree's total size, item count and deepest path, computed when the user asks: one
// walk of the tree on the I/O pool gives all three, in memory that does not grow with it.
class GetInfoStatisticsSection : public QWidget
{
    Q_OBJECT
public:
    GetInfoStatisticsSection(QUrl url, GetInfoModel *model, FeedbackCallback onFeedback, QWidget *parent = nullptr);

    QCoro::Task<> recalc();
    // The walk both this section and the disk-usage action run.
    static QCoro::Task<SizesSummary> summarize(QUrl url);

    QString value(int row) const;
    WholePathLabel *deepestPathLabel() const { return m_deepest; }

private:
    void refresh();

    QUrl m_url;
    GetInfoModel *m_model;
    FeedbackCallback m_onFeedback;
    bool m_calculating = false;
    QLabel *m_values[2];
    WholePathLabel *m_deepest; // one line, whatever the depth: shortened in the middle
    QPushButton *m_button;
};

} // namespace Pelk
