/*
 * Gives a Market Pulse test one object that owns everything the code under test talks to. A test
 * builds the rig, signs in, chooses a reply with serve, and passes services() to the state it
 * creates. It then checks the outcome through requests(), the shared selection, the recorded
 * linked coins and the stored preferences. The services are plain pointers into the rig, so
 * whatever is built from them must be destroyed before it.
 */
#pragma once
// What the Market Pulse tests share: platform doubles, the fake backend serving
// /dashboard/market-pulse, a signed-in session and its client, a real shared selection and a
// shown window.
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/widget_helpers.h"

#include "analytics/pulse/market_pulse_services.h"
#include "analytics/pulse/market_pulse_types.h"
#include "auth/session_state.h"
#include "core/json.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "platform/test_doubles.h"
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"
#include "settings/widgets/card_layout_store.h"
#include "widget_kit/preference_scope.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/shared_symbol_selection.h"

#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace pulsetest {

inline const QString kPulsePath = QStringLiteral("/dashboard/market-pulse");

inline QByteArray pulseFixture(const QString &name = QStringLiteral("reply.json"))
{
    return testsupport::FakeBackend::fixture(QStringLiteral("analytics/market_pulse/") + name);
}

// Returned by value, so a test can change one field and encode the object again without touching
// the fixture.
inline json::Object pulseObject(const QByteArray &text = pulseFixture()) { return json::decode(text).as_object(); }

// The linked coin, recording what the widget sets.
class PulseLinkedCoin : public widget_kit::LinkedCoinSource {
public:
    std::optional<QString> coin;
    // Each call is appended in order, and coin is left alone, so setting a coin here never changes
    // what linkedSymbol() reports.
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

// A real selection whose own restore is still running until the test ends it.
class PendingRestoreSelection : public widget_kit::SharedSymbolSelection {
public:
    ui::Completer<ui::Done> completer;
    // Initialised from completer, so it has to stay declared after it.
    std::optional<ui::Future<ui::Done>> pending = completer.future();
    const std::optional<ui::Future<ui::Done>> &restore() const override { return pending; }
};

// The base class is built first, which is why the members below can take the preferences of its
// doubles in their initialisers.
struct PulseRig : testsupport::ScreenFixture {
    settings::ColorPreferences colors{*doubles.preferences};
    settings::CardLayoutStore layouts{*doubles.preferences};
    widget_kit::SharedSymbolSelection selection;
    PulseLinkedCoin linked;

    explicit PulseRig(QSize size = QSize(1280, 800))
        : testsupport::ScreenFixture(testsupport::sessionScreen(size))
    {
        settings::ColorConventionScope::install(window.get(), &colors);
        settings::setCurrentColorPreferences(&colors);
        window->show();
    }
    ~PulseRig()
    {
        // The window belongs to the base and would otherwise outlive colors, which it was given in
        // the constructor. The current preferences are then cleared, because that pointer would
        // dangle once colors is gone.
        window.reset();
        settings::setCurrentColorPreferences(nullptr);
    }

    void signIn(const QString &timezone = QStringLiteral("Asia/Kuala_Lumpur"))
    {
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        profile.timezone = timezone;
        ScreenFixture::signIn(profile, QStringLiteral("tok-pulse"));
    }

    analytics::MarketPulseServices services()
    {
        analytics::MarketPulseServices s;
        s.client = &client;
        s.session = &session;
        s.cardLayouts = &layouts;
        return s;
    }

    void serve(const QByteArray &body, int status = 200, int delayMs = 0)
    {
        testsupport::FakeResponse response = testsupport::FakeResponse::json(status, body);
        response.delayMs = delayMs;
        backend.on("GET", kPulsePath, response);
    }
    QList<testsupport::RecordedRequest> requests() const { return backend.requestsTo(kPulsePath); }
    // The key depends on the session, so sign in before writing or reading a preference through
    // it.
    QString scoped(const char *key) const { return widget_kit::userScopedPrefKey(session, QString::fromLatin1(key)); }
    platform::PreferenceStore &prefs() { return platform::preferences(); }
};

} // namespace pulsetest
