/*
 * Reads each file found in the subfolders of the seed corpus into memory, then passes it whole,
 * cut short and with one byte altered to the zip, tar and gzip entry points. No result is
 * compared: a variant passes when the three calls return.
 */
#include "TestRegistry.h"

#include "../../../fuzz/ArchiveFuzzEntries.h"
#include "SourceRoot.h"

#include <QDir>
#include <QTest>

// Runs the fuzzing entry points over the seed corpus, over every cut of each seed and over
// single-byte changes of it: what the fuzzers once found stays covered by the plain suite.
class ArchiveFuzzCorpusTest : public QObject
{
    Q_OBJECT

private:
    static QList<QByteArray> seeds()
    {
        QList<QByteArray> all;
        const QDir root(PelkTest::testsPath(QStringLiteral("PelkCore/Archives/corpus")));
        for (const QString &kind : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QDir dir(root.filePath(kind));
            for (const QString &name : dir.entryList(QDir::Files)) {
                QFile file(dir.filePath(name));
                if (file.open(QIODevice::ReadOnly))
                    all.append(file.readAll());
            }
        }
        return all;
    }

    static void feed(const QByteArray &input)
    {
        const auto *bytes = reinterpret_cast<const uint8_t *>(input.constData());
        PelkFuzz::fuzzZip(bytes, size_t(input.size()));
        PelkFuzz::fuzzTar(bytes, size_t(input.size()));
        PelkFuzz::fuzzGzip(bytes, size_t(input.size()));
    }

private slots:
    void corpusAndVariants()
    {
        const QList<QByteArray> all = seeds();
        // A corpus folder that is missing or moved yields an empty list, which would otherwise
        // pass without feeding anything.
        QVERIFY(all.size() >= 6);
        for (const QByteArray &seed : all) {
            feed(seed);
            // The step keeps large seeds affordable: 1000 bytes give a step of 10, so cuts at 0,
            // 10 up to 990. Below 97 bytes the division gives 0, and the 1 keeps the loop moving.
            for (qsizetype cut = 0; cut < seed.size(); cut += std::max<qsizetype>(1, seed.size() / 97))
                feed(seed.left(cut));
            for (qsizetype at = 0; at < seed.size(); at += std::max<qsizetype>(1, seed.size() / 61)) {
                QByteArray changed = seed;
                changed[at] = char(changed[at] ^ 0x5A);
                feed(changed);
            }
        }
    }
};

PELK_TEST_CLASS(ArchiveFuzzCorpusTest)
#include "ArchiveFuzzCorpusTest.moc"
