// The Scanner Intelligence alert rules: the calls against a rule store that keeps state (the
// bodies as sent, failures on demand), the form's values and steps, and the dialog and its add
// form opened from the page's menu (rows as received, delete and add then fetch again, caught
// failures that keep the list or the form), with their screenshots.
#include "scanner_intelligence_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "core/endpoints.h"
#include "core/json.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "signals/intelligence/scanner_alert_rules.h"
#include "signals/intelligence/scanner_alert_rules_dialog.h"
#include "signals/intelligence/scanner_intelligence_page.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/theme.h"
#include "signals/signals_api.h"
#include "support/fake_backend.h"
#include "support/screen_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <map>

using sig::ScannerAlertRuleDraft;
using testsupport::FakeBackend;
using testsupport::FakeResponse;
using testsupport::RecordedRequest;
using testsupport::isShown;
using testsupport::require;

namespace {

// The list and create calls use this path as it is and a delete adds "/" and the id, so a prefix
// test on it matches all three.
const QString kRulesPath = QStringLiteral("/dashboard/scanner-intelligence/alert-rules");

// The backend's rules of the signed-in user: a POST stores the body under the next id, a DELETE
// removes the id; every call answers 500 while `failing` is set. The bodies are kept as sent.
struct RuleStore {
    // Ordered by id, so a listing comes back in the order the rules were added. The tests rely on
    // it: once rule 1 is deleted, rule 2 becomes row 0.
    std::map<qint64, json::Object> rules;
    // Only ever counts up, so a deleted rule's id is not given out again. It starts at 1, which
    // leaves 0 as an id that no stored rule has.
    qint64 nextId = 1;
    // Read when a request is answered, not when the handlers are registered, so a test can switch
    // it between two calls on the same rig.
    bool failing = false;
    // Filled after the `failing` check, so a refused POST leaves no entry here.
    QList<QByteArray> posted;

    // The handlers capture `this`. The store must therefore stay at the same address after this
    // call and be alive whenever a request is answered.
    void serve(FakeBackend &backend)
    {
        backend.onHandler("GET", kRulesPath, [this](const RecordedRequest &) {
            if (failing)
                return FakeResponse::json(500, R"({"detail":"rules unavailable"})");
            json::Array data;
            for (const auto &[id, rule] : rules)
                data.push_back(rule);
            // Each listing ends with an entry that is a string and not an object. The client has
            // to skip it: a listing from an empty store must still give no ids, and the dialog
            // must show no row for it.
            data.push_back(json::Value("not a rule"));
            json::Object reply;
            reply["data"] = data;
            return FakeResponse::json(200, json::encode(json::Value(reply)));
        });
        backend.onHandler("POST", kRulesPath, [this](const RecordedRequest &r) {
            if (failing)
                return FakeResponse::json(500, R"({"detail":"rules unavailable"})");
            posted.append(r.body);
            json::Object rule = json::decode(r.body).as_object();
            // The id goes in before the rule is stored and sent back, so later listings carry it.
            // The next line stores under the current number and then advances: the first POST is
            // kept under 1 and the second under 2.
            rule["id"] = nextId;
            rules[nextId++] = rule;
            return FakeResponse::json(200, json::encode(json::Value(rule)));
        });
        backend.onHandler("DELETE", kRulesPath + "/*", [this](const RecordedRequest &r) {
            if (failing)
                return FakeResponse::json(500, R"({"detail":"rules unavailable"})");
            // Takes the text after the last slash, so ".../alert-rules/2" erases rule 2. Text that
            // is not a number reads as 0, and erasing an id that is not there changes nothing; the
            // reply is still 200.
            rules.erase(r.path.section(QLatin1Char('/'), -1).toLongLong());
            return FakeResponse::json(200, R"({"ok":true})");
        });
    }
};

// Whether the call fails; awaited on the event loop.
template<typename T>
bool failsOnLoop(QCoro::Task<T> task)
{
    // Shared with the coroutine and not a plain local, because a call that outlasts the wait below
    // would still write its result after this function has returned.
    auto ended = std::make_shared<int>(0);  // 1: done, 2: failed
    // The lambda captures nothing and takes both values as parameters. A coroutine copies its
    // parameters into its own frame, whereas captures would live in the temporary lambda, which is
    // gone at the end of this statement while the call may still be suspended.
    [](QCoro::Task<T> t, std::shared_ptr<int> out) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
            *out = 1;
        } catch (const std::exception &) {
            *out = 2;
        }
    }(std::move(task), ended);
    // The wait keeps the event loop running, so the reply can arrive. After ten seconds without an
    // end the value is still 0, and the function returns false just as it does for a call that
    // succeeded.
    QTest::qWaitFor([&] { return *ended != 0; }, 10000);
    return *ended == 2;
}

// For the tests that call the API without a page. The members build on each other in the order
// declared: the client's function reads `token`, and `api` is built from `client`.
struct RulesRig : testsupport::ScreenFixture {
    RulesRig() : testsupport::ScreenFixture(testsupport::sessionScreen(QSize(640, 480), false)) {}
    // The round trip test expects this value in the Authorization header, as "Bearer tok-7".
    QString token = QStringLiteral("tok-7");
    api::ApiClient client{[this] { return token; }};
    sig::SignalsApi api{client, [] { return QString(); }};
    RuleStore store;

    // Registers the store's handlers and has to run before the first call to the API. It has no
    // failing path; the result only lets a test wrap it in QVERIFY.
    bool start()
    {
        store.serve(backend);
        return true;
    }
    // Blocks until the fetch ends and gives the ids in the order received. With the default empty
    // time zone the request carries no "timezone" item at all, rather than an empty one.
    QList<qint64> listedIds(const QString &timezone = {})
    {
        QList<qint64> ids;
        for (const json::Object &rule : QCoro::waitFor(api.fetchAlertRules(timezone)))
            ids.append(sig::alertRuleId(rule));
        return ids;
    }
};

// The page over the scanner rig with the rule store beside it and a messenger that records its
// snack bars.
struct RulesPageRig {
    intelligencetest::ScannerIntelligenceRig scanner;
    RuleStore store;
    ui::Messenger *messenger = nullptr;
    // Collects each message shown and is never emptied. clearSnackBars() acts on the messenger and
    // not on this list, so a test that clears the bars still counts the earlier messages.
    QStringList snacks;
    sig::ScannerIntelligencePage *page = nullptr;

    // The session is signed in and both sets of replies are registered before the page is built.
    // The page comes last because nothing later in the rig starts its load: loaded() only waits
    // for it.
    explicit RulesPageRig(const QByteArray &reply = intelligencetest::fixture(QStringLiteral("leaders")))
    {
        scanner.signIn();
        store.serve(scanner.backend);
        scanner.serve(reply);
        messenger = new ui::Messenger(scanner.window.get());
        QObject::connect(messenger, &ui::Messenger::snackBarShown, messenger, [this](const QString &t) { snacks << t; });
        sig::ScannerIntelligenceServices services;
        services.api = &scanner.api;
        services.session = &scanner.session;
        widget_kit::HostedWidgetParams params;
        params.sharedSymbol = &scanner.shared;
        page = new sig::ScannerIntelligencePage(services, params, scanner.window.get());
        scanner.window->layout()->addWidget(page);
    }
    // Needs both conditions: data alone could be there while a load is still running, and "not
    // loading" alone is also true before there is a result.
    bool loaded()
    {
        return QTest::qWaitFor([this] { return page->state().data() && !page->state().loading(); }, 10000);
    }
    // Puts a rule straight into the store with no request, so `posted` and the request counts stay
    // as they were. The id replaces one given in the JSON. Call it before openDialog(), since the
    // dialog shows what its fetch returned.
    void addRule(const QByteArray &rule)
    {
        json::Object object = json::decode(rule).as_object();
        object["id"] = store.nextId;
        store.rules[store.nextId++] = object;
    }
    // Looks the dialog up anew on each call and gives null when none is open. Tests should ask
    // again after a close and not keep the pointer.
    static sig::ScannerAlertRulesView *rulesDialog()
    {
        return qobject_cast<sig::ScannerAlertRulesView *>(
            testsupport::findOrNull<QWidget>(nullptr, QString::fromLatin1(sig::ScannerAlertRulesView::kDialog)));
    }
    static sig::ScannerAlertRuleForm *form()
    {
        return qobject_cast<sig::ScannerAlertRuleForm *>(
            testsupport::findOrNull<QWidget>(nullptr, QString::fromLatin1(sig::ScannerAlertRuleForm::kDialog)));
    }
    // Joins the texts of the row's labels with "|", so one comparison covers the title and the
    // detail line: "ETHUSDT 4h · volume_spike|Short · ...". The result is empty when there is no
    // such row, which the tests use to check that a row has gone.
    static QString rowText(int index)
    {
        QWidget *row = testsupport::findOrNull<QWidget>(nullptr, sig::ScannerAlertRulesView::rowKey(index));
        if (!row)
            return {};
        QStringList texts;
        for (QLabel *label : row->findChildren<QLabel *>())
            texts << label->text();
        return texts.join(QLatin1Char('|'));
    }
    // Opens the dialog from the menu's choice and waits for it.
    bool openDialog()
    {
        // Calls the page's handler directly, without opening the menu. The dialog appears only
        // after the rules were fetched, so its visibility has to be waited for.
        page->onActionsMenu(QStringLiteral("alerts"));
        return QTest::qWaitFor([] { return rulesDialog() && rulesDialog()->isVisible(); }, 10000);
    }
    // Matches by prefix, so a DELETE on ".../alert-rules/1" counts as well as calls on the bare
    // path. The tests compare it with a count taken earlier, because opening the dialog has
    // already made a fetch.
    int countOf(const QByteArray &method) const
    {
        int n = 0;
        for (const RecordedRequest &r : scanner.backend.requests())
            n += (r.method == method && r.path.startsWith(kRulesPath)) ? 1 : 0;
        return n;
    }
};

void closeOpenDialogs()
{
    // Closes the topmost dialog first, such as the add form before the list under it. The limit of
    // four keeps a dialog that does not close from holding the run forever.
    for (int i = 0; i < 4; ++i) {
        QWidget *modal = ui::currentModal();
        if (!modal)
            return;
        ui::popDialog(modal);
        // Lets the close take effect before the next round asks for the current modal; otherwise
        // the same dialog could be found again.
        testsupport::pump();
    }
}

} // namespace

// Qt Test runs init() and cleanup() around each test and around each row of a data-driven one.
// Every test that needs a rig makes its own, so stored rules, request counts and snack bars do not
// carry over. The tests fall into three groups: the page with its dialogs, the API calls alone,
// and the plain value functions.
class ScannerAlertRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:

    void init()
    {
        settings::applyAppThemes();
        ui::theme().setMode(ui::ThemeMode::Light);
    }
    // Runs even when a failed check left the test early. The theme and the catalogue are shared by
    // the whole process, so both are put back here; otherwise the Malay test would change the
    // texts that later tests compare.
    void cleanup()
    {
        closeOpenDialogs();
        testsupport::pump();
        ui::theme().setMode(ui::ThemeMode::Dark);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    // Rows as received (any timeframe and direction, 70.0 kept), one delete that sends at once and
    // redraws from a new fetch, then the empty dialog; screenshots in both themes.
    void dialogRowsAndDelete_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void dialogRowsAndDelete()
    {
        QFETCH(QString, theme);
        // Set before the rig is built, so the page and its dialogs are created in the theme that
        // the screenshot is named after.
        ui::theme().setMode(theme == QLatin1String("dark") ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        RulesPageRig rig;
        QVERIFY(rig.loaded());
        rig.addRule(R"({"symbol":"BTCUSDT","timeframe":null,"condition_type":"confirmed_breakout","direction":null,)"
                    R"("min_confidence":70.0,"cooldown_minutes":30,"enabled":true})");
        rig.addRule(R"({"symbol":"ETHUSDT","timeframe":"4h","condition_type":"volume_spike","direction":"SHORT",)"
                    R"("min_confidence":85,"cooldown_minutes":240,"enabled":true})");
        QVERIFY(rig.openDialog());
        // The null timeframe and direction are shown as "Any", and 70.0 keeps its decimal while
        // the 85 of the next row has none: the text follows the number as it was sent.
        QCOMPARE(RulesPageRig::rowText(0), QStringLiteral("BTCUSDT Any eligible timeframe · Confirmed breakout|"
                                                          "Any direction · Minimum confidence ≥ 70.0 · Cooldown 30m"));
        // "volume_spike" appears as the raw name, unlike "confirmed_breakout" in the row above, so
        // a condition without a label is still listed.
        QVERIFY(RulesPageRig::rowText(1).startsWith(QStringLiteral("ETHUSDT 4h · volume_spike|Short · Minimum confidence ≥ 85 · Cooldown 240m")));
        testsupport::saveScreenshot(RulesPageRig::rulesDialog()->window(), QStringLiteral("scanner_rules_rows_") + theme);

        const int fetches = rig.countOf("GET");
        // The button is found by row number but the request carries the rule's id: row 0 holds
        // rule 1, so the path below ends in "/1".
        testsupport::click(require<QToolButton>(nullptr, sig::ScannerAlertRulesView::deleteKey(0)));
        QTRY_COMPARE(rig.scanner.backend.countOf(kRulesPath + "/1"), 1);
        // Waits for the redrawn row first. Only then has the second fetch been answered, so the
        // count on the next line can be compared without waiting.
        QTRY_VERIFY(RulesPageRig::rowText(0).startsWith(QStringLiteral("ETHUSDT")));
        QCOMPARE(rig.countOf("GET"), fetches + 1);
        QVERIFY(RulesPageRig::rowText(1).isEmpty());
        // The same key now belongs to rule 2, which moved up into row 0. Deleting it empties the
        // list.
        testsupport::click(require<QToolButton>(nullptr, sig::ScannerAlertRulesView::deleteKey(0)));
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(sig::ScannerAlertRulesView::kEmpty)));
        QCOMPARE(require<QLabel>(nullptr, QString::fromLatin1(sig::ScannerAlertRulesView::kEmpty))->text(),
                 QStringLiteral("No alert rules yet."));
        testsupport::saveScreenshot(RulesPageRig::rulesDialog()->window(), QStringLiteral("scanner_rules_empty_") + theme);
        testsupport::click(require<QPushButton>(nullptr, QString::fromLatin1(sig::ScannerAlertRulesView::kClose)));
        QTRY_VERIFY(!RulesPageRig::rulesDialog());
        QVERIFY(rig.snacks.isEmpty());
    }

    // The add form starts from the page's coin and timeframe; the sliders move in steps of 5;
    // Save posts the values and the list is fetched again with the new rule.
    void addFormSaves()
    {
        RulesPageRig rig;
        QVERIFY(rig.loaded());
        QVERIFY(rig.openDialog());
        testsupport::click(require<QPushButton>(nullptr, QString::fromLatin1(sig::ScannerAlertRulesView::kAdd)));
        QTRY_VERIFY(RulesPageRig::form() && RulesPageRig::form()->isVisible());
        sig::ScannerAlertRuleForm *form = RulesPageRig::form();
        const auto *symbol = require<QComboBox>(form, QString::fromLatin1(sig::ScannerAlertRuleForm::kSymbol));
        QCOMPARE(symbol->currentText(), QStringLiteral("BTCUSDT"));
        QCOMPARE(require<QComboBox>(form, QString::fromLatin1(sig::ScannerAlertRuleForm::kTimeframe))->currentText(),
                 QStringLiteral("15m"));
        auto *confidence = require<QSlider>(form, QString::fromLatin1(sig::ScannerAlertRuleForm::kConfidence));
        auto *cooldown = require<QSlider>(form, QString::fromLatin1(sig::ScannerAlertRuleForm::kCooldown));
        // The sliders count steps and not values: 0 to 100 in fives is 100 / 5 = 20 steps.
        QCOMPARE(confidence->maximum(), 20);
        // The cooldown starts at 5 minutes, so its range is (240 - 5) / 5 = 47 steps.
        QCOMPARE(cooldown->maximum(), 47);
        QCOMPARE(require<QLabel>(form, QString::fromLatin1(sig::ScannerAlertRuleForm::kConfidenceText))->text(),
                 QStringLiteral("Minimum confidence: 70"));
        // Step 17 is 17 * 5 = 85, which appears in the posted body as 8.5E1.
        confidence->setValue(17);
        // The last step is 5 + 47 * 5 = 240 minutes.
        cooldown->setValue(cooldown->maximum());
        // Entry 1 is posted as "LONG". In the timeframe box below, entry 0 stands for any
        // timeframe and is posted as null.
        require<QComboBox>(form, QString::fromLatin1(sig::ScannerAlertRuleForm::kDirection))->setCurrentIndex(1);
        require<QComboBox>(form, QString::fromLatin1(sig::ScannerAlertRuleForm::kTimeframe))->setCurrentIndex(0);
        QCOMPARE(require<QLabel>(form, QString::fromLatin1(sig::ScannerAlertRuleForm::kCooldownText))->text(),
                 QStringLiteral("Cooldown: 240 minutes"));
        testsupport::saveScreenshot(form->window(), QStringLiteral("scanner_add_rule"));
        testsupport::click(require<QPushButton>(form, QString::fromLatin1(sig::ScannerAlertRuleForm::kSave)));
        // The form closes only after the save has succeeded, so the body is already in `posted`
        // when it is compared.
        QTRY_VERIFY(!RulesPageRig::form());
        // Compared byte by byte, which fixes the order of the members and the number format too:
        // the confidence is written in exponent form and the cooldown as a whole number.
        QCOMPARE(rig.store.posted,
                 QList<QByteArray>{R"({"symbol":"BTCUSDT","timeframe":null,"condition_type":"confirmed_breakout",)"
                                   R"("direction":"LONG","min_confidence":8.5E1,"cooldown_minutes":240,"enabled":true})"});
        QTRY_VERIFY(RulesPageRig::rowText(0).startsWith(QStringLiteral("BTCUSDT Any eligible timeframe")));
        QVERIFY(rig.snacks.isEmpty());

        // Cancel adds nothing and fetches nothing.
        const int fetches = rig.countOf("GET");
        testsupport::click(require<QPushButton>(nullptr, QString::fromLatin1(sig::ScannerAlertRulesView::kAdd)));
        QTRY_VERIFY(RulesPageRig::form() && RulesPageRig::form()->isVisible());
        testsupport::click(require<QPushButton>(RulesPageRig::form(), QString::fromLatin1(sig::ScannerAlertRuleForm::kCancel)));
        QTRY_VERIFY(!RulesPageRig::form());
        // There is no event to wait for when nothing should happen, so the loop runs for a moment
        // to give an unwanted fetch time to be counted.
        testsupport::pump(50);
        QCOMPARE(rig.countOf("GET"), fetches);
        QCOMPARE(rig.store.posted.size(), 1);
    }

    // Caught failures: a failed open shows no dialog, a failed save keeps the form and its values,
    // a failed delete keeps the list; each shows its snack bar.
    void failuresAreShown()
    {
        RulesPageRig rig;
        QVERIFY(rig.loaded());
        // This rule has no timeframe, direction or enabled member, so the dialog must also list a
        // rule with members left out.
        rig.addRule(R"({"symbol":"BTCUSDT","condition_type":"breakout","min_confidence":60,"cooldown_minutes":15})");
        rig.store.failing = true;
        rig.page->onActionsMenu(QStringLiteral("alerts"));
        QTRY_COMPARE(rig.snacks, QStringList{QStringLiteral("Could not load the alert rules. Please try again.")});
        QVERIFY(!RulesPageRig::rulesDialog());
        // Takes the bar off the screen only; the recorded message stays, which is why the next
        // failure is expected to bring the count to 2.
        rig.messenger->clearSnackBars();

        rig.store.failing = false;
        // The dialog cannot open while the fetch fails, so the store answers normally for the
        // opening and fails again just before the delete.
        QVERIFY(rig.openDialog());
        rig.store.failing = true;
        testsupport::click(require<QToolButton>(nullptr, sig::ScannerAlertRulesView::deleteKey(0)));
        QTRY_COMPARE(rig.snacks.size(), 2);
        QCOMPARE(rig.snacks.last(), QStringLiteral("Could not delete the alert rule. Please try again."));
        QVERIFY(RulesPageRig::rowText(0).startsWith(QStringLiteral("BTCUSDT")));
        // The row must be usable again after the failure, so that the user can retry. This waits,
        // as the button may be enabled a little after the snack bar is shown.
        QTRY_VERIFY(require<QToolButton>(nullptr, sig::ScannerAlertRulesView::deleteKey(0))->isEnabled());
        rig.messenger->clearSnackBars();

        testsupport::click(require<QPushButton>(nullptr, QString::fromLatin1(sig::ScannerAlertRulesView::kAdd)));
        QTRY_VERIFY(RulesPageRig::form() && RulesPageRig::form()->isVisible());
        // Step 3 is a confidence of 15, well away from the starting 70, so the draft check below
        // shows that the choice survived the failed save.
        require<QSlider>(RulesPageRig::form(), QString::fromLatin1(sig::ScannerAlertRuleForm::kConfidence))->setValue(3);
        testsupport::click(require<QPushButton>(RulesPageRig::form(), QString::fromLatin1(sig::ScannerAlertRuleForm::kSave)));
        // The refusal shows in the form, which stays open with its choices; nothing behind it.
        QTRY_COMPARE(RulesPageRig::form()->refusal(), QStringLiteral("Could not save the alert rule. Please try again."));
        QVERIFY(isShown(RulesPageRig::form(), QString::fromLatin1(sig::ScannerAlertRuleForm::kRefusal)));
        // Still the two messages from the failed open and the failed delete: the failed save adds
        // no snack bar.
        QCOMPARE(rig.snacks.size(), 2);
        QVERIFY(RulesPageRig::form() && RulesPageRig::form()->isVisible());
        QCOMPARE(RulesPageRig::form()->draft().minConfidence, 15.0);
        QTRY_VERIFY(require<QPushButton>(RulesPageRig::form(), QString::fromLatin1(sig::ScannerAlertRuleForm::kSave))->isEnabled());
    }

    // Without an offered coin "Add rule" shows nothing; signed out the menu opens nothing.
    void noCoinNoForm()
    {
        // The page loads normally but offers no symbols. The rule dialog still opens, and only the
        // add form is held back.
        RulesPageRig rig(R"({"view":"leaders","status":"ready","available_symbols":[],"leaderboard":[]})");
        QVERIFY(rig.loaded());
        QVERIFY(rig.openDialog());
        testsupport::click(require<QPushButton>(nullptr, QString::fromLatin1(sig::ScannerAlertRulesView::kAdd)));
        testsupport::pump(100);
        QVERIFY(!RulesPageRig::form());
        testsupport::click(require<QPushButton>(nullptr, QString::fromLatin1(sig::ScannerAlertRulesView::kClose)));
        QTRY_VERIFY(!RulesPageRig::rulesDialog());

        const int fetches = rig.countOf("GET");
        // Signs out after the page has loaded, so the menu choice meets a page with data but no
        // session. It must not even send the fetch.
        rig.scanner.session.setToken(QString());
        rig.page->onActionsMenu(QStringLiteral("alerts"));
        testsupport::pump(100);
        QCOMPARE(rig.countOf("GET"), fetches);
        QVERIFY(!RulesPageRig::rulesDialog());
    }

    void malayDialog()
    {
        // Set before the rig is built, so the page and the dialog take their texts in Malay from
        // the start. cleanup() sets English again.
        l10n::CurrentCatalogue::instance().setLocale(u"ms");
        RulesPageRig rig;
        QVERIFY(rig.loaded());
        rig.addRule(R"({"symbol":"SOLUSDT","timeframe":"1h","condition_type":"early_warning","direction":"LONG",)"
                    R"("min_confidence":55,"cooldown_minutes":45})");
        QVERIFY(rig.openDialog());
        QVERIFY(RulesPageRig::rowText(0).startsWith(QStringLiteral("SOLUSDT 1h · Amaran awal|")));
        testsupport::saveScreenshot(RulesPageRig::rulesDialog()->window(), QStringLiteral("scanner_rules_ms"));
    }
    // Add, list and delete against the store: the body's members in order with nulls, the bearer
    // token on every call, the time zone only when there is one.
    void rulesRoundTrip()
    {
        RulesRig rig;
        QVERIFY(rig.start());
        // This first listing is the only one with a time zone; the checks at the end find it as
        // the first request. It is empty although the reply holds the store's text entry.
        QVERIFY(rig.listedIds(QStringLiteral("Asia/Kuala_Lumpur")).isEmpty());

        ScannerAlertRuleDraft any;
        any.symbol = QStringLiteral("BTCUSDT");
        // The body holds whole minutes: 42.5 is sent as 43. Timeframe, direction and confidence
        // are left at the draft's defaults, so the first body shows null, null and 7E1.
        any.cooldownMinutes = 42.5;
        QCoro::waitFor(rig.api.createAlertRule(any.body()));
        ScannerAlertRuleDraft set = any;
        set.symbol = QStringLiteral("ETHUSDT");
        set.timeframe = QStringLiteral("4h");
        set.conditionType = QStringLiteral("early_warning");
        set.direction = QStringLiteral("SHORT");
        set.minConfidence = 85;
        set.cooldownMinutes = 240;
        QCoro::waitFor(rig.api.createAlertRule(set.body()));
        QCOMPARE(rig.store.posted,
                 (QList<QByteArray>{R"({"symbol":"BTCUSDT","timeframe":null,"condition_type":"confirmed_breakout",)"
                                    R"("direction":null,"min_confidence":7E1,"cooldown_minutes":43,"enabled":true})",
                                    R"({"symbol":"ETHUSDT","timeframe":"4h","condition_type":"early_warning",)"
                                    R"("direction":"SHORT","min_confidence":8.5E1,"cooldown_minutes":240,"enabled":true})"}));
        QCOMPARE(rig.listedIds(), (QList<qint64>{1, 2}));

        // Removes the first of the two rules, so the listing that follows shows that the id picked
        // the right one and that the other kept its id.
        QCoro::waitFor(rig.api.deleteAlertRule(1));
        QCOMPARE(rig.listedIds(), QList<qint64>{2});

        const QList<RecordedRequest> sent = rig.backend.requestsTo(kRulesPath);
        QVERIFY(!sent.isEmpty());
        for (const RecordedRequest &r : rig.backend.requests())
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-7"));
        // Decoded in full before comparing, since the slash in the zone name may be
        // percent-encoded in the request.
        QCOMPARE(sent.first().query.queryItemValue(QStringLiteral("timezone"), QUrl::FullyDecoded), QStringLiteral("Asia/Kuala_Lumpur"));
        QVERIFY(!sent.last().query.hasQueryItem(QStringLiteral("timezone")));
        QCOMPARE(rig.backend.requestsTo(kRulesPath + "/1").first().method, QByteArray("DELETE"));
    }

    // Every call fails on a status other than 200, and the store keeps its rules.
    void failuresAreThrown()
    {
        RulesRig rig;
        QVERIFY(rig.start());
        ScannerAlertRuleDraft draft;
        draft.symbol = QStringLiteral("BTCUSDT");
        // Stored while the backend still works, so the failing delete below has a real rule that
        // it could have removed.
        QCoro::waitFor(rig.api.createAlertRule(draft.body()));
        rig.store.failing = true;
        QVERIFY(failsOnLoop(rig.api.fetchAlertRules({})));
        QVERIFY(failsOnLoop(rig.api.createAlertRule(draft.body())));
        QVERIFY(failsOnLoop(rig.api.deleteAlertRule(1)));
        rig.store.failing = false;
        // One id shows both effects at once: the refused create added no second rule, and the
        // refused delete left rule 1 in place.
        QCOMPARE(rig.listedIds(), QList<qint64>{1});
    }

    // What a delete sends for the id as received, and the row values shown as the backend sent them.
    void ruleValues_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("confidence");
        QTest::addColumn<QString>("timeframe");
        QTest::newRow("plain") << QByteArray(R"({"id":12,"min_confidence":70.0,"timeframe":"1h"})") << qint64(12) << "70.0"
                               << "1h";
        // An id sent as text is read as a number when it is one. This row also leaves the
        // timeframe out, which reads as empty text.
        QTest::newRow("numeric text id") << QByteArray(R"({"id":"12","min_confidence":72.5})") << qint64(12) << "72.5" << "";
        // "r-12" has digits but is not a number as a whole, so the id becomes 0 and not 12. A null
        // timeframe gives the same empty text as a missing one.
        QTest::newRow("unreadable id") << QByteArray(R"({"id":"r-12","min_confidence":70,"timeframe":null})") << qint64(0)
                                       << "70" << "";
        QTest::newRow("no id") << QByteArray(R"({})") << qint64(0) << "" << "";
        // A fractional id is cut and not rounded: 7.9 gives 7. A timeframe sent as a number is
        // kept as its text, "15".
        QTest::newRow("nulls and a numeric timeframe") << QByteArray(R"({"id":7.9,"min_confidence":null,"timeframe":15,"direction":null})")
                                                       << qint64(7) << "" << "15";
    }
    void ruleValues()
    {
        QFETCH(QByteArray, rule);
        QFETCH(qint64, id);
        QFETCH(QString, confidence);
        QFETCH(QString, timeframe);
        const json::Object object = json::decode(rule).as_object();
        QCOMPARE(sig::alertRuleId(object), id);
        QCOMPARE(json::memberCompactText(object, "min_confidence"), confidence);
        QCOMPARE(json::memberCompactText(object, "timeframe"), timeframe);
        // The record the list shows holds the same values.
        const sig::ScannerAlertRule read = sig::readScannerAlertRule(object);
        QCOMPARE(read.id, id);
        QCOMPARE(read.minConfidence, confidence);
        QCOMPARE(read.timeframe, timeframe);
        // Holds for every row: the direction is either null or left out, and both count as absent.
        QVERIFY(read.direction.isAbsent());
    }

    // An id that cannot be read does not stop the delete. The request goes out for id 0, which
    // matches nothing in the store.
    void deleteOfUnreadableIdSendsZero()
    {
        RulesRig rig;
        QVERIFY(rig.start());
        const json::Object rule = json::decode(R"({"id":"r-12"})").as_object();
        QCoro::waitFor(rig.api.deleteAlertRule(sig::alertRuleId(rule)));
        QCOMPARE(rig.backend.countOf(kRulesPath + "/0"), 1);
    }

    void sliderSteps_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("snapped");
        // With the next row this pins the rounding to the nearest step: 72 is 14.4 steps and goes
        // down to 14, or 70; 73 is 14.6 steps and goes up to 15, or 75.
        QTest::newRow("confidence 72") << 72.0 << 0.0 << 100.0 << 70.0;
        QTest::newRow("confidence 73") << 73.0 << 0.0 << 100.0 << 75.0;
        QTest::newRow("confidence -3") << -3.0 << 0.0 << 100.0 << 0.0;
        QTest::newRow("confidence 101") << 101.0 << 0.0 << 100.0 << 100.0;
        // Values outside the range end at its nearer limit, so 1 gives the minimum of 5 and not 0,
        // although 0 is the closest multiple of 5.
        QTest::newRow("cooldown 1") << 1.0 << 5.0 << 240.0 << 5.0;
        QTest::newRow("cooldown 33") << 33.0 << 5.0 << 240.0 << 35.0;
        QTest::newRow("cooldown 999") << 999.0 << 5.0 << 240.0 << 240.0;
        // NaN compares false with everything, so ordinary limit checks may let it through. The
        // expected result is the minimum.
        QTest::newRow("nan") << qQNaN() << 5.0 << 240.0 << 5.0;
    }
    void sliderSteps()
    {
        QFETCH(double, value);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, snapped);
        QCOMPARE(sig::snapAlertRuleValue(value, min, max), snapped);
    }

    // The form's start: no offered coin, no form; else the page's coin (or the first offered) and
    // timeframe, confirmed breakouts, any direction, 70 and 30 minutes.
    void formStart()
    {
        QVERIFY(!sig::initialAlertRuleDraft({}, QStringLiteral("BTCUSDT"), QStringLiteral("1h")));
        // The offered coins are not in alphabetical order, so the result shows that the first one
        // offered is taken, not the first by name.
        const auto first = sig::initialAlertRuleDraft({QStringLiteral("ETHUSDT"), QStringLiteral("BTCUSDT")}, std::nullopt,
                                                      std::nullopt);
        QVERIFY(first);
        QCOMPARE(first->symbol, QStringLiteral("ETHUSDT"));
        QVERIFY(!first->timeframe && !first->direction);
        QCOMPARE(first->conditionType, QStringLiteral("confirmed_breakout"));
        QCOMPARE(first->minConfidence, 70.0);
        QCOMPARE(first->cooldownMinutes, 30.0);
        // The page's coin wins even when it is not among those offered: SOLUSDT is kept although
        // the list holds only ETHUSDT.
        const auto page = sig::initialAlertRuleDraft({QStringLiteral("ETHUSDT")}, QStringLiteral("SOLUSDT"),
                                                     QStringLiteral("15m"));
        QCOMPARE(page->symbol, QStringLiteral("SOLUSDT"));
        QCOMPARE(page->timeframe, std::optional<QString>(QStringLiteral("15m")));
    }
};

QV_TEST_CLASS(ScannerAlertRulesTest)
#include "scanner_alert_rules_test.moc"
