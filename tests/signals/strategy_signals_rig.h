#pragma once
// What the strategy signals tests share: platform doubles, the fake backend serving the strategy
// signals, a signed-in session, the signals API on a client bound to it, and a shown window.
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "core/json.h"
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"
#include "settings/widgets/card_layout_store.h"
#include "signals/strategy/strategy_signals_widget.h"
#include "signals/signals_api.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace strategytest {

inline json::Object objectOf(const QByteArray &text)
{
    return json::decode(text).as_object();
}

// One signal object read as the state reads it.
inline sig::StrategySignal signalOf(const QByteArray &text)
{
    return sig::readStrategySignal(objectOf(text));
}

inline const QString kPath = QStringLiteral("/dashboard/strategy-signals");

struct StrategySignalsRig : testsupport::ScreenFixture {
    sig::SignalsApi api{client, [this] { return session.publicKey().value_or(QString()); }};
    settings::ColorPreferences colors{*doubles.preferences};
    settings::CardLayoutStore cardLayouts{*doubles.preferences};
    struct OpenedTable {
        QString table, title, column, value;
    };
    QList<OpenedTable> openedTables;
    QStringList linkedCoins;

    explicit StrategySignalsRig(QSize size = QSize(1280, 900))
        : testsupport::ScreenFixture(testsupport::sessionScreen(size))
    {
        settings::ColorConventionScope::install(window.get(), &colors);
        window->show();
    }
    ~StrategySignalsRig() { window.reset(); }  // the screens before the services they hold

    void signIn()
    {
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        ScreenFixture::signIn(profile, QStringLiteral("tok-strategy"));
    }

    sig::StrategySignalsServices services()
    {
        sig::StrategySignalsServices s;
        s.api = &api;
        s.session = &session;
        s.cardLayouts = &cardLayouts;
        s.openTable = [this](QWidget *, const QString &table, const QString &title, const QString &column,
                             const QString &value) { openedTables.append({table, title, column, value}); };
        s.setLinkedCoin = [this](const QString &coin) { linkedCoins << coin; };
        return s;
    }

    // The widget in the window, with the host's values; waits for its first load to end.
    sig::StrategySignalsWidget *show(widget_kit::HostedWidgetParams params)
    {
        auto *w = new sig::StrategySignalsWidget(services(), params, window.get());
        window->layout()->addWidget(w);
        QTest::qWaitFor([w] { return !w->state().loading(); }, 10000);
        return w;
    }

    static QByteArray fixture() { return testsupport::FakeBackend::fixture(QStringLiteral("signals/strategy_signals.json")); }

    void serve(const QByteArray &body, int delayMs = 0, int status = 200)
    {
        testsupport::FakeResponse response = testsupport::FakeResponse::json(status, body);
        response.delayMs = delayMs;
        backend.on("GET", kPath, response);
    }
};

} // namespace strategytest
