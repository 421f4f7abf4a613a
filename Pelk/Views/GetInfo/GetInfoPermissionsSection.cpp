/*
 * Edits m_perms, a working copy of the item's permissions, and writes it to the item on request.
 * seed fills the copy and the nine boxes once from the model; from then on each toggle runs
 * boxesChanged, which reads the grid back into the copy, and refresh updates the texts and the
 * Apply button. apply is a coroutine that does the work in the I/O pool and hands the result to
 * the model afterwards, by which time the section may be gone.
 */
#include "GetInfoPermissionsSection.h"

#include "GetInfoModel.h"
#include "GetInfoSectionParts.h"

#include "Permissions/PermissionsService.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pelk {

namespace {
// The order is that of the grid's rows and must match owner, group, others in seed and
// boxesChanged. The first two also name the pairs above the grid.
const char *const classes[3] = {"Owner", "Group", "Others"};
// The order of the grid's columns; seed and boxesChanged rely on read, write, execute.
const char *const bits[3] = {"Read", "Write", "Execute"};
} // namespace

GetInfoPermissionsSection::GetInfoPermissionsSection(QUrl url, GetInfoModel *model, FeedbackCallback onFeedback, QWidget *parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_model(model)
    , m_onFeedback(std::move(onFeedback))
    , m_octal(GetInfoSectionParts::callout(QString(), this))
    , m_symbolic(GetInfoSectionParts::callout(QString(), this))
    , m_recursive(new QCheckBox(QStringLiteral("Recursive"), this))
    , m_apply(GetInfoSectionParts::smallButton(QStringLiteral("Apply"), this))
{
    setObjectName(QStringLiteral("getInfo.permissions"));
    QVBoxLayout *column = GetInfoSectionParts::column(this, QStringLiteral("Permissions"), QStringLiteral("lock.shield"));
    // Owner and group: each a label in the secondary caption style beside its value in the
    // monospaced callout style, 4 apart, the pairs 16 apart.
    auto *owners = new QHBoxLayout;
    owners->setSpacing(16);
    for (int i = 0; i < 2; ++i) {
        auto *pair = new QHBoxLayout;
        pair->setSpacing(4);
        Pair &made = m_pairs[size_t(i)];
        made.label = GetInfoSectionParts::caption(QString::fromLatin1(classes[i]), this);
        made.value = GetInfoSectionParts::callout(QString(), this, true);
        made.value->setFont(PelkFont::mono(made.value->font(), 12));
        // For i = 0 the object names are getInfo.permissions.ownerLabel for the label and
        // getInfo.permissions.owner for the value.
        made.label->setObjectName(QStringLiteral("getInfo.permissions.%1Label").arg(QString::fromLatin1(classes[i]).toLower()));
        made.value->setObjectName(QStringLiteral("getInfo.permissions.%1").arg(QString::fromLatin1(classes[i]).toLower()));
        pair->addWidget(made.label, 0, Qt::AlignVCenter);
        pair->addWidget(made.value, 0, Qt::AlignVCenter);
        owners->addLayout(pair);
    }
    owners->addStretch(1);
    column->addLayout(owners);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    for (int c = 0; c < 3; ++c) {
        QLabel *heading = GetInfoSectionParts::caption(QString::fromLatin1(bits[c]), this, false);
        QFont semibold = heading->font();
        semibold.setWeight(QFont::DemiBold);
        heading->setFont(semibold);
        // Row 0 holds the headings and column 0 the class names, so the box for row r and column c
        // sits at r + 1, c + 1.
        grid->addWidget(heading, 0, c + 1);
    }
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(GetInfoSectionParts::callout(QString::fromLatin1(classes[r]), this), r + 1, 0);
        for (int c = 0; c < 3; ++c) {
            auto *box = new QCheckBox(this);
            box->setAccessibleName(QString::fromLatin1(classes[r]) + u' ' + QString::fromLatin1(bits[c]));
            // The same formula as in box(): Group and Execute, row 1 and column 2, is entry 5.
            m_boxes[size_t(r * 3 + c)] = box;
            grid->addWidget(box, r + 1, c + 1);
            connect(box, &QCheckBox::toggled, this, &GetInfoPermissionsSection::boxesChanged);
        }
    }
    // Column 4 is empty and takes the spare width, which keeps the boxes close to their class
    // names.
    grid->setColumnStretch(4, 1);
    column->addLayout(grid);
    auto *readout = new QHBoxLayout;
    readout->setSpacing(16);
    m_octal->setFont(PelkFont::mono(m_octal->font(), 12));
    m_symbolic->setFont(PelkFont::mono(m_symbolic->font(), 12));
    readout->addWidget(m_octal);
    readout->addWidget(m_symbolic);
    readout->addStretch(1);
    column->addLayout(readout);
    auto *actions = new QHBoxLayout;
    actions->addWidget(m_recursive);
    actions->addStretch(1);
    m_apply->setObjectName(QStringLiteral("getInfo.permissions.apply"));
    actions->addWidget(m_apply);
    column->addLayout(actions);
    connect(m_recursive, &QCheckBox::toggled, this, &GetInfoPermissionsSection::refresh);
    // The returned task is dropped here. A QCoro task starts at once and runs on without its
    // handle.
    connect(m_apply, &QPushButton::clicked, this, [this] { apply(); });
    // The end of loading seeds as well, in case no change of the permissions was announced.
    // refresh runs for each field, since the owner, the group and the folder flag all show in this
    // section.
    connect(m_model, &GetInfoModel::changed, this, [this](GetInfoModel::Field field) {
        // The copy starts from the loaded permissions, and is never overwritten afterwards.
        if (field == GetInfoModel::Field::posixPermissions || (field == GetInfoModel::Field::isLoading && !m_model->isLoading()))
            seed();
        refresh();
    });
    // Serves a model that was loaded before the section was made. Permissions equal to a default
    // PosixPermissions count as not known yet, and seeding then waits for the signal.
    if (!m_model->isLoading() && m_model->posixPermissions() != PosixPermissions{})
        seed();
    refresh();
}

QString GetInfoPermissionsSection::octalText() const
{
    return m_octal->text();
}

QString GetInfoPermissionsSection::symbolicText() const
{
    return m_symbolic->text();
}

// Runs its body once; a later change in the model finds the flag set and leaves the user's edits
// alone. It does not update the texts, so callers follow it with refresh.
void GetInfoPermissionsSection::seed()
{
    if (m_hasInitialised)
        return;
    m_hasInitialised = true;
    m_perms = m_model->posixPermissions();
    const std::array<PermSet, 3> sets = {m_perms.owner, m_perms.group, m_perms.others};
    for (int r = 0; r < 3; ++r) {
        const bool flags[3] = {sets[size_t(r)].read, sets[size_t(r)].write, sets[size_t(r)].execute};
        for (int c = 0; c < 3; ++c) {
            // Each setChecked would otherwise run boxesChanged, which reads all nine boxes and
            // would put a half-filled grid into m_perms.
            const QSignalBlocker quiet(box(r, c));
            box(r, c)->setChecked(flags[c]);
        }
    }
}

void GetInfoPermissionsSection::boxesChanged()
{
    // The whole grid is read, so it does not matter which box was toggled. With boxes 0, 1, 3 and
    // 6 checked, the owner gets read and write, the group and others read.
    const auto set = [this](int r) { return PermSet{box(r, 0)->isChecked(), box(r, 1)->isChecked(), box(r, 2)->isChecked()}; };
    m_perms = PosixPermissions{set(0), set(1), set(2)};
    refresh();
}

void GetInfoPermissionsSection::refresh()
{
    const std::optional<QString> names[2] = {m_model->ownerName(), m_model->groupName()};
    // A name the model does not have hides its label along with its value, so no caption stands
    // alone.
    for (size_t i = 0; i < 2; ++i) {
        m_pairs[i].label->setVisible(names[i].has_value());
        m_pairs[i].value->setVisible(names[i].has_value());
        m_pairs[i].value->setText(names[i].value_or(QString()));
    }
    m_octal->setText(QStringLiteral("Octal: ") + m_perms.octal());
    m_symbolic->setText(QStringLiteral("Symbolic: ") + m_perms.owner.symbolic() + m_perms.group.symbolic() + m_perms.others.symbolic());
    const bool folder = m_model->isDirectory();
    m_recursive->setVisible(folder);
    // The hidden check box keeps its state, so the folder test is repeated here and in apply.
    m_apply->setText(folder && m_recursive->isChecked() ? QStringLiteral("Apply to Enclosed Items") : QStringLiteral("Apply"));
    // Compares with the model and not with a flag for edits, so setting a box back to where it was
    // disables Apply again.
    m_apply->setEnabled(m_perms != m_model->posixPermissions());
}

QCoro::Task<> GetInfoPermissionsSection::apply()
{
    // What is needed after the co_await is copied into locals first, since the section or the
    // model can be destroyed while the work runs. The guarded pointers then read as null.
    QPointer<GetInfoPermissionsSection> self(this);
    QPointer<GetInfoModel> model(m_model);
    const FeedbackCallback report = m_onFeedback;
    const PosixPermissions perms = m_perms;
    const bool recursive = m_model->isDirectory() && m_recursive->isChecked();
    const QUrl url = m_url;
    // The job gets its values by copy and touches no widget, as it runs on a pool thread.
    QFuture<void> applying = WorkPool::run(WorkPool::io(), [perms, url, recursive] { PermissionsService().apply(perms, url, recursive); });
    try {
        co_await WorkPool::joining(applying);
    } catch (...) {
        report(FeedbackKind::error(GetInfoSectionParts::describe(std::current_exception())));
        co_return;
    }
    // The model gets the permissions that were written, not m_perms, which the user may have
    // changed meanwhile. It comes before refresh, which compares the two: Apply goes off if they
    // agree and stays on if there are newer edits.
    if (model)
        model->setPosixPermissions(perms);
    if (self)
        refresh();
    // report is a copy, so the message goes out even when the section is gone.
    report(FeedbackKind::success(QStringLiteral("Permissions applied")));
}

} // namespace Pelk
