/*
 * Makes labels and message boxes show strings literally, by setting the plain format where Qt
 * offers one and by escaping the text where it does not. The label overloads build on each other:
 * text first, then font and fixed colour, then a role handed to PaletteFollower.
 */
#include "PlainLabel.h"

#include "PaletteFollower.h"

#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

namespace Pelk {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Set before the text, so that the label never has to guess whether it is markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent, std::optional<QColor> colour)
{
    QLabel *label = plainLabel(text, parent);
    label->setFont(font);
    if (colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *colour);
        label->setPalette(palette);
    }
    return label;
}

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent, PelkToken colour)
{
    // Three arguments pick the overload with the optional colour, left unset here.
    QLabel *label = plainLabel(text, font, parent);
    PaletteFollower::setRole(label, QPalette::WindowText, colour);
    return label;
}

QString plainRichText(const QString &text)
{
    // Qt's own test: what it would not take for markup it shows as written already.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void showPlainText(QMessageBox *box, const QString &text, const QString &informative)
{
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setInformativeText(plainRichText(informative));
}

} // namespace Pelk
