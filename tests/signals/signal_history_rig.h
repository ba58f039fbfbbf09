#pragma once
// What the VIRE Dozazo Rizevazo tests share: platform doubles, the fake backend serving
// /dashboard/scanner-signal-history, a signed-in session, the signals API on a client bound to it,
// the Market Pulse shared coin, the activity state and the refresh ticker on one manual clock, the
// run's overlay flags and a shown window.
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/manual_timer.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "core/json.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "settings/app_activity_state.h"
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"
#include "signals/history/signal_history_services.h"
#include "signals/history/signal_history_state.h"
#include "signals/history/signal_history_visibility.h"
#include "signals/signals_api.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/preference_scope.h"
#include "widget_kit/refresh_ticker.h"
#include "widget_kit/shared_symbol_selection.h"

#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace historytest {

inline const QString kPath = QStringLiteral("/dashboard/scanner-signal-history");

inline json::Object objectOf(const QByteArray &text)
{
    return json::decode(text).as_object();
}

inline QByteArray macdFixture()
{
    return testsupport::FakeBackend::fixture(QStringLiteral("signals/signal_history_macd.json"));
}

// The fixture with some members replaced.
inline QByteArray macdReplyWith(const QByteArray &extra)
{
    json::Object reply = objectOf(macdFixture());
    for (const auto &entry : objectOf(extra))
        reply[entry.key()] = entry.value();
    return json::encode(json::Value(reply));
}

// A linked-coin source whose store is loaded and linking on.
class FixedLinkedCoin : public widget_kit::LinkedCoinSource {
public:
    bool enabled = true;
    std::optional<QString> coin;
    QStringList setCoins;

    bool linkingEnabled() const override { return enabled; }
    const std::optional<QString> &linkedSymbol() const override { return coin; }
    bool isLinkedCoinSuspended() const override { return false; }
    QCoro::Task<std::optional<QString>> pendingLinkedCoinSwitch(widget_kit::LinkedSymbolRequest &request,
                                                                std::optional<QString> current) override
    {
        if (!enabled || !coin || current == coin)
            co_return std::nullopt;
        request.pendingSymbol = coin;
        request.previousSymbol = current.value_or(QString());
        co_return coin;
    }
    void setLinkedCoin(const QString &symbol) override { setCoins << symbol; }
};

struct SignalHistoryRig : testsupport::ScreenFixture {
    testsupport::ManualClock clock;
    sig::SignalsApi api{client, [this] { return session.publicKey().value_or(QString()); }};
    settings::ColorPreferences colors{*doubles.preferences};
    settings::AppActivityState activity{clock.makeTimer()};
    sig::SignalHistoryVisibility visibility;
    widget_kit::SharedSymbolSelection shared{widget_kit::SharedSymbolSelection::Kind::Symbol};
    FixedLinkedCoin linked;

    explicit SignalHistoryRig(QSize size = QSize(1280, 800))
        : testsupport::ScreenFixture(testsupport::sessionScreen(size))
    {
        // 2025-12-17 10:00:00 UTC.
        clock.now = 1765965600000;
        settings::ColorConventionScope::install(window.get(), &colors);
        window->show();
    }
    ~SignalHistoryRig() { window.reset(); }  // the screens before the services they hold

    void signIn()
    {
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        profile.timezone = QStringLiteral("Asia/Kuala_Lumpur");
        ScreenFixture::signIn(profile, QStringLiteral("tok-history"));
    }

    sig::SignalHistoryServices services()
    {
        sig::SignalHistoryServices s;
        s.api = &api;
        s.session = &session;
        s.activity = &activity;
        s.visibility = &visibility;
        s.timers = [this] { return clock.makeTimer(); };
        s.clock = [this] { return clock.now; };
        return s;
    }

    void serve(const QByteArray &body, int delayMs = 0, int status = 200)
    {
        testsupport::FakeResponse response = testsupport::FakeResponse::json(status, body);
        response.delayMs = delayMs;
        backend.on("GET", kPath, response);
    }

    QList<testsupport::RecordedRequest> requests() const { return backend.requestsTo(kPath); }

    QString scoped(const char *key) const { return widget_kit::userScopedPrefKey(session, QString::fromLatin1(key)); }

    // The application leaves the foreground and counts as paused a minute later.
    void pause()
    {
        activity.setAppForeground(false);
        clock.advance(settings::AppActivityState::kPauseAfter.count());
    }
    void resume() { activity.setAppForeground(true); }
};

} // namespace historytest
