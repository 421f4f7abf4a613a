// A server's words reach the views as text: the reason a folder cannot be read, a failure's
// sentence, a tooltip, a message box. Qt takes any text that looks like markup for rich text
// unless told otherwise, so an error page could draw a heading of its own choosing and a link
// that goes elsewhere; every place shows the characters as they are.
#include "DrawnText.h"
#include "TestRegistry.h"

#include "Views/DesignSystem/PlainLabel.h"
#include "Views/FileList/FileListStates.h"

#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

using namespace Pelk;
using namespace PelkTest;

namespace {

const QString kPage = QStringLiteral("<h1>Session expired</h1> <a href=\"https://evil.example/\">Sign in</a> again");

// What a place that reads rich text shows of `text`: its characters, markup read as Qt reads it.
QString shownBy(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

} // namespace

class ServerWordsAsWrittenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The reason is drawn as the characters it holds: its markup's first tag stands where a
    // rich text would have drawn a heading or a link instead (looked for at the start of a
    // line, where the text stands at a whole pixel), in the label's own font, in the picture a
    // person sees (the label's colour is translucent).
    void aReasonIsDrawnAsWritten_data()
    {
        QTest::addColumn<bool>("bar");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("drawn");
        const QString heading = QStringLiteral("<h1>Session expired</h1> sign in again");
        const QString link = QStringLiteral("<a href=\"https://evil.example/\">Sign in</a> again");
        QTest::newRow("a heading in the view of a folder that cannot be read") << false << heading << "<h1>";
        QTest::newRow("a link in the view of a folder that cannot be read") << false << link << "<a";
        QTest::newRow("a heading in the bar over a listing cut short") << true << heading << "<h1>";
        QTest::newRow("a link in the bar over a listing cut short") << true << link << "<a";
    }
    void aReasonIsDrawnAsWritten()
    {
        QFETCH(bool, bar);
        QFETCH(QString, reason);
        QFETCH(QString, drawn);
        QFont font;
        font.setStyleStrategy(QFont::NoAntialias); // each glyph pixel in the text's own colour
        QWidget window;
        QPalette white = window.palette();
        white.setColor(QPalette::Window, Qt::white);
        white.setColor(QPalette::WindowText, Qt::black);
        window.setPalette(white);
        window.setAutoFillBackground(true);
        window.setFont(font);
        auto *column = new QVBoxLayout(&window);
        if (bar) {
            auto *message = new ActionMessageBar(&window);
            message->setMessage(reason);
            column->addWidget(message);
        } else {
            auto *view = new FileListErrorView(&window);
            view->setMessage(reason);
            column->addWidget(view);
            // Centred, a line starts between pixels; from the left edge it starts at one.
            for (QLabel *label : view->findChildren<QLabel *>())
                label->setAlignment(Qt::AlignLeft);
        }
        window.resize(1200, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<QLabel *> labels = window.findChildren<QLabel *>();
        const auto shown = std::find_if(labels.begin(), labels.end(), [&reason](QLabel *label) { return label->text() == reason; });
        QVERIFY2(shown != labels.end(), "no label holds the reason");
        const QRect area((*shown)->mapTo(&window, QPoint()), (*shown)->size());
        QVERIFY2(findDrawnText(seenPicture(&window), drawn, (*shown)->font(), area),
                 qPrintable(QStringLiteral("“%1” was not found drawn in the reason's label").arg(drawn)));
    }

    // Where Qt offers no plain form (a tooltip, a message box's informative text) the text is
    // escaped; a text Qt would not take for markup stays as it is.
    void richTextPlacesShowTheTextAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("an error page") << kPage;
        QTest::newRow("a name with a tag") << QStringLiteral("report <b>final</b>.pdf");
        QTest::newRow("lines and spaces") << QStringLiteral("<i>first</i>\n  second  line");
        QTest::newRow("references") << QStringLiteral("<p>caf&eacute; &amp; &lt;tea&gt;</p>");
        QTest::newRow("plain") << QStringLiteral("/srv/files/a < b.txt");
    }
    void richTextPlacesShowTheTextAsWritten()
    {
        QFETCH(QString, text);
        QCOMPARE(shownBy(plainRichText(text)), text);
        if (!Qt::mightBeRichText(text))
            QCOMPARE(plainRichText(text), text);

        QMessageBox box;
        showPlainText(&box, text, text);
        QCOMPARE(box.textFormat(), Qt::PlainText);
        QCOMPARE(box.text(), text);
        QCOMPARE(shownBy(box.informativeText()), text);
    }
};

PELK_TEST_CLASS(ServerWordsAsWrittenTest)
#include "ServerWordsAsWrittenTest.moc"
