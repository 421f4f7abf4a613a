// pelk-bench-bare DIR: a bare QCoreApplication program that lists a folder and prints how many
// entries it holds. It links Qt Core alone, so it is the floor pelk-bench's own start is
// measured against (docs/benchmarks.md): the same folder listed by both, side by side.
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: pelk-bench-bare DIR\n");
        return 2;
    }
    const QStringList names = QDir(arguments.at(1)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    std::printf("%lld\n", qint64(names.size()));
    return 0;
}
