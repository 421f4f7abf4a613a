#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace PelkTest {

struct TestClassInfo
{
    QString name;
    std::function<std::unique_ptr<QObject>()> make;
};

std::vector<TestClassInfo> &registeredClasses();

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
