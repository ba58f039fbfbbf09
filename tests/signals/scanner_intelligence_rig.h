#pragma once
// What the Scanner Intelligence tests share: platform doubles, the fake backend serving
// /dashboard/scanner-intelligence, a signed-in session, the signals API on a client bound to it,
// the scanner's shared coin and a shown window.
#include "support/fake_backend.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "auth/session_state.h"
#include "core/endpoints.h"
#include "core/json.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "platform/test_doubles.h"
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"
#include "signals/signals_api.h"
#include "widget_kit/shared_symbol_selection.h"
#include "widget_kit/widget_preference_keys.h"

#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <stdexcept>

namespace intelligencetest {

inline const QString kPath = QStringLiteral("/dashboard/scanner-intelligence");

inline json::Object objectOf(const QByteArray &text)
{
    return json::decode(text).as_object();
}

inline QByteArray fixture(const QString &view)
{
    return testsupport::FakeBackend::fixture(QStringLiteral("signals/scanner_intelligence_") + view + QStringLiteral(".json"));
}

// A reply with a marker, the view and symbol it answers, and a few members merged in.
inline QByteArray replyWith(const QString &view, const QString &symbol, const QByteArray &extra = "{}")
{
    json::Object reply = objectOf(extra);
    reply["view"] = json::str(view);
    reply["symbol"] = json::str(symbol);
    return json::encode(json::Value(reply));
}

struct ScannerIntelligenceRig {
    QTemporaryDir dir;
    platform::TestDoubles doubles = platform::installTestDoubles(dir.filePath(QStringLiteral("preferences.json")));
    testsupport::FakeBackend backend;
    auth::SessionState session;
    api::ApiClient client{[this] { return session.token(); }};
    sig::SignalsApi api{client, [this] { return session.publicKey().value_or(QString()); }};
    settings::ColorPreferences colors{*doubles.preferences};
    widget_kit::SharedSymbolSelection shared{widget_kit::SharedSymbolSelection::Kind::ScannerWithDetail};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

    explicit ScannerIntelligenceRig(QSize size = QSize(1280, 800))
    {
        if (!backend.start())
            throw std::runtime_error("The fake backend cannot listen on loopback");
        endpoints::setTestOverride(endpoints::Service::Backend, backend.baseUrl());
        window->resize(size);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        settings::ColorConventionScope::install(window.get(), &colors);
        window->show();
    }
    ~ScannerIntelligenceRig()
    {
        window.reset();
        endpoints::clearTestOverrides();
        api::clearHooks();
        platform::uninstallAll();
    }

    void signIn(bool admin = false)
    {
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        profile.timezone = QStringLiteral("Asia/Kuala_Lumpur");
        profile.isAdmin = admin;
        session.setProfile(profile);
        session.setToken(QStringLiteral("tok-scanner"));
    }

    void serve(const QByteArray &body, int delayMs = 0, int status = 200)
    {
        testsupport::FakeResponse response = testsupport::FakeResponse::json(status, body);
        response.delayMs = delayMs;
        backend.on("GET", kPath, response);
    }

    QList<testsupport::RecordedRequest> requests() const { return backend.requestsTo(kPath); }

    static QString storedRecord()
    {
        return platform::preferences()
            .getString(QString::fromLatin1(widget_kit::pref::kScannerIntelligencePreferences))
            .value_or(QString());
    }
};

} // namespace intelligencetest
