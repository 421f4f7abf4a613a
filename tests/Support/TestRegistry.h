#pragma once

#include <QObject>
#include <QString>

#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace PelkTest {

struct TestClassInfo
{
    QString name;
    std::function<std::unique_ptr<QObject>()> make;
};

std::vector<TestClassInfo> &registeredClasses();

// A piece of a test that must run in a fresh process of its own (as another user, say): the
// runner starts the suite's executable again with "--helper NAME ARGS..." and runs only it.
using TestHelper = std::function<int(const QStringList &arguments)>;
std::map<QString, TestHelper> &registeredHelpers();

struct HelperRegistrar
{
    HelperRegistrar(const char *name, TestHelper helper)
    {
        registeredHelpers().emplace(QString::fromLatin1(name), std::move(helper));
    }
};

struct Registrar
{
    Registrar(const char *name, std::function<std::unique_ptr<QObject>()> make)
    {
        registeredClasses().push_back({QString::fromLatin1(name), std::move(make)});
    }
};

} // namespace PelkTest

// Registers a QtTest class with the suite's runner. Write it at the start of a line after the
// class: the build reads these lines to register one ctest entry per class.
#define PELK_TEST_CLASS(Name)                                                                      \
    static PelkTest::Registrar s_register_##Name(#Name, [] { return std::unique_ptr<QObject>(new Name); });

// Declares a helper: PELK_TEST_HELPER(name) { ...; return exitCode; } with `arguments` in scope.
#define PELK_TEST_HELPER(Name)                                                                     \
    static int pelkHelper_##Name(const QStringList &arguments);                                    \
    static PelkTest::HelperRegistrar s_registerHelper_##Name(#Name, pelkHelper_##Name);           \
    static int pelkHelper_##Name([[maybe_unused]] const QStringList &arguments)
