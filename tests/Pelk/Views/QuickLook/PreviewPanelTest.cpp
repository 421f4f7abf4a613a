#include "../../../PelkCore/Previews/PreviewSamples.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/FileNameCodec.h"
#include "Platform/PelkError.h"
#include "Views/QuickLook/PreviewImageView.h"
#include "Views/QuickLook/PreviewKindRenderer.h"
#include "Views/QuickLook/PreviewPanel.h"
#include "Views/QuickLook/PreviewTextView.h"
#include "Views/Sheets/ListSheetParts.h"
#include "Views/Sheets/PreviewOverlay.h"
#include "Models/AppState/SheetState.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPromise>
#include <QFutureWatcher>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace Pelk;
using namespace std::chrono_literals;

namespace {

const QString timedOutText = QString::fromUtf8(
    "Preview timed out after 5s \u2014 the file may be unreadable or QuickLook stalled.");

// Generations the test holds: each call of the panel's generator is a promise the test keeps
// and settles when it likes, with the token the panel gave.
struct HeldGenerations
{
    struct Call
    {
        QUrl url;
        CancellationToken token;
        std::shared_ptr<QPromise<PreviewKind>> promise;
    };
    std::vector<Call> calls;

    PreviewPanel::Generator generator()
    {
        return [this](const QUrl &url, qint64, const CancellationToken &token) {
            auto promise = std::make_shared<QPromise<PreviewKind>>();
            promise->start();
            calls.push_back({url, token, promise});
            return promise->future();
        };
    }
    void settle(size_t call, const PreviewKind &kind)
    {
        calls.at(call).promise->addResult(kind);
        calls.at(call).promise->finish();
    }
    // True once a settled call's end has come through the event loop: the panel, whose wait
    // on it began first, has taken it by then.
    bool delivered(size_t call)
    {
        QFutureWatcher<PreviewKind> watcher;
        QSignalSpy finished(&watcher, &QFutureWatcherBase::finished);
        watcher.setFuture(calls.at(call).promise->future());
        return finished.wait(10000);
    }
};

// A panel on url, shown, whose generations the test holds, with the given time limit.
std::unique_ptr<PreviewPanel> heldPanel(HeldGenerations &held, const QUrl &url, std::chrono::milliseconds limit)
{
    auto panel = std::make_unique<PreviewPanel>(url);
    panel->setGenerator(held.generator());
    panel->setTimeLimit(limit);
    panel->resize(400, 300);
    panel->show();
    return panel;
}

// A widget that records the keys that reach it from its children.
class KeyRecorder : public QWidget
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
};

QString errorShown(const PreviewPanel &panel)
{
    return panel.errorView()->isVisibleTo(&panel) && panel.loadError() ? panel.errorView()->description() : QString();
}

void pressEscape(QWidget *target)
{
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &override);
    QTest::keyClick(target, Qt::Key_Escape);
}

} // namespace

class PreviewPanelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Through the real service: the progress before the first load, then the preview under the
    // file's name.
    void showsTheFile()
    {
        m_tree.makeFile(QStringLiteral("notes.txt"), "first line\nsecond line\n");
        PreviewPanel panel(m_tree.url(QStringLiteral("notes.txt")));
        QVERIFY(panel.showsProgress()); // before the first load: never an empty area
        QVERIFY(!panel.isLoading());
        panel.resize(500, 400);
        panel.show(); // a fast service may have answered already: the progress is the held tests'
        QTRY_VERIFY(panel.renderer());
        QVERIFY(!panel.showsProgress());
        QCOMPARE(panel.title(), QStringLiteral("notes.txt"));
        QCOMPARE(panel.renderer()->textView()->lines().plainText(1), QStringLiteral("second line"));
        QVERIFY(!panel.closeButton());
    }

    // How a held generation's end shows: a preview, the service's own error, an end without a
    // result, or the time limit; whatever comes after the verdict changes nothing.
    void outcomes_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("error");
        QTest::newRow("a preview in time") << "kind" << QString();
        QTest::newRow("the service fails") << "failure" << "The file could not be read.";
        QTest::newRow("no result") << "empty" << "Preview cancelled";
        QTest::newRow("the limit wins") << "late" << timedOutText;
    }
    void outcomes()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, error);
        HeldGenerations held;
        // Only the late row races the limit; the others settle with the limit far away, so a
        // loaded machine never turns them into a timeout.
        const auto shown = heldPanel(held, m_tree.url(QStringLiteral("held.txt")),
                                     outcome == QLatin1String("late") ? std::chrono::milliseconds(200ms) : 10min);
        PreviewPanel &panel = *shown;
        QCOMPARE(held.calls.size(), size_t(1));
        QVERIFY(panel.showsProgress());
        auto &promise = *held.calls[0].promise;
        if (outcome == QLatin1String("kind")) {
            held.settle(0, PreviewKind::plainText(QStringLiteral("in time")));
        } else if (outcome == QLatin1String("failure")) {
            promise.setException(std::make_exception_ptr(PelkError(error)));
            promise.finish();
        } else if (outcome == QLatin1String("empty")) {
            promise.finish();
        }
        QTRY_VERIFY(!panel.isLoading());
        QCOMPARE(errorShown(panel), error);
        QCOMPARE(panel.renderer() != nullptr, error.isEmpty());
        QCOMPARE(panel.title(), QStringLiteral("held.txt")); // the header stays
        if (outcome == QLatin1String("late")) {
            QVERIFY(held.calls[0].token.isCancelled()); // the service is told to stop
            held.settle(0, PreviewKind::plainText(QStringLiteral("too late")));
        }
        QVERIFY(held.delivered(0)); // whatever the generation brought has come: nothing more happens
        QCOMPARE(errorShown(panel), error);
        QCOMPARE(panel.kind().has_value(), error.isEmpty());
    }

    // A file of a remote connection is no file the service can read: the panel says so at
    // once, under the file's name, and asks the service for nothing; a local file after it
    // previews as ever.
    void remoteFileSaysWhy()
    {
        HeldGenerations held;
        const QUrl remote(QStringLiteral("pelk-sftp://%1/home/ada/notes.txt").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
        const auto shown = heldPanel(held, remote, 10min);
        PreviewPanel &panel = *shown;
        QCOMPARE(held.calls.size(), size_t(0));
        QVERIFY(!panel.isLoading());
        QCOMPARE(errorShown(panel), PreviewPanel::remoteFileText());
        QVERIFY(!panel.remoteFileText().isEmpty());
        QCOMPARE(panel.title(), QStringLiteral("notes.txt"));
        panel.setURL(m_tree.url(QStringLiteral("local.txt")));
        QCOMPARE(held.calls.size(), size_t(1));
        QCOMPARE(errorShown(panel), QString());
        held.settle(0, PreviewKind::plainText(QStringLiteral("here")));
        QTRY_VERIFY(panel.renderer());
    }

    // A new URL during a load: progress, then only the new file; the old load's token fires and
    // its result, when it comes, is dropped. After a failure, a new URL clears the error at once.
    void urlChanges()
    {
        HeldGenerations held;
        const auto shown = heldPanel(held, m_tree.url(QStringLiteral("a.txt")), 10min);
        PreviewPanel &panel = *shown;
        panel.setURL(m_tree.url(QStringLiteral("b.txt")));
        QCOMPARE(held.calls.size(), size_t(2));
        QVERIFY(held.calls[0].token.isCancelled());
        QVERIFY(!held.calls[1].token.isCancelled());
        QCOMPARE(panel.title(), QStringLiteral("b.txt"));
        held.settle(1, PreviewKind::plainText(QStringLiteral("b")));
        QTRY_VERIFY(panel.renderer());
        held.settle(0, PreviewKind::plainText(QStringLiteral("a")));
        QVERIFY(held.delivered(0));
        QCOMPARE(panel.kind(), PreviewKind::plainText(QStringLiteral("b")));
        QVERIFY(!panel.loadError());

        panel.setTimeLimit(200ms);
        panel.setURL(m_tree.url(QStringLiteral("c.txt")));
        QTRY_COMPARE(errorShown(panel), timedOutText);
        panel.setURL(m_tree.url(QStringLiteral("d.txt")));
        QVERIFY(!panel.loadError());
        QVERIFY(panel.showsProgress());
    }

    // Off the screen the load ends (its token fires) and the panel starts afresh when shown.
    void hidingStartsAfresh()
    {
        HeldGenerations held;
        const auto shown = heldPanel(held, m_tree.url(QStringLiteral("a.txt")), 10min);
        PreviewPanel &panel = *shown;
        held.settle(0, PreviewKind::plainText(QStringLiteral("a")));
        QTRY_VERIFY(panel.renderer());
        panel.hide();
        QVERIFY(!panel.kind());
        panel.show();
        QCOMPARE(held.calls.size(), size_t(2));
        QVERIFY(panel.showsProgress());
        panel.hide();
        QVERIFY(held.calls[1].token.isCancelled());
    }

    // Without a close action there is no button and Escape goes on to the host; with one, one
    // Escape (from the preview's text too) calls it once.
    void closing()
    {
        m_tree.makeFile(QStringLiteral("close.txt"), "text\n");
        KeyRecorder host;
        auto *plain = new PreviewPanel(m_tree.url(QStringLiteral("close.txt")), {}, &host);
        host.resize(400, 300);
        plain->resize(400, 300);
        host.show();
        QVERIFY(!plain->closeButton());
        pressEscape(plain);
        QCOMPARE(host.keys, QList<int>{Qt::Key_Escape});

        int closed = 0;
        auto *closable = new PreviewPanel(m_tree.url(QStringLiteral("close.txt")), [&closed] { ++closed; }, &host);
        closable->resize(400, 300);
        closable->show();
        QVERIFY(closable->closeButton());
        QCOMPARE(closable->closeButton()->accessibleName(), QStringLiteral("Close Quick Look"));
        QCOMPARE(closable->closeButton()->accessibleDescription(), QStringLiteral("Dismiss the preview overlay"));
        QTRY_VERIFY(closable->renderer());
        pressEscape(closable->renderer()->textView());
        QCOMPARE(closed, 1);
        QCOMPARE(host.keys.size(), 1);
        closable->closeButton()->click();
        QCOMPARE(closed, 2);
    }

    // The overlay hosts the panel on quickLookURL: the keys go to the preview, Escape clears
    // the URL once, and Space closes it as it opened it.
    void overlay()
    {
        m_tree.makeFile(QStringLiteral("shown.txt"), "one\ntwo\n");
        QWidget window;
        window.resize(800, 600);
        SheetState sheets;
        PreviewOverlay overlay(sheets, &window);
        window.show();
        QSignalSpy changes(&sheets, &SheetState::quickLookURLChanged);
        sheets.setQuickLookURL(m_tree.url(QStringLiteral("shown.txt")));
        QVERIFY(overlay.isVisible());
        QCOMPARE(overlay.panel()->url(), m_tree.url(QStringLiteral("shown.txt")));
        QTRY_VERIFY(overlay.panel()->renderer());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(overlay.panel()->renderer()->textView()));
        pressEscape(QApplication::focusWidget());
        QVERIFY(sheets.quickLookURL().isEmpty());
        QCOMPARE(changes.count(), 2);
        QVERIFY(!overlay.isVisible());

        sheets.setQuickLookURL(m_tree.url(QStringLiteral("shown.txt")));
        QTRY_VERIFY(overlay.panel()->renderer());
        QTRY_VERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(sheets.quickLookURL().isEmpty());
    }

    // Names are text: one that looks like markup shows as it is; one that is not UTF-8 shows
    // with U+FFFD and its picture is read from the file of those very bytes.
    void strangeNames()
    {
        const QString markup = QStringLiteral("<img src=x onerror=alert(1)>.txt");
        m_tree.makeFile(markup, "x\n");
        PreviewPanel named(m_tree.url(markup));
        named.show();
        QCOMPARE(named.title(), markup);
        QTRY_VERIFY(named.renderer());
        for (const QLabel *label : named.findChildren<QLabel *>())
            QVERIFY(label->text().isEmpty() || label->textFormat() == Qt::PlainText);

        const QString raw = m_tree.makeRawFile(QByteArray("caf\xE9.png"), PreviewSamples::image("png", 20, 10));
        PreviewPanel picture(FileNameCodec::fileUrl(raw));
        picture.resize(400, 300);
        picture.show();
        QCOMPARE(picture.title(), QString::fromUtf8("caf\uFFFD.png"));
        QTRY_VERIFY(picture.renderer());
        auto *image = qobject_cast<PreviewImageView *>(picture.renderer()->content());
        QVERIFY(image);
        QTRY_VERIFY(image->hasImage() || image->failed());
        QCOMPARE(image->imageSize(), QSize(20, 10));
    }

    // 200,000 lines: the first rows show, the end is reached, and no widget is made per line.
    void manyLines()
    {
        QByteArray source;
        for (int i = 0; i < 200'000; ++i)
            source += "x = " + QByteArray::number(i) + "  # line\n";
        m_tree.makeFile(QStringLiteral("long.py"), source);
        PreviewPanel panel(m_tree.url(QStringLiteral("long.py")));
        panel.setTimeLimit(10min); // a loaded machine may take long: the limit is not under test here
        panel.resize(600, 500);
        panel.show();
        QTRY_VERIFY_WITH_TIMEOUT(panel.renderer(), 120'000);
        PreviewTextView *view = panel.renderer()->textView();
        QCOMPARE(view->lines().count(), 200'000); // the closing line feed opens no line of its own
        QCOMPARE(view->firstVisibleLine(), 0);
        QVERIFY(view->lastVisibleLine() > 10);
        QVERIFY(panel.findChildren<QWidget *>().size() < 40);
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view->lastVisibleLine(), 199'999);
        QVERIFY(view->firstVisibleLine() > 199'000);
        QTest::keyClick(view, Qt::Key_PageUp);
        QVERIFY(view->lastVisibleLine() < 199'999);
    }

private:
    PelkTest::TempTree m_tree;
};

PELK_TEST_CLASS(PreviewPanelTest)
#include "PreviewPanelTest.moc"
