/*
 * Lays out the item's facts as a label and value grid with three check boxes below, and turns
 * clicks on two of them into file flag changes. Display runs one way: the model's changed() signal
 * calls refresh(), which rewrites the rows and boxes from the model. A click runs the other way,
 * through toggle(), which changes the flag on the I/O pool and writes the new state to the model
 * once that succeeded. The model's signal then brings the boxes into line.
 */
#include "GetInfoGeneralSection.h"

#include "GetInfoModel.h"
#include "GetInfoSectionParts.h"

#include "Inspection/ChflagsHelper.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace Pelk {

namespace {
// The order here is shared by rowLabels, the values array in refresh() and m_rows, which are
// indexed by the same number. A new row needs its place in all of them, before rowCount, which
// sizes the arrays.
enum Row { created, modified, lastOpened, version, kind, size, rowCount };
constexpr const char *rowLabels[rowCount] = {"Created", "Modified", "Last opened", "Version", "Kind", "Size"};
} // namespace

GetInfoGeneralSection::GetInfoGeneralSection(QUrl url, GetInfoModel *model, FeedbackCallback onFeedback, QWidget *parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_model(model)
    , m_onFeedback(std::move(onFeedback))
    , m_grid(new QGridLayout)
    , m_locked(new QCheckBox(QStringLiteral("Locked"), this))
    , m_hidden(new QCheckBox(QStringLiteral("Hidden"), this))
    , m_stationery(new QCheckBox(QStringLiteral("Stationery pad"), this))
{
    setObjectName(QStringLiteral("getInfo.general"));
    QVBoxLayout *column = GetInfoSectionParts::column(this, QStringLiteral("General"), QStringLiteral("info.circle"));
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(4);
    for (int row = 0; row < rowCount; ++row) {
        QLabel *label = GetInfoSectionParts::callout(QString::fromLatin1(rowLabels[row]), this);
        GetInfoSectionParts::setSecondary(label);
        QLabel *value = GetInfoSectionParts::callout(QString(), this, true);
        value->setObjectName(QStringLiteral("getInfo.general.") + QString::fromLatin1(rowLabels[row]));
        m_grid->addWidget(label, row, 0, Qt::AlignTrailing | Qt::AlignTop);
        m_grid->addWidget(value, row, 1, Qt::AlignLeading | Qt::AlignTop);
        // Appended in Row order, so m_rows[version] is the pair at grid row 3. refresh() relies on
        // this.
        m_rows.push_back({label, value});
    }
    m_grid->setColumnStretch(1, 1);
    column->addLayout(m_grid);

    auto *boxes = new QHBoxLayout;
    boxes->setContentsMargins(0, 4, 0, 0);
    boxes->setSpacing(16);
    // The model's isStationery() is constantly false, so this box stays unchecked and takes no
    // clicks.
    m_stationery->setEnabled(false);
    m_stationery->setToolTip(QStringLiteral("Stationery (template) flag is a future enhancement"));
    for (QCheckBox *box : {m_locked, m_hidden, m_stationery})
        boxes->addWidget(box);
    boxes->addStretch(1);
    column->addLayout(boxes);
    // clicked() comes from the user, not from setChecked(). With toggled(), the setChecked() calls
    // in refresh() would start flag changes of their own.
    connect(m_locked, &QCheckBox::clicked, this, [this](bool state) { toggleLocked(state); });
    connect(m_hidden, &QCheckBox::clicked, this, [this](bool state) { toggleHidden(state); });
    connect(m_model, &GetInfoModel::changed, this, &GetInfoGeneralSection::refresh);
    // The signal reports later changes only, so the values the model already holds are drawn here.
    refresh();
}

void GetInfoGeneralSection::refresh()
{
    const QString values[rowCount] = {
        GetInfoModel::formattedDate(m_model->creationDate()), GetInfoModel::formattedDate(m_model->modificationDate()),
        GetInfoModel::formattedDate(m_model->lastOpenedDate()), m_model->appVersion().value_or(QString()),
        m_model->kindDescription(), m_model->summarySize(),
    };
    for (int row = 0; row < rowCount; ++row) {
        m_rows[row].second->setText(values[row]);
        // The version row disappears when the model has no version. The other rows stay, and a
        // missing date reads "—".
        const bool shown = row != version || m_model->appVersion().has_value();
        m_rows[row].first->setVisible(shown);
        m_rows[row].second->setVisible(shown);
    }
    m_locked->setChecked(m_model->isLocked());
    m_hidden->setChecked(m_model->isHidden());
    m_stationery->setChecked(m_model->isStationery());
}

QCoro::Task<> GetInfoGeneralSection::toggleLocked(bool locked)
{
    return toggle(ChflagsHelper::lockedFlag, locked);
}

QCoro::Task<> GetInfoGeneralSection::toggleHidden(bool hidden)
{
    return toggle(ChflagsHelper::hiddenFlag, hidden);
}

// Serves both boxes: any flag other than lockedFlag is taken for the hidden one, so a third flag
// would need its own branch in the model update and in the messages.
QCoro::Task<> GetInfoGeneralSection::toggle(qint32 flag, bool state)
{
    // The section or the model may be destroyed while the flag is being changed. These pointers
    // then turn null, and what is needed after the wait is copied into locals, so the outcome is
    // still reported when the section has gone.
    QPointer<GetInfoGeneralSection> self(this);
    QPointer<GetInfoModel> model(m_model);
    const FeedbackCallback report = m_onFeedback;
    const QString path = FileNameCodec::localPath(m_url);
    // The job captures values and not this, because it runs on a pool thread and may outlast the
    // section.
    QFuture<int> changing = WorkPool::run(WorkPool::io(), [flag, state, path] { return ChflagsHelper::applyFlag(flag, state, path); });
    const int error = co_await WorkPool::joining(changing);
    if (error != 0) {
        report(FeedbackKind::error(QStringLiteral("chflags failed (errno %1)").arg(error)));
        // The click has already flipped the box while the model still holds the old state, so
        // redrawing from the model undoes the flip.
        if (self)
            refresh(); // the box shows the model's state again
        co_return;
    }
    if (model) {
        if (flag == ChflagsHelper::lockedFlag)
            model->setLocked(state);
        else
            model->setHidden(state);
    }
    if (flag == ChflagsHelper::lockedFlag)
        report(FeedbackKind::success(state ? QStringLiteral("File locked") : QStringLiteral("File unlocked")));
    else
        report(FeedbackKind::success(state ? QStringLiteral("Marked hidden") : QStringLiteral("Marked visible")));
}

} // namespace Pelk
