/*
 * Turns clipboard change signals into a newest-first list of texts. The constructor only counts
 * changes; once start() has set the timer going, poll() compares that count with the one it last
 * handled and reads the clipboard when they differ. An offer has to pass recordableText() before
 * record() puts it in the list. copyBack() takes the other way round: it writes to the clipboard,
 * then brings the handled count up to date and records the text itself.
 */
#include "ClipboardHistory.h"

#include "Models/FileActions/FilePasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <algorithm>

namespace Pelk {

namespace {

// What KDE's and KeePassXC's password managers put beside a password they copy.
const QString passwordManagerHintType = QStringLiteral("x-kde-passwordManagerHint");

bool isSecret(const QMimeData *offer)
{
    return offer->formats().contains(passwordManagerHintType) && offer->data(passwordManagerHintType) == "secret";
}

// UTF-8 size without converting a text that is plainly under or over the limit.
bool isLarger(const QString &text, qsizetype bytes)
{
    if (text.size() > bytes)
        return true;
    // A UTF-16 unit becomes at least one and at most three UTF-8 bytes. With the 1,048,576 byte
    // limit, texts up to 349,525 units pass here unconverted, and only those between that and the
    // limit are really encoded.
    if (text.size() * 3 <= bytes)
        return false;
    return text.toUtf8().size() > bytes;
}

} // namespace

ClipboardHistory::ClipboardHistory(QClipboard *clipboard, Clock clock, QObject *parent)
    : QObject(parent)
    , m_clipboard(clipboard ? clipboard : QGuiApplication::clipboard())
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    // What is on the clipboard now is not news: only changes from here on count.
    connect(m_clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            ++m_changeCount;
    });
}

void ClipboardHistory::start()
{
    if (m_running)
        return;
    m_running = true;
    m_timer = new QTimer(this);
    m_timer->setInterval(pollMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &ClipboardHistory::poll);
    m_timer->start();
}

void ClipboardHistory::poll()
{
    if (m_changeCount == m_lastChangeCount)
        return;
    // Updated whether or not the text is then recorded, so a refused offer is not read again on
    // the next tick.
    m_lastChangeCount = m_changeCount;
    if (const std::optional<QString> text = recordableText(m_clipboard->mimeData(QClipboard::Clipboard)))
        record(*text);
}

std::optional<QString> ClipboardHistory::recordableText(const QMimeData *offer)
{
    if (!offer || !offer->hasText() || isSecret(offer))
        return std::nullopt;
    QString text = offer->text();
    if (text.isEmpty() || isLarger(text, largestText))
        return std::nullopt;
    return text;
}

void ClipboardHistory::record(const QString &text)
{
    if (text.isEmpty())
        return;
    // Removing the equal entry first keeps texts distinct and stops a repeat from pushing out the
    // oldest entry.
    const auto same = std::find_if(m_entries.cbegin(), m_entries.cend(), [&text](const Entry &entry) { return entry.text == text; });
    if (same != m_entries.cend())
        m_entries.erase(same);
    m_entries.prepend(Entry{QUuid::createUuid(), text, m_clock()});
    if (m_entries.size() > limit)
        m_entries.resize(limit);
    Q_EMIT entriesChanged();
}

void ClipboardHistory::setEntries(const QList<Entry> &entries)
{
    if (entries == m_entries)
        return;
    m_entries = entries;
    Q_EMIT entriesChanged();
}

void ClipboardHistory::copyBack(const QString &text)
{
    FilePasteboard::writeText(*m_clipboard, text);
    m_lastChangeCount = m_changeCount;
    record(text);
}

} // namespace Pelk
