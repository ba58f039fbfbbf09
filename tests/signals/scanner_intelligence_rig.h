#pragma once
// What the Scanner Intelligence tests share: platform doubles, the fake backend serving
// /dashboard/scanner-intelligence, a signed-in session, the signals API on a client bound to it,
// the scanner's shared coin and a shown window.
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "core/json.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "platform/test_doubles.h"
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"
#include "signals/signals_api.h"
#include "widget_kit/shared_symbol_selection.h"
#include "widget_kit/widget_preference_keys.h"

#include <QVBoxLayout>
#include <QWidget>

#include <memory>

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

struct ScannerIntelligenceRig : testsupport::ScreenFixture {
    sig::SignalsApi api{client, [this] { return session.publicKey().value_or(QString()); }};
    settings::ColorPreferences colors{*doubles.preferences};
    widget_kit::SharedSymbolSelection shared{widget_kit::SharedSymbolSelection::Kind::ScannerWithDetail};

    explicit ScannerIntelligenceRig(QSize size = QSize(1280, 800))
        : testsupport::ScreenFixture(testsupport::sessionScreen(size))
    {
        settings::ColorConventionScope::install(window.get(), &colors);
        window->show();
    }
    ~ScannerIntelligenceRig() { window.reset(); }  // the screens before the services they hold

    void signIn(bool admin = false)
    {
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        profile.timezone = QStringLiteral("Asia/Kuala_Lumpur");
        profile.isAdmin = admin;
        ScreenFixture::signIn(profile, QStringLiteral("tok-scanner"));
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
