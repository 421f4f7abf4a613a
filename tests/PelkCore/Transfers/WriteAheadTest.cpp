#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/WriteAhead.h"

#include <QTest>

#include <memory>

using namespace Pelk;
using namespace PelkTest;

class WriteAheadTest : public QObject
{
    Q_OBJECT

private slots:
    // While it stands it writes out again and again (a move's copy is on its way to disk before
    // the copy ends); going, it stops at once, also where there is nothing it could write.
    void writesOutUntilItGoes_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("a folder") << true;
        QTest::newRow("a folder that is not there") << false;
    }
    void writesOutUntilItGoes()
    {
        QFETCH(bool, folderExists);
        TempTree tree;
        tree.makeFile(QStringLiteral("copy/a.txt"), QByteArray(64 * 1024, 'a'));
        auto writing = std::make_unique<WriteAhead>(tree.path(folderExists ? QStringLiteral("copy") : QStringLiteral("gone")));
        if (folderExists) {
            QTRY_VERIFY_WITH_TIMEOUT(writing->passes() >= 2, 60000);
        } else {
            QCOMPARE(writing->passes(), 0);
        }
        writing.reset(); // returns: its thread ended
    }
};

PELK_TEST_CLASS(WriteAheadTest)
#include "WriteAheadTest.moc"
