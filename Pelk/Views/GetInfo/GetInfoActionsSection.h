#pragma once

#include "FeedbackKind.h"
#include "GetInfoActions.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <QWidget>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace Pelk {

class GetInfoModel;
class ShareButton;

// A row of actions (compare, verify checksum, disk usage, export as PDF, share), then the panels
// of the last comparison and the last checksum check. A failed or cancelled run leaves the
// earlier panel in place.
class GetInfoActionsSection : public QWidget
{
    Q_OBJECT
public:
    GetInfoActionsSection(QUrl url, GetInfoModel *model, FeedbackCallback onFeedback, QWidget *parent = nullptr);

    // The buttons' actions: each asks what it needs (a file, a destination) and goes on below.
    void runCompare();
    QCoro::Task<> runVerifyChecksum();
    QCoro::Task<> runDiskUsage();
    void runExportPDF();
    // After the choice.
    QCoro::Task<> compareAgainst(QUrl other);
    QCoro::Task<> exportTo(QUrl destination);

    const std::optional<CompareResult> &compareResult() const { return m_compareResult; }
    const std::optional<ChecksumVerification> &checksumResult() const { return m_checksumResult; }

private:
    void refresh();
    void showResults();
    QWidget *compareSummary(const CompareResult &result);
    QWidget *compareColumn(const QString &title, const QString &content);
    QWidget *checksumSummary(const ChecksumVerification &result);

    QUrl m_url;
    GetInfoModel *m_model;
    FeedbackCallback m_onFeedback;
    std::optional<CompareResult> m_compareResult;
    std::optional<ChecksumVerification> m_checksumResult;
    QPushButton *m_compare;
    QPushButton *m_verify;
    QPushButton *m_diskUsage;
    QPushButton *m_export;
    ShareButton *m_share;
    QWidget *m_results;
    QVBoxLayout *m_resultsLayout;
};

} // namespace Pelk
