#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace PelkTest {

// What a person sees of a window, measured: the window is painted, then every text and
// symbol it shows (labels, buttons, fields, menu-bar entries, the rows of its lists) is cut out
// of the picture, and the colour farthest from the cut-out's background (its most frequent
// colour) is taken as the drawn colour. Text must reach 4.5:1 against its background, a
// symbol-only control 3:1. Disabled controls are left out, as the measure leaves them out.
class ContrastProbe
{
public:
    struct Finding
    {
        QString what;  // class, object name and text of the piece
        qreal ratio;
        qreal needed;
    };

    explicit ContrastProbe(QWidget *window);

    const QImage &picture() const { return m_picture; }
    const QList<Finding> &failures() const { return m_failures; }
    int measured() const { return m_measured; }
    // One line per failure, for a test's message.
    QString report() const;

    // The ratio in one rectangle of a picture: its background and the farthest colour from it.
    static qreal measure(const QImage &picture, const QRect &area);

private:
    void visit(QWidget *widget);
    void check(QWidget *widget, const QRect &area, const QString &text, qreal needed);

    QWidget *m_window;
    QImage m_picture;
    QList<Finding> m_failures;
    int m_measured = 0;
};

} // namespace PelkTest
