/*
 * Shows a folder's total size, item count and deepest path, and works them out again on request.
 * The figures live in the model: recalc() writes them there after a walk on the I/O pool, and
 * refresh() reads them back at each change signal. m_calculating marks a walk under way, which
 * bars a second one and sets the button's text and state.
 */
#include "GetInfoStatisticsSection.h"

#include "GetInfoModel.h"
#include "GetInfoSectionParts.h"
#include "WholePathLabel.h"

#include "Platform/ByteCountFormatter.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pelk {

GetInfoStatisticsSection::GetInfoStatisticsSection(QUrl url, GetInfoModel *model, FeedbackCallback onFeedback, QWidget *parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_model(model)
    , m_onFeedback(std::move(onFeedback))
    , m_deepest(new WholePathLabel(this))
    , m_button(GetInfoSectionParts::smallButton(QStringLiteral("Recalculate"), this))
{
    setObjectName(QStringLiteral("getInfo.statistics"));
    QVBoxLayout *column = GetInfoSectionParts::column(this, QStringLiteral("Statistics"), QStringLiteral("chart.bar"));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    const char *labels[3] = {"Total size", "Items", "Deepest path"};
    for (int row = 0; row < 3; ++row) {
        QLabel *label = GetInfoSectionParts::callout(QString::fromLatin1(labels[row]), this);
        GetInfoSectionParts::setSecondary(label);
        grid->addWidget(label, row, 0, Qt::AlignTrailing | Qt::AlignTop);
        // Only rows 0 and 1 have an entry in m_values; the third row is shown by m_deepest, which
        // takes a path and not a plain text.
        if (row < 2) {
            m_values[row] = GetInfoSectionParts::callout(QString(), this, true);
            grid->addWidget(m_values[row], row, 1, Qt::AlignLeading | Qt::AlignTop);
        }
    }
    m_deepest->setObjectName(QStringLiteral("getInfo.statistics.deepestPath"));
    m_deepest->setFont(PelkFont::body(m_deepest->font(), 12));
    grid->addWidget(m_deepest, 2, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_button->setObjectName(QStringLiteral("getInfo.statistics.recalculate"));
    row->addWidget(m_button);
    column->addLayout(row);
    connect(m_button, &QPushButton::clicked, this, [this] { recalc(); });
    connect(m_model, &GetInfoModel::changed, this, &GetInfoStatisticsSection::refresh);
    refresh();
}

// Row 2 and above answer with the deepest path; a negative row would read outside m_values.
QString GetInfoStatisticsSection::value(int row) const
{
    return row < 2 ? m_values[row]->text() : m_deepest->text();
}

void GetInfoStatisticsSection::refresh()
{
    const QString dash = QStringLiteral("—");
    m_values[0]->setText(m_model->statisticsTotalSize().value_or(dash));
    // The dash stands for a count that is not there yet; a count of 0 is shown as "0".
    m_values[1]->setText(m_model->statisticsItemCount() ? QString::number(*m_model->statisticsItemCount()) : dash);
    m_deepest->setPath(m_model->statisticsDeepestPath().value_or(dash));
    m_button->setText(m_calculating ? QStringLiteral("Calculating…") : QStringLiteral("Recalculate"));
    m_button->setEnabled(!m_calculating);
}

// Uses no member after it starts, and the pool's lambda has its own copy of the URL. What the wait
// throws passes on to the caller that awaits this task.
QCoro::Task<SizesSummary> GetInfoStatisticsSection::summarize(QUrl url)
{
    QFuture<SizesSummary> walking = WorkPool::run(WorkPool::io(), [url] { return SizesSummary::calculate(url); });
    co_return co_await WorkPool::joining(walking);
}

QCoro::Task<> GetInfoStatisticsSection::recalc()
{
    if (m_calculating)
        co_return;
    QPointer<GetInfoStatisticsSection> self(this);
    QPointer<GetInfoModel> model(m_model);
    const FeedbackCallback report = m_onFeedback;
    // Set before refresh(), which reads it to disable the button and change its text.
    m_calculating = true;
    refresh();
    std::optional<SizesSummary> summary;
    try {
        QCoro::Task<SizesSummary> walking = summarize(m_url);
        summary = co_await walking;
    } catch (...) {
        // No return here, because the lines at the end must still clear m_calculating, or the
        // button would stay disabled. The empty summary makes the steps between skip themselves.
        report(FeedbackKind::error(GetInfoSectionParts::describe(std::current_exception())));
    }
    // The model may outlive this section, so it gets the figures even when the section has gone.
    if (summary && model) {
        model->setStatisticsTotalSize(ByteCountFormatter::format(summary->totalBytes));
        model->setStatisticsItemCount(summary->itemCount);
        model->setStatisticsDeepestPath(summary->deepestPath);
    }
    if (summary)
        report(FeedbackKind::success(QStringLiteral("Statistics updated")));
    // The setters above may already have refreshed the section, but with m_calculating still true;
    // this last refresh gives the button back.
    if (self) {
        m_calculating = false;
        refresh();
    }
}

} // namespace Pelk
