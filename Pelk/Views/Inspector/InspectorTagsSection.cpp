/*
 * Shows an item's tags as removable chips above a row that adds a new one. load() reads the list
 * into m_tags and rebuild() turns it into fresh chips; addCurrent() and remove() write first and
 * then go through reloadIfShowing(), so the chips change only by way of a read. The coroutines
 * outlive a deleted section or a changed item, so each holds a QPointer and its own copy of the
 * URL across a suspension. refreshControls() redraws the add row from the typed text, the pending
 * colour and the palette.
 */
#include "InspectorTagsSection.h"

#include "ClampedLabel.h"
#include "FlowLayout.h"
#include "InspectorEmptyState.h"
#include "InspectorPlate.h"
#include "InspectorText.h"
#include "TagColors.h"

#include "Platform/Logging.h"
#include "Platform/PelkError.h"
#include "Platform/PoolAwaiter.h"
#include "Models/Tags/TagWrites.h"
#include "Tags/TagService.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PlainLabel.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace Pelk {

namespace {

QColor chipFill(const QPalette &palette)
{
    return PelkColor::withAlpha(PelkColor::quaternary(palette), 0.4);
}

QColor addRowFill(const QPalette &palette)
{
    return PelkColor::withAlpha(PelkColor::quaternary(palette), 0.3);
}

// A tag colour's dot on a plate, standing out from it whatever the colour and the theme: the
// colour darkened or lightened only as far as that needs; "None", transparent, is a ring in the
// secondary colour.
QIcon dotOn(const QColor &swatch, int side, const InspectorPlate::Fill &fill, const QPalette &palette)
{
    // A fully transparent swatch has no colour to adjust, so the ring's colour is made legible
    // instead, at the contrast used for text; real colours need only the graphic contrast.
    if (!swatch.alpha())
        return TagColors::dot(swatch, side, InspectorPlate::legibleOn(PelkColor::secondary(palette), fill, palette, PelkContrast::bodyText));
    return TagColors::dot(InspectorPlate::legibleOn(swatch, fill, palette, PelkContrast::graphic), side);
}

} // namespace

TagChip::TagChip(const Tag &tag, std::function<void()> onRemove, QWidget *parent)
    : InspectorPlate(&chipFill, capsule, parent)
    , m_tag(tag)
    , m_name(new QLabel(tag.name, this))
    , m_remove(new QToolButton(this))
{
    setObjectName(QStringLiteral("inspector.tagChip:") + tag.name);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 6, 3);
    row->setSpacing(4);
    auto *swatch = new QLabel(this);
    swatch->setFixedSize(8, 8);
    const QColor colour = TagColors::swatch(tag.colorIndex);
    // The pixmap is drawn for one palette, so the follower draws it again from the inherited one;
    // the swatch colour is captured by value because the callback outlives this constructor.
    PaletteFollower::follow(swatch, QStringLiteral("swatch"), [colour](QWidget *label, const QPalette &inherited) {
        static_cast<QLabel *>(label)->setPixmap(dotOn(colour, 8, &chipFill, inherited).pixmap(8, 8));
    });
    row->addWidget(swatch);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(PelkFont::caption(m_name->font()));
    // Tooltips detect rich text by themselves and have no plain-text setting, so the name is
    // converted first instead of being passed raw.
    m_name->setToolTip(plainRichText(tag.name));
    row->addWidget(m_name);
    m_remove->setAutoRaise(true);
    PaletteFollower::follow(m_remove, QStringLiteral("icon"), [](QWidget *button, const QPalette &inherited) {
        const QColor mark = InspectorPlate::legibleOn(PelkColor::secondary(inherited), &chipFill, inherited, PelkContrast::bodyText);
        // Strokes heavy enough at 8 pixels for their smoothed edges to keep the colour.
        static_cast<QToolButton *>(button)->setIcon(PelkSymbol::icon(PelkSymbol::Name::xmark, mark, 8, 2.0));
    });
    m_remove->setIconSize(QSize(8, 8));
    m_remove->setAccessibleName(QStringLiteral("Remove ") + tag.name);
    // No bezel, but a ring while it has the keyboard.
    m_remove->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid transparent; border-radius: 3px; padding: 0px; }"
                                           "QToolButton:focus { border-color: palette(highlight); }"));
    connect(m_remove, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] { onRemove(); });
    row->addWidget(m_remove);
}

void TagChip::fitWidth(int width)
{
    // What the chip needs beside its name: paddings, the dot, the close mark and the gaps.
    const int chrome = sizeHint().width() - m_name->sizeHint().width();
    // Wraps the tag's own name, not the label's text, which may hold line breaks from an earlier
    // width.
    const QStringList lines = ClampedLabel::clamp(m_tag.name, m_name->font(), std::max(width - chrome, 24), 1000);
    m_name->setText(lines.join(u'\n'));
}

InspectorTagsSection::InspectorTagsSection(std::shared_ptr<TagService> service, QWidget *parent)
    : InspectorSection(parent)
    , m_service(std::move(service))
    , m_empty(new InspectorEmptyState(QStringLiteral("No tags"), this))
    , m_chips(new QWidget(this))
    , m_flow(new FlowLayout(4, m_chips))
    , m_pending(new QLineEdit)
    , m_colour(new QToolButton)
    , m_add(InspectorText::smallButton(QStringLiteral("Add"), QString(), this))
{
    setObjectName(QStringLiteral("inspector.tags"));
    setAccessibleName(QStringLiteral("Tags section"));
    QVBoxLayout *column = makeColumn(QStringLiteral("Tags"));
    column->addWidget(m_empty);
    column->addWidget(m_chips);

    auto *addRow = new InspectorPlate(&addRowFill, 6, this);
    auto *row = new QHBoxLayout(addRow);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    m_pending->setParent(addRow);
    m_pending->setObjectName(QStringLiteral("inspector.tags.name"));
    m_pending->setPlaceholderText(QStringLiteral("Add tag…"));
    m_pending->setAccessibleName(QStringLiteral("Tag name"));
    m_pending->setFrame(false);
    m_pending->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_pending->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_pending->setFont(PelkFont::caption(m_pending->font()));
    row->addWidget(m_pending, 1);
    m_colour->setParent(addRow);
    m_colour->setObjectName(QStringLiteral("inspector.tags.colour"));
    m_colour->setIconSize(QSize(12, 12));
    m_colour->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    // The menu has to be attached before refreshControls() runs at the end of this constructor,
    // since that walks the menu's actions.
    TagColors::attachMenu(m_colour, [this](int index) { setPendingColor(index); });
    row->addWidget(m_colour);
    m_add->setParent(addRow);
    m_add->setObjectName(QStringLiteral("inspector.tags.add"));
    row->addWidget(m_add);
    column->addWidget(addRow);

    connect(m_pending, &QLineEdit::textChanged, this, &InspectorTagsSection::refreshControls);
    // Return reaches addCurrent() even while the Add button is disabled, which is why addCurrent()
    // checks for an empty name itself. The returned task is dropped; a QCoro task starts at once
    // and runs on without its handle.
    connect(m_pending, &QLineEdit::returnPressed, this, [this] { addCurrent(); });
    connect(m_add, &QToolButton::clicked, this, [this] { addCurrent(); });
    // m_tags is still empty here, so the section starts with the "No tags" line until the first
    // load publishes.
    rebuild();
    refreshControls();
}

QList<TagChip *> InspectorTagsSection::chips() const
{
    // The children of m_chips are the only record of the chips, so a deleted chip leaves the list
    // by itself.
    return m_chips->findChildren<TagChip *>(Qt::FindDirectChildrenOnly);
}

void InspectorTagsSection::setPendingColor(int index)
{
    m_pendingColor = index;
    refreshControls();
}

void InspectorTagsSection::changeEvent(QEvent *event)
{
    InspectorSection::changeEvent(event);
    // The colour menu's rings and check mark are drawn from the palette of the moment.
    if (event->type() == QEvent::PaletteChange && m_colour && m_colour->menu())
        refreshControls();
}

void InspectorTagsSection::refreshControls()
{
    m_add->setEnabled(!m_pending->text().isEmpty()); // a single space counts
    m_colour->setIcon(dotOn(TagColors::swatch(m_pendingColor), 12, &addRowFill, palette()));
    for (QAction *item : m_colour->menu()->actions()) {
        // Each action carries its colour index as data, the same index that m_pendingColor holds.
        const int index = item->data().toInt();
        const QColor swatch = TagColors::swatch(index);
        // "None" is transparent: its check mark is drawn in the secondary colour, its dot ringed.
        item->setIcon(index == m_pendingColor
                          ? PelkSymbol::icon(PelkSymbol::Name::checkmark, swatch.alpha() ? swatch : PelkColor::secondary(palette()), 12)
                          : dotOn(swatch, 12, &addRowFill, palette()));
        // The chosen colour is marked by its icon, so the action itself stays uncheckable.
        item->setCheckable(false);
    }
}

void InspectorTagsSection::rebuild()
{
    // Deleted at once, not later: chips() below and the focus chain must hold the new chips alone.
    // The loop runs over a returned list, so deleting children does not disturb it.
    for (TagChip *chip : chips())
        delete chip;
    // New chips take their Tab stops just before the name field, in their order: after the
    // Tab stop before the field (setTabOrder ignores a widget that takes no focus).
    QWidget *before = m_pending->previousInFocusChain();
    // Walks backwards past widgets without a Tab stop and ends at the name field itself if nothing
    // else qualifies. If a button precedes the field, tags A and B give the order button, A, B,
    // field, because setTabOrder places its second widget right after its first.
    while (before != m_pending && (!(before->focusPolicy() & Qt::TabFocus) || m_chips->isAncestorOf(before)))
        before = before->previousInFocusChain();
    for (const Tag &tag : std::as_const(m_tags)) {
        // The chip's callback keeps its own copy of the name, as m_tags is replaced by the next
        // load.
        const QString name = tag.name;
        auto *chip = new TagChip(tag, [this, name] { remove(name); }, m_chips);
        m_flow->addWidget(chip);
        QWidget::setTabOrder(before, chip->removeButton());
        before = chip->removeButton();
    }
    m_empty->setVisible(m_tags.isEmpty());
    m_chips->setVisible(!m_tags.isEmpty());
    // New tags need not change the section's width, so no resize event can be relied on to fit the
    // new chips.
    for (TagChip *chip : chips())
        chip->fitWidth(width());
}

void InspectorTagsSection::resizeEvent(QResizeEvent *event)
{
    InspectorSection::resizeEvent(event);
    for (TagChip *chip : chips())
        chip->fitWidth(width());
}

QCoro::Task<> InspectorTagsSection::load(Load load)
{
    QPointer<InspectorTagsSection> self(this);
    // A local share keeps the service alive through the read even if the section is deleted
    // meanwhile.
    std::shared_ptr<TagService> service = m_service;
    QFuture<QList<Tag>> reading = service->tags(load.url);
    QList<Tag> tags;
    try {
        tags = co_await WorkPool::joining(reading);
    } catch (...) {
        qCInfo(lcInspector) << "an item's tags unread, shown as none:" << droppedFailure();
        tags.clear(); // an unreadable list shows as no tags
    }
    // self is tested first because isCurrent() reads a member. A superseded load leaves m_tags and
    // the chips as they are.
    if (!self || !isCurrent(load))
        co_return;
    m_tags = tags;
    rebuild();
}

QCoro::Task<> InspectorTagsSection::reloadIfShowing(QUrl item)
{
    // If the section has moved to another item, setURL() has already started that item's load, and
    // a reread here would only repeat it.
    if (item != url())
        co_return;
    QCoro::Task<> reading = reload();
    co_await reading;
}

QCoro::Task<> InspectorTagsSection::addCurrent()
{
    const QString name = m_pending->text(); // exactly as typed
    if (name.isEmpty())
        co_return;
    QPointer<InspectorTagsSection> self(this);
    // The item is fixed before the write suspends, so a selection change meanwhile cannot redirect
    // the reread to another item.
    const QUrl item = url();
    QCoro::Task<> adding = TagWrites::shared().add(Tag{name, m_pendingColor}, item);
    try {
        co_await std::move(adding);
    } catch (const PelkError &failure) {
        // Not shown: the reread shows the item's real tags.
        qCInfo(lcInspector) << "adding a tag failed:" << failure.message();
    }
    if (!self)
        co_return;
    // The field is emptied after a failed write too, while the pending colour stays for the next
    // tag.
    m_pending->clear();
    QCoro::Task<> reading = reloadIfShowing(item);
    co_await reading;
}

// The name is taken by value because the chip that supplied it can be deleted by a rebuild while
// the write is suspended.
QCoro::Task<> InspectorTagsSection::remove(QString name)
{
    QPointer<InspectorTagsSection> self(this);
    const QUrl item = url();
    QCoro::Task<> removing = TagWrites::shared().remove(name, item);
    try {
        co_await std::move(removing);
    } catch (const PelkError &failure) {
        qCInfo(lcInspector) << "removing a tag failed:" << failure.message();
    }
    if (!self)
        co_return;
    QCoro::Task<> reading = reloadIfShowing(item);
    co_await reading;
}

} // namespace Pelk
