/*
 * Builds the dialog for one local item: a fixed header and footer around a scrolling column of
 * sections, with one GetInfoModel behind them all. The constructor lays out the frame, the first
 * show starts the load, and each change the model signals runs updateSections() and then
 * refreshHeader(). Sections report through a callback that ends in present(), which shows a badge
 * over the sheet. The header has to be built before the footer, because the footer connects to the
 * name field, and both before refreshHeader(), which writes to widgets of each. Renaming runs on a
 * worker pool and closes the sheet after it succeeds.
 */
#include "GetInfoSheet.h"

#include "EditableNameField.h"
#include "FeedbackBadge.h"
#include "GetInfoActionsSection.h"
#include "GetInfoGeneralSection.h"
#include "GetInfoGitSection.h"
#include "GetInfoModel.h"
#include "GetInfoMoreInfoSection.h"
#include "GetInfoOpenWithSection.h"
#include "GetInfoPermissionsSection.h"
#include "GetInfoPreviewSection.h"
#include "GetInfoSectionParts.h"
#include "GetInfoSpotlightCommentsSection.h"
#include "GetInfoStatisticsSection.h"
#include "GetInfoTagsSection.h"

#include "Filenames/FilenameValidator.h"
#include "Filesystem/HiddenNames.h"
#include "Models/FileActions/FilePasteboard.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/Sheets/FileOperations/SheetChrome.h"
#include "Views/Sheets/SheetHost.h"

#include <QCoro/QCoroFuture>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace Pelk {

namespace {
// The last part of the path, for showing only. cleanPath drops a trailing slash first, so
// "/home/docs/" gives "docs" and not an empty text; the root "/" does give an empty one.
QString leafOf(const QUrl &url)
{
    return FileNameCodec::display(QDir::cleanPath(FileNameCodec::localPath(url)).section(QLatin1Char('/'), -1));
}
// The folder part of the path, for showing only. "/home/a.txt" has its last slash at 5 and gives
// "/home"; "/a.txt" has it at 0, where left(0) would be empty, so that case gives "/" instead.
QString folderOf(const QUrl &url)
{
    const QString path = QDir::cleanPath(FileNameCodec::localPath(url));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return FileNameCodec::display(slash <= 0 ? QStringLiteral("/") : path.left(slash));
}

} // namespace

// The model and the badge are children of the sheet and go when it goes. The url parameter has
// been moved from by the time the body runs, so the body reads m_url.
GetInfoSheet::GetInfoSheet(QUrl url, QWidget *parent)
    : QDialog(parent), m_url(std::move(url)), m_model(new GetInfoModel(this)), m_badge(new FeedbackBadge(this))
{
    setObjectName(QStringLiteral("getInfoSheet"));
    setAccessibleName(QStringLiteral("Get Info for ") + leafOf(m_url));
    setMinimumSize(600, 500);
    resize(700, 600);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget *top = header();
    m_headerBand = top;
    column->addWidget(top);
    column->addWidget(SheetChrome::divider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget(scroll);
    m_content = content;
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(20, 20, 20, 20);
    sections->setSpacing(16);
    sections->setAlignment(Qt::AlignTop);
    // These locals let the section makers below capture plain values. The makers are kept in
    // m_slots and run again whenever a section comes back.
    const FeedbackCallback report = feedbackCallback();
    GetInfoModel *model = m_model;
    const QUrl item = m_url;
    const auto always = [] { return true; };
    addSection(sections, always, [=](QWidget *p) { return new GetInfoGeneralSection(item, model, report, p); });
    addSection(sections, always, [=](QWidget *p) { return new GetInfoMoreInfoSection(item, model, p); });
    addSection(sections, always, [=](QWidget *p) { return new GetInfoSpotlightCommentsSection(item, model, report, p); });
    addSection(sections, always, [=](QWidget *p) { return new GetInfoTagsSection(item, model, report, p); });
    addSection(sections, always, [=](QWidget *p) { return new GetInfoPermissionsSection(item, model, report, p); });
    // The order of these calls is the order on screen. Conditional sections are registered in
    // their place like the rest, so one that appears after the load, such as Git, does not land at
    // the end.
    addSection(sections, [model] { return !model->isDirectory(); }, [=](QWidget *p) { return new GetInfoOpenWithSection(item, model, report, p); });
    addSection(sections, always, [=](QWidget *p) { return new GetInfoPreviewSection(item, model, p); });
    addSection(sections, always, [](QWidget *p) { return new GetInfoSharingStubSection(p); });
    addSection(sections, [model] { return model->gitInfo().has_value(); }, [=](QWidget *p) { return new GetInfoGitSection(item, model, p); });
    addSection(sections, [model] { return model->isDirectory(); }, [=](QWidget *p) { return new GetInfoStatisticsSection(item, model, report, p); });
    addSection(sections, always, [=](QWidget *p) { return new GetInfoActionsSection(item, model, report, p); });
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    column->addWidget(SheetChrome::divider(this));
    m_footerBand = footer();
    column->addWidget(m_footerBand);

    // A child that is not hidden explicitly would show together with the dialog, before there is
    // anything to report.
    m_badge->hide();
    connect(m_model, &GetInfoModel::changed, this, [this] {
        updateSections();
        refreshHeader();
    });
    // Run once by hand, because no change has been signalled yet and the sheet would otherwise
    // open without sections or header texts.
    updateSections();
    refreshHeader();
}

// The callback holds the sheet weakly: a section's work may end after the sheet is gone, and its
// report is then dropped.
FeedbackCallback GetInfoSheet::feedbackCallback()
{
    QPointer<GetInfoSheet> self(this);
    return [self](const FeedbackKind &kind) {
        if (self)
            self->present(kind);
    };
}

void GetInfoSheet::install(SheetHost &host)
{
    // A value that holds no URL turns into an empty one, which is not a local file either, so it
    // also yields no dialog.
    host.setFactory(QStringLiteral("getInfoURL"), [](const QVariant &value, QWidget *parent) -> QDialog * {
        const QUrl url = value.toUrl();
        if (!url.isLocalFile())
            return nullptr; // a remote item has nothing of this to show
        return new GetInfoSheet(url, parent);
    });
}

QWidget *GetInfoSheet::header()
{
    auto *band = new QWidget(this);
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    m_icon = new QLabel(band);
    m_icon->setFixedSize(64, 64);
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    QPointer<GetInfoSheet> self(this);
    // The task that rename() returns is dropped here. QCoro starts it at once and lets it run to
    // its end without an owner.
    m_name = new EditableNameField(m_url, leafOf(m_url), [self](QString name) {
        if (self)
            self->rename(name);
    }, band);
    QFont title = PelkFont::title3(m_name->font());
    title.setWeight(QFont::DemiBold);
    m_name->setFont(title);
    lines->addWidget(m_name);
    m_kind = GetInfoSectionParts::caption(QString(), band);
    m_kind->setObjectName(QStringLiteral("getInfo.kind"));
    lines->addWidget(m_kind);
    m_size = GetInfoSectionParts::caption(QString(), band);
    m_size->setObjectName(QStringLiteral("getInfo.size"));
    lines->addWidget(m_size);
    auto *where = new QHBoxLayout;
    where->setSpacing(4);
    where->addWidget(GetInfoSectionParts::caption(QStringLiteral("Where:"), band));
    QLabel *path = SheetChrome::monoPath(folderOf(m_url), 11, band);
    path->setObjectName(QStringLiteral("getInfo.where"));
    path->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    where->addWidget(path, 1);
    auto *copy = new QToolButton(band);
    copy->setObjectName(QStringLiteral("getInfo.copyPath"));
    copy->setAutoRaise(true);
    copy->setIcon(PelkTokens::symbol(PelkSymbol::Name::docOnDoc, PelkToken::secondary, 12));
    copy->setToolTip(QStringLiteral("Copy full path"));
    copy->setAccessibleName(QStringLiteral("Copy full path"));
    connect(copy, &QToolButton::clicked, this, &GetInfoSheet::copyPath);
    where->addWidget(copy);
    lines->addLayout(where);
    row->addLayout(lines, 1);
    return band;
}

QWidget *GetInfoSheet::footer()
{
    auto *band = new QWidget(this);
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(12, 12, 12, 12);
    auto *spinner = new QProgressBar(band);
    // An empty range turns the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setFixedSize(60, 8);
    spinner->setTextVisible(false);
    m_progress = spinner;
    row->addWidget(spinner);
    m_refreshing = GetInfoSectionParts::caption(QStringLiteral("Refreshing…"), band);
    row->addWidget(m_refreshing);
    row->addStretch(1);
    auto *done = new QPushButton(QStringLiteral("Done"), band);
    done->setObjectName(QStringLiteral("getInfo.done"));
    done->setDefault(true);
    m_done = done;
    // The name hands the keys back to the sheet when its field goes.
    connect(m_name, &EditableNameField::editingEnded, done, [done] { done->setFocus(Qt::OtherFocusReason); });
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(done);
    return band;
}

// Asks isHidden(), which looks at the label's own flag, and not isVisible(), which would be false
// for as long as the sheet itself is not shown.
QString GetInfoSheet::footerText() const
{
    return m_refreshing->isHidden() ? QString() : m_refreshing->text();
}

// Only reserves the place: an empty holder goes into the column now, and updateSections() makes
// the section inside it when its condition holds. The column must already be set on a widget,
// since the holder takes that widget as its parent.
void GetInfoSheet::addSection(QVBoxLayout *column, std::function<bool()> shown, std::function<QWidget *(QWidget *)> make)
{
    auto *holder = new QWidget(column->parentWidget());
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(holder);
    m_slots.push_back({holder, nullptr, std::move(shown), std::move(make)});
}

// A section that leaves loses its state; it starts afresh when it comes back.
void GetInfoSheet::updateSections()
{
    // Brings each slot in line with its condition and leaves a section that stays shown untouched,
    // along with what was typed in it. If isDirectory() turns true after the load, the same pass
    // removes Open With and makes Statistics.
    for (Slot &slot : m_slots) {
        const bool shown = slot.shown();
        if (shown && !slot.section) {
            slot.section = slot.make(slot.holder);
            slot.holder->layout()->addWidget(slot.section);
        } else if (!shown && slot.section) {
            // Deleting the widget also takes it out of the holder's layout. The pointer must be
            // cleared with it, since the next pass reads it to decide whether to make or delete.
            delete slot.section;
            slot.section = nullptr;
        }
        // The empty holder is hidden too, because a visible one would still cost the column its 16
        // pixels of spacing.
        slot.holder->setVisible(shown);
    }
}

QStringList GetInfoSheet::sectionNames() const
{
    QStringList names;
    for (const Slot &slot : m_slots) {
        if (slot.section)
            names << slot.section->objectName();
    }
    return names;
}

void GetInfoSheet::refreshHeader()
{
    // Without the file's own picture, its symbol in the accent colour of the theme of the moment.
    PaletteFollower::follow(m_icon, QStringLiteral("picture"), [model = QPointer<GetInfoModel>(m_model)](QWidget *target, const QPalette &inherited) {
        // The model is held weakly and checked, so a call that comes after it has gone leaves the
        // label as it is.
        if (!model)
            return;
        auto *picture = static_cast<QLabel *>(target);
        if (!model->icon().isNull()) {
            picture->setPixmap(GetInfoSectionParts::legiblePicture(model->icon().pixmap(64, 64), inherited));
        } else {
            const auto symbol = model->isDirectory() ? PelkSymbol::Name::folderFill : PelkSymbol::Name::doc;
            picture->setPixmap(PelkSymbol::icon(symbol, PelkColor::accent(inherited), 64).pixmap(64, 64));
        }
    });
    m_kind->setText(m_model->kindDescription());
    m_size->setText(m_model->summarySize());
    m_progress->setVisible(m_model->isLoading());
    m_refreshing->setVisible(m_model->isLoading());
}

// Collects the descendants that can take Tab focus and sorts them by part, then by y, then by x.
// Section controls at (20, 40), (300, 40) and (20, 90) are visited in that order, after the whole
// header (part 0) and before the whole footer (part 2).
QList<QWidget *> GetInfoSheet::tabStops() const
{
    struct Stop
    {
        int part; // header, sections, footer
        QPoint at;
        QWidget *widget;
    };
    QList<Stop> stops;
    const QList<QWidget *> all = findChildren<QWidget *>();
    for (QWidget *widget : all) {
        // A widget with a focus proxy hands its focus on, so listing both would stop twice at one
        // control. isVisibleTo() judges by the hidden flags up to the sheet, so a control that is
        // merely scrolled out of view still counts.
        if (!(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy() || !widget->isEnabled() || !widget->isVisibleTo(this))
            continue;
        // Positions are taken within each band's own widget. For the sections that is the scrolled
        // content, so the order does not change with the scroll position. mapTo() needs an
        // ancestor as its target, which the test before each call ensures.
        if (m_headerBand->isAncestorOf(widget))
            stops.push_back({0, widget->mapTo(m_headerBand, QPoint(0, 0)), widget});
        else if (m_footerBand->isAncestorOf(widget))
            stops.push_back({2, widget->mapTo(m_footerBand, QPoint(0, 0)), widget});
        else if (m_content->isAncestorOf(widget))
            stops.push_back({1, widget->mapTo(m_content, QPoint(0, 0)), widget});
        else
            stops.push_back({1, QPoint(-1, -1), widget}); // the scrolling area itself
    }
    // Stable, so that controls at the same position keep the order in which findChildren() gave
    // them.
    std::stable_sort(stops.begin(), stops.end(), [](const Stop &a, const Stop &b) {
        return std::tuple(a.part, a.at.y(), a.at.x()) < std::tuple(b.part, b.at.y(), b.at.x());
    });
    QList<QWidget *> order;
    for (const Stop &stop : std::as_const(stops))
        order.push_back(stop.widget);
    return order;
}

bool GetInfoSheet::focusNextPrevChild(bool next)
{
    // Controls made a moment ago (an opened attribute's value) are placed first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Worked out anew on each key press, since sections and their controls come and go with the
    // model.
    const QList<QWidget *> stops = tabStops();
    if (stops.isEmpty())
        return QDialog::focusNextPrevChild(next);
    const qsizetype count = stops.size();
    const qsizetype at = stops.indexOf(focusWidget());
    qsizetype to = 0;
    // Focus on none of the stops gives -1 and starts at an end. Otherwise the step wraps: with 5
    // stops, forward from 4 gives 5 % 5 = 0, and back from 0 gives (0 + 4) % 5 = 4. Adding count -
    // 1 in place of subtracting 1 keeps the sum from going below zero.
    if (at < 0)
        to = next ? 0 : count - 1;
    else
        to = (at + (next ? 1 : count - 1)) % count;
    QWidget *target = stops.at(to);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A control inside the scrolling sections comes into view.
    for (QWidget *up = target->parentWidget(); up; up = up->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
            scroll->ensureWidgetVisible(target);
            break;
        }
    }
    // Tells Qt that the focus has moved, so it looks no further for a next widget.
    return true;
}

void GetInfoSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // exchange() returns the old value: false on the first show, which loads, and true on later
    // ones, which keep what was loaded.
    if (!std::exchange(m_loadStarted, true))
        m_model->load(m_url);
}

void GetInfoSheet::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeBadge();
}

// The badge lies in no layout, so it is centred by hand after each resize and each new text. Its
// size must be settled first: in a sheet 700 wide, a badge of 200 goes to x = 250. raise() keeps
// it above the bands and the scrolling area.
void GetInfoSheet::placeBadge()
{
    m_badge->adjustSize();
    m_badge->move((width() - m_badge->width()) / 2, 12);
    m_badge->raise();
}

void GetInfoSheet::present(const FeedbackKind &kind)
{
    m_feedback = kind;
    m_badge->setKind(kind);
    // Placed after setKind(), because the new text can change the width that the centring uses.
    placeBadge();
    m_badge->show();
    // Each call clears whatever badge shows 1.8 s after it; nothing keeps or cancels these.
    QTimer::singleShot(badgeMilliseconds, this, [this] {
        m_feedback.reset();
        m_badge->hide();
    });
}

// Copies the whole path with the item's own name, although the label beside the button shows only
// the folder.
void GetInfoSheet::copyPath()
{
    FilePasteboard::writeText(*QGuiApplication::clipboard(), FileNameCodec::display(QDir::cleanPath(FileNameCodec::localPath(m_url))));
    present(FeedbackKind::success(QStringLiteral("Path copied")));
}

QCoro::Task<> GetInfoSheet::rename(QString name)
{
    // The field showed the name with U+FFFD for each stray byte: what was left alone keeps
    // its bytes.
    const QString source = QDir::cleanPath(FileNameCodec::localPath(m_url));
    const QString original = source.section(QLatin1Char('/'), -1);
    const QString trimmed = FileNameCodec::fromEdited(original, name.trimmed());
    // Normalising would make every stray byte U+FFFD: such names are compared as they are.
    const bool plainText = !FileNameCodec::hasEscapedBytes(trimmed) && !FileNameCodec::hasEscapedBytes(original);
    // An empty or unchanged name ends quietly, without a badge. Names that differ only in how an
    // accent is composed, "é" as one character or as "e" plus a combining mark, count as
    // unchanged.
    if (trimmed.isEmpty() || trimmed == original
        || (plainText && trimmed.normalized(QString::NormalizationForm_C) == original.normalized(QString::NormalizationForm_C)))
        co_return;
    if (const auto problem = FilenameValidator::validate(trimmed)) {
        present(FeedbackKind::error(*problem));
        co_return;
    }
    QPointer<GetInfoSheet> self(this);
    // Keeps the folder with its slash and swaps the last part: in "/home/a.txt" the slash is at 5,
    // left(6) is "/home/", and "b.txt" makes it "/home/b.txt".
    const QString destination = source.left(source.lastIndexOf(QLatin1Char('/')) + 1) + trimmed;
    // The work runs on a pool thread and may outlast the sheet, so it captures two strings and
    // nothing of the sheet. The hidden-name step comes second, so a rename that throws never
    // reaches it.
    QFuture<void> moving = WorkPool::run(WorkPool::io(), [source, destination] {
        FileOps::renameNoReplace(source, destination);
        HiddenNames::followMove(source, destination);
    });
    try {
        co_await WorkPool::joining(moving);
    } catch (...) {
        if (self)
            present(FeedbackKind::error(GetInfoSectionParts::describe(std::current_exception())));
        co_return;
    }
    // The sheet may have been closed during the wait, and from here on its members are used.
    if (!self)
        co_return;
    present(FeedbackKind::success(QStringLiteral("Renamed")));
    // With the sheet as context, the timer lapses if the sheet is destroyed earlier.
    QTimer::singleShot(closeAfterRenameMilliseconds, this, &QDialog::accept);
}

} // namespace Pelk
