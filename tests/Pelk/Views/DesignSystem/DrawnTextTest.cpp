#include "ContrastProbe.h"
#include "DrawnText.h"
#include "TestRegistry.h"

#include "Views/DesignSystem/PelkContrast.h"

#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using namespace Pelk;
using namespace PelkTest;

// The measures the painted-text and contrast tests rest on, with whatever fonts the machine
// has: a text is found where and in the colour a person sees it, however it was set.
class DrawnTextTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each drawn as the views draw theirs: in a rectangle, centred on its line, without
    // smoothing. A translucent colour is found as it shows over the white behind it; a text
    // set from the right or the middle starts between two pixels.
    void findsTheTextAsSeen_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("pixelSize");
        const QColor faint(0, 0, 0, 110);
        QTest::newRow("opaque, from the left") << QColor(Qt::black) << int(Qt::AlignLeft) << 13;
        QTest::newRow("translucent, from the left") << faint << int(Qt::AlignLeft) << 11;
        QTest::newRow("translucent, from the right") << faint << int(Qt::AlignRight) << 12;
        QTest::newRow("translucent, in the middle") << faint << int(Qt::AlignHCenter) << 13;
        QTest::newRow("translucent, on a line shorter than the font's") << faint << int(Qt::AlignLeft) << 17;
    }
    void findsTheTextAsSeen()
    {
        QFETCH(QColor, colour);
        QFETCH(int, alignment);
        QFETCH(int, pixelSize);
        const QString text = QStringLiteral("250 bytes / 1 KB \u00B7 25% \u2014 Quarterly figures.ods");
        QFont font;
        font.setPixelSize(pixelSize);
        font.setStyleStrategy(QFont::NoAntialias);
        // Lines 14 pixels tall, as the queue's labels: shorter than most fonts' at 17 pixels.
        const QRect line(7, 9, 480, 14);
        QImage picture = canvas(QSize(500, 40), Qt::white);
        {
            QPainter painter(&picture);
            painter.setFont(font);
            painter.setPen(colour);
            painter.drawText(line, alignment | Qt::AlignVCenter | Qt::TextDontClip, text);
        }
        const std::optional<DrawnText> found = findDrawnText(picture, text, font);
        QVERIFY2(found, "the text is not found");
        QCOMPARE(found->ink, PelkContrast::over(colour, Qt::white).toRgb());
        QCOMPARE(found->ground, QColor(Qt::white));
        QVERIFY(line.contains(found->rect.center()));
        QVERIFY(qAbs(found->line.center().y() - line.center().y()) <= 1);
        // Another text is not found in its place.
        QVERIFY(!findDrawnText(picture, QStringLiteral("250 bytes / 2 KB"), font));
    }

    // A label in a faint colour reads as faint: the probe measures the colour on the screen,
    // not the label's pen, and one in the full colour passes.
    void probeMeasuresTranslucentTextAsSeen()
    {
        for (const bool faint : {true, false}) {
            QWidget window;
            window.setAutoFillBackground(true);
            QPalette palette = window.palette();
            palette.setColor(QPalette::Window, Qt::white);
            window.setPalette(palette);
            auto *layout = new QVBoxLayout(&window);
            auto *label = new QLabel(QStringLiteral("Secondary text"), &window);
            QFont font = label->font();
            font.setStyleStrategy(QFont::NoAntialias);
            label->setFont(font);
            QPalette ink = label->palette();
            ink.setColor(QPalette::WindowText, QColor(0, 0, 0, faint ? 60 : 255));
            label->setPalette(ink);
            layout->addWidget(label);
            window.resize(240, 60);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            const ContrastProbe probe(&window);
            QCOMPARE(probe.measured(), 1);
            QVERIFY2(probe.failures().isEmpty() != faint, qPrintable(probe.report()));
        }
    }
};

PELK_TEST_CLASS(DrawnTextTest)
#include "DrawnTextTest.moc"
