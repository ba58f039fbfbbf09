/*
 * Gives each test one object that owns the clock, the stores and the shown window, and lends them
 * to the code under test through services(). A test signs in, sets the backend's answer with
 * serve(), then builds a state or widget from services(); what that asked for is read back with
 * requests() and lastQuery(). Timers and time both come from the same manual clock. Whatever is
 * built from services() must be gone before the rig's members are.
 */
#pragma once
// What the Trend Tracker tests share: platform doubles, the fake backend serving
// /dashboard/trend-tracker, a signed-in session and its client, the activity state, the refresh
// ticker and the jitter on one manual clock, the list-or-grid store and a shown window.
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/manual_timer.h"
#include "support/widget_helpers.h"

#include "analytics/trends/trend_tracker_services.h"
#include "analytics/trends/trend_tracker_state.h"
#include "analytics/trends/trend_tracker_types.h"
#include "auth/session_state.h"
#include "core/json.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "platform/test_doubles.h"
#include "settings/app_activity_state.h"
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"
#include "settings/widgets/card_layout_store.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/preference_scope.h"
#include "widget_kit/refresh_ticker.h"
#include "widget_kit/widget_preference_keys.h"

#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace trendtest {

inline const QString kTrendPath = QString::fromLatin1(analytics::kTrendTrackerPath);

// The text must be a JSON object at its top level; there is no fallback here for other input.
inline json::Object trendObject(const QByteArray &text)
{
    return json::decode(text).as_object();
}

inline QByteArray replyFixture()
{
    return testsupport::FakeBackend::fixture(QStringLiteral("analytics/trend_tracker/reply.json"));
}

// A reply whose data is the given rows (JSON text of an array).
inline QByteArray replyWithRows(const QByteArray &rows)
{
    // Starting from the full fixture keeps every member except data as the backend fixture has it.
    json::Object reply = trendObject(replyFixture());
    reply["data"] = json::decode(rows);
    return json::encode(json::Value(reply));
}

// A linked coin that records the coins set on it.
class RecordingLinkedCoin : public widget_kit::LinkedCoinSource {
public:
    // This is what linkedSymbol() reports. setLinkedCoin() only appends to the list and leaves it
    // alone, so repeated calls stay visible.
    std::optional<QString> coin;
    QStringList setCoins;

    bool linkingEnabled() const override { return true; }
    const std::optional<QString> &linkedSymbol() const override { return coin; }
    bool isLinkedCoinSuspended() const override { return false; }
    QCoro::Task<std::optional<QString>> pendingLinkedCoinSwitch(widget_kit::LinkedSymbolRequest &,
                                                                std::optional<QString>) override
    {
        co_return std::nullopt;
    }
    void setLinkedCoin(const QString &symbol) override { setCoins << symbol; }
};

// Member order matters: the clock comes before the activity state that takes a timer from it.
// Lambdas capture this, so a rig must stay at one address.
struct TrendRig : testsupport::ScreenFixture {
    testsupport::ManualClock clock;
    settings::ColorPreferences colors{*doubles.preferences};
    settings::AppActivityState activity{clock.makeTimer()};
    settings::CardLayoutStore layouts{*doubles.preferences};
    double draw = 0.5;
    widget_kit::RefreshJitter jitter{[this] { return draw; }};
    // Saves of the widget's preferences: every save writes the view key once.
    int saves = 0;

    explicit TrendRig(QSize size = QSize(1280, 800))
        : testsupport::ScreenFixture(testsupport::sessionScreen(size))
    {
        QObject::connect(doubles.preferences, &platform::PreferenceStore::changed, doubles.preferences,
                         [this](const QString &key) {
                             // The key is worked out again at each signal, because the user signs
                             // in after this connection is made.
                             if (key == scoped(widget_kit::pref::kTrendTrackerView))
                                 ++saves;
                         });
        clock.now = 1765965600000;
        settings::ColorConventionScope::install(window.get(), &colors);
        settings::setCurrentColorPreferences(&colors);
        window->show();
    }
    ~TrendRig()
    {
        // The window belongs to the base class and would otherwise outlive the members declared
        // here, which its widgets still point to. The current colour preferences are cleared for
        // the same reason: they point at colors.
        window.reset();
        settings::setCurrentColorPreferences(nullptr);
    }

    void signIn(const QString &timezone = QStringLiteral("Asia/Kuala_Lumpur"))
    {
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        profile.timezone = timezone;
        ScreenFixture::signIn(profile, QStringLiteral("tok-trend"));
    }

    analytics::TrendTrackerServices services()
    {
        analytics::TrendTrackerServices s;
        s.client = &client;
        s.session = &session;
        s.activity = &activity;
        s.cardLayouts = &layouts;
        s.jitter = &jitter;
        s.timers = [this] { return clock.makeTimer(); };
        s.clock = [this] { return clock.now; };
        return s;
    }

    void serve(const QByteArray &body, int delayMs = 0, int status = 200)
    {
        testsupport::FakeResponse response = testsupport::FakeResponse::json(status, body);
        response.delayMs = delayMs;
        backend.on("GET", kTrendPath, response);
    }

    QList<testsupport::RecordedRequest> requests() const { return backend.requestsTo(kTrendPath); }
    QString lastQuery(const char *name) const
    {
        // Needs at least one request. Full decoding turns %2F back into a slash. An absent item
        // gives an empty text, the same as an empty one.
        return requests().last().query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    }
    QString scoped(const char *key) const { return widget_kit::userScopedPrefKey(session, QString::fromLatin1(key)); }
    platform::PreferenceStore &prefs() { return platform::preferences(); }

    // The activity state's timer runs on the manual clock, so advancing it by the whole delay
    // brings on the pause without real waiting.
    void pause()
    {
        activity.setAppForeground(false);
        clock.advance(settings::AppActivityState::kPauseAfter.count());
    }
    void resume() { activity.setAppForeground(true); }
};

} // namespace trendtest
