/*
 * Loads an item's permission bits into a grid of nine boxes and writes the edited bits back.
 * m_perms is the model: a box toggle rebuilds it through flagsChanged(), showPerms() copies it
 * into the boxes, and refresh() derives the read-outs, messages and button from the stored state.
 * The first show starts read(), and apply() starts write(); both work on the I/O pool, turn
 * exceptions into text there and return to update the dialog if it still exists. Apply stays
 * disabled until a read has succeeded.
 */
#include "PermissionsSheet.h"

#include "SheetChrome.h"

#include "Models/FileOperations/NewItems.h"
#include "Permissions/PermissionsService.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PlainLabel.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace Pelk {

namespace {

// Carries the outcome of a read from the pool to the dialog. Without perms the read failed and
// error holds the reason.
struct ReadResult
{
    std::optional<PosixPermissions> perms;
    bool isDirectory = false;
    QString error;
};

// Adds a caption and an empty monospaced value label to the row, with a gap of 4 between them and
// 16 after. The value label is handed back through the pointer so that refresh() can fill it
// later.
QLabel *keyValue(const QString &key, QLabel **value, QWidget *parent, QHBoxLayout *row)
{
    QLabel *keyLabel = SheetChrome::caption(key, parent, true);
    *value = plainLabel(QString(), parent);
    (*value)->setFont(PelkFont::mono(parent->font(), 13));
    row->addWidget(keyLabel);
    row->addSpacing(4);
    row->addWidget(*value);
    row->addSpacing(16);
    return keyLabel;
}

} // namespace

PermissionsSheet::PermissionsSheet(QUrl url, QWidget *parent)
    : QDialog(parent)
    , m_url(std::move(url))
    , m_recursive(new QCheckBox(QStringLiteral("Apply recursively to all contents"), this))
    , m_loadErrorLine(SheetChrome::messageLine(SheetChrome::Tone::failure, this))
    , m_applyErrorLine(SheetChrome::messageLine(SheetChrome::Tone::failure, this))
{
    QVBoxLayout *column = SheetChrome::column(this, QStringLiteral("Permissions sheet"), 460);
    setFixedWidth(460);
    auto *header = new QHBoxLayout;
    QLabel *title = SheetChrome::label(QStringLiteral("Permissions"), this);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    header->addWidget(title);
    header->addStretch(1);
    const QString leaf = QDir::cleanPath(FileNameCodec::display(FileNameCodec::localPath(m_url))).section(u'/', -1);
    QLabel *name = SheetChrome::caption(leaf, this, true);
    name->setFont(PelkFont::mono(name->font(), 11));
    header->addWidget(name);
    column->addWidget(SheetChrome::band(header, 12, this));
    column->addWidget(SheetChrome::divider(this));

    auto *content = new QVBoxLayout;
    content->setSpacing(16);
    content->addWidget(m_loadErrorLine);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    const QStringList columns = {QStringLiteral("Read"), QStringLiteral("Write"), QStringLiteral("Execute")};
    const QStringList rows = {QStringLiteral("Owner"), QStringLiteral("Group"), QStringLiteral("Others")};
    for (int c = 0; c < 3; ++c) {
        QLabel *heading = SheetChrome::caption(columns.at(c), this);
        QFont semibold = heading->font();
        semibold.setWeight(QFont::DemiBold);
        heading->setFont(semibold);
        // Row 0 and column 0 of the grid hold headings, so the boxes are shifted by one in both
        // directions.
        grid->addWidget(heading, 0, c + 1);
    }
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(SheetChrome::label(rows.at(r), this), r + 1, 0);
        for (int c = 0; c < 3; ++c) {
            auto *box = new QCheckBox(this);
            box->setAccessibleName(rows.at(r) + u' ' + columns.at(c));
            grid->addWidget(box, r + 1, c + 1);
            // Stored row by row, as flag() expects: Group is row 1 and Write is column 1, so that
            // box has index 1 * 3 + 1 = 4.
            m_flags[size_t(r * 3 + c)] = box;
            connect(box, &QCheckBox::toggled, this, &PermissionsSheet::flagsChanged);
        }
    }
    // Column 4 is empty and takes the spare width, which keeps the four used columns together on
    // the left.
    grid->setColumnStretch(4, 1);
    content->addLayout(grid);
    auto *readout = new QHBoxLayout;
    keyValue(QStringLiteral("Octal"), &m_octal, this, readout);
    keyValue(QStringLiteral("Symbolic"), &m_symbolic, this, readout);
    readout->addStretch(1);
    m_octal->setObjectName(QStringLiteral("permissions.octal"));
    m_symbolic->setObjectName(QStringLiteral("permissions.symbolic"));
    content->addLayout(readout);
    content->addWidget(m_recursive);
    content->addWidget(m_applyErrorLine);
    column->addWidget(SheetChrome::band(content, 16, this));

    m_apply = SheetChrome::buttonBar(column, this, QStringLiteral("Apply"));
    m_apply->setObjectName(QStringLiteral("permissions.apply"));
    connect(m_apply, &QPushButton::clicked, this, &PermissionsSheet::apply);
    // These two calls come last because they use the boxes, read-outs and button created above.
    // Nothing has been read yet, so Apply starts out disabled.
    showPerms();
    refresh();
}

QString PermissionsSheet::octalText() const
{
    return m_octal->text();
}

QString PermissionsSheet::symbolicText() const
{
    return m_symbolic->text();
}

QString PermissionsSheet::loadErrorText() const
{
    return m_loadError.value_or(QString());
}

void PermissionsSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    load();
}

void PermissionsSheet::load()
{
    // The flag is set on the first call, so an explicit load() followed by the first show still
    // reads once. A failed read is not repeated either.
    if (!std::exchange(m_loadStarted, true))
        read();
}

// Fetches the mode and the directory flag in one pool job. The lambda fills a local result, and
// the members change after the wait, once the dialog is known to exist.
QCoro::Task<> PermissionsSheet::read()
{
    QPointer<PermissionsSheet> self(this);
    const QUrl url = m_url;
    QFuture<ReadResult> done = WorkPool::run(WorkPool::io(), [url] {
        ReadResult result;
        try {
            result.perms = PermissionsService().read(url);
            struct stat st {};
            // stat() follows symbolic links, so a link to a folder counts as a folder. If the call
            // fails the flag is false and the recursive option stays hidden.
            result.isDirectory = ::stat(FileNameCodec::encode(FileNameCodec::localPath(url)).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        } catch (...) {
            // Caught inside the job so that the coroutine receives a normal result with a message
            // instead of an exception.
            result.error = NewItems::describe(std::current_exception());
        }
        return result;
    });
    const ReadResult result = co_await WorkPool::joining(done);
    if (!self)
        co_return;
    // m_loaded is set on this branch alone. After a failure it stays false, which keeps both the
    // button and apply() blocked.
    if (result.perms) {
        m_perms = *result.perms;
        m_isDirectory = result.isDirectory;
        m_loaded = true;
    } else {
        m_loadError = result.error;
    }
    showPerms();
    refresh();
    Q_EMIT loadFinished();
}

// Rebuilds the whole model from the nine boxes on each toggle. All three boxes for the owner, with
// read and execute for group and others, give mode 755.
void PermissionsSheet::flagsChanged()
{
    const auto set = [this](int row) { return PermSet{flag(row, 0)->isChecked(), flag(row, 1)->isChecked(), flag(row, 2)->isChecked()}; };
    m_perms = PosixPermissions{set(0), set(1), set(2)};
    refresh();
}

void PermissionsSheet::showPerms()
{
    const std::array<PermSet, 3> sets = {m_perms.owner, m_perms.group, m_perms.others};
    for (int r = 0; r < 3; ++r) {
        // Without the blockers each change would call flagsChanged() on a half-filled grid:
        // ticking owner read first in an empty grid would turn m_perms into mode 400. Since no
        // signal arrives, callers run refresh() themselves to update the read-outs.
        const QSignalBlocker quiet0(flag(r, 0)), quiet1(flag(r, 1)), quiet2(flag(r, 2));
        flag(r, 0)->setChecked(sets.at(size_t(r)).read);
        flag(r, 1)->setChecked(sets.at(size_t(r)).write);
        flag(r, 2)->setChecked(sets.at(size_t(r)).execute);
    }
}

// Brings the widgets other than the nine boxes in line with the members. It changes no state, so
// it can be called after any change.
void PermissionsSheet::refresh()
{
    m_octal->setText(m_perms.octal());
    m_symbolic->setText(m_perms.symbolic());
    m_recursive->setVisible(m_isDirectory);
    SheetChrome::setMessage(m_loadErrorLine, m_loadError);
    SheetChrome::setMessage(m_applyErrorLine, m_applyError);
    m_apply->setText(m_applying ? QStringLiteral("Applying…") : QStringLiteral("Apply"));
    // Only a mode that was read can be edited and written back.
    m_apply->setEnabled(m_loaded && !m_applying);
}

void PermissionsSheet::apply()
{
    // Checked here as well as through the button, because apply() is public.
    if (!m_loaded || m_applying)
        return;
    m_applying = true;
    m_applyError.reset();
    refresh();
    // The directory test keeps a ticked but hidden box from asking for recursion. The mode is
    // passed by value, so toggles made during the write do not alter it.
    write(m_perms, m_isDirectory && m_recursive->isChecked());
}

QCoro::Task<> PermissionsSheet::write(PosixPermissions perms, bool recursive)
{
    QPointer<PermissionsSheet> self(this);
    const QUrl url = m_url;
    QFuture<QString> done = WorkPool::run(WorkPool::io(), [url, perms, recursive] {
        try {
            PermissionsService().apply(perms, url, recursive);
        } catch (...) {
            return NewItems::describe(std::current_exception());
        }
        // An empty string stands for success; the waiting side treats other text as the failure
        // message.
        return QString();
    });
    const QString failure = co_await WorkPool::joining(done);
    if (!self)
        co_return;
    m_applying = false;
    // On success the signal goes out before the dialog closes. On failure the grid keeps the
    // user's choices and Apply is enabled again for another try.
    if (failure.isEmpty()) {
        Q_EMIT applyFinished(true);
        accept();
        co_return;
    }
    m_applyError = failure;
    refresh();
    Q_EMIT applyFinished(false);
}

} // namespace Pelk
