/*
 * Builds the search sheet's filter controls: a drop-down kind choice, a captioned text field and a
 * row of exclusive segments. Their palette-dependent style sheets are built by functions handed to
 * PaletteFollower, and the two capsule-shaped controls share one builder. The kind and segment
 * controls announce changes by signal, while the captioned field exposes its line edit directly.
 */
#include "SearchChips.h"

#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace Pelk {

namespace {

// QString::number writes a dot as the decimal sign in any locale, as style sheets need; an alpha
// of 0.09 becomes 0.090.
QString rgba(const QColor &colour)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(QString::number(colour.alphaF(), 'f', 3));
}

} // namespace

QString SearchChipStyle::capsuleStyleSheet(const QPalette &palette, const QString &selector)
{
    const QColor fill = PelkColor::withAlpha(PelkColor::primary(palette), 0.09);
    return QStringLiteral("%1 { background: %2; border: none; border-radius: 10px; padding: 3px 8px; }")
        .arg(selector, rgba(fill));
}

KindMenuChip::KindMenuChip(QWidget *parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("kindChip"));
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFont(PelkFont::caption(font()));
    setAccessibleName(QStringLiteral("Kind"));
    PaletteFollower::setStyleSheet(this, [](const QPalette &inherited) -> QString {
        return SearchChipStyle::capsuleStyleSheet(inherited, QStringLiteral("QToolButton"))
               + QStringLiteral(" QToolButton::menu-indicator { image: none; width: 0px; }");
    });
    auto *menu = new QMenu(this);
    menu->addAction(label(std::nullopt), this, [this] { setKind(std::nullopt); });
    menu->addSeparator();
    for (FileKind kind : FileKinds::allCases())
        menu->addAction(label(kind), this, [this, kind] { setKind(kind); });
    setMenu(menu);
    // Set directly rather than through setKind, so construction emits no kindChanged; m_kind
    // already starts empty.
    setText(QStringLiteral("Kind: ") + label(std::nullopt));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString KindMenuChip::label(std::optional<FileKind> kind)
{
    if (!kind)
        return QStringLiteral("Any");
    QString raw = FileKinds::rawValue(*kind);
    // Indexes the first character, so the raw value must not be empty.
    raw[0] = raw.at(0).toUpper();
    return raw;
}

// Emits even when the kind is unchanged; m_kind is stored first, so a slot that calls kind() reads
// the new value.
void KindMenuChip::setKind(std::optional<FileKind> kind)
{
    m_kind = kind;
    setText(QStringLiteral("Kind: ") + label(kind));
    Q_EMIT kindChanged();
}

ChipField::ChipField(const QString &label, QWidget *parent)
    : QFrame(parent), m_label(new QLabel(label + QLatin1Char(':'), this)), m_field(new QLineEdit(this))
{
    // QLabel is itself a QFrame, so the object name keeps the capsule off the caption: the label
    // "Tag" gives the selector QFrame#chipTag. The label must therefore be usable in an ID
    // selector, without spaces.
    setObjectName(QStringLiteral("chip") + label);
    // The selector a whole string: a string builder would hold on to temporaries.
    const QString selector = QStringLiteral("QFrame#") + objectName();
    PaletteFollower::setStyleSheet(this, [selector](const QPalette &inherited) -> QString {
        return SearchChipStyle::capsuleStyleSheet(inherited, selector);
    });
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(4);
    const QFont caption = PelkFont::caption(font());
    m_label->setFont(caption);
    PaletteFollower::setRole(m_label, QPalette::WindowText, PelkToken::secondary);
    m_field->setFont(caption);
    m_field->setFrame(false);
    m_field->setPlaceholderText(label);
    m_field->setMaximumWidth(100);
    m_field->setAccessibleName(label);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    row->addWidget(m_label);
    row->addWidget(m_field);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SegmentedControl::SegmentedControl(const QStringList &labels, const QString &accessibleName, QWidget *parent)
    : QFrame(parent), m_group(new QButtonGroup(this))
{
    setAccessibleName(accessibleName);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    for (int i = 0; i < labels.size(); ++i) {
        auto *segment = new QToolButton(this);
        segment->setText(labels.at(i));
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Only the outer corners are rounded: of three segments, 0 gets the left pair, 2 the right
        // pair and 1 none.
        const QString corners = i == 0 ? QStringLiteral("border-top-left-radius: 6px; border-bottom-left-radius: 6px;")
                                : i == labels.size() - 1
                                    ? QStringLiteral("border-top-right-radius: 6px; border-bottom-right-radius: 6px;")
                                    : QString();
        PaletteFollower::setStyleSheet(segment, [corners](const QPalette &inherited) -> QString {
            const QColor border = PelkColor::withAlpha(PelkColor::primary(inherited), 0.25);
            return QStringLiteral("QToolButton { border: 1px solid %1; padding: 3px 12px; %2 }"
                                  " QToolButton:checked { background: %3; color: %4; }")
                .arg(rgba(border), corners, PelkColor::accent(inherited).name(),
                     inherited.color(QPalette::HighlightedText).name());
        });
        // The id is the position in labels, which current, setCurrent and segment rely on.
        m_group->addButton(segment, i);
        row->addWidget(segment);
    }
    // Checked before the connection below, so the initial choice emits no currentChanged.
    if (!labels.isEmpty())
        m_group->button(0)->setChecked(true);
    // Moving from segment 0 to 1 toggles both buttons, 0 off and 1 on; the test lets through one
    // currentChanged, with 1.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            Q_EMIT currentChanged(id);
    });
}

// Gives -1 when nothing is checked, as with empty labels.
int SegmentedControl::current() const
{
    return m_group->checkedId();
}

// Goes through the same toggle as a click, so a real change emits currentChanged; the current
// index or one out of range does nothing.
void SegmentedControl::setCurrent(int index)
{
    if (QAbstractButton *button = m_group->button(index))
        button->setChecked(true);
}

// Null for an index outside the labels.
QAbstractButton *SegmentedControl::segment(int index) const
{
    return m_group->button(index);
}

} // namespace Pelk
