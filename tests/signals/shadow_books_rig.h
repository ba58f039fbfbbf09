/*
 * A test signs in, queues a reply for the books path with serve(), then calls show(), which builds
 * the view on the rig's API client and waits for the first load. From there it drives the view
 * through its state object or its widgets and reads the result from the table model. The live-book
 * handlers read the rig's own record when a request arrives, so a PUT, or a direct change by a
 * test, shows in the next GET. Signing in and serving come before show(), because the first load
 * starts from there.
 */
#pragma once
// What the MACD shadow books view tests share: platform doubles, the fake backend serving the
// books and keeping a live-book record (GET and PUT, refused to tokens that are not the
// administrator's), a signed-in session, the signals API on a client bound to it, a messenger
// and a shown window.
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "core/json.h"
#include "l10n/catalogue.h"
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"
#include "signals/shadow_books/shadow_books_view.h"
#include "signals/signals_api.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace shadowtest {

inline const QString kShadowBooksPath = QStringLiteral("/dashboard/macd-shadow-books");
inline const QString kShadowLivePath = QStringLiteral("/admin/strategy/live-book");
// The live-book handlers compare the Authorization header with this value after "Bearer ", and
// signIn(true) signs in with it. Both sides must use the same constant, or an administrator's
// requests get 403.
inline const QByteArray kShadowAdminToken = "tok-admin";

// The text must hold a JSON object. The result is returned by value, so it does not depend on the
// decoded temporary.
inline json::Object shadowJson(const QByteArray &text) { return json::decode(text).as_object(); }

inline const l10n::AppLocalizations &shadowEnglish()
{
    // The static pointer keeps the catalogue loaded until the program ends, so the returned
    // reference stays valid. The lookup names English outright and does not follow the locale a
    // test has set.
    static const l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
    return *en;
}

// A book record with the given key and figures.
inline json::Value shadowBook(const QString &key, double netR, bool active = true, bool control = false)
{
    // The key doubles as the id, and the trade counts are fixed, so two of these books differ only
    // in key, net result and the two flags. There is no label.
    return json::Object{{"book_key", key.toStdString()}, {"id", key.toStdString()}, {"active", active},
                        {"is_control", control}, {"trades", 4}, {"open", 1}, {"net_r", netR}};
}

inline json::Value shadowTrade(int id, const char *symbol, const char *timeframe, const char *status, double r,
                         const char *entryTime)
{
    // Direction, book and entry price are fixed, and there are no exit fields; a test varies the
    // values it sorts or filters by.
    return json::Object{{"id", id},         {"symbol", symbol}, {"timeframe", timeframe}, {"direction", "LONG"},
                        {"book_key", "control"}, {"status", status}, {"r_multiple", r}, {"entry_time", entryTime},
                        {"entry_price", 100.5}};
}

inline QByteArray shadowReply(json::Array books, json::Array trades)
{
    // Unlike standardReply(), this one has no window choices. A test that needs another update
    // time replaces last_updated in the decoded object.
    return json::encode(json::Object{{"books", std::move(books)}, {"recent_trades", std::move(trades)},
                                     {"last_updated", "2025-03-04 05:06"}});
}

// A reply of a control book and two presets, with three trades.
inline QByteArray standardReply()
{
    // The control book's figures agree with one another: 2 open and 10 closed make 12 trades, 6
    // wins of 10 closed make 60 percent, and 3.5 over 10 gives the average of 0.35. The other two
    // books leave out the label and most figures, so the view also has to cope with absent fields.
    // Keep the numbers consistent when changing one.
    json::Array books{json::Object{{"book_key", "control"},
                                   {"id", 1},
                                   {"book_label", "Live pair"},
                                   {"preset_key", "balanced_intraday"},
                                   {"preset_name", "Balanced Intraday"},
                                   {"trigger", "cross"},
                                   {"is_control", true},
                                   {"active", true},
                                   {"confirm_profile", "balanced_intraday"},
                                   {"trend_profile", "aggressive"},
                                   {"trades", 12},
                                   {"open", 2},
                                   {"closed", 10},
                                   {"wins", 6},
                                   {"losses", 4},
                                   {"win_rate_pct", 60},
                                   {"net_r", 3.5},
                                   {"avg_r", 0.35},
                                   {"net_r_after_costs", 2.9},
                                   {"median_lateness_atr", 0.4},
                                   {"median_lateness_pct", 12.5},
                                   {"guard_split", json::Object{{"would_block", json::Object{{"trades", 4}, {"net_r", -1.5}}}}},
                                   {"funnel", json::Object{{"candidates", 12}, {"opened", 3}}},
                                   {"versus_control", json::Object{{"pairs", 5}, {"entered_first", 3}}}},
                      json::Object{{"book_key", "aggressive:cross:relaxed:short"},
                                   {"id", 2},
                                   {"preset_key", "aggressive"},
                                   {"trigger", "cross"},
                                   {"scanner_mode", "not_opposed"},
                                   {"direction_filter", "SHORT"},
                                   {"active", false},
                                   {"trades", 3},
                                   {"net_r", -1.25}},
                      json::Object{{"book_key", "balanced_intraday:slope_turn"},
                                   {"id", 3},
                                   {"preset_key", "balanced_intraday"},
                                   {"trigger", "slope_turn"},
                                   {"active", true},
                                   {"trades", 7},
                                   {"net_r", 1.0}}};
    // The trades are not listed newest first: by entry time the order is 12, 11, 13. Trade 12 is
    // open and has neither exit nor result, and its status is in upper case while the others are
    // in lower case, so case handling is exercised too.
    json::Array trades{json::Object{{"id", 11}, {"symbol", "BTCUSDT"}, {"timeframe", "1h"}, {"direction", "LONG"},
                                    {"book_key", "control"}, {"book_label", "Live pair"}, {"status", "closed"},
                                    {"entry_time", "2025-03-04 01:00"}, {"entry_price", 65000.5}, {"sl", 64000},
                                    {"tp", 67000}, {"exit_price", 66000}, {"exit_time", "2025-03-04 03:00"},
                                    {"exit_reason", "tp_hit"}, {"r_multiple", 1.5}, {"lateness_atr", 0.2}},
                       json::Object{{"id", 12}, {"symbol", "ETHUSDT"}, {"timeframe", "15m"}, {"direction", "SHORT"},
                                    {"book_key", "aggressive:cross:relaxed:short"}, {"status", "OPEN"},
                                    {"entry_time", "2025-03-04 02:00"}, {"entry_price", 3000.25}, {"sl", 3100},
                                    {"tp", 2800}},
                       json::Object{{"id", 13}, {"symbol", "SOLUSDT"}, {"timeframe", "4h"}, {"direction", "LONG"},
                                    {"book_key", "control"}, {"status", "closed"}, {"entry_time", "2025-03-03 22:00"},
                                    {"entry_price", 150}, {"exit_price", 140}, {"exit_reason", "SL"},
                                    {"r_multiple", -1}}};
    // The full-screen test picks 30 days, which is one of the choices offered here.
    return json::encode(json::Object{{"books", books}, {"recent_trades", trades}, {"window_choices", json::Array{7, 14, 30}},
                                     {"last_updated", "2025-03-04 05:06"}});
}

inline json::Object standardLiveBook()
{
    // The keys match the books of standardReply(). The control book is both live and default, one
    // other book can be chosen, and the third is marked as not available.
    return shadowJson(R"({"live_book_key":"control","default_book_key":"control","source":"default",
        "choices":[{"book_key":"control","label":"Live pair","available":true},
                   {"book_key":"aggressive:cross:relaxed:short","label":"Aggressive short","available":true},
                   {"book_key":"balanced_intraday:slope_turn","label":"Balanced","available":false}]})");
}

// The base class is constructed first, so its client, preferences, session, window and backend
// exist when the members below bind to them.
struct ShadowViewRig : testsupport::ScreenFixture {
    sig::SignalsApi api{client, [] { return QString(); }};
    settings::ColorPreferences colors{*doubles.preferences};
    ui::Messenger *messenger = nullptr;
    // The record the backend keeps; a PUT answered with refuseStatus != 0 fails.
    json::Object liveBook = standardLiveBook();
    // Zero lets a PUT through; another value is used as the HTTP status of the refusal.
    int refuseStatus = 0;
    // Texts are appended in the order the messenger reports them.
    QStringList snacks;

    explicit ShadowViewRig(QSize size = QSize(1280, 900))
        : testsupport::ScreenFixture(testsupport::sessionScreen(size))
    {
        // The scope is given a pointer to this rig's colors, so the window has to go before that
        // member does; the destructor sees to it.
        settings::ColorConventionScope::install(window.get(), &colors);
        messenger = new ui::Messenger(window.get());
        QObject::connect(messenger, &ui::Messenger::snackBarShown, messenger, [this](const QString &text) { snacks << text; });
        // The handler captures the rig and encodes the record per request instead of keeping a
        // reply prepared in advance, which is how a switch made by PUT becomes visible to a later
        // GET.
        backend.onHandler("GET", kShadowLivePath, [this](const testsupport::RecordedRequest &r) {
            if (r.header("Authorization") != "Bearer " + kShadowAdminToken)
                return testsupport::FakeResponse::json(403, R"({"detail":"Administrators only"})");
            return testsupport::FakeResponse::json(200, json::encode(liveBook));
        });
        backend.onHandler("PUT", kShadowLivePath, [this](const testsupport::RecordedRequest &r) {
            if (r.header("Authorization") != "Bearer " + kShadowAdminToken)
                return testsupport::FakeResponse::json(403, R"({"detail":"Administrators only"})");
            // This comes after the token check, so a caller without the administrator's token
            // still gets 403, and it returns before the record is touched, so a refused switch
            // leaves the live book as it was.
            if (refuseStatus)
                return testsupport::FakeResponse::json(refuseStatus, R"({"detail":"The book is not available"})");
            const json::Value body = json::decode(r.body);
            const json::Value *key = json::find(body, QStringLiteral("book_key"));
            // A string key becomes the live book and the source turns to "admin". It is stored as
            // sent, without a look at the choices, so a test can name whatever key it needs.
            if (key && key->is_string()) {
                liveBook["live_book_key"] = *key;
                liveBook["source"] = "admin";
                liveBook["updated_by"] = "root@example.com";
                liveBook["updated_at"] = "2025-03-04T05:06:07.123Z";
            } else {
                // A missing or non-string key, such as null, means going back to the default: the
                // live key is copied from default_book_key and the source is "default" again.
                liveBook["live_book_key"] = liveBook["default_book_key"];
                liveBook["source"] = "default";
            }
            return testsupport::FakeResponse::json(200, json::encode(liveBook));
        });
        // The window is shown before a view is added, because isVisible() on a child is true only
        // when its ancestors are visible too.
        window->show();
    }
    // Closes what is open and destroys the window while the API and the colors, which the widgets
    // point to, are still alive.
    ~ShadowViewRig()
    {
        // Dialogs left open close before their window goes.
        for (int i = 0; i < 4 && ui::currentModal(window.get()); ++i) {
            // One dialog is popped per round and queued events run before the next look. The limit
            // of four rounds keeps a dialog that stays current from holding the destructor in an
            // endless loop.
            ui::popDialog(ui::currentModal(window.get()));
            QCoreApplication::processEvents();
        }
        // Left to the base class, the window would be destroyed only after the members of this
        // struct, and the view would outlive the API it was given.
        window.reset();
    }

    // Only the admin flag selects the administrator's token. A sub-administrator, signIn(false,
    // true), gets the member token, so the live-book handlers answer 403.
    void signIn(bool admin, bool subadmin = false)
    {
        auth::SessionProfile profile;
        profile.email = QStringLiteral("ana@example.com");
        profile.isAdmin = admin;
        profile.isSubadmin = subadmin;
        profile.timezone = QStringLiteral("UTC");
        ScreenFixture::signIn(profile, admin ? QString::fromLatin1(kShadowAdminToken) : QStringLiteral("tok-member"));
    }

    // Tests call this again before a reload or a retry to change what the next request receives,
    // for example a 500 after a good first load.
    void serve(const QByteArray &body, int delayMs = 0, int status = 200)
    {
        testsupport::FakeResponse r = testsupport::FakeResponse::json(status, body);
        r.delayMs = delayMs;
        backend.on("GET", kShadowBooksPath, r);
    }

    sig::ShadowBooksServices services()
    {
        // The services carry pointers into the rig, so a view made from them must not outlive it.
        sig::ShadowBooksServices s;
        s.api = &api;
        s.session = &session;
        s.preferences = doubles.preferences;
        return s;
    }

    // The view in the window; waits for its first load to end.
    sig::MacdShadowBooksView *show(widget_kit::HostedWidgetParams params = {})
    {
        auto *v = new sig::MacdShadowBooksView(services(), params, window.get());
        window->layout()->addWidget(v);
        // Two waits are needed: loading() being false cannot tell a finished load from one that
        // has not begun, so a reply or an error has to appear first. The results of both waits are
        // ignored, so a timeout of 10 seconds does not fail here but in the caller's own checks.
        QTest::qWaitFor([v] { return v->state().reply().has_value() || v->state().loadErrorText().has_value(); }, 10000);
        QTest::qWaitFor([v] { return !v->state().loading(); }, 10000);
        return v;
    }

    // The topmost dialog over the window, or null.
    QWidget *modal() const { return ui::currentModal(window.get()); }
};

// The texts of a column of the shown page.
inline QStringList columnTexts(const sig::MacdShadowBooksView *v, int column)
{
    // Reads the accessible text, not the display text, from the first row of the page down.
    QStringList out;
    const sig::ShadowTableModel *m = v->tableModel();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, column).data(Qt::AccessibleTextRole).toString();
    return out;
}

inline QStringList rowKeys(const sig::MacdShadowBooksView *v)
{
    // Keys look like "macd-shadow-trade-12", so a test can compare the order of rows without
    // depending on cell texts or language.
    QStringList out;
    const sig::ShadowTableModel *m = v->tableModel();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->rowKey(r);
    return out;
}

} // namespace shadowtest
