/*
 * Builds replies for the leverage flush endpoint and runs the panel that reads them. A test makes
 * a rig, signs in, gives the backend a reply, calls `show()` and then waits with `settled()`
 * before reading cells through `text()`. One hand-moved clock drives both the application activity
 * and the panel's refresh, so advancing it for one also moves the other. Replies start from one
 * full sample, which a patch alters member by member.
 */
#pragma once
// What the leverage flush tests share: the fake backend serving /dashboard/leverage-flush, a signed-in
// session, the application activity and the refresh on a manual clock, a jitter with set draws and a
// shown window.
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/manual_timer.h"
#include "support/widget_helpers.h"
#include "analytics/structure/leverage_flush_api.h"
#include "analytics/structure/leverage_flush_panel.h"
#include "auth/session_state.h"
#include "core/json.h"
#include "l10n/catalogue.h"
#include "platform/services.h"
#include "settings/app_activity_state.h"
#include "settings/app_theme.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"
#include "widget_kit/refresh_ticker.h"
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace flushtest {

using namespace analytics;

inline const QString kFlushPath = QString::fromLatin1(kLeverageFlushPath);

// The text must hold a JSON object at its top level, since the result is taken with `as_object()`.
inline json::Object flushObject(const QByteArray &text) { return json::decode(text).as_object(); }

// A reply with every part, 5 settlements 8 h apart, newest first.
inline json::Object fullReply()
{
    return flushObject(R"({
      "status": "FLUSHED", "marks_met": 3,
      "marks": {"crowd": true, "leverage": true, "funding": true},
      "crowd": {"latest": 1.234, "day_ago": 1.5, "median_30d": 1.8},
      "top_accounts": {"latest": 1.1, "day_ago": 1.2, "median_30d": 1.3},
      "top_positions": {"latest": 0.9, "day_ago": 1.0, "median_30d": 1.05},
      "open_interest": {"latest": 80123.4, "day_ago": 85000, "median_30d": 90000, "high_7d": 95000.6,
                        "drop_from_high": 0.1566, "flush_drop": 0.12},
      "funding": {"latest": -0.00005,
                  "current": {"next_funding_time_ms": 1765987200000, "funding_rate": 0.0001},
                  "settlements": [{"time_ms": 1765958400000, "rate": -0.00005},
                                  {"time_ms": 1765929600000, "rate": 0},
                                  {"time_ms": 1765900800000, "rate": 0.0001},
                                  {"time_ms": 1765872000000, "rate": 0.00012},
                                  {"time_ms": 1765843200000}]},
      "checked_at_ms": 1765965600000, "recorded_until_ms": 1765965000000})");
}

// The full reply with members replaced: "a.b" reaches into an object; null removes.
inline QByteArray replyWith(const QByteArray &patch)
{
    // Starts from a new copy of the sample, so patches never add up between calls. A plain key
    // swaps the whole member: `{"marks":{"crowd":1}}` also drops the leverage and funding marks.
    json::Object reply = fullReply();
    for (const auto &entry : flushObject(patch)) {
        const QString key = QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size()));
        json::Object *target = &reply;
        QString leaf = key;
        if (key.contains(QLatin1Char('.'))) {
            const QByteArray parent = key.section(QLatin1Char('.'), 0, 0).toUtf8();
            // Only the first dot splits the key, so a patch reaches one level down:
            // "open_interest.latest" edits `latest` inside `open_interest`. The part before the
            // dot has to name an object.
            target = &reply[std::string_view(parent.constData(), size_t(parent.size()))].as_object();
            leaf = key.section(QLatin1Char('.'), 1);
        }
        // Keeps the bytes alive in a named variable, because `sv` only points into them.
        const QByteArray name = leaf.toUtf8();
        const std::string_view sv(name.constData(), size_t(name.size()));
        // Null means removal here, so a patch can't send a literal null at the level it edits; a
        // null nested inside a replacement value is kept.
        if (entry.value().is_null())
            target->erase(sv);
        else
            (*target)[sv] = entry.value();
    }
    return json::encode(json::Value(reply));
}

struct FlushRig : testsupport::ScreenFixture {
    // Declared before `activity`, whose initializer takes a timer from it; members are built in
    // declaration order.
    testsupport::ManualClock clock;
    settings::AppActivityState activity{clock.makeTimer()};
    std::vector<double> draws{0.5};
    size_t nextDraw = 0;
    // Hands out the draws in order and then repeats the last one: with {0.0, 0.9} the third arming
    // gets 0.9 again. `draws` must never be empty, as `size() - 1` would wrap around.
    widget_kit::RefreshJitter jitter{[this] { return draws[std::min(nextDraw++, draws.size() - 1)]; }};
    bool dashboardShown = true;
    // Null until `show()`; `settled()` and `text()` use it unchecked. The window's layout takes
    // the widget over, so the rig doesn't delete it.
    LeverageFlushPanel *panel = nullptr;

    explicit FlushRig(int width = 1280)
        : testsupport::ScreenFixture(testsupport::sessionScreen(QSize(width, 900), true, false))
    {
        // The same instant as `checked_at_ms` in the full reply.
        clock.now = 1765965600000;  // 2025-12-17 10:00 UTC
        window->show();
    }
    // The window belongs to the base class, which is destroyed after this struct's members, so it
    // has to be reset here while the clock, activity and jitter the panel points to still exist.
    ~FlushRig() { window.reset(); }  // the screens before the services they hold
    void signIn(const QString &zone = QStringLiteral("Asia/Kuala_Lumpur"))
    {
        // The default zone is 8 hours ahead of UTC, so 10:00 UTC in a reply is expected as 18:00
        // on the panel.
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        profile.isAdmin = true;
        profile.timezone = zone;
        ScreenFixture::signIn(profile, QStringLiteral("tok-flush"));
    }
    void pause()
    {
        // The minute passes on the shared clock, so a refresh armed for less than 60 s can fire
        // before the pause takes hold.
        activity.setAppForeground(false);
        clock.advance(60000);
        QVERIFY(activity.paused());
    }
    LeverageFlushPanel &show(int refreshTick = 0)
    {
        // The panel reads the clock and the dashboard flag through callbacks into the rig, so a
        // test can change either after this call. It returns without waiting for the first load;
        // call `settled(1)` for that.
        LeverageFlushServices services;
        services.client = &client;
        services.session = &session;
        services.activity = &activity;
        services.jitter = &jitter;
        services.timers = [this] { return clock.makeTimer(); };
        services.clock = [this] { return clock.now; };
        services.dashboardVisible = [this] { return dashboardShown; };
        panel = new LeverageFlushPanel(std::move(services), refreshTick, 0);
        window->layout()->addWidget(panel);
        testsupport::pump();
        return *panel;
    }
    int requests() const { return backend.countOf(kFlushPath); }
    bool settled(int count)
    {
        // `count` is the total of requests since the rig was made. The request is awaited first
        // because an idle panel already reports that it isn't loading.
        return backend.waitForRequest(kFlushPath, count) && QTest::qWaitFor([this] { return !panel->state().loading(); }, 10000);
    }
    QString text(const QString &key) const
    {
        QWidget *w = panel->findChild<QWidget *>(key);
        if (!w)
            return QStringLiteral("<none>");
        if (auto *label = qobject_cast<QLabel *>(w))
            return label->text();
        // A composite widget reads as its labels joined by bars. An empty label still adds a cell,
        // so a row may end in a bare bar.
        QStringList cells;
        for (QLabel *label : w->findChildren<QLabel *>())
            cells << label->text();
        return cells.join(QLatin1Char('|'));
    }
    QString row(const char *id) const { return text(QString::fromLatin1(flush_key::kRowPrefix) + QLatin1String(id)); }
};

inline void useFlushTheme(ui::ThemeMode mode)
{
    // Changes the theme shared by the whole process, so it outlives the calling test until it is
    // set again.
    ui::theme().setThemes(settings::buildAppTheme(ui::Brightness::Light), settings::buildAppTheme(ui::Brightness::Dark));
    ui::theme().setMode(mode);
}

} // namespace flushtest
