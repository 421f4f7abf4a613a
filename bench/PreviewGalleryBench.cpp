// pelk-bench preview-gallery KIND [--dark]
// A developer gallery of the preview overlay, for looking at it (and taking screenshots under
// Xvfb): a window whose centre shows the overlay on a sample of KIND, made in a temporary
// folder. KIND: code, markdown, json, yaml, image, image-plain (a picture without properties),
// video, audio, archive, hex, text, empty, timeout (a generation that never ends, the limit
// cut to one second), loading (the same without a limit). Runs until closed.
#include "BenchRegistry.h"

#include <Platform/ProcessRunner.h>
#include <Previews/PreviewService.h>
#include <Views/QuickLook/PreviewPanel.h>
#include <Views/Sheets/PreviewOverlay.h>
#include "Models/AppState/SheetState.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPromise>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

namespace {

using namespace Pelk;

// Creates the file, or empties an existing one first, and is true only if it opened and took every
// byte. Empty data passes as well, since 0 == 0, which the "empty" sample relies on.
bool write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Blocks until ffmpeg ends or two minutes pass. Without ffmpeg on the machine the empty program
// name short-circuits the run to false, so makeSample returns an empty path and the gallery stops
// before opening a window.
bool ffmpeg(const QStringList &arguments)
{
    ProcessRequest request;
    request.program = ProcessRunner::findExecutable(QStringLiteral("ffmpeg"));
    // These go before the caller's arguments, which end with the output path. -y lets ffmpeg
    // overwrite a file instead of asking, a question nobody would answer here.
    request.arguments = QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments;
    request.timeoutMs = 120000;
    return !request.program.isEmpty() && ProcessRunner::runSync(request).succeeded();
}

QImage picture()
{
    // A small landscape: sky, sun and two hills.
    QImage image(640, 400, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 400);
    sky.setColorAt(0, QColor(90, 150, 220));
    sky.setColorAt(1, QColor(200, 225, 245));
    // A new QImage holds uninitialised pixels, so the sky has to cover the whole rectangle before
    // any shape is drawn.
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(250, 210, 80));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(500, 100), 45, 45);
    p.setBrush(QColor(70, 140, 80));
    // Both hills are ellipses centred below the 400-pixel picture, so only their caps show: this
    // one starts at y = 470 - 200 = 270, the next at 500 - 190 = 310 and, drawn later, in front.
    p.drawEllipse(QPointF(160, 470), 330, 200);
    p.setBrush(QColor(50, 115, 65));
    p.drawEllipse(QPointF(520, 500), 300, 190);
    return image;
}

// The sample file of kind in folder; empty when it could not be made.
QString makeSample(const QString &kind, const QString &folder)
{
    const auto path = [&](const char *name) -> QString { return folder + QLatin1Char('/') + QLatin1String(name); };
    if (kind == QLatin1String("code")) {
        const QByteArray source = "import os\n\n# Counts the entries of a folder, hidden ones aside.\n"
                                  "def count(root, limit=0x10):\n    total = 0\n"
                                  "    for name in os.listdir(root):\n        if name.startswith('.'):\n"
                                  "            continue\n        total += len(name) * 3.5  # weight\n"
                                  "    return {\"root\": root, \"total\": total, \"ok\": True}\n\n"
                                  "class Walker:\n    \"\"\"Walks a tree once.\"\"\"\n\n    def __init__(self, root):\n"
                                  "        self.root = root\n        self.seen = set()\n";
        // The source has 17 lines, so four copies give a listing of 68.
        return write(path("count.py"), source.repeated(4)) ? path("count.py") : QString();
    }
    if (kind == QLatin1String("markdown"))
        return write(path("README.md"), "# Pelk\n\nA file manager for **Linux** with [git](https://git-scm.com) "
                                        "built in &amp; a preview of `<every>` file.\n\n## Install\n\n"
                                        "- Debian 12\n- Qt 6\n\n```sh\ncmake -S . -B build\n```\n")
                   ? path("README.md")
                   : QString();
    if (kind == QLatin1String("json"))
        return write(path("package.json"), R"({"name":"pelk","version":"0.4.0","scripts":{"build":"cmake --build build"},"keywords":["files","git"],"private":true,"size":1024})")
                   ? path("package.json")
                   : QString();
    // The indentation is tabs, which YAML forbids, and the first value has extra spaces, so this
    // shows what the preview makes of untidy input.
    if (kind == QLatin1String("yaml"))
        return write(path("ci.yaml"), "name:   build\non:\n\tpush:\n\t\tbranches: [main]\njobs:\n\tbuild:\n\t\truns-on: debian-12\n")
                   ? path("ci.yaml")
                   : QString();
    // Both kinds write the same PNG; they differ only in the generator that previewGallery sets
    // for "image-plain".
    if (kind == QLatin1String("image") || kind == QLatin1String("image-plain"))
        return QImageWriter(path("hills.png"), "png").write(picture()) ? path("hills.png") : QString();
    if (kind == QLatin1String("video"))
        return ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("testsrc=d=59.9:s=1920x1080:r=10"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                       QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
                       QStringLiteral("yuv420p"), path("clip.mp4")})
                   ? path("clip.mp4")
                   : QString();
    // 3725 seconds is 1 h 2 min 5 s, so the duration runs past an hour, while 8 kbit/s keeps the
    // audio near 3.7 MB.
    if (kind == QLatin1String("audio"))
        return ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=3725:sample_rate=8000"),
                       QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("8k"), path("talk.m4a")})
                   ? path("talk.m4a")
                   : QString();
    // The length is explicit because a QByteArray made from a plain literal ends at the first zero
    // byte, here after five bytes. The eight bytes only begin a ZIP entry: the central directory
    // that lists an archive's entries is absent.
    if (kind == QLatin1String("archive"))
        return write(path("sources.zip"), QByteArray("PK\x03\x04\x14\0\0\0", 8)) ? path("sources.zip") : QString();
    if (kind == QLatin1String("hex")) {
        // The literal is split after \x7F because E is a hex digit and would otherwise be read as
        // part of the escape.
        QByteArray bytes = QByteArray("\x7F" "ELF\x02\x01\x01\0", 8);
        // 37 is odd, so the pattern passes through all 256 byte values before it repeats: 0, 37,
        // 74 and so on, with i = 7 giving 259 % 256 = 3. With the header the file has 608 bytes.
        for (int i = 0; i < 600; ++i)
            bytes += char(i * 37 % 256);
        return write(path("program"), bytes) ? path("program") : QString();
    }
    // The angle brackets and the ampersand would vanish or change if the text were taken for HTML,
    // so they show whether it is displayed literally.
    if (kind == QLatin1String("text"))
        return write(path("notes.txt"), "Shopping\n\n- bread <fresh>\n- coffee & milk\n\n"
                                        "A long line that wraps because it goes on and on past the edge of the panel, "
                                        "as prose does when nobody breaks it by hand.\n")
                   ? path("notes.txt")
                   : QString();
    // "timeout" and "loading" need a file only to have a URL to open; heldForever never looks at
    // it.
    if (kind == QLatin1String("empty") || kind == QLatin1String("timeout") || kind == QLatin1String("loading"))
        return write(path("empty.txt"), {}) ? path("empty.txt") : QString();
    // An unknown kind ends like a failed sample, so the caller reports both with the same message.
    return {};
}

// A generation nobody ends, so the panel shows its progress or its time limit.
QFuture<PreviewKind> heldForever(const QUrl &, qint64, const CancellationToken &)
{
    // Destroying an unfinished QPromise cancels and finishes its future, which would end the wait,
    // so each one is kept until the process exits. They sit behind shared_ptr because QPromise
    // cannot be copied. The list has no lock, so calls must not overlap.
    static QList<std::shared_ptr<QPromise<PreviewKind>>> held;
    held.append(std::make_shared<QPromise<PreviewKind>>());
    held.last()->start();
    return held.last()->future();
}

// Returns a future that is already finished, holding an image result with no properties. The
// result stays in the state shared with the future, so the local promise may go out of scope.
QFuture<PreviewKind> withoutProperties(const QUrl &url, qint64 maxBytes, const CancellationToken &token)
{
    Q_UNUSED(url);
    Q_UNUSED(maxBytes);
    Q_UNUSED(token);
    QPromise<PreviewKind> promise;
    promise.start();
    promise.addResult(PreviewKind::imageWithEXIF(std::nullopt, {}));
    promise.finish();
    return promise.future();
}

int previewGallery(const QStringList &arguments)
{
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: preview-gallery code|markdown|json|yaml|image|image-plain|video|audio|archive|hex|"
                             "text|empty|timeout|loading [--dark]\n");
        return 2;
    }
    // The kind must come first: with "--dark code" the kind is "--dark", for which there is no
    // sample.
    const QString kind = arguments.at(0);
    if (arguments.contains(QLatin1String("--dark"))) {
        // Fusion draws its controls from the palette, whereas a platform style may ignore some of
        // these colours.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(36, 36, 38));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Base, QColor(28, 28, 30));
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::Button, QColor(50, 50, 52));
        dark.setColor(QPalette::ButtonText, Qt::white);
        QApplication::setPalette(dark);
    }
    // Static, so the sample outlives the event loop below and is removed when the process exits
    // normally.
    static QTemporaryDir folder;
    const QString sample = makeSample(kind, folder.path());
    if (sample.isEmpty()) {
        std::fprintf(stderr, "no sample for %s\n", qPrintable(kind));
        return 2;
    }
    // On the heap because WA_DeleteOnClose deletes the window when it closes; its child widgets go
    // with it. Closing the last window also ends exec() under Qt's default setting.
    auto *window = new QWidget;
    window->setWindowTitle(QStringLiteral("Preview gallery: ") + kind);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(1100, 760);
    auto *column = new QVBoxLayout(window);
    column->addWidget(new QLabel(QStringLiteral("Files of %1").arg(folder.path()), window), 0, Qt::AlignTop);
    auto *sheets = new SheetState(window);
    // The overlay works on the same SheetState that receives the URL below, and it is not added to
    // the column layout.
    auto *overlay = new PreviewOverlay(*sheets, window);
    // The generator and the time limit are replaced before the URL is set, so that they are in
    // place when the preview is asked for. "timeout" takes both changes, "loading" only the
    // generator.
    if (kind == QLatin1String("timeout") || kind == QLatin1String("loading"))
        overlay->panel()->setGenerator(heldForever);
    if (kind == QLatin1String("timeout"))
        overlay->panel()->setTimeLimit(std::chrono::seconds(1));
    if (kind == QLatin1String("image-plain"))
        overlay->panel()->setGenerator(withoutProperties);
    window->show();
    // This is the only place where the sample reaches the overlay, by way of the shared state.
    sheets->setQuickLookURL(QUrl::fromLocalFile(sample));
    return qApp->exec();
}

} // namespace

// A new kind needs a branch in makeSample and its name both here and in the usage message of
// previewGallery.
PELK_BENCH_WIDGETS_COMMAND(previewGallery, "preview-gallery",
                           "code|markdown|json|yaml|image|image-plain|video|audio|archive|hex|text|empty|timeout|loading [--dark]",
                           previewGallery)
