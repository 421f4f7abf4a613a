/*
 * Shows an item's permission bits, or the reason they could not be read. The section has three
 * views in one column, a loading line, a readout with the edit button and an error text, and
 * refresh() picks the one to show from two optionals. A load reads the bits on the I/O pool and
 * ends with one of the optionals set and the other empty, then stores both and calls refresh().
 */
#include "InspectorPermissionsSection.h"

#include "InspectorEmptyState.h"
#include "InspectorPlate.h"
#include "InspectorText.h"

#include "Models/FileOperations/NewItems.h"
#include "Permissions/PermissionsService.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Models/AppState/SheetState.h"
#include "Views/Sheets/SheetWindows.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace Pelk {

InspectorPermissionsSection::InspectorPermissionsSection(QWidget *parent)
    : InspectorSection(parent)
    , m_loading(new InspectorEmptyState(QStringLiteral("Loading…"), this))
    , m_readout(new QWidget(this))
    , m_octal(new QLabel(m_readout))
    , m_symbolic(InspectorText::caption(QString(), m_readout, InspectorText::Tone::secondary))
    , m_edit(InspectorText::smallButton(QStringLiteral("Edit…"), QString(), m_readout))
    , m_errorText(InspectorText::failure(this))
{
    setObjectName(QStringLiteral("inspector.permissions"));
    setAccessibleName(QStringLiteral("Permissions section"));
    QVBoxLayout *column = makeColumn(QStringLiteral("Permissions"));
    column->addWidget(m_loading);
    column->addWidget(m_readout);
    column->addWidget(m_errorText);

    auto *row = new QHBoxLayout(m_readout);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *forms = new QVBoxLayout;
    forms->setSpacing(4);
    auto *badge = new InspectorPlate([](const QPalette &palette) { return PelkColor::withAlpha(PelkColor::quaternary(palette), 0.5); },
                                     4, m_readout);
    auto *badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(8, 3, 8, 3);
    // The label was created on the readout before the badge existed, so it moves to the badge
    // here.
    m_octal->setParent(badge);
    m_octal->setObjectName(QStringLiteral("inspector.permissions.octal"));
    m_octal->setTextFormat(Qt::PlainText);
    m_octal->setFont(PelkFont::monospacedBold(m_octal->font(), 12));
    badgeLayout->addWidget(m_octal);
    // Aligned to the leading edge, the badge keeps to the width of its digits instead of
    // stretching over the column.
    forms->addWidget(badge, 0, Qt::AlignLeading);
    m_symbolic->setObjectName(QStringLiteral("inspector.permissions.symbolic"));
    m_symbolic->setFont(PelkFont::mono(m_symbolic->font(), 11));
    m_symbolic->setTextInteractionFlags(Qt::TextSelectableByMouse);
    forms->addWidget(m_symbolic);
    row->addLayout(forms);
    row->addStretch(1);
    m_edit->setObjectName(QStringLiteral("inspector.permissions.edit"));
    row->addWidget(m_edit, 0, Qt::AlignVCenter);
    m_errorText->setObjectName(QStringLiteral("inspector.permissions.error"));
    // url() is read at the click, not when the button is made, so the sheet opens for the item the
    // section has at that moment.
    connect(m_edit, &QToolButton::clicked, this, [this] { SheetWindows::of(this).setPermissionsURL(url()); });
    refresh();
}

// Shows one view of the three: the loading line while there are neither bits nor an error, the
// readout once there are bits, the error text otherwise. load() clears nothing before it reads, so
// the loading line appears only until the first result; later items keep the previous view until
// their own answer replaces it.
void InspectorPermissionsSection::refresh()
{
    m_loading->setVisible(!m_perms && !m_error);
    m_readout->setVisible(m_perms.has_value());
    m_errorText->setVisible(!m_perms && m_error);
    if (m_perms) {
        m_octal->setText(m_perms->octal());
        m_symbolic->setText(m_perms->symbolic());
    }
    if (m_error)
        m_errorText->setText(*m_error);
}

QCoro::Task<> InspectorPermissionsSection::load(Load load)
{
    QPointer<InspectorPermissionsSection> self(this);
    const QUrl item = load.url;
    // The worker holds a copy of the URL and makes its own service, so it shares nothing with the
    // section. It is given no cancellation token: an overtaken read runs to its end and its answer
    // is dropped below.
    QFuture<PosixPermissions> reading = WorkPool::run(WorkPool::io(), [item] { return PermissionsService().read(item); });
    std::optional<PosixPermissions> perms;
    std::optional<QString> error;
    try {
        perms = co_await WorkPool::joining(reading);
    } catch (...) {
        // Any exception becomes the text to show. The current exception exists only inside the
        // handler, so it has to be described here.
        error = NewItems::describe(std::current_exception());
    }
    // The section may have been deleted, or have moved on to another item, during the await.
    if (!self || !isCurrent(load))
        co_return;
    // Both are assigned, the empty one too, so a success wipes an earlier error and a failure
    // wipes earlier bits.
    m_perms = perms;
    m_error = error;
    refresh();
}

} // namespace Pelk
