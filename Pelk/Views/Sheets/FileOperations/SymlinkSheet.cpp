/*
 * Collects a source, a destination folder, a link name and a kind, and creates the link on a
 * worker pool. The setters store a choice and call refresh, which brings the title, the paths, the
 * two kind buttons and the Create button in line with the members. create copies the current
 * choices into the coroutine run, which waits for the file work, updates the two message lines and
 * emits attemptFinished. From create until that work returns, m_working blocks a second attempt.
 */
#include "SymlinkSheet.h"

#include "Platform/FolderChooser.h"
#include "SheetChrome.h"

#include "Platform/FileNameCodec.h"
#include "Platform/PathNames.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Models/AppState/SheetState.h"

#include <QButtonGroup>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pelk {

namespace {

QString pathText(const QUrl &url)
{
    return FileNameCodec::display(FileNameCodec::localPath(url));
}

QString leafName(const QUrl &url)
{
    // cleanPath removes a trailing slash first: "/home/docs/" becomes "/home/docs", whose last
    // component is "docs".
    return PathNames::lastComponent(QDir::cleanPath(FileNameCodec::localPath(url)));
}

// A rounded box with a one-line path and a "Choose…" button.
QWidget *chooserBox(QLabel *path, QPushButton *choose, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 8, 8, 8);
    row->addWidget(path, 1);
    row->addWidget(choose);
    // Lets a plain QWidget paint the background given by its style sheet.
    box->setAttribute(Qt::WA_StyledBackground);
    box->setObjectName(QStringLiteral("chooserBox"));
    // The colour is worked out inside the callback from the palette passed in, so it can be
    // computed anew for another palette. The id selector keeps the rule off the label and the
    // button inside the box.
    PaletteFollower::setStyleSheet(box, [](const QPalette &inherited) {
        return QStringLiteral("#chooserBox { border-radius: 6px; background: %1; }")
            .arg(PelkColor::withAlpha(PelkColor::tertiary(inherited), 0.3).name(QColor::HexArgb));
    });
    return box;
}

} // namespace

SymlinkSheet::SymlinkSheet(SheetState &sheets, QWidget *parent)
    : QDialog(parent)
    , m_name(new QLineEdit(this))
    , m_symbolic(new QPushButton(QStringLiteral("Symbolic Link"), this))
    , m_hard(new QPushButton(QStringLiteral("Hard Link"), this))
    , m_error(SheetChrome::messageLine(SheetChrome::Tone::failure, this))
    , m_done(SheetChrome::messageLine(SheetChrome::Tone::success, this))
{
    QVBoxLayout *column = SheetChrome::column(this, QStringLiteral("Create link sheet"), 520);
    m_title = SheetChrome::titleBar(column, QString(), this);
    column->addWidget(SheetChrome::divider(this));

    auto *fields = new QVBoxLayout;
    fields->setSpacing(12);
    auto *source = new QVBoxLayout;
    source->setSpacing(4);
    source->addWidget(SheetChrome::heading(QStringLiteral("Source"), this));
    m_sourcePath = SheetChrome::monoPath(QString(), 12, this);
    auto *chooseSourceButton = new QPushButton(QStringLiteral("Choose…"), this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return in the name
    // field could then press this one.
    chooseSourceButton->setAutoDefault(false);
    source->addWidget(chooserBox(m_sourcePath, chooseSourceButton, this));
    fields->addLayout(source);

    auto *destination = new QVBoxLayout;
    destination->setSpacing(4);
    destination->addWidget(SheetChrome::heading(QStringLiteral("Destination folder"), this));
    m_destinationPath = SheetChrome::monoPath(QString(), 12, this);
    auto *chooseDestinationButton = new QPushButton(QStringLiteral("Choose…"), this);
    chooseDestinationButton->setAutoDefault(false);
    destination->addWidget(chooserBox(m_destinationPath, chooseDestinationButton, this));
    QLabel *nameLabel = SheetChrome::caption(QStringLiteral("Link name"), this);
    QFont bold = nameLabel->font();
    bold.setWeight(QFont::DemiBold);
    nameLabel->setFont(bold);
    destination->addWidget(nameLabel);
    m_name->setObjectName(QStringLiteral("link.name"));
    m_name->setPlaceholderText(QStringLiteral("name"));
    m_name->setAccessibleName(QStringLiteral("Link name"));
    destination->addWidget(m_name);
    fields->addLayout(destination);

    auto *type = new QHBoxLayout;
    type->setSpacing(0);
    type->addWidget(SheetChrome::label(QStringLiteral("Type"), this));
    type->addSpacing(8);
    // A button group is exclusive by default, so checking one of the two kinds unchecks the other.
    auto *group = new QButtonGroup(this);
    for (QPushButton *segment : {m_symbolic, m_hard}) {
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        group->addButton(segment);
        type->addWidget(segment);
    }
    type->addStretch(1);
    fields->addLayout(type);
    fields->addWidget(m_error);
    fields->addWidget(m_done);
    column->addWidget(SheetChrome::band(fields, 12, this));
    m_create = SheetChrome::buttonBar(column, this, QStringLiteral("Create"));

    // A link may point at a file or a folder: the button offers both choosers.
    auto *sourceKinds = new QMenu(chooseSourceButton);
    sourceKinds->setObjectName(QStringLiteral("sourceKinds"));
    connect(sourceKinds->addAction(QStringLiteral("File…")), &QAction::triggered, this, &SymlinkSheet::chooseSource);
    connect(sourceKinds->addAction(QStringLiteral("Folder…")), &QAction::triggered, this, &SymlinkSheet::chooseSourceFolder);
    // With a menu set, a press opens the menu; that is why this button has no clicked connection
    // of its own.
    chooseSourceButton->setMenu(sourceKinds);
    connect(chooseDestinationButton, &QPushButton::clicked, this, &SymlinkSheet::chooseDestination);
    // clicked comes from a press and not from setChecked, so the setChecked calls in refresh do
    // not lead back here.
    connect(m_symbolic, &QPushButton::clicked, this, [this] { setKind(NewItems::LinkKind::symbolic); });
    connect(m_hard, &QPushButton::clicked, this, [this] { setKind(NewItems::LinkKind::hard); });
    // textChanged also fires for setText, so a name filled in by setSource passes through refresh
    // too. refresh does not write the name, which keeps this from looping.
    connect(m_name, &QLineEdit::textChanged, this, &SymlinkSheet::refresh);
    connect(m_create, &QPushButton::clicked, this, &SymlinkSheet::create);

    // The suggestions of whoever opened the sheet; it never writes them back.
    if (!sheets.symlinkSource().isEmpty())
        setSource(sheets.symlinkSource());
    // Assigned directly, without setKind; the refresh that follows shows it along with the rest.
    m_kind = sheets.symlinkPrefersHardLink() ? NewItems::LinkKind::hard : NewItems::LinkKind::symbolic;
    refresh();
}

void SymlinkSheet::setSource(const QUrl &url)
{
    m_source = url;
    // Fills in a name only where there is none, so choosing another source keeps what the field
    // holds. With "notes.txt" in the field, a new source leaves "notes.txt" there.
    if (m_name->text().isEmpty())
        m_name->setText(leafName(url));
    refresh();
}

void SymlinkSheet::setDestination(const QUrl &url)
{
    m_destination = url;
    refresh();
}

void SymlinkSheet::setKind(NewItems::LinkKind kind)
{
    m_kind = kind;
    refresh();
}

QString SymlinkSheet::titleText() const
{
    return m_title->text();
}

QString SymlinkSheet::sourceText() const
{
    return m_sourcePath->accessibleName();
}

QString SymlinkSheet::destinationText() const
{
    return m_destinationPath->accessibleName();
}

QString SymlinkSheet::errorText() const
{
    return m_error->accessibleDescription();
}

void SymlinkSheet::refresh()
{
    m_title->setText(m_kind == NewItems::LinkKind::symbolic ? QStringLiteral("Create Symbolic Link") : QStringLiteral("Create Hard Link"));
    // In an exclusive group the checked button ignores setChecked(false). Going from symbolic to
    // hard, this line therefore changes nothing and the next one, by checking m_hard, unchecks
    // m_symbolic.
    m_symbolic->setChecked(m_kind == NewItems::LinkKind::symbolic);
    m_hard->setChecked(m_kind == NewItems::LinkKind::hard);
    const QString source = m_source ? pathText(*m_source) : QStringLiteral("Choose a source file");
    const QString destination = m_destination ? pathText(*m_destination) : QStringLiteral("Choose destination folder");
    // Both paths get the same treatment: a chosen path is drawn in the primary colour, the prompt
    // that takes its place in the secondary one.
    for (auto [label, text, chosen] : {std::tuple{m_sourcePath, source, m_source.has_value()},
                                       std::tuple{m_destinationPath, destination, m_destination.has_value()}}) {
        SheetChrome::setPath(label, text);
        SheetChrome::setColour(label, chosen ? PelkColor::primary(palette()) : PelkColor::secondary(palette()));
    }
    // Not trimmed: a name of spaces enables Create and is refused with its own sentence.
    m_create->setEnabled(!m_working && m_source && m_destination && !m_name->text().isEmpty());
}

void SymlinkSheet::chooseSource()
{
    const QUrl chosen = QFileDialog::getOpenFileUrl(this, QStringLiteral("Choose Source"), m_source.value_or(QUrl()));
    // A cancelled dialog returns an empty URL, which is not a local file, so the earlier source
    // stays. Other URLs that are not local are refused the same way.
    if (chosen.isLocalFile())
        setSource(chosen);
}

void SymlinkSheet::chooseSourceFolder()
{
    // No value means that no folder was chosen; the earlier source is then kept.
    if (const std::optional<QUrl> chosen = FolderChooser::chooseFolder(m_source.value_or(QUrl()), QStringLiteral("Choose Source"), QStringLiteral("Choose")))
        setSource(*chosen);
}

void SymlinkSheet::chooseDestination()
{
    if (const std::optional<QUrl> chosen = FolderChooser::chooseFolder(m_destination.value_or(QUrl()), QStringLiteral("Choose Destination Folder"), QStringLiteral("Choose")))
        setDestination(*chosen);
}

void SymlinkSheet::create()
{
    // The same conditions that enable the Create button, tested again because create is public and
    // can be called without it. They also guarantee that the two optionals hold a value when they
    // are read below.
    if (m_working || !m_source || !m_destination || m_name->text().isEmpty())
        return;
    // Set before run starts, so that a second call during the work returns at the test above; the
    // refresh disables the button.
    m_working = true;
    refresh();
    run(*m_source, *m_destination, m_name->text(), m_kind);
}

// The parameters are taken by value because the coroutine goes on after create has returned. Later
// edits in the sheet do not affect the attempt under way.
QCoro::Task<> SymlinkSheet::run(QUrl source, QUrl destination, QString name, NewItems::LinkKind kind)
{
    QPointer<SymlinkSheet> self(this);
    // The work captures copies and not the sheet, so it can run to its end on the pool's thread
    // even if the sheet is gone by then.
    QFuture<NewItems::LinkOutcome> work = WorkPool::run(WorkPool::io(), [source, destination, name, kind] {
        return NewItems::createLink(source, destination, name, kind);
    });
    const NewItems::LinkOutcome outcome = co_await WorkPool::joining(work);
    // If the sheet was destroyed meanwhile, the link may still have been made; there is just
    // nowhere left to report it.
    if (!self)
        co_return;
    // Cleared for both outcomes and before the final refresh, which otherwise would leave Create
    // disabled.
    m_working = false;
    if (outcome.created) {
        m_didCreate = true;
        SheetChrome::setMessage(m_error, std::nullopt);
    } else {
        SheetChrome::setMessage(m_error, outcome.error);
        // Only a refused creating call hides the success line; the early refusals keep it.
        if (outcome.attempted)
            m_didCreate = false;
    }
    // m_didCreate lasts from one attempt to the next. After a success, a refusal with attempted
    // false shows its error beside "Link created."; one with attempted true leaves the error
    // alone.
    SheetChrome::setMessage(m_done, m_didCreate ? std::optional<QString>(QStringLiteral("Link created.")) : std::nullopt);
    refresh();
    // Emitted last, when the messages and the button already show the result.
    Q_EMIT attemptFinished();
}

} // namespace Pelk
