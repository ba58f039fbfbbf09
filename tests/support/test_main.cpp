// The main of every test executable: "--class Name" runs one registered class, otherwise all run.
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "core/background_pool.h"
#include "ui/wheel_guard.h"
#include "ui/plain_text.h"

#include <QApplication>
#include <QTest>
#include <QThreadPool>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <map>
#include <string>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace testsupport {
namespace {
std::map<std::string, TestFactory> &tests()
{
    static std::map<std::string, TestFactory> t;
    return t;
}
} // namespace

namespace {
// A crash prints where it happened before the process dies, so an intermittent one in a loaded
// run leaves a trace in the test's log.
void printCrashTrace(int signal)
{
    void *frames[64];
    const int count = backtrace(frames, 64);
    const char header[] = "\n*** crashed; stack:\n";
    (void)!write(STDERR_FILENO, header, sizeof header - 1);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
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
    std::signal(SIGSEGV, testsupport::printCrashTrace);
    std::signal(SIGBUS, testsupport::printCrashTrace);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("QuorvaneTests"));
    QApplication::setApplicationName(QStringLiteral("QuorvaneTests"));
    // As in the application: the wheel over an unfocused control in a scrolling page scrolls it.
    ui::installScrollWheelGuard();
    // As the application does at start: labels and tooltips never read backend text as markup.
    ui::installTextGuards();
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
    // Work still queued on the pools or waiting for deletion finishes while the application and
    // the test's statics are alive, not during their destruction.
    core::backgroundPool()->waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (ran == 0) {
        std::fprintf(stderr, "No test class named %s\n", qPrintable(only));
        return 1;
    }
    // Qt's own service threads (the bus connection manager among them) may still be delivering an
    // event while the application object and the library's statics are torn down, which crashes
    // now and then after every test has passed: the result is final here, so leave without it.
    std::fflush(stdout);
    std::fflush(stderr);
#if defined(__SANITIZE_ADDRESS__)
    // _Exit skips LeakSanitizer's check at exit (tools/sanitize.sh): it runs here, and ends the
    // process with its own failure when something leaked.
    __lsan_do_leak_check();
#endif
    std::_Exit(failures == 0 ? 0 : 1);
}
