#include "SourceCode.h"
#include "TestRegistry.h"
#include "SourceRoot.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {

// GCC 12 destroys some temporaries of a co_await expression twice (`co_await cache.get({url,
// hidden})` freed the URL's data while it was still in use), so every value an awaited
// expression hands on is named first (docs/ARCHITECTURE.md, "Async/await"). This reads the
// operand of each co_await as written: names with their template arguments, member access,
// and the calls, subscripts and braced initialisers that follow them. A call's or an
// initialiser's arguments must each be a name (a member, `this`, through `&` or `*`), a name
// handed on with `std::move`, or a number, a character, `true`, `false` or `nullptr`; and no
// call's result may be used further inside the operand (`make(a).run()`). Anything else makes
// or may make a temporary there: a call's result, a constructed or braced value, a string
// literal (a QString made from it), `std::nullopt` (an optional made from it), a literal with a
// unit (`5ms`), a lambda, arithmetic, a cast.
//
// What it cannot see, as it reads no types: a name converted to another type on its way in (a
// `const char *` handed to a `QString` parameter), and default arguments of the awaited call.
//
// The other way round, GCC 12 also destroys the awaited value itself when it initialises a
// member of an aggregate in place (`co_return Whole{co_await read, {}};`), while the member
// goes on holding its bits: a QByteArray's data was released once too often and freed while a
// diff sheet still showed it. So no co_await stands as an element of a braced value: its result
// is named first. A parenthesised aggregate initialisation (`Whole(co_await read, {})`) reads
// as a call here and is not seen.

struct Fault
{
    int line = 0;
    QString what;
};

// The closing bracket of the group opened at `open`, or -1.
qsizetype groupEnd(const QString &code, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++depth;
        else if ((c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) && --depth == 0)
            return i;
    }
    return -1;
}

// The closing '>' of template arguments opened at `open`, or -1 when the '<' is no such thing.
qsizetype templateEnd(const QString &code, qsizetype open)
{
    if (code.mid(open, 2) == QLatin1String("<<") || code.mid(open, 2) == QLatin1String("<="))
        return -1;
    int depth = 0;
    for (qsizetype i = open; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('<'))
            ++depth;
        else if (c == QLatin1Char('>') && --depth == 0)
            return i;
        else if (c == QLatin1Char('(') || c == QLatin1Char('['))
            i = groupEnd(code, i) < 0 ? code.size() : groupEnd(code, i);
        else if (c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char(')') || c == QLatin1Char('&'))
            return -1;
    }
    return -1;
}

// The arguments of a group's inside, split at its own commas.
QStringList argumentsOf(const QString &inside)
{
    QStringList arguments;
    int depth = 0;
    QString current;
    for (qsizetype i = 0; i < inside.size(); ++i) {
        const QChar c = inside[i];
        const bool arrow = c == QLatin1Char('>') && i > 0 && inside[i - 1] == QLatin1Char('-');
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{') || c == QLatin1Char('<'))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}') || (c == QLatin1Char('>') && !arrow))
            --depth;
        if (c == QLatin1Char(',') && depth == 0) {
            arguments << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.trimmed().isEmpty())
        arguments << current.trimmed();
    return arguments;
}

// Whether an argument is a value named before the co_await: no temporary is made of it.
bool isNamed(const QString &argument)
{
    static const QRegularExpression wordsApart(QStringLiteral("\\w\\s+\\w"));
    if (wordsApart.match(argument).hasMatch()) // `new X`, `const_cast ...`
        return false;
    QString text = argument;
    text.remove(QRegularExpression(QStringLiteral("\\s+")));
    // Nothing takes std::nullopt as it is: an optional is made of it for the call.
    if (text == QLatin1String("std::nullopt"))
        return false;
    static const QString name =
        QStringLiteral("(?:::)?[A-Za-z_]\\w*(?:<[\\w:]*>)?(?:(?:::|\\.|->)[A-Za-z_]\\w*(?:<[\\w:]*>)?)*");
    static const QRegularExpression named(QStringLiteral("^(?:[&*]*%1|std::move\\(\\*?%1\\)|[-+]?(?:0[xX][\\da-fA-F']+|\\d[\\d']*(?:\\.\\d*)?(?:[eE][-+]?\\d+)?)[uUlLfF]*|'\\s*'|true|false|nullptr)$")
                                              .arg(name));
    return named.match(text).hasMatch();
}

struct Part
{
    enum class Kind { name, access, group } kind;
    QChar open; // a group's bracket
    QString inside;
};

// The operand of the co_await that ends at `from`, as written.
QList<Part> operandAt(const QString &code, qsizetype from)
{
    static const QRegularExpression word(QStringLiteral("\\G[A-Za-z_]\\w*"));
    QList<Part> parts;
    qsizetype i = from;
    while (i < code.size()) {
        while (i < code.size() && code[i].isSpace())
            ++i;
        const QString two = code.mid(i, 2);
        if (two == QLatin1String("::") || two == QLatin1String("->") || (i < code.size() && code[i] == QLatin1Char('.'))) {
            parts.append({Part::Kind::access, {}, {}});
            i += code[i] == QLatin1Char('.') ? 1 : 2;
        } else if (const QRegularExpressionMatch m = word.match(code, i); m.hasMatch()
                   && (parts.isEmpty() || parts.last().kind == Part::Kind::access)) {
            i = m.capturedEnd();
            qsizetype next = i;
            while (next < code.size() && code[next].isSpace())
                ++next;
            if (next < code.size() && code[next] == QLatin1Char('<') && templateEnd(code, next) > 0)
                i = templateEnd(code, next) + 1;
            parts.append({Part::Kind::name, {}, {}});
        } else if (i < code.size() && QStringLiteral("([{").contains(code[i]) && groupEnd(code, i) > 0) {
            const qsizetype end = groupEnd(code, i);
            parts.append({Part::Kind::group, code[i], code.mid(i + 1, end - i - 1)});
            i = end + 1;
        } else {
            break;
        }
    }
    return parts;
}

QStringList faultsOfOperand(const QList<Part> &parts)
{
    if (parts.isEmpty())
        return {QStringLiteral("an operand this check cannot read")};
    QStringList faults;
    for (qsizetype p = 0; p < parts.size(); ++p) {
        const Part &part = parts.at(p);
        if (part.kind != Part::Kind::group)
            continue;
        if (p == 0 && part.open == QLatin1Char('['))
            faults << QStringLiteral("a lambda");
        for (const QString &argument : argumentsOf(part.inside)) {
            if (!isNamed(argument))
                faults << QStringLiteral("`%1`").arg(argument.simplified());
        }
        // A call's result that the operand goes on using is a temporary of its own.
        if (p + 1 < parts.size() && part.open != QLatin1Char('['))
            faults << QStringLiteral("a result used further");
    }
    return faults;
}

// Whether the co_await at `at` is an element of a braced value (an initialiser, not a block):
// the innermost bracket around it is a '{' that no block header ends before.
bool inBracedValue(const QString &code, qsizetype at)
{
    int depth = 0;
    qsizetype open = at - 1;
    for (; open >= 0; --open) {
        const QChar c = code[open];
        if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}'))
            ++depth;
        else if ((c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) && depth-- == 0)
            break;
        else if (c == QLatin1Char(';') && depth == 0)
            return false; // a statement of a block
    }
    if (open < 0 || code[open] != QLatin1Char('{'))
        return false;
    // A block follows a condition, a parameter list, a lambda's captures, a statement, a label,
    // a keyword or a trailing return type; anything else before the brace names a value's type
    // or hands the braces on (`=`, `co_return`, a call's '(' or ',').
    static const QRegularExpression blockHeader(
        QStringLiteral("(?:[)\\];{}:]|(?<!\\w)(?:else|try|do|const|noexcept|override|final|mutable)|->[\\w\\s:<>,*&]*)\\s*$"));
    const qsizetype from = std::max<qsizetype>(open - 200, 0);
    return !blockHeader.match(code.mid(from, open - from)).hasMatch();
}

// Every co_await of a source whose operand makes a temporary, or whose result initialises a
// braced value in place, with its line.
QList<Fault> faultsIn(const QString &source)
{
    const QString code = PelkTest::codeOnly(source);
    static const QRegularExpression await(QStringLiteral("(?<!\\w)co_await(?!\\w)\\s*[*&]?"));
    QList<Fault> faults;
    for (auto it = await.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QStringList found = faultsOfOperand(operandAt(code, m.capturedEnd()));
        if (inBracedValue(code, m.capturedStart()))
            found << QStringLiteral("its result as an element of a braced value");
        if (!found.isEmpty())
            faults.append({int(code.left(m.capturedStart()).count(QLatin1Char('\n'))) + 1, found.join(QStringLiteral(", "))});
    }
    return faults;
}

} // namespace

// No co_await of the product, its tests or its benchmarks makes a temporary: the sources are
// read, and every awaited expression must hand on named values only.
class AwaitTemporariesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theReaderSeesEveryTemporary_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("faults");
        QTest::newRow("named arguments") << "co_await f(a, b.c, d->e, *p, &x, this, Kind::value);" << 0;
        QTest::newRow("moved, numbers and flags") << "co_await run<Error>(std::move(request), 3, -1, 0.5, true, nullptr, 'x');" << 0;
        QTest::newRow("a moved task") << "const X x = co_await std::move(task);" << 0;
        QTest::newRow("a pointer to a member") << "co_await qCoro(&watcher, &QFutureWatcherBase::finished, left);" << 0;
        QTest::newRow("a task's value through a pointer") << "told = co_await *derivation.told;" << 0;
        QTest::newRow("a call's result") << "co_await app->openRemote(ConnectionStore::makeConnection(resolved));" << 1;
        QTest::newRow("a call's result, templated call")
            << "ProcessResult result =\n    co_await RemoteToolRunner::runClassifiedOnPool<SFTPError>(std::move(request), classifierFor(m_credentials));"
            << 1;
        QTest::newRow("a braced value") << "co_await cache.get({url, hidden});" << 1;
        QTest::newRow("a constructed value") << "co_await f(a, QString());" << 1;
        QTest::newRow("a string literal") << "co_await f(\"staging\");" << 1;
        QTest::newRow("nothing as an optional") << "co_await put(bucket, marker, std::nullopt);" << 1;
        QTest::newRow("a literal of a unit") << "co_await QCoro::sleepFor(5ms);" << 1;
        QTest::newRow("a lambda") << "co_await WorkPool::run(pool, [x] { return x; });" << 1;
        QTest::newRow("arithmetic") << "co_await f(a + b);" << 1;
        QTest::newRow("a call on a call's result") << "co_await make(a).run(b);" << 1;
        QTest::newRow("an awaiter made in place") << "co_await WaitForItems{state.get()};" << 1;
        QTest::newRow("an awaiter made of a name") << "co_await WaitForItems{state};" << 0;
        QTest::newRow("across lines, in a return") << "co_return co_await f(\n    a,\n    g(b));" << 1;
        QTest::newRow("one fault per co_await") << "co_await f(g(), h()); co_await f(a); co_await k(l());" << 2;
        QTest::newRow("in a comment or a string") << "// co_await f(g());\nconst char *s = \"co_await f(g())\";" << 0;
        QTest::newRow("part of a longer name") << "my_co_await(f(g())); co_awaited(x);" << 0;
        QTest::newRow("a comparison after the operand") << "if (co_await f(a) < limit(b)) {}" << 0;
        QTest::newRow("a result in a returned aggregate") << "co_return DiffReads::Whole{co_await WorkPool::joining(one), {}};" << 1;
        QTest::newRow("a result in a local's braces, not first") << "Two two{1, co_await f(a)};" << 1;
        QTest::newRow("a result in braces after =") << "Whole w = {co_await f(a), 0};" << 1;
        QTest::newRow("a result in braces handed to a call") << "co_return take({co_await f(a), 0});" << 1;
        QTest::newRow("a result in returned braces") << "co_return {co_await f(a)};" << 1;
        QTest::newRow("a named result in braces") << "QByteArray text = co_await f(a);\nco_return Whole{std::move(text), {}};" << 0;
        QTest::newRow("a result handed to a call in braces") << "co_return Whole{make(co_await f(a)), {}};" << 0;
        QTest::newRow("first in a function's block") << "Task<> A::f()\n{\n    co_await f(a);\n}\n" << 0;
        QTest::newRow("first in a branch's block") << "if (x) {\n    co_await f(a);\n} else {\n    co_await f(b);\n}" << 0;
        QTest::newRow("first in a loop's and a try's block") << "for (;;) { co_await f(a); }\ntry { co_await f(b); } catch (...) {}" << 0;
        QTest::newRow("first in a case's block") << "case Kind::a: {\n    co_await f(a);\n}" << 0;
        QTest::newRow("first in a lambda's body") << "auto g = [this]() -> QCoro::Task<> { co_await f(a); };" << 0;
        QTest::newRow("after a statement in a block") << "{ int x = 0; co_await f(a); }" << 0;
    }
    void theReaderSeesEveryTemporary()
    {
        QFETCH(QString, source);
        QFETCH(int, faults);
        const QList<Fault> found = faultsIn(source);
        QStringList described;
        for (const Fault &fault : found)
            described << QStringLiteral("line %1: %2").arg(fault.line).arg(fault.what);
        QVERIFY2(found.size() == faults, qPrintable(described.join(QLatin1Char('\n'))));
    }

    void noAwaitedExpressionMakesATemporary()
    {
        const QString root = PelkTest::sourceRoot();
        const QStringList files = PelkTest::sourceFiles(
            root, {QStringLiteral("Pelk"), QStringLiteral("PelkCore"), QStringLiteral("bench"), QStringLiteral("tests"),
                   QStringLiteral("fuzz")});
        QVERIFY2(files.size() > 1000, "the sources were not found");
        QStringList faults;
        for (const QString &path : files) {
            QFile file(root + QLatin1Char('/') + path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            for (const Fault &fault : faultsIn(QString::fromUtf8(file.readAll())))
                faults << QStringLiteral("%1:%2: %3: name it first").arg(path).arg(fault.line).arg(fault.what);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

PELK_TEST_CLASS(AwaitTemporariesTest)
#include "AwaitTemporariesTest.moc"
