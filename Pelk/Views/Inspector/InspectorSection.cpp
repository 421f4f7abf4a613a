/*
 * Runs loads for one item at a time so that the newest alone counts: reload() cancels the previous
 * token, takes a new generation and awaits the subclass's load(). setURL() reaches it for the
 * first item or a changed one.
 */
#include "InspectorSection.h"

#include "InspectorSectionHeader.h"

#include "Platform/Logging.h"

#include <QPointer>
#include <QVBoxLayout>

namespace Pelk {

InspectorSection::InspectorSection(QWidget *parent) : QWidget(parent) {}

InspectorSection::~InspectorSection()
{
    m_cancel.cancel();
}

QCoro::Task<> InspectorSection::setURL(QUrl url)
{
    // m_shown lets the first call load even when url is empty and so equal to the initial m_url.
    if (m_shown && url == m_url)
        co_return;
    m_url = std::move(url);
    m_shown = true;
    QCoro::Task<> loading = reload();
    co_await loading;
}

QCoro::Task<> InspectorSection::reload()
{
    m_cancel.cancel();
    m_cancel = CancellationSource();
    const Load next{m_url, m_loads.begin(), m_cancel.token()};
    // The section may be deleted while load() is suspended, so no member is touched afterwards
    // until self is checked.
    QPointer<InspectorSection> self(this);
    ++m_running;
    QCoro::Task<> loading = load(next);
    try {
        co_await loading;
    } catch (const std::exception &failure) {
        // A load reports its own failures in place; one that escapes still ends the load.
        qCWarning(lcInspector) << "inspector load of" << next.url << "failed:" << failure.what();
    }
    if (!self)
        co_return;
    --m_running;
    if (isCurrent(next))
        Q_EMIT loaded();
}

QVBoxLayout *InspectorSection::makeColumn(const QString &title, int spacing)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->addWidget(new InspectorSectionHeader(title, nullptr, this));
    return column;
}

} // namespace Pelk
