/*
 * Shows an item's tags as chips and lets the user add or remove them. The chips are built from the
 * model's tag list alone: add() and remove() write through TagWrites and then ask the model to
 * refresh, and rebuild() runs when the model signals a change of its tags field. Both are
 * coroutines that may outlive the section, so what they need after a wait is copied or held in a
 * QPointer beforehand. The pending name and colour stay in the entry row, and refreshControls()
 * keeps its button and icons in step with them.
 */
#include "GetInfoTagsSection.h"

#include "GetInfoModel.h"
#include "GetInfoSectionParts.h"

#include "Models/Tags/TagWrites.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/Inspector/FlowLayout.h"
#include "Views/Inspector/TagColors.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace Pelk {

// The chip changes no tag itself: its button calls the function it was given, which the section
// binds to the tag's name.
GetInfoTagChip::GetInfoTagChip(const Tag &tag, std::function<void()> onRemove, QWidget *parent)
    : QWidget(parent), m_tag(tag), m_remove(new QToolButton(this))
{
    setObjectName(QStringLiteral("tagChip:") + tag.name);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    auto *swatch = new QLabel(this);
    swatch->setPixmap(TagColors::dot(TagColors::swatch(tag.colorIndex), 8).pixmap(8, 8));
    row->addWidget(swatch);
    auto *name = new QLabel(tag.name, this);
    // Plain text keeps a name that looks like markup from being rendered as rich text, which a
    // QLabel would otherwise detect.
    name->setTextFormat(Qt::PlainText);
    name->setFont(PelkFont::caption(name->font()));
    row->addWidget(name);
    m_remove->setAutoRaise(true);
    m_remove->setIcon(PelkTokens::symbol(PelkSymbol::Name::xmarkCircleFill, PelkToken::secondary, 11));
    m_remove->setAccessibleName(QStringLiteral("Remove ") + tag.name);
    connect(m_remove, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] { onRemove(); });
    row->addWidget(m_remove);
}

void GetInfoTagChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    // The two factors give an opacity of 0.2, so what lies behind the chip shows through.
    painter.setBrush(PelkColor::withAlpha(PelkColor::tertiary(palette()), 0.4 * 0.5));
    // Half the height turns both ends into half circles: a chip 22 high gets a radius of 11.
    const qreal radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

// m_flow is built on m_chips, which works because members are initialised in the order the header
// declares them; m_chips must stay before m_flow there.
GetInfoTagsSection::GetInfoTagsSection(QUrl url, GetInfoModel *model, FeedbackCallback onFeedback, QWidget *parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_model(model)
    , m_onFeedback(std::move(onFeedback))
    , m_chips(new QWidget(this))
    , m_flow(new FlowLayout(4, m_chips))
    , m_empty(GetInfoSectionParts::caption(QStringLiteral("No tags"), this))
    , m_pending(new QLineEdit(this))
    , m_colour(new QToolButton(this))
    , m_add(GetInfoSectionParts::smallButton(QStringLiteral("Add"), this))
{
    setObjectName(QStringLiteral("getInfo.tags"));
    QVBoxLayout *column = GetInfoSectionParts::column(this, QStringLiteral("Tags"), QStringLiteral("tag"));
    // Both widgets go into the column, and rebuild() shows one of the two.
    column->addWidget(m_empty);
    column->addWidget(m_chips);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    m_pending->setPlaceholderText(QStringLiteral("Add tag…"));
    m_pending->setObjectName(QStringLiteral("getInfo.tags.name"));
    m_pending->setAccessibleName(QStringLiteral("Tag name"));
    row->addWidget(m_pending, 1);
    m_colour->setObjectName(QStringLiteral("getInfo.tags.colour"));
    TagColors::attachMenu(m_colour, [this](int index) { setPendingColor(index); });
    row->addWidget(m_colour);
    m_add->setObjectName(QStringLiteral("getInfo.tags.add"));
    row->addWidget(m_add);
    column->addLayout(row);
    connect(m_pending, &QLineEdit::textChanged, this, &GetInfoTagsSection::refreshControls);
    // The filter sees the keys before the line edit does, which is what lets it hold Return back.
    m_pending->installEventFilter(this);
    // The returned task is dropped here: a QCoro coroutine starts at once and runs on without it.
    connect(m_add, &QPushButton::clicked, this, [this] { add(); });
    connect(m_model, &GetInfoModel::changed, this, [this](GetInfoModel::Field field) {
        if (field == GetInfoModel::Field::tags)
            rebuild();
    });
    rebuild();
    // The colour button's ring and the menu's ticks in the colours of the theme of the moment.
    PaletteFollower::follow(this, QStringLiteral("controls"), [this](QWidget *, const QPalette &) { refreshControls(); });
}

bool GetInfoTagsSection::eventFilter(QObject *watched, QEvent *event)
{
    // Return adds the tag and goes no further: the line edit lets it on to the sheet, whose
    // default button would close the sheet (and drop an unsaved comment) with it.
    if (watched == m_pending && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // With a blank name add() does nothing, but the key is still swallowed, so the sheet
            // stays open.
            add();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Chips are looked up among the children, not kept in a list, so there is no second record to
// update when rebuild() deletes them.
QList<GetInfoTagChip *> GetInfoTagsSection::chips() const
{
    return m_chips->findChildren<GetInfoTagChip *>(Qt::FindDirectChildrenOnly);
}

void GetInfoTagsSection::setPendingColor(int index)
{
    m_pendingColor = index;
    refreshControls();
}

// Runs on each text change too, so the clear() in add() disables the button again.
void GetInfoTagsSection::refreshControls()
{
    m_add->setEnabled(!m_pending->text().isEmpty()); // blanks count: add() then does nothing
    const QColor ring = PelkColor::withAlpha(PelkColor::secondary(palette()), 0.4);
    m_colour->setIcon(TagColors::dot(TagColors::swatch(m_pendingColor), 14, ring));
    // Each action carries its colour index as data, and the pending one gets the tick. A swatch
    // with zero alpha would give an invisible tick, so that one is drawn in the secondary colour.
    for (QAction *item : m_colour->menu()->actions()) {
        const int index = item->data().toInt();
        item->setIcon(index == m_pendingColor
                          ? PelkSymbol::icon(PelkSymbol::Name::checkmarkCircleFill, TagColors::swatch(index).alpha() ? TagColors::swatch(index) : PelkColor::secondary(palette()), 12)
                          : TagColors::dot(TagColors::swatch(index), 12, ring));
    }
}

void GetInfoTagsSection::rebuild()
{
    // Deleted at once, not later, so that chips() never returns old and new ones together.
    for (GetInfoTagChip *chip : chips())
        delete chip;
    const QList<Tag> &tags = m_model->tags();
    for (const Tag &tag : tags) {
        // The lambda keeps its own copy of the name, so it does not depend on the model's list
        // staying as it is.
        const QString name = tag.name;
        m_flow->addWidget(new GetInfoTagChip(tag, [this, name] { remove(name); }, m_chips));
    }
    m_empty->setVisible(tags.isEmpty());
    m_chips->setVisible(!tags.isEmpty());
}

QCoro::Task<> GetInfoTagsSection::add()
{
    // Trimmed before the check: " work " is added as "work", and a name of blanks ends here with
    // no write and no message.
    const QString name = m_pending->text().trimmed();
    if (name.isEmpty())
        co_return;
    // The section and the model can be destroyed while the write runs. After the first co_await a
    // member may be read only if self is still set, hence the local copies of the callback and the
    // URL.
    QPointer<GetInfoTagsSection> self(this);
    QPointer<GetInfoModel> model(m_model);
    const FeedbackCallback report = m_onFeedback;
    const QUrl url = m_url;
    QCoro::Task<> adding = TagWrites::shared().add(Tag{name, m_pendingColor}, url);
    try {
        // A failed write surfaces here as an exception. Leaving before clear() keeps the typed
        // name for another try.
        co_await std::move(adding);
    } catch (...) {
        report(FeedbackKind::error(GetInfoSectionParts::describe(std::current_exception())));
        co_return;
    }
    if (self)
        m_pending->clear();
    if (model) {
        QCoro::Task<> refreshing = model->refreshTags(url);
        co_await refreshing;
    }
    report(FeedbackKind::success(QStringLiteral("Tag added")));
}

// The name is taken by value so that it lives in the coroutine, whatever becomes of the chip that
// started it. Nothing of the section is touched after the wait, so only the model needs a
// QPointer.
QCoro::Task<> GetInfoTagsSection::remove(QString name)
{
    QPointer<GetInfoModel> model(m_model);
    const FeedbackCallback report = m_onFeedback;
    const QUrl url = m_url;
    QCoro::Task<> removing = TagWrites::shared().remove(name, url);
    try {
        co_await std::move(removing);
    } catch (...) {
        report(FeedbackKind::error(GetInfoSectionParts::describe(std::current_exception())));
        co_return;
    }
    // The refresh is awaited first, so success is reported once it has finished.
    if (model) {
        QCoro::Task<> refreshing = model->refreshTags(url);
        co_await refreshing;
    }
    report(FeedbackKind::success(QStringLiteral("Tag removed")));
}

} // namespace Pelk
