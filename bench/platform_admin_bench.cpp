// The platform administration lists at 1280 x 800, each over a reply of 20,000 rows from the fake
// backend (list_bench_rig.h).
//   BM_ApiServersList/20000, BM_AppReleasesList/20000, BM_DeviceInstallationsList/20000: from the
//     decoded reply handed over on the UI thread to the painted window, the rows in view built.
//     Goal 100 ms.
//   BM_ApiServersScroll/20000, BM_AppReleasesScroll/20000, BM_DeviceInstallationsScroll/20000: one
//     wheel notch down the list, the rows coming into view built and the window painted. Goal well
//     under 16 ms.
#include "list_bench_rig.h"

#include "api/server_registry.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "platform_admin/api_servers_page.h"
#include "platform_admin/app_releases_page.h"
#include "platform_admin/device_installations_page.h"
#include "settings/app_theme.h"
#include "support/long_lists.h"

#include <QApplication>
#include <QPointer>

namespace platform_admin_bench_parts {

// Times three administration list pages through two shared bodies: one runs from new page to first
// painted frame, the other scrolls a page that is already filled. What differs between pages sits
// in an AdminKind, a pair of callables: serve registers canned replies on the fake backend and
// make builds the page on the rig. A body starts the rig, serves the rows and only then makes the
// page, so the replies are in place before the page can ask for them.
struct AdminKind {
    std::function<void(testsupport::FakeBackend &, int rows)> serve;
    std::function<platform_admin::AdminListPage *(list_bench::Rig &)> make;
};

// One registry serves every ApiServersPage made here. As a function-local static it is built on
// the first call, when a benchmark makes a page and the QApplication exists, and it outlives the
// pages.
api::ServerRegistry &benchRegistry()
{
    static api::ServerRegistry registry;
    return registry;
}

AdminKind apiServersKind()
{
    return {[](testsupport::FakeBackend &b, int rows) {
                b.onJson("GET", QStringLiteral("/admin/app-regions"), 200, testsupport::long_lists::apiServers(rows));
            },
            [](list_bench::Rig &r) -> platform_admin::AdminListPage * {
                return new platform_admin::ApiServersPage({r.session, r.client, benchRegistry()});
            }};
}

AdminKind appReleasesKind()
{
    return {[](testsupport::FakeBackend &b, int rows) {
                b.onJson("GET", QStringLiteral("/admin/app-releases"), 200, testsupport::long_lists::appReleases(rows));
                // The row count applies to the releases alone; the companies reply is an empty
                // array.
                b.onJson("GET", QStringLiteral("/admin/companies"), 200, "[]");
            },
            [](list_bench::Rig &r) -> platform_admin::AdminListPage * {
                return new platform_admin::AppReleasesPage({r.session, r.client});
            }};
}

AdminKind deviceInstallationsKind()
{
    return {[](testsupport::FakeBackend &b, int rows) {
                b.onJson("GET", QStringLiteral("/admin/device-installations"), 200, testsupport::long_lists::deviceInstallations(rows));
            },
            [](list_bench::Rig &r) -> platform_admin::AdminListPage * {
                return new platform_admin::DeviceInstallationsPage({r.session, r.client});
            }};
}

// Takes a function that builds the kind rather than a built one, so static registration stores a
// plain pointer and the std::function objects come into being only when the benchmark runs.
void BM_AdminListFirstFrame(benchmark::State &state, AdminKind (*kind)())
{
    list_bench::Rig rig;
    if (!rig.start()) {
        state.SkipWithError("the fake backend did not start");
        return;
    }
    const AdminKind k = kind();
    const int rows = int(state.range(0));
    k.serve(rig.backend, rows);
    // A QPointer turns null when its page is destroyed, so the readiness check below can test it
    // before use.
    QPointer<platform_admin::AdminListPage> page;
    for (auto _ : state) {
        // The first callable makes a fresh page for each iteration. The second decides when it
        // counts as shown: all rows are in the list and at least one row is built.
        const bool shown = rig.firstFrame(
            state, [&] { return (page = k.make(rig)).data(); },
            [&] { return page && page->rowList()->count() == rows && page->rowList()->builtCount() > 0; });
        if (!shown)
            break;
    }
}

void BM_AdminListScroll(benchmark::State &state, AdminKind (*kind)())
{
    list_bench::Rig rig;
    if (!rig.start()) {
        state.SkipWithError("the fake backend did not start");
        return;
    }
    const AdminKind k = kind();
    const int rows = int(state.range(0));
    k.serve(rig.backend, rows);
    // Made once, outside any timed loop, so loading and the first build do not count as scrolling.
    platform_admin::AdminListPage *page = k.make(rig);
    rig.show(page);
    if (!list_bench::Rig::spinUntil([&] { return page->rowList()->count() == rows && page->rowList()->builtCount() > 0; })) {
        state.SkipWithError("the rows were not shown within 20 s");
        return;
    }
    // Handles events left over from the first show, so that they do not land in the first scroll
    // step.
    QCoreApplication::processEvents();
    // The timed loop runs inside scrollStep, which is why the state is handed over.
    rig.scrollStep(state, page->rowList());
}

// With UseManualTime the result is the time reported for each iteration, not the library's clock
// around the loop, and Iterations(5) fixes the number of pages made. Arg(20000) is what
// state.range(0) returns.
BENCHMARK_CAPTURE(BM_AdminListFirstFrame, ApiServersList, apiServersKind)->Name("BM_ApiServersList")->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
// No manual time and no fixed count here: the library times the loop and picks the number of steps
// itself.
BENCHMARK_CAPTURE(BM_AdminListScroll, ApiServersScroll, apiServersKind)->Name("BM_ApiServersScroll")->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AdminListFirstFrame, AppReleasesList, appReleasesKind)->Name("BM_AppReleasesList")->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_AdminListScroll, AppReleasesScroll, appReleasesKind)->Name("BM_AppReleasesScroll")->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AdminListFirstFrame, DeviceInstallationsList, deviceInstallationsKind)->Name("BM_DeviceInstallationsList")->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_AdminListScroll, DeviceInstallationsScroll, deviceInstallationsKind)->Name("BM_DeviceInstallationsScroll")->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace platform_admin_bench_parts

int main(int argc, char **argv)
{
    // Qt reads this variable when the QApplication is constructed, so it must be set first. A
    // value given by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The store goes in before the themes are applied and before any page is built, so code from
    // here on finds it.
    platform::install(std::make_unique<platform::MemoryPreferenceStore>());
    settings::applyAppThemes();
    return runBenchmarks(argc, argv);
}
