/*
 * Builds the compress dialog and runs one archive job at a time from it. compress() passes what
 * the fields hold to run(), a coroutine that alternates between finding a free name on the io pool
 * and having the archive service write there, then puts the outcome back into the sheet. refresh()
 * derives the button, the password row and the 7z note from the fields and m_working, so it has to
 * follow every change of m_working. Separately, m_returnCloses decides whether Return starts a job
 * or closes the sheet.
 */
#include "ArchiveSheet.h"

#include "SheetChrome.h"

#include "Archives/ArchiveService.h"
#include "Models/FileOperations/ArchiveNaming.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/SymbolLabel.h"

#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pelk {

namespace {
// Names taken by someone else between the check and the move are passed over this often.
constexpr int nameAttempts = 16;
} // namespace

ArchiveSheet::ArchiveSheet(QList<QUrl> urls, ArchiveService &service, QWidget *parent)
    : QDialog(parent)
    , m_urls(std::move(urls))
    , m_service(service)
    , m_format(new QComboBox(this))
    , m_form(new QFormLayout)
    , m_name(new QLineEdit(QStringLiteral("Archive"), this))
    , m_password(new QLineEdit(this))
    , m_error(SheetChrome::messageLine(SheetChrome::Tone::failure, this))
    , m_doneLine(SheetChrome::messageLine(SheetChrome::Tone::success, this))
{
    QVBoxLayout *column = SheetChrome::column(this, QStringLiteral("Compress archive sheet"), 460);
    setFixedWidth(460);
    m_title = SheetChrome::titleBar(column, title(m_urls.size()), this);
    column->addWidget(SheetChrome::divider(this));

    QFormLayout *form = m_form;
    m_format->setObjectName(QStringLiteral("archive.format"));
    m_format->addItem(QStringLiteral("Zip (.zip)"), int(ArchiveFormat::zip));
    m_format->addItem(QStringLiteral("Tar Gzip (.tar.gz)"), int(ArchiveFormat::tarGz));
    m_format->addItem(QStringLiteral("7-Zip (.7z) — not yet supported"), int(ArchiveFormat::sevenZip));
    form->addRow(QStringLiteral("Format"), m_format);
    m_name->setObjectName(QStringLiteral("archive.name"));
    form->addRow(QStringLiteral("Name"), m_name);
    m_password->setObjectName(QStringLiteral("archive.password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setToolTip(QStringLiteral("Password-protected zip lands once libarchive integration is in place."));
    form->addRow(QStringLiteral("Password (optional, not yet supported)"), m_password);
    // The warning sign drawn before the words, never a character a font may lack.
    m_sevenZipNote = new SymbolLabel(PelkSymbol::Name::exclamationTriangle, QStringLiteral("7z creation will work in v2 (libarchive)."), this);
    m_sevenZipNote->setObjectName(QStringLiteral("archive.sevenZipNote"));
    m_sevenZipNote->setFont(PelkFont::caption(m_sevenZipNote->font()));
    SheetChrome::setSecondary(m_sevenZipNote);
    form->addRow(m_sevenZipNote);
    column->addWidget(SheetChrome::band(form, 12, this));

    for (QLabel *line : {m_error, m_doneLine}) {
        auto *holder = new QVBoxLayout;
        holder->addWidget(line);
        QWidget *band = SheetChrome::band(holder, 0, this);
        // Set after band() has taken the layout, so these margins hold whatever band() applied.
        holder->setContentsMargins(12, 0, 12, 8);
        column->addWidget(band);
    }
    m_compress = SheetChrome::buttonBar(column, this, QStringLiteral("Compress"));
    m_compress->setObjectName(QStringLiteral("archive.compress"));
    connect(m_compress, &QPushButton::clicked, this, &ArchiveSheet::compress);
    // Connected only now because adding the first format above already changes the current index,
    // and refresh() uses m_compress and m_sevenZipNote, which must exist by then.
    connect(m_format, &QComboBox::currentIndexChanged, this, &ArchiveSheet::refresh);
    connect(m_name, &QLineEdit::textChanged, this, &ArchiveSheet::refresh);
    // A changed name or format is another archive in the making: Return is Compress again.
    connect(m_format, &QComboBox::currentIndexChanged, this, [this] { setReturnCloses(false); });
    connect(m_name, &QLineEdit::textChanged, this, [this] { setReturnCloses(false); });
    refresh();
}

QString ArchiveSheet::title(qsizetype count)
{
    // One item gives "Compress 1 item"; 0 and 3 give "Compress 0 items" and "Compress 3 items".
    return QStringLiteral("Compress %1 item%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString ArchiveSheet::titleText() const
{
    return m_title->text();
}

QString ArchiveSheet::errorText() const
{
    return m_error->accessibleDescription();
}

QString ArchiveSheet::doneText() const
{
    return m_doneLine->accessibleDescription();
}

ArchiveFormat ArchiveSheet::format() const
{
    // The format comes from the item's data, not its position, so the list can be reordered
    // freely.
    return ArchiveFormat(m_format->currentData().toInt());
}

void ArchiveSheet::refresh()
{
    const bool zip = format() == ArchiveFormat::zip;
    const bool sevenZip = format() == ArchiveFormat::sevenZip;
    m_form->setRowVisible(m_password, zip);
    m_sevenZipNote->setVisible(sevenZip);
    m_compress->setText(m_working ? QStringLiteral("Compressing…") : QStringLiteral("Compress"));
    // The name is taken as typed: only an empty one disables.
    m_compress->setEnabled(!m_working && !m_urls.isEmpty() && !m_name->text().isEmpty() && !sevenZip);
    // Showing or hiding the password row and the note changes the height needed; the width stays
    // fixed.
    adjustSize();
}

void ArchiveSheet::setReturnCloses(bool closes)
{
    m_returnCloses = closes;
    // Both flags go together: an auto-default button would become the default again on gaining
    // focus, and Return would press it.
    m_compress->setDefault(!closes);
    m_compress->setAutoDefault(!closes);
}

// After an archive was written, Return (pressed again out of habit, or to confirm what the
// green line says) closes the sheet instead of writing a second archive.
void ArchiveSheet::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the keypad carries KeypadModifier, so that one is masked out. Return with Shift or
    // Ctrl still goes to QDialog.
    if (m_returnCloses && isReturn && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ArchiveSheet::compress()
{
    // Callers other than the button come through here too. The enabled state set by refresh()
    // stands for all preconditions: no job running, a name typed, a format that can be written,
    // and at least one item, which run() needs for constFirst().
    if (!m_compress->isEnabled())
        return;
    setReturnCloses(false);
    SheetChrome::setMessage(m_error, std::nullopt);
    SheetChrome::setMessage(m_doneLine, std::nullopt);
    m_done.reset();
    m_working = true;
    refresh();
    const ArchiveFormat chosen = format();
    std::optional<QString> password;
    // Text typed for zip stays in the hidden field after a switch to tar.gz, so the format is
    // checked as well.
    if (chosen == ArchiveFormat::zip && !m_password->text().isEmpty())
        password = m_password->text();
    run(chosen, m_urls, m_name->text(), password);
}

// The parameters are values because the coroutine outlives the call that started it, and the
// fields may be edited while it is suspended.
QCoro::Task<> ArchiveSheet::run(ArchiveFormat format, QList<QUrl> urls, QString name, std::optional<QString> password)
{
    QPointer<ArchiveSheet> self(this);
    // "/home/a/x.txt" becomes "/home/a/x.txt/..", which cleans to "/home/a".
    const QUrl folder = FileNameCodec::fileUrl(QDir::cleanPath(FileNameCodec::localPath(urls.constFirst()) + QStringLiteral("/..")));
    std::optional<QUrl> written;
    QString failure;
    // A taken name leaves both written and failure empty, so the loop searches again. On the last
    // try, attempt 15, the same error becomes the failure message and ends it.
    for (int attempt = 0; attempt < nameAttempts && !written && failure.isEmpty(); ++attempt) {
        QFuture<QUrl> named = WorkPool::run(WorkPool::io(), [folder, name, format] {
            return ArchiveNaming::freeArchiveURL(folder, name, format);
        });
        const QUrl destination = co_await WorkPool::joining(named);
        // The sheet may have been destroyed during the wait; m_service is a member, so this check
        // must come before its use.
        if (!self)
            co_return;
        QFuture<QUrl> created = m_service.create(format, urls, destination, password);
        try {
            written = co_await WorkPool::joining(created);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            // Someone took the name between the check and the move: the next free one.
            if (!ArchiveNaming::isDestinationTaken(error) || attempt + 1 == nameAttempts)
                failure = ArchiveNaming::failureMessage(error);
        }
        if (!self)
            co_return;
    }
    m_working = false;
    m_done = written;
    if (written) {
        // "/home/a/Archive 2.zip" is shown as "Archive 2.zip".
        const QString leaf = QDir::cleanPath(FileNameCodec::display(FileNameCodec::localPath(*written))).section(u'/', -1);
        SheetChrome::setMessage(m_doneLine, QStringLiteral("Created ") + leaf);
        setReturnCloses(true);
    } else {
        SheetChrome::setMessage(m_error, failure);
    }
    refresh();
    // Sent after success and failure alike, and last, so that receivers find the message,
    // doneURL() and the button already up to date.
    Q_EMIT compressFinished();
}

} // namespace Pelk
