/*
 * Puts a real table browser in a shown window and lets a test watch both of its ends. A test signs
 * in, registers the table replies with serve(), then calls view() with inputs from inputsOf();
 * that order matters because a view loads on its own. The browser gets pointers to the rig's API,
 * session and hooks, so its requests end at the fake backend and its page openings in a list the
 * test can read. Views and states must therefore be gone before the rig's members are, which the
 * destructor sees to for widgets in the window.
 */
#pragma once
// What the signal tables tests share: platform doubles, the fake backend, a session and the
// client bound to it, the signals API on the root's real page read, hooks that record the pages
// the browser opens (and make the embedded ones from the registry's record details), and a shown
// window with a snack bar host.
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "core/json.h"
#include "dashboard/record_details_view.h"
#include "widget_kit/widget_kinds.h"
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"
#include "signals/signals_api.h"
#include "signals/signals_hooks.h"
#include "signals/tables/generic_table_view.h"
#include "ui/messenger.h"

#include <QVBoxLayout>
#include <QVariantMap>
#include <QWidget>

#include <memory>

namespace sigtablestest {

// signIn() turns this into the two session flags; Member sets neither.
enum class Role { Member, Subadmin, Admin };

// The state is kept as a map; a state that cannot be converted to one is recorded as an empty map.
struct OpenedPage {
    QString kind;
    QVariantMap state;
};

// The hooks capture this, so a rig must stay at one address; the tests hold it in a unique_ptr.
struct SignalTablesRig : testsupport::ScreenFixture {
    // The public key is read through a lambda when the API asks for it, so a later sign-in is
    // taken into account. Without a key it is an empty string.
    sig::SignalsApi api{client, [this] { return session.publicKey().value_or(QString()); }};
    settings::ColorPreferences colors{*doubles.preferences};
    widget_kit::WidgetKinds kinds;
    sig::SignalsHooks hooks;
    QList<OpenedPage> opened;
    ui::Messenger *messenger = nullptr;
    QStringList snacks;

    explicit SignalTablesRig(QSize size = QSize(1280, 800))
        : testsupport::ScreenFixture(testsupport::sessionScreen(size))
    {
        settings::ColorConventionScope::install(window.get(), &colors);
        messenger = new ui::Messenger(window.get());
        QObject::connect(messenger, &ui::Messenger::snackBarShown, messenger, [this](const QString &t) { snacks << t; });
        window->show();
        // The kinds have to be registered before makePage can create a page from them.
        dashboard::registerRecordDetailsKinds(kinds, dashboard::RecordDetailsServices{session});
        // Nothing is opened; the call is just noted for the test to compare.
        hooks.openPage = [this](QWidget *, const QString &kind, const QVariant &state) {
            opened.append({kind, state.toMap()});
        };
        hooks.makePage = [this](const QString &kind, const QVariant &state, std::function<void()> onBack,
                                std::function<void()> onOpenFullScreen) -> QWidget * {
            widget_kit::HostedWidgetParams params;
            params.viewState = state;
            params.onBack = std::move(onBack);
            // The wrapper drops the argument the page passes. It is set just when a callback was
            // given, so the page can tell that there is none, and an empty function is not called.
            if (onOpenFullScreen)
                params.onOpenFullScreen = [open = std::move(onOpenFullScreen)](const QVariant &) { open(); };
            widget_kit::HostedWidget *page = kinds.create(kind, params);
            return page ? page->widget() : nullptr;
        };
    }
    // C++ destroys a derived struct's members before those of its base. Left to that order, api
    // and hooks would go while the window in the base still held views using them.
    ~SignalTablesRig() { window.reset(); }  // the screens before the services they hold

    void signIn(Role role, std::optional<QString> publicKey = std::nullopt)
    {
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        profile.isAdmin = role == Role::Admin;
        profile.isSubadmin = role == Role::Subadmin;
        profile.publicKey = std::move(publicKey);
        // The state tests expect this time zone in the query and the token below in the
        // Authorization header.
        profile.timezone = QStringLiteral("Asia/Kuala_Lumpur");
        ScreenFixture::signIn(profile, QStringLiteral("tok-tables"));
    }

    sig::SignalTablesServices services()
    {
        return {&api, &session, &hooks};
    }

    // Serves a fixture page for a table; the columns only administrators may read are kept from
    // everybody else, as the backend does.
    void serve(const QString &table, const QString &fixture, int delayMs = 0)
    {
        const QByteArray body = testsupport::FakeBackend::fixture(QStringLiteral("signals/") + fixture);
        // The role is looked up at each request, not when the reply is registered. The query is
        // ignored, so each page and sort of a table gets the same rows.
        backend.onHandler("GET", QStringLiteral("/generic/data/") + table, [this, body, delayMs](const testsupport::RecordedRequest &) {
            testsupport::FakeResponse response =
                testsupport::FakeResponse::json(200, session.isAdmin() ? body : withoutAdminColumns(body));
            response.delayMs = delayMs;
            return response;
        });
    }

    static QByteArray withoutAdminColumns(const QByteArray &body)
    {
        json::Value page = json::decode(body);
        json::Object &object = page.as_object();
        if (json::Array *rows = object.if_contains("data") ? &object["data"].as_array() : nullptr)
            for (json::Value &row : *rows)
                row.as_object().erase("entry_context_json");
        // The column is taken out of the rows above and out of this list here, so the two stay in
        // step. Order is kept, and so are entries that are no strings.
        if (object.if_contains("columns")) {
            json::Array kept;
            for (const json::Value &c : object["columns"].as_array())
                if (!(c.is_string() && c.as_string() == "entry_context_json"))
                    kept.push_back(c);
            object["columns"] = kept;
        }
        return json::encode(page);
    }

    sig::GenericTableView *view(sig::SignalTablesInputs inputs, std::function<void()> onBack = {},
                                std::function<void()> onOpenFullScreen = {})
    {
        auto *v = new sig::GenericTableView(services(), std::move(inputs), std::move(onBack), std::move(onOpenFullScreen),
                                            window.get());
        // The window is the view's parent and owns it; the returned pointer is good until the rig
        // is destroyed.
        window->layout()->addWidget(v);
        v->show();
        return v;
    }
};

// Filters and search stay at their defaults, and an empty table id means that none was named.
inline sig::SignalTablesInputs inputsOf(const QString &table, const QString &title = {})
{
    sig::SignalTablesInputs inputs;
    inputs.table = table;
    inputs.title = title;
    return inputs;
}

// The query of a request as its pairs, in order.
inline QList<QPair<QString, QString>> queryPairs(const testsupport::RecordedRequest &request)
{
    // Pairs keep a repeated name such as search_values as separate entries, which a map would
    // merge.
    return request.query.queryItems(QUrl::FullyDecoded);
}

} // namespace sigtablestest

// Makes the type known to QVariant, so a role can be stored in one.
Q_DECLARE_METATYPE(sigtablestest::Role)
