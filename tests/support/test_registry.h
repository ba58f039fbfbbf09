#pragma once
// Test classes register themselves; the shared test main runs the one named by --class.
#include <QObject>
#include <functional>
#include <memory>

namespace testsupport {
using TestFactory = std::function<std::unique_ptr<QObject>()>;
bool registerTest(const char *name, TestFactory factory);
} // namespace testsupport

#define QV_TEST_CLASS(Cls) \
    static const bool qv_registered_##Cls = ::testsupport::registerTest(#Cls, [] { return std::make_unique<Cls>(); });
