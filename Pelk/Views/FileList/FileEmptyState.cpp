#include "FileEmptyState.h"

#include "Platform/ChordText.h"
#include "Platform/DesktopTerms.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pelk {

// The reason's symbol, large and light, in the tertiary colour.
class EmptyStateSymbol : public QWidget
{
public:
    explicit EmptyStateSymbol(QWidget *parent) : QWidget(parent) { setFixedSize(46, 46); }
    void setSymbol(PelkSymbol::Name name)
    {
        m_name = name;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        PelkSymbol::paint(&painter, QRectF(4, 4, 38, 38), m_name, PelkColor::tertiary(palette()), 0.9);
    }

private:
    PelkSymbol::Name m_name = PelkSymbol::Name::tray;
};

namespace {
constexpr qint64 commandBit = 1;
constexpr qint64 optionBit = 4;

void colourLabel(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}
} // namespace

PelkSymbol::Name FileEmptyState::Reason::symbol() const
{
    switch (kind) {
    case Kind::filterHidEverything: return PelkSymbol::Name::magnifyingGlass;
    case Kind::permissionNeeded: return PelkSymbol::Name::lockShield;
    case Kind::folderEmpty: return PelkSymbol::Name::tray;
    }
    return PelkSymbol::Name::tray;
}

QString FileEmptyState::Reason::title() const
{
    switch (kind) {
    case Kind::filterHidEverything: return QStringLiteral("No matches");
    case Kind::permissionNeeded: return QStringLiteral("Pelk needs access to ") + payload;
    case Kind::folderEmpty: return QStringLiteral("Nothing here yet");
    }
    return {};
}

QString FileEmptyState::Reason::subtitle() const
{
    switch (kind) {
    case Kind::filterHidEverything:
        return QStringLiteral("Nothing matches \u201C") + payload + QStringLiteral("\u201D in this folder.");
    case Kind::permissionNeeded:
        return DesktopTerms::text(QStringLiteral(
            "macOS protects this folder. Grant Pelk access in Settings \u2192 Privacy and we won't ask again."));
    case Kind::folderEmpty:
        return QStringLiteral("Drop files here to copy them in, or press ") + ChordText::chord(optionBit | commandBit, QStringLiteral("N"))
            + QStringLiteral(" for a new file. ") + ChordText::chord(commandBit, QStringLiteral("K"))
            + QStringLiteral(" opens the command palette.");
    }
    return {};
}

FileEmptyState::FileEmptyState(const Reason &reason, QWidget *parent)
    : QWidget(parent)
    , m_reason(reason)
    , m_symbol(new EmptyStateSymbol(this))
    , m_title(new QLabel(this))
    , m_subtitle(new QLabel(this))
    , m_button(new QPushButton(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addWidget(m_subtitle, 0, Qt::AlignHCenter);
    layout->addSpacing(4); // a little more room above the button
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    m_title->setFont(PelkFont::title3(font()));
    m_title->setAlignment(Qt::AlignCenter);
    m_subtitle->setFont(PelkFont::caption(font()));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    m_subtitle->setMaximumWidth(380);
    m_symbol->setAccessibleName(QString()); // decoration only
    m_button->setVisible(false);
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    refresh();
}

void FileEmptyState::setReason(const Reason &reason)
{
    m_reason = reason;
    refresh();
}

void FileEmptyState::setAction(const QString &title, std::function<void()> action)
{
    m_actionTitle = title;
    m_action = std::move(action);
    refresh();
}

QString FileEmptyState::titleText() const
{
    return m_title->text();
}

QString FileEmptyState::subtitleText() const
{
    return m_subtitle->text();
}

void FileEmptyState::refresh()
{
    m_symbol->setSymbol(m_reason.symbol());
    m_title->setText(m_reason.title());
    m_subtitle->setText(m_reason.subtitle());
    colourLabel(m_title, PelkColor::secondary(palette()));
    colourLabel(m_subtitle, PelkColor::tertiary(palette()));
    const bool hasAction = !m_actionTitle.isEmpty() && m_action;
    m_button->setText(m_actionTitle);
    m_button->setVisible(hasAction);
    // Read as one element: the title and the line of help together.
    setAccessibleName(m_reason.title());
    setAccessibleDescription(m_reason.subtitle());
}

} // namespace Pelk
