#include "TestRegistry.h"

#include "Archives/ArchiveError.h"
#include "Models/AppState/SheetState.h"
#include "Views/Sheets/SheetHost.h"

#include <QLabel>
#include <QTest>
#include <QTextLayout>
#include <QTextOption>

using namespace Pelk;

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
            + QString(90, QLatin1Char('n')) + QStringLiteral(".tar.gz” couldn’t be read.");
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

        // Laid out in what the toast shows, breaking between words where it can and inside a
        // word only where it must, every line fits its width and all of them its height.
        const int margin = toast->margin();
        const QRect shown = toast->contentsRect().marginsRemoved(QMargins(margin, margin, margin, margin));
        QTextLayout layout(message, toast->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal height = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(shown.width());
            QVERIFY2(line.naturalTextWidth() <= shown.width(), qPrintable(message.mid(line.textStart(), line.textLength())));
            height += line.height();
        }
        layout.endLayout();
        QVERIFY2(height <= shown.height(), qPrintable(QStringLiteral("%1 > %2").arg(height).arg(shown.height())));
        // A short message keeps a short toast: it is as wide as its text, not the window.
        if (message.size() < 60)
            QVERIFY(toast->width() < windowWidth / 2);
    }
};

PELK_TEST_CLASS(ToastTest)
#include "ToastTest.moc"
