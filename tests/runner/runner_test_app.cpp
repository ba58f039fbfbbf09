#include "runner/runner_test_app.h"

#include "engine/engine.h"
#include "platform/method_channel.h"

#include <QWidget>

extern "C" int quorvane_app_main(const QvAppStartInfo *info);

namespace {

RunnerTestApp g_app;

int testEntry(const QvAppStartInfo *info)
{
    g_app.info = *info;
    g_app.started = true;
    if (g_app.startCode != 0)
        return g_app.startCode;
    // The real entry point, given a scratch view: its channel glue stays, its screens never start
    // because their queued start goes with the scratch view.
    QvAppStartInfo scratchInfo = *info;
    {
        QWidget scratch;
        scratchInfo.view = &scratch;
        const int rc = quorvane_app_main(&scratchInfo);
        if (rc != 0)
            return rc;
    }
    if (g_app.rootReadyAtStart)
        g_app.reportRoot();
    return 0;
}

} // namespace

RunnerTestApp &RunnerTestApp::install()
{
    g_app = RunnerTestApp{};
    QvEngineSetTestEntryPoint(testEntry);
    return g_app;
}

void RunnerTestApp::uninstall()
{
    QvEngineSetTestEntryPoint(nullptr);
    platform::MethodChannel::setInvoker(nullptr);
}
