// Starts the real quorvane_app against two server regions on 127.0.0.1: the built-in one lists
// both regions but fails its health check, the second is healthy. The program must take the
// second region at start-up, so that its later requests (the site information, whose company
// name becomes the window title) reach the second server and never the first. Then the window is
// closed the way a window manager would, and the exit code checked.
//   e2e_regions_probe <bundle>
#include <QCoreApplication>
#include <QHash>

#include "e2e_support.h"

#include <cstdio>

namespace {

// A region's server: GET requests answered by path from a table; everything else 404.
struct RegionServer {
    QHash<QByteArray, e2e::Answer> answers;
    e2e::LoopbackBackend server{[this](const e2e::SeenRequest &r) { return answers.value(r.path); }};

    QByteArray baseUrl() const { return "http://127.0.0.1:" + QByteArray::number(server.serverPort()); }
    bool asked(const QByteArray &path) const { return server.find("GET", path) != nullptr; }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: e2e_regions_probe <bundle>\n");
        return 2;
    }
    RegionServer first;
    RegionServer second;
    if (!first.server.listen(QHostAddress::LocalHost) || !second.server.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "FAIL: no loopback port\n");
        return 1;
    }
    const QByteArray list = "[{\"region_code\":\"first\",\"display_name\":\"First\",\"base_url\":\"" + first.baseUrl()
        + "\",\"sort_order\":10},{\"region_code\":\"second\",\"display_name\":\"Second\",\"base_url\":\""
        + second.baseUrl() + "\",\"sort_order\":20}]";
    for (RegionServer *region : {&first, &second})
        region->answers.insert("/app-regions", {"200 OK", list});
    first.answers.insert("/health", {"503 Service Unavailable", "{\"status\":\"down\"}"});
    first.answers.insert("/app-site-info", {"200 OK", "{\"company_name\":\"First Region Desk\"}"});
    second.answers.insert("/health", {"200 OK", "{\"status\":\"ok\"}"});
    second.answers.insert("/app-site-info", {"200 OK", "{\"company_name\":\"Second Region Desk\"}"});

    e2e::RunningApp app;
    const QString base = QString::fromLatin1(first.baseUrl());
    const auto configure = [&](QProcessEnvironment &env) { env.insert(QStringLiteral("QUORVANE_TEST_BACKEND_URL"), base); };
    if (const QString failed = e2e::startProgram(app, QString::fromLocal8Bit(argv[1]), QString(), configure, "Second Region Desk", QSize());
        !failed.isEmpty())
        return app.fail("the window never took the company name from the second region");
    if (!first.asked("/app-regions") || !first.asked("/health"))
        return app.fail("the built-in region's list and health were not read");
    if (first.asked("/app-site-info"))
        return app.fail("a later request reached the unhealthy region");
    if (!second.asked("/health") || !second.asked("/app-site-info"))
        return app.fail("the second region was not checked or not used");
    if (const QString failed = e2e::closeProgram(app); !failed.isEmpty())
        return app.fail(qPrintable(failed));
    std::printf("PASS: the unhealthy built-in region was left, later requests reached the second region, exit code 0\n");
    return 0;
}
