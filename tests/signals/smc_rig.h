#pragma once
// What the SMC settings tests share: the fake backend keeping the settings document (GET serves
// it, PUT stores and echoes the body), serving the alert history and the setups, a signed-in
// session and the signals API over a client bound to it.
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "core/json.h"
#include "signals/signals_api.h"

namespace smctest {

struct SmcRig : testsupport::ScreenFixture {
    sig::SignalsApi api{client, [] { return QString(); }};
    json::Object document;
    QByteArray history = testsupport::FakeBackend::fixture(QStringLiteral("signals/smc_alert_history.json"));
    QByteArray setups = testsupport::FakeBackend::fixture(QStringLiteral("signals/smc_setups.json"));
    int settingsStatus = 200;
    int historyStatus = 200;
    int putStatus = 200;
    QByteArray putReply = "{}";  // the body of a refused save
    int delayMs = 0;

    SmcRig() : testsupport::ScreenFixture(testsupport::sessionScreen(QSize(1280, 720)))
    {
        document = json::decode(testsupport::FakeBackend::fixture(QStringLiteral("signals/smc_settings.json"))).as_object();
        using testsupport::FakeResponse;
        using testsupport::RecordedRequest;
        backend.onHandler("GET", QStringLiteral("/dashboard/smc/settings"), [this](const RecordedRequest &) {
            FakeResponse r = FakeResponse::json(settingsStatus, settingsStatus == 200 ? json::encode(document) : QByteArray("{}"));
            r.delayMs = delayMs;
            return r;
        });
        backend.onHandler("PUT", QStringLiteral("/dashboard/smc/settings"), [this](const RecordedRequest &request) {
            if (putStatus == 200) {
                const json::Value body = json::decode(request.body);
                for (const auto &entry : body.as_object())
                    document[entry.key()] = entry.value();
            }
            FakeResponse r = FakeResponse::json(putStatus, putStatus == 200 ? request.body : putReply);
            r.delayMs = delayMs;
            return r;
        });
        backend.onHandler("GET", QStringLiteral("/dashboard/smc/alert-history"), [this](const RecordedRequest &) {
            return FakeResponse::json(historyStatus, historyStatus == 200 ? history : QByteArray("{}"));
        });
        backend.onHandler("GET", QStringLiteral("/dashboard/smc/setups"), [this](const RecordedRequest &) {
            FakeResponse r = FakeResponse::json(200, setups);
            r.delayMs = delayMs;
            return r;
        });
    }
    void signIn()
    {
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        profile.timezone = QStringLiteral("Asia/Kuala_Lumpur");
        ScreenFixture::signIn(profile, QStringLiteral("tok-smc"));
    }

    QString timezone() const { return session.timezone(); }
};

// The body of the last PUT of the settings document (empty when none was sent).
inline json::Object lastPut(SmcRig &rig)
{
    const auto puts = rig.backend.requestsTo(QStringLiteral("/dashboard/smc/settings"));
    for (auto it = puts.crbegin(); it != puts.crend(); ++it) {
        if (it->method == "PUT")
            return json::decode(it->body).as_object();
    }
    return {};
}

inline json::Value num(double v) { return json::Value(v); }
inline json::Value text(const char *v) { return json::Value(v); }

} // namespace smctest
