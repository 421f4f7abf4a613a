#include "DiffSheetParts.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include "Git/GitError.h"
#include "Platform/FileNameCodec.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pelk::DiffSheetParts {

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent, std::optional<QColor> colour)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    if (colour)
        setTextColour(label, *colour);
    return label;
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QPushButton *smallButton(const QString &text, const QString &help, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFont(PelkFont::caption(parent->font()));
    button->setToolTip(help);
    button->setAutoDefault(false);
    return button;
}

QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const GitError &error) {
        return error.kind() == GitError::Kind::commandFailed ? error.stderrText() : error.message();
    } catch (const PelkError &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    }
}

QString plainToolTip(const QString &text)
{
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QVBoxLayout *titleBlock(QLabel *&title, QLabel *&subtitle, QWidget *header)
{
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    QFont headline = PelkFont::body(header->font(), 13);
    headline.setWeight(QFont::DemiBold);
    title = plainLabel(QString(), headline, header);
    subtitle = plainLabel(QString(), PelkFont::caption(header->font()), header, PelkColor::secondary(header->palette()));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    return titles;
}

QString lastComponent(const QUrl &url)
{
    QString path = FileNameCodec::display(FileNameCodec::localPath(url));
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 || path.size() == 1 ? path : path.mid(slash + 1);
}

QWidget *centredPage(QWidget *parent, int margin)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(margin, margin, margin, margin);
    column->addStretch();
    column->addStretch();
    return page;
}

void addCentred(QWidget *page, QWidget *widget)
{
    auto *column = static_cast<QVBoxLayout *>(page->layout());
    column->insertWidget(column->count() - 1, widget, 0, Qt::AlignHCenter);
}

QWidget *spinner(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(80, 8);
    bar->setAccessibleName(QStringLiteral("Loading"));
    return bar;
}

QWidget *spinnerPage(QWidget *parent, int margin)
{
    QWidget *page = centredPage(parent, margin);
    addCentred(page, spinner(page));
    return page;
}

QWidget *failureRow(QLabel *&text, const QFont &font, QWidget *parent, bool red)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *symbol = new QLabel(row);
    const QColor colour = PelkColor::system(PelkColor::System::red, row->palette());
    const int size = QFontMetrics(font).height();
    symbol->setPixmap(PelkSymbol::icon(PelkSymbol::Name::exclamationTriangleFill, colour, size).pixmap(size, size));
    line->addWidget(symbol, 0, Qt::AlignTop);
    text = plainLabel(QString(), font, row, red ? std::optional<QColor>(colour) : std::nullopt);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(text, 1);
    return row;
}

QColor rowBackground(ParsedDiffLine::Kind kind, const QPalette &palette)
{
    using Kind = ParsedDiffLine::Kind;
    switch (kind) {
    case Kind::addition: return PelkColor::withAlpha(PelkColor::system(PelkColor::System::green, palette), 0.18);
    case Kind::deletion: return PelkColor::withAlpha(PelkColor::system(PelkColor::System::red, palette), 0.18);
    case Kind::hunkHeader: return PelkColor::withAlpha(PelkColor::system(PelkColor::System::blue, palette), 0.10);
    default: return {};
    }
}

} // namespace Pelk::DiffSheetParts
