#include "TestRegistry.h"

#include "Archives/ArchiveError.h"
#include "Models/AppState/SheetState.h"
#include "Views/Sheets/SheetHost.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <map>

using namespace Pelk;

namespace {

// The ink of text in rect of image: how far each pixel is lighter than the commonest grey.
qint64 ink(const QImage &image, const QRect &rect)
{
    std::map<int, qint64> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[qGray(image.pixel(x, y))];
    }
    const auto background = std::max_element(counts.begin(), counts.end(),
                                             [](const auto &a, const auto &b) { return a.second < b.second; })->first;
    qint64 sum = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            sum += std::max(0, qGray(image.pixel(x, y)) - background);
    }
    return sum;
}

// How much of its text the label shows: the ink of its picture against the ink of the same
// text drawn on one line with room to spare (a cut word leaves part of its ink out).
double shownShare(QLabel *label)
{
    const int inset = label->margin() / 2; // inside the rounded corners
    const qint64 shown = ink(label->grab().toImage(), label->rect().marginsRemoved(QMargins(inset, inset, inset, inset)));
    const QFontMetrics metrics(label->font());
    QImage whole(metrics.horizontalAdvance(label->text()) + 40, metrics.height() + 20, QImage::Format_RGB32);
    whole.fill(QColor(40, 40, 40));
    QPainter painter(&whole);
    painter.setFont(label->font());
    painter.setPen(Qt::white);
    painter.drawText(20, 10 + metrics.ascent(), label->text());
    painter.end();
    return double(shown) / double(ink(whole, whole.rect()));
}

} // namespace

// The window's message toast (Extract Here's failures, drops onto a folder they are already in)
// shows its whole text: it grows to hold every line, and a word wider than the toast may be
// (an archive's long name, a member's path) breaks inside rather than being cut at its edge.
class ToastTest : public QObject
{
    Q_OBJECT

private slots:
    void wholeTextIsShown_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("windowWidth");
        const QString member = QStringLiteral("photos/2024/IMG_20240817_153012_HDR_PANORAMA_FINAL_EDITED_VERSION_FOR_PRINT.jpeg");
        const QString damaged = QStringLiteral("Extract failed: ")
            + ArchiveError::corruptedArchive(QStringLiteral("crc mismatch")).inMember(member).message();
        const QString archive = QStringLiteral("Extract failed: The archive “")
            + QString(160, QLatin1Char('n')) + QStringLiteral(".tar.gz” couldn’t be read.");
        QString sentence;
        for (int i = 0; i < 12; ++i)
            sentence += QStringLiteral("Pelk couldn’t extract every item of the archive into this folder. ");
        QTest::newRow("a short message") << QStringLiteral("Already in this folder \u2014 nothing to move.") << 800;
        QTest::newRow("a long sentence") << sentence.trimmed() << 800;
        QTest::newRow("a member's long path") << damaged << 800;
        QTest::newRow("a long archive name") << archive << 800;
        QTest::newRow("a narrow window") << damaged << 360;
    }
    void wholeTextIsShown()
    {
        QFETCH(QString, message);
        QFETCH(int, windowWidth);
        SheetState sheets;
        QWidget window;
        window.resize(windowWidth, 600);
        auto *centre = new QWidget(&window);
        centre->resize(windowWidth, 600);
        window.show();
        SheetHost host(sheets, &window, centre);

        sheets.setToastMessage(message);
        QLabel *toast = host.toast();
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->text(), message);
        QVERIFY2(window.rect().contains(toast->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(toast->x())
                                                                             .arg(toast->y()).arg(toast->width()).arg(toast->height())));

        // All of its text is drawn: none of a long word is cut at the toast's edge.
        const double share = shownShare(toast);
        QVERIFY2(share > 0.98, qPrintable(QString::number(share)));
        // A short message keeps a short toast: it is as wide as its text, not the window.
        if (message.size() < 60)
            QVERIFY(toast->width() < windowWidth / 2);
    }
};

PELK_TEST_CLASS(ToastTest)
#include "ToastTest.moc"
