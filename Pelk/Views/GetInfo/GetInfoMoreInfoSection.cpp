/*
 * Turns the model's attribute list into rows, each with a disclosure button, a size and a preview
 * label made on demand. A change of xattrs runs rebuild, which drops the old rows and makes new
 * ones; a click goes through setExpanded to showGroup, which touches one row only. m_groups maps a
 * name to the live widgets of its row and is refilled by each rebuild, while m_expanded outlives
 * the rows and decides which of them start open.
 */
#include "GetInfoMoreInfoSection.h"

#include "GetInfoModel.h"
#include "GetInfoSectionParts.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace Pelk {

GetInfoMoreInfoSection::GetInfoMoreInfoSection(QUrl url, GetInfoModel *model, QWidget *parent)
    : QWidget(parent), m_url(std::move(url)), m_model(model), m_list(new QWidget(this)), m_listLayout(new QVBoxLayout(m_list))
{
    setObjectName(QStringLiteral("getInfo.moreInfo"));
    QVBoxLayout *column = GetInfoSectionParts::column(this, QStringLiteral("More Info — Extended Attributes"), QStringLiteral("tag.circle"));
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(4);
    column->addWidget(m_list);
    connect(m_model, &GetInfoModel::changed, this, [this](GetInfoModel::Field field) {
        if (field == GetInfoModel::Field::xattrs)
            rebuild();
    });
    // The signal only tells of later changes, so the list the model holds already is shown by this
    // first call.
    rebuild();
}

QString GetInfoMoreInfoSection::sizeText(qint64 bytes)
{
    return QString::number(bytes) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
}

QToolButton *GetInfoMoreInfoSection::disclosure(const QString &name) const
{
    const auto group = m_groups.constFind(name);
    return group == m_groups.cend() ? nullptr : group->toggle;
}

// isHidden looks at the label's own flag and not at its ancestors, so an open preview is found
// even before the window is on screen.
QLabel *GetInfoMoreInfoSection::preview(const QString &name) const
{
    const auto group = m_groups.constFind(name);
    return group == m_groups.cend() || !group->preview || group->preview->isHidden() ? nullptr : group->preview;
}

// The name is noted even when no row carries it, so an attribute that turns up in a later list
// starts open.
void GetInfoMoreInfoSection::setExpanded(const QString &name, bool open)
{
    if (open)
        m_expanded.insert(name);
    else
        m_expanded.remove(name);
    const auto group = m_groups.find(name);
    if (group != m_groups.end())
        showGroup(*group, open);
}

void GetInfoMoreInfoSection::showGroup(Group &group, bool open)
{
    group.toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    if (group.toggle->isChecked() != open) {
        // setChecked emits toggled, which would lead back into setExpanded. After a click the
        // button already has the right state and this branch is skipped; it serves calls from code
        // and from rebuild.
        const QSignalBlocker quiet(group.toggle);
        group.toggle->setChecked(open);
    }
    // The label is made once and then only hidden or shown, so a row that is never opened costs no
    // label.
    if (open && !group.preview) {
        auto *preview = new QLabel(group.text, group.box);
        preview->setObjectName(QStringLiteral("xattrPreview"));
        preview->setTextFormat(Qt::PlainText); // a stranger's value is never markup
        preview->setWordWrap(true);
        preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        preview->setFont(PelkFont::mono(preview->font(), 10));
        preview->setMargin(8);
        preview->setAutoFillBackground(true);
        GetInfoSectionParts::setFaintFill(preview);
        group.box->layout()->addWidget(preview);
        group.preview = preview;
    }
    if (group.preview)
        group.preview->setVisible(open);
}

void GetInfoMoreInfoSection::rebuild()
{
    // The map goes first, because its pointers lead to widgets that the loop below deletes at
    // once.
    m_groups.clear();
    // A layout item does not own its widget, so both are deleted; the row's button and labels go
    // with the box. takeAt returns null on an empty layout, which ends the loop.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<XattrEntry> &entries = m_model->xattrs();
    if (entries.isEmpty()) {
        // The caption sits in the same layout as the rows would, so the next rebuild removes it
        // like any row.
        m_listLayout->addWidget(GetInfoSectionParts::caption(QStringLiteral("No extended attributes"), m_list));
        return;
    }
    for (const XattrEntry &entry : entries) {
        auto *box = new QWidget(m_list);
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(0, 0, 0, 0);
        boxColumn->setSpacing(4);
        auto *label = new QHBoxLayout;
        auto *toggle = new QToolButton(box);
        toggle->setObjectName(QStringLiteral("xattr:") + entry.name);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setAutoRaise(true);
        toggle->setText(entry.name);
        toggle->setFont(PelkFont::monoMicro(toggle->font()));
        toggle->setCheckable(true);
        toggle->setAccessibleName(entry.name);
        const QString name = entry.name;
        connect(toggle, &QToolButton::toggled, this, [this, name](bool on) { setExpanded(name, on); });
        label->addWidget(toggle);
        label->addStretch(1);
        QLabel *size = GetInfoSectionParts::caption(sizeText(entry.size), box);
        size->setFont(PelkFont::caption2(size->font()));
        label->addWidget(size);
        boxColumn->addLayout(label);
        m_listLayout->addWidget(box);
        Group &group = m_groups[name];
        group = Group{box, toggle, nullptr, entry.preview};
        // A new button is unchecked. For a remembered name this checks it without a signal and
        // makes the preview; for the others it only sets the arrow.
        showGroup(group, m_expanded.contains(name));
    }
}

} // namespace Pelk
