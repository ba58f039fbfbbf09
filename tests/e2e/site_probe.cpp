// Starts the real quorvane_app against a small backend on 127.0.0.1 (through the test-hook
// environment variable), waits until its window takes the company name that the backend's site
// information gives, closes it the way a window manager would, and checks the exit code.
//   e2e_site_probe <bundle>
#include <QCoreApplication>

#include "e2e_support.h"

#include <cstdio>

namespace {

const char kCompany[] = "Probe Desk";

// GET /app-site-info with the company's site information; everything else 404.
e2e::Answer siteAnswer(const e2e::SeenRequest &r)
{
    e2e::Answer a;
    if (r.path == "/app-site-info") {
        a.status = "200 OK";
        a.body = QByteArray("{\"company_name\":\"") + kCompany + "\",\"languages\":[\"en\",\"ms\"]}";
    }
    return a;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: e2e_site_probe <bundle>\n");
        return 2;
    }
    e2e::LoopbackBackend backend(siteAnswer);
    if (!backend.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "FAIL: no loopback port\n");
        return 1;
    }
    e2e::RunningApp app;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(backend.serverPort());
    const auto configure = [&](QProcessEnvironment &env) { env.insert(QStringLiteral("QUORVANE_TEST_BACKEND_URL"), base); };
    if (const QString failed = e2e::startProgram(app, QString::fromLocal8Bit(argv[1]), QString(), configure, kCompany, QSize());
        !failed.isEmpty())
        return app.fail(qPrintable(failed));
    if (!backend.find("GET", "/app-site-info"))
        return app.fail("the site information was not requested");
    // The root handles the close (prevent-close is on once the root runs) and then ends the program.
    if (const QString failed = e2e::closeProgram(app); !failed.isEmpty())
        return app.fail(qPrintable(failed));
    std::printf("PASS: site information reached the window title, closed, exit code 0\n");
    return 0;
}
