#include "TestRegistry.h"

#include "Sizes/SizesArena.h"
#include "Sizes/SizesNode.h"

#include <QTest>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace Pelk;

namespace {

struct Range
{
    const std::byte *start;
    size_t size;
};

} // namespace

// A size tree's memory: every piece a cursor hands out lies inside one of the arena's blocks,
// nodes aligned, no two pieces sharing a byte, however the requests fall against the ends of
// the blocks. Only the addresses are checked: a piece outside its block is never written to.
class SizesArenaTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void piecesLieInsideTheirBlocks_data()
    {
        // A positive number asks for that many bytes, a negative one for that many nodes.
        QTest::addColumn<QList<qsizetype>>("requests");
        const auto first = qsizetype(SizesArena::firstBlockSize);
        QTest::newRow("bytes to the block's last three, then a node") << QList<qsizetype>{first - 3, -1, -1};
        QTest::newRow("bytes to the block's end, then nodes") << QList<qsizetype>{first, -2, 5};
        // A block made to fit an odd number of bytes ends unaligned: a node does not fit after them.
        QTest::newRow("bytes larger than a block, then a node") << QList<qsizetype>{first * 2 + 3, -1, -1};
        QTest::newRow("nodes larger than any block") << QList<qsizetype>{7, -qsizetype(SizesArena::largestBlockSize / sizeof(SizesNode)) - 5, 3};
        QList<qsizetype> mixed;
        for (qsizetype i = 0; i < 3000; ++i)
            mixed << (i % 4 == 0 ? -(i % 9) - 1 : (i * 37) % 251 + 1);
        QTest::newRow("3,000 of odd sizes") << mixed;
    }

    void piecesLieInsideTheirBlocks()
    {
        QFETCH(QList<qsizetype>, requests);
        SizesArena arena;
        std::vector<Range> pieces;
        {
            SizesArena::Cursor cursor(arena);
            for (const qsizetype request : requests) {
                const size_t size = request > 0 ? size_t(request) : size_t(-request) * sizeof(SizesNode);
                const auto *start = request > 0 ? reinterpret_cast<std::byte *>(cursor.bytes(size_t(request)))
                                                : reinterpret_cast<std::byte *>(cursor.nodes(size_t(-request)));
                if (request < 0)
                    QCOMPARE(reinterpret_cast<std::uintptr_t>(start) % alignof(SizesNode), 0u);
                pieces.push_back({start, size});
            }
        }
        const SizesArena::Blocks blocks = arena.takeBlocks();
        for (const Range &piece : pieces) {
            const bool inside = std::ranges::any_of(blocks, [&piece](const SizesArena::Block &block) {
                return piece.start >= block.bytes.get() && piece.start + piece.size <= block.bytes.get() + block.size;
            });
            QVERIFY2(inside, "a piece outside every block");
        }
        std::ranges::sort(pieces, {}, &Range::start);
        for (size_t i = 1; i < pieces.size(); ++i)
            QVERIFY2(pieces[i - 1].start + pieces[i - 1].size <= pieces[i].start, "two pieces share bytes");
        QVERIFY(arena.takeBlocks().empty()); // the blocks went to the caller
    }

    void namesAreCopiedWithTheirNul()
    {
        SizesArena arena;
        SizesArena::Cursor cursor(arena);
        const QByteArray name("caf\xe9 name");
        const QByteArrayView copy = cursor.copy(name);
        QCOMPARE(copy, QByteArrayView(name));
        QVERIFY(copy.data() != name.constData());
        QCOMPARE(copy.data()[copy.size()], '\0');
        QCOMPARE(cursor.copy({}).size(), 0);
    }
};

PELK_TEST_CLASS(SizesArenaTest)
#include "SizesArenaTest.moc"
