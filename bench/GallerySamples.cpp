/*
 * Supplies the gallery's file list from one fixed table of samples. The constructor writes a few
 * real files into a temporary folder, and makeModel() turns each table row into a model item
 * carrying the entry, its ready-made texts and its git state. Files and rows are linked by name
 * alone: a row may have no file behind it, and its size comes from the table and not from the
 * disk. makeModel() also records the names in row order, which is what rowNamed() searches, so it
 * has to run first.
 */
#include "GallerySamples.h"

#include "Filesystem/FileEntry.h"
#include "Git/GitFileEntry.h"
#include "Platform/ProcessRunner.h"
#include "Views/FileList/FileListRoles.h"
#include "Views/FileList/FileRowTexts.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardItemModel>

#include <optional>

using namespace Pelk;

namespace {
// One row of the list. An empty optional leaves the matching role unset, which is different from
// zero: "Empty Folder" has a count of 0, while "Uncounted" has none. index and workTree must be
// given together, because makeModel() reads workTree whenever index is set.
struct Sample
{
    const char *name;
    qint64 size;
    bool folder;
    int ageDays;   // modification date this many days ago
    // Hour of the modification time; makeModel() always adds 41 minutes.
    int hour;
    std::optional<int> count = std::nullopt;
    std::optional<qint64> calculated = std::nullopt;
    std::optional<GitFileStatus> index = std::nullopt;
    std::optional<GitFileStatus> workTree = std::nullopt;
    bool remote = false;
};

using S = GitFileStatus;
// The values are matched to the fields by position, so a new field belongs at the end of Sample or
// every row has to change. Row order here is row order in the list. Names that makeFiles() also
// writes must be spelled the same in both places.
const Sample samples[] = {
    {"Documents", 0, true, 0, 9, 12},
    {"node_modules", 0, true, 3, 14, 412, 1'240'000'000},
    {"Empty Folder", 0, true, 40, 10, 0},
    {"Uncounted", 0, true, 400, 8},
    {"sunset.png", 845'000, false, 1, 18},
    {"diagram.jpg", 120'500, false, 2, 11, std::nullopt, std::nullopt, S::added, S::unmodified},
    {"report.pdf", 2'480'000, false, 5, 16},
    {"clip.mp4", 18'300'000, false, 20, 12},
    {"main.cpp", 14'200, false, 0, 8, std::nullopt, std::nullopt, S::unmodified, S::modified},
    {"new_feature.cpp", 3'100, false, 0, 7, std::nullopt, std::nullopt, S::added, S::unmodified},
    {"old_module.cpp", 0, false, 9, 9, std::nullopt, std::nullopt, S::deleted, S::unmodified},
    {"renamed_header.h", 900, false, 1, 9, std::nullopt, std::nullopt, S::renamed, S::unmodified},
    {"scratch.txt", 230, false, 0, 6, std::nullopt, std::nullopt, S::untracked, S::untracked},
    {"build.log", 88'000, false, 0, 5, std::nullopt, std::nullopt, S::unmodified, S::ignored},
    {"merge_me.c", 5'400, false, 2, 13, std::nullopt, std::nullopt, S::unmodified, S::conflicted},
    {"clean.txt", 1'200, false, 60, 9},
    {"archive.tar.gz", 48'200'000, false, 120, 10},
    {"DOCKERFILE", 640, false, 4, 15},
    {"README", 3'000, false, 700, 9},
    {"Makefile", 2'200, false, 30, 9},
    {"a rather long file name that keeps going to show how names are shortened in the middle.txt", 512, false, 6,
     9},
    {"ubuntu-24.04-desktop-amd64.iso", 5'900'000'000, false, 15, 20},
    {"remote-folder", 0, true, 2, 10, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
    {"remote-notes.md", 4'200, false, 3, 10, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
};

// Paints a diagonal gradient with a disc on it. save() picks the format from the suffix of the
// path, so the same code writes the PNG and the JPEG.
void writePicture(const QString &path, QSize size, QColor from, QColor to)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    // A new QImage holds undefined pixels, so the fill has to cover all of it before anything else
    // is drawn.
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 230, 140));
    painter.setPen(Qt::NoPen);
    // For 1200 by 800 the centre is (600, 533) and the radius 160.
    painter.drawEllipse(QPoint(size.width() / 2, size.height() * 2 / 3), size.height() / 5, size.height() / 5);
    painter.end();
    image.save(path);
}
} // namespace

GallerySamples::GallerySamples()
{
    makeFiles();
}

// Creates the files that have real content behind their rows. It runs once, from the constructor.
void GallerySamples::makeFiles()
{
    const QString root = m_folder.path();
    writePicture(root + QStringLiteral("/sunset.png"), QSize(1200, 800), QColor(250, 120, 60), QColor(90, 40, 140));
    writePicture(root + QStringLiteral("/diagram.jpg"), QSize(600, 900), QColor(40, 150, 220), QColor(20, 60, 90));
    QPdfWriter pdf(root + QStringLiteral("/report.pdf"));
    QPainter page(&pdf);
    page.setFont(QFont(QStringLiteral("DejaVu Sans"), 28));
    page.drawText(QRect(0, 0, pdf.width(), pdf.height() / 4), Qt::AlignCenter, QStringLiteral("Quarterly report"));
    // The block leaves an eighth of the width free on either side and fills the middle third of
    // the height, clear of the title in the top quarter.
    page.fillRect(QRect(pdf.width() / 8, pdf.height() / 3, pdf.width() * 3 / 4, pdf.height() / 3), QColor(60, 120, 200));
    // Ending the painter completes the PDF file.
    page.end();
    const QString ffmpeg = ProcessRunner::findExecutable(QStringLiteral("ffmpeg"));
    // The video is optional: without ffmpeg, or if it fails, clip.mp4 still has its row but
    // perhaps no usable file.
    if (!ffmpeg.isEmpty()) {
        ProcessRequest request;
        request.program = ffmpeg;
        // One second at 10 frames a second gives ten frames of a generated test picture, so no
        // input file is needed.
        request.arguments = {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=10:duration=1",
                             "-pix_fmt", "yuv420p", "-y", root + QStringLiteral("/clip.mp4")};
        try {
            ProcessRunner::runSync(request);
        } catch (const ProcessError &) {
        }
    }
    // Opening for writing is enough to create these files empty; each temporary QFile closes at
    // once.
    for (const char *name : {"DOCKERFILE", "README", "Makefile", "main.cpp"})
        QFile(root + QLatin1Char('/') + QLatin1String(name)).open(QIODevice::WriteOnly);
}

// The parent owns the new model. The names are cleared first so that their positions match the
// rows of the latest model.
QStandardItemModel *GallerySamples::makeModel(QObject *parent, bool stale)
{
    auto *model = new QStandardItemModel(parent);
    // Read once, so that all rows count their age from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    m_names.clear();
    for (const Sample &sample : samples) {
        FileEntry entry;
        entry.setName(QString::fromUtf8(sample.name));
        entry.setURL(sample.remote ? QUrl(QStringLiteral("sftp://example.org/srv/") + entry.name())
                                  : QUrl::fromLocalFile(m_folder.path() + QLatin1Char('/') + entry.name()));
        entry.setSize(sample.size);
        entry.setDirectory(sample.folder);
        // An age of 1 and an hour of 18 give yesterday at 18:41.
        entry.setModifiedDate(QDateTime(now.date().addDays(-sample.ageDays), QTime(sample.hour, 41)));
        auto *item = new QStandardItem(entry.name());
        item->setData(QVariant::fromValue(entry), FileListRole::Entry);
        item->setData(QVariant::fromValue(FileRowText::make(entry, sample.count, sample.calculated, now)),
                      FileListRole::RowTexts);
        item->setData(!sample.remote, FileListRole::InRepo);
        item->setData(stale, FileListRole::Stale);
        if (sample.count)
            item->setData(*sample.count, FileListRole::FolderItemCount);
        if (sample.calculated)
            item->setData(*sample.calculated, FileListRole::CalculatedFolderSize);
        // The index status stands for the pair, so workTree is read here without a check of its
        // own.
        if (sample.index) {
            GitFileEntry git{entry.url(), *sample.index, *sample.workTree};
            item->setData(QVariant::fromValue(git), FileListRole::GitEntry);
        }
        model->appendRow(item);
        m_names.push_back(entry.name());
    }
    return model;
}
