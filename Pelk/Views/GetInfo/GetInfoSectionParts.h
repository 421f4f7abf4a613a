#pragma once

#include "FeedbackKind.h"

#include <QString>

#include <exception>
#include <optional>

class QLabel;
class QPalette;
class QPixmap;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace Pelk {

class GetInfoModel;

// The common build of the Get Info sections: a column opening with its GISectionHeader, the
// text styles they use, and the sentence of a failure.
namespace GetInfoSectionParts {

QVBoxLayout *column(QWidget *section, const QString &title, const std::optional<QString> &systemImage, int spacing = 8);
QLabel *caption(const QString &text, QWidget *parent, bool secondary = true);
QLabel *callout(const QString &text, QWidget *parent, bool selectable = false);
QPushButton *smallButton(const QString &title, QWidget *parent);
void setSecondary(QWidget *widget);
// A faint fill behind a widget that paints its background, in the theme of the moment.
void setFaintFill(QWidget *widget);
// A picture as it shows on the palette's window. Some pictures are pale throughout (a white
// sheet of paper), which vanishes on a light surface: such a picture gets a one-pixel rim that
// stands out; a picture that stands out already is given back as it is.
QPixmap legiblePicture(const QPixmap &picture, const QPalette &palette);
// The message of a thrown error as the badge shows it.
QString describe(std::exception_ptr error);

} // namespace GetInfoSectionParts

} // namespace Pelk
