#pragma once
// What the Scanner Signals tests share: platform doubles, the fake backend serving the scanner
// signals summary, a signed-in session, the signals API on a client bound to it, the scanner's
// shared coin, a linked coin and a shown window.
#include "signal_history_rig.h"
#include "support/screen_fixture.h"

#include "signals/scanner/scanner_signals_services.h"
#include "signals/scanner/scanner_signals_state.h"
#include "signals/scanner/scanner_signals_widget.h"
#include "widget_kit/preference_scope.h"

#include <QTest>

namespace scannersignalstest {

inline const QString kSummaryPath = QStringLiteral("/dashboard/scanner-signals-summary");

inline QByteArray fixture()
{
    return testsupport::FakeBackend::fixture(QStringLiteral("signals/scanner_signals_summary.json"));
}

// The fixture answering for `symbol` with its rows, or `rows` instead.
inline QByteArray replyFor(const QString &symbol, const std::optional<QByteArray> &rows = std::nullopt)
{
    json::Object reply = json::decode(fixture()).as_object();
    reply["symbol"] = json::str(symbol);
    if (rows)
        reply["data"] = json::decode(*rows);
    return json::encode(json::Value(reply));
}

struct ScannerSignalsRig : testsupport::ScreenFixture {
    sig::SignalsApi api{client, [this] { return session.publicKey().value_or(QString()); }};
    settings::ColorPreferences colors{*doubles.preferences};
    widget_kit::SharedSymbolSelection shared{widget_kit::SharedSymbolSelection::Kind::ScannerWithDetail};
    historytest::FixedLinkedCoin linked;

    explicit ScannerSignalsRig(QSize size = QSize(1280, 800))
        : testsupport::ScreenFixture(testsupport::sessionScreen(size))
    {
        linked.enabled = false;
        settings::ColorConventionScope::install(window.get(), &colors);
        window->show();
    }
    ~ScannerSignalsRig() { window.reset(); }  // the screens before the services they hold

    void signIn()
    {
        auth::SessionProfile profile;
        profile.email = QStringLiteral("mei@example.com");
        profile.timezone = QStringLiteral("Asia/Kuala_Lumpur");
        ScreenFixture::signIn(profile, QStringLiteral("tok-scanner-signals"));
    }

    QString key(const char *name) const { return widget_kit::userScopedPrefKey(session, QString::fromLatin1(name)); }
    void store(const char *name, const QString &value) { platform::preferences().setString(key(name), value); }
    std::optional<QString> stored(const char *name) const { return platform::preferences().getString(key(name)); }

    void serve(const QByteArray &body, int delayMs = 0, int status = 200)
    {
        testsupport::FakeResponse response = testsupport::FakeResponse::json(status, body);
        response.delayMs = delayMs;
        backend.on("GET", kSummaryPath, response);
    }

    sig::ScannerSignalsServices services() { return {&api, &session}; }

    widget_kit::HostedWidgetParams params()
    {
        widget_kit::HostedWidgetParams p;
        p.sharedSymbol = &shared;
        p.linkedCoin = &linked;
        return p;
    }

    // The widget in the window; waits until its first load has ended.
    sig::ScannerSignalsWidget *show(widget_kit::HostedWidgetParams p, int loads = 1)
    {
        const int before = backend.countOf(kSummaryPath);
        auto *w = new sig::ScannerSignalsWidget(services(), p, window.get());
        window->layout()->addWidget(w);
        w->show();
        if (!session.token().isEmpty())
            QTest::qWaitFor([&] { return backend.countOf(kSummaryPath) >= before + loads; }, 10000);
        QTest::qWaitFor([w] { return w->state().preferencesLoaded() && !w->state().loading(); }, 10000);
        return w;
    }
};

} // namespace scannersignalstest
