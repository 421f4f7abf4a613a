/*
 * Adds to the elided label a focus ring and copying of the full text, by key or by menu. The copy
 * key takes two steps: event() claims it from the window's shortcuts, then keyPressEvent() does
 * the copy.
 */
#include "WholePathLabel.h"

#include "Models/FileActions/FilePasteboard.h"
#include "Views/DesignSystem/FocusRing.h"
#include "Views/DesignSystem/PlainLabel.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

namespace Pelk {

WholePathLabel::WholePathLabel(QWidget *parent) : MiddleElidedLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::StrongFocus);
    // Ignoring the width hint keeps a long path from widening the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void WholePathLabel::setPath(const QString &path)
{
    setText(path);
    // A tooltip renders text that looks like rich text, so the path is converted first to show as
    // it is.
    setToolTip(plainRichText(path));
    setAccessibleName(path);
    update();
}

void WholePathLabel::copy() const
{
    FilePasteboard::writeText(*QGuiApplication::clipboard(), text());
}

bool WholePathLabel::event(QEvent *event)
{
    // The copy key is the label's while it has the focus, before any command of the window.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        // Accepting the override makes Qt deliver an ordinary key press instead of firing a
        // shortcut; without it keyPressEvent() might not see the key.
        event->accept();
        return true;
    }
    return MiddleElidedLabel::event(event);
}

void WholePathLabel::paintEvent(QPaintEvent *event)
{
    // The text goes first, so the ring lies on top of it.
    MiddleElidedLabel::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        FocusRing::paint(&painter, QRectF(rect()), palette());
    }
}

void WholePathLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    MiddleElidedLabel::keyPressEvent(event);
}

void WholePathLabel::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Copy"), this, &WholePathLabel::copy);
    menu.exec(event->globalPos());
}

} // namespace Pelk
