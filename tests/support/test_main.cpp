// The main of every test executable: "--class Name" runs one registered class, otherwise all run.
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <map>
#include <string>

namespace testsupport {
namespace {
std::map<std::string, TestFactory> &tests()
{
    static std::map<std::string, TestFactory> t;
    return t;
}
} // namespace

bool registerTest(const char *name, TestFactory factory)
{
    tests().emplace(name, std::move(factory));
    return true;
}
} // namespace testsupport

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("QuorvaneTests"));
    QApplication::setApplicationName(QStringLiteral("QuorvaneTests"));
    QStringList args = app.arguments();
    QString only;
    const int at = args.indexOf(QStringLiteral("--class"));
    if (at >= 0 && at + 1 < args.size()) {
        only = args.at(at + 1);
        args.remove(at, 2);
    }
    int failures = 0;
    int ran = 0;
    for (auto &[name, factory] : testsupport::tests()) {
        if (!only.isEmpty() && only != QString::fromStdString(name))
            continue;
        auto test = factory();
        try {
            failures += QTest::qExec(test.get(), args);
        } catch (const testsupport::MissingWidget &) {
            // require() has recorded which key was missing; the class stops there.
            ++failures;
        }
        ++ran;
    }
    if (ran == 0) {
        std::fprintf(stderr, "No test class named %s\n", qPrintable(only));
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
