// The forecast model registry against the loopback backend: the reading of its reply (versions,
// counts, failing checks, version and event lines), what administrators, sub-administrators and
// members see and send, failures before and after a first success, loads answering out of order,
// and the screenshots.
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "analytics/forecasts/forecast_registry_page.h"
#include "analytics/forecasts/forecast_registry_rules.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "shell/app_context.h"
#include "ui/async.h"
#include "ui/theme.h"

#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QRegularExpression>
#include <QToolButton>

using namespace analytics;
using namespace testsupport;

namespace {

// One spelling for both the replies registered on the backend and the requests counted afterwards,
// so a wrong path cannot match on one side only.
const QString kRegistryPath = QStringLiteral("/dashboard/market-forecast/registry");

// Decodes the same fixture that the screen tests serve over the loopback, so the reader's
// expectations and the card's texts rest on one document.
json::Object registryReply() { return json::decode(FakeBackend::fixture(QStringLiteral("analytics/forecast_registry.json"))).as_object(); }

// Decodes a reply written inline in a table row and runs the reader on its root object, so each
// row has to be a JSON object at the top.
ForecastRegistryReply registryRecord(const QByteArray &reply)
{
    return readForecastRegistryReply(json::decode(reply).as_object());
}

// Collects the label texts a user could see under root. It asks isVisibleTo(root) and not
// isVisible(), so a label counts unless it or a parent below root is hidden, whether or not the
// window itself is on screen.
QStringList shownTexts(QWidget *root)
{
    QStringList out;
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root))
            out << label->text();
    return out;
}

bool shown(QWidget *root, const char *key) { return isShown(root, QString::fromLatin1(key)); }

} // namespace

// Each test gets a fresh window, session and backend through f, built in init() and dropped in
// cleanup(). The theme and the locale are process-wide, which is why those two functions set them
// as well.
class ForecastRegistryTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;

    // Returns whatever catalogue is current. The English expectations hold because cleanup() sets
    // the locale back to "en" after a Malay row.
    const l10n::AppLocalizations &en() const { return l10n::CurrentCatalogue::instance().catalogue(); }

    // Puts a signed-in user with the given roles in the session and shows the registry page for
    // them. The page starts its first load by itself, so a test registers its replies before
    // calling this.
    ForecastRegistryScreen *open(bool admin, bool subadmin, const QString &timezone = QStringLiteral("Asia/Kuala_Lumpur"))
    {
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        profile.isAdmin = admin;
        profile.isSubadmin = subadmin;
        profile.timezone = timezone;
        // The profile and the token go in before the page is built, because the page's first look
        // and its first request depend on who is signed in.
        f->context->session.setProfile(profile);
        f->context->session.setToken(QStringLiteral("tok-registry"));
        auto *page = new ForecastRegistryScreen(f->context->session, f->context->backend);
        // The layout makes the page a child of the window, which then owns it. The returned
        // pointer is good until cleanup() drops the fixture.
        f->window->layout()->addWidget(page);
        f->window->show();
        return page;
    }

private slots:
    // Qt Test calls this before each test function and, for a table, before each row, so rows
    // share no window or request log. Light is what the screenshots with a fixed "_light" name
    // rely on.
    void init()
    {
        settings::applyAppThemes();
        ui::theme().setMode(ui::ThemeMode::Light);
        f = std::make_unique<ScreenFixture>(ScreenFixture::Context::Build, QSize(900, 1400));
    }
    void cleanup()
    {
        // The window goes first, so no live widget has to follow the switch of theme and locale
        // below.
        f.reset();
        ui::theme().setMode(ui::ThemeMode::Dark);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    void shortVersions_data()
    {
        // The values are JSON source and not strings, so that a number and a null reach the
        // function as those kinds.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        // Ten characters are cut to the first eight, while the next row, with exactly eight, stays
        // whole.
        QTest::newRow("long") << QByteArray("\"3f9a1c2e7b\"") << "3f9a1c2e";
        QTest::newRow("eight") << QByteArray("\"c0ffee12\"") << "c0ffee12";
        // A number is turned into text before the cut: 1234567890 gives "12345678". A null gives
        // an empty text, not the word.
        QTest::newRow("number") << QByteArray("1234567890") << "12345678";
        QTest::newRow("null") << QByteArray("null") << "";
    }
    void shortVersions()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        // Kept in a variable because shortVersion takes a pointer, which must stay valid during
        // the call.
        const json::Value parsed = json::decode(value);
        QCOMPARE(shortVersion(&parsed), text);
        // A null pointer, the form of a missing field, reads just like a JSON null.
        QCOMPARE(shortVersion(nullptr), QString());
    }

    // Counts truncate and read 0 when absent; the failing checks, versions and events of the fixture.
    void readsTheReply()
    {
        const ForecastRegistryReply reply = readForecastRegistryReply(registryReply());
        QCOMPARE(reply.promising, 3);
        QCOMPARE(reply.horizons, 24);
        // An empty object is a valid reply and reads as zeros.
        QCOMPARE(readForecastRegistryReply(json::Object{}).drift, 0);
        QCOMPARE(reply.entries.size(), 2);

        // These references point into reply, which therefore has to outlive the checks below.
        const ForecastRegistryEntry &btc = reply.entries.at(0);
        const QList<ForecastRegistryHorizon> &horizons = btc.horizons;
        QCOMPARE(registryFailingChecks(horizons[0], en()), QStringList());
        QCOMPARE(registryFailingChecks(horizons[1], en()), QStringList{"99% advantage interval not above zero"});
        QCOMPARE(registryFailingChecks(horizons[2], en()), QStringList());  // advantage_established absent
        QCOMPARE(horizons[0].heldOutCount, "80");
        // A missing held-out count is a dash, so it cannot be taken for a count of 0.
        QCOMPARE(horizons[1].heldOutCount, "—");

        const QList<ForecastRegistryVersion> &versions = btc.versions;
        QCOMPARE(versions.size(), 2);
        // Times in the user's zone (New York here), whatever form the backend wrote them in.
        const QString zone = QStringLiteral("America/New_York");
        // The parts are set apart by two spaces: short version, local time, the mark of the active
        // version, then one quality for each horizon.
        QCOMPARE(registryVersionLine(versions[0], en(), zone),
                 "3f9a1c2e  2025-06-01 08:00  ●  60m Promising research evidence · 240m No demonstrated edge");
        // With no time and no qualities the two gaps before them still stand, hence the four
        // trailing spaces. The mark is left out together with its gap.
        QCOMPARE(registryVersionLine(versions[1], en(), zone), "c0ffee12    ");
        const QList<ForecastRegistryEvent> &events = btc.events;
        // Event lines give the horizon in hours, 4h here, where the version line above writes
        // 240m.
        QCOMPARE(registryEventLine(events[0], en(), zone), "2025-06-01 08:00  4h Became PROMISING");
        QCOMPARE(registryEventLine(events[1], en(), zone), "2025-06-02 04:00  12h RETRAINED");
        // An empty status is worded as a check that has not run, apart from one that ran on too
        // little data.
        QCOMPARE(driftStatusText(QString(), en()), "Not checked yet");
        QCOMPARE(driftStatusText(QStringLiteral("INSUFFICIENT_DATA"), en()), "Too little recent data");
    }

    // The reader's null and type rules, shown by the fields that differ.
    void readRules_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // The notation is promising/drift/horizons, then for each entry the symbol, v= active
        // version, h= minutes:promising:kept-from:failures:held-out:inputs, n=
        // version:active:qualities and e= minutes:type.
        QTest::addColumn<QString>("read");
        // The text "3" and the null both read 0 and 2.9 reads 2. In data the bare 1 is dropped,
        // while the object with symbol 7 stays as an entry with an empty symbol.
        QTest::newRow("counts numbers only, a fraction truncates; data objects only")
            << QByteArray(R"({"counts": {"promising": "3", "drift": 2.9, "horizons": null}, "data": [1, {"symbol": 7}]})")
            << "0/2/0 ['' v='' h= n= e=]";
        // 60.5 gives no minutes but 240.0 gives 240. Failures written as a text give none, while
        // the list [null, "LOW_N"] counts 2, the null included. The input 1 is kept as the text
        // "1".
        QTest::newRow("horizon: whole minutes only, quality exactly PROMISING, kept-from when not null")
            << QByteArray(R"({"data": [{"symbol": "A", "active_version": 123456789, "horizons": [{"horizon_minutes": 60.5,
                "quality": "promising", "retained_from": null, "advantage_established": "false", "failures": "x"},
                {"horizon_minutes": 240.0, "quality": "PROMISING", "retained_from": "abcdef0123", "held_out_n": 5,
                 "inputs": [1, "oi"], "failures": [null, "LOW_N"]}]}]})")
            << "0/0/0 [A v=12345678 h=-:0:-:0:—: 240:1:abcdef01:2:5:1,oi n= e=]";
        // The text "true" does not make a version active and a list is no quality, so the first
        // version is :0:0. In the second, "60" counts as one quality though its value is null. The
        // event's "60" is a text and gives no minutes.
        QTest::newRow("versions and events: active only true, quality an object only, minutes whole")
            << QByteArray(R"({"data": [{"symbol": "B", "versions": [{"version": null, "active": "true", "quality": [1]},
                {"version": "v", "active": true, "quality": {"60": null}}], "events": [{"horizon_minutes": "60", "event_type": 3}]}]})")
            << "0/0/0 [B v='' h= n=:0:0,v:1:1 e=-:]";
    }
    void readRules()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, read);
        const ForecastRegistryReply r = registryRecord(reply);
        QStringList entries;
        for (const ForecastRegistryEntry &e : r.entries) {
            QStringList horizons, versions, events;
            // A dash stands for minutes that were not read, so they cannot be mixed up with a
            // horizon of 0.
            for (const ForecastRegistryHorizon &h : e.horizons)
                horizons << QStringList{h.minutes ? QString::number(*h.minutes) : QStringLiteral("-"), QString::number(int(h.promising)),
                                        h.retainedFrom.value_or(QStringLiteral("-")), QString::number(h.failures.size()), h.heldOutCount,
                                        h.inputs.join(QLatin1Char(','))}
                                .join(QLatin1Char(':'));
            for (const ForecastRegistryVersion &v : e.versions)
                versions << QStringLiteral("%1:%2:%3").arg(v.version).arg(int(v.active)).arg(v.qualities.size());
            for (const ForecastRegistryEvent &ev : e.events)
                events << (ev.minutes ? QString::number(*ev.minutes) : QStringLiteral("-")) + QLatin1Char(':') + ev.eventType;
            // Empty texts are written as '' to be visible in a failure message. The arg call with
            // several texts fills all places in one pass, so a "%" inside a value is not taken for
            // a place.
            entries << QStringLiteral("%1 v=%2 h=%3 n=%4 e=%5")
                           .arg(e.symbol.isEmpty() ? QStringLiteral("''") : e.symbol,
                                e.activeVersion.isEmpty() ? QStringLiteral("''") : e.activeVersion, horizons.join(QLatin1Char(' ')),
                                versions.join(QLatin1Char(',')), events.join(QLatin1Char(',')));
        }
        QCOMPARE(QStringLiteral("%1/%2/%3 [").arg(r.promising).arg(r.drift).arg(r.horizons) + entries.join(QStringLiteral("; "))
                     + QLatin1Char(']'),
                 read);
    }

    void registryForStaff_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::newRow("sub-administrator") << false;
        QTest::newRow("administrator") << true;
    }
    // The card of a sub-administrator or an administrator: the request, the counts and the details.
    void registryForStaff()
    {
        QFETCH(bool, admin);
        // Registered before open(), as the page asks for the registry on its own.
        f->backend.onJson("GET", kRegistryPath, 200, FakeBackend::fixture(QStringLiteral("analytics/forecast_registry.json")));
        // Exactly one of the two roles is set in each row, so each is shown to be enough by
        // itself.
        ForecastRegistryScreen *page = open(admin, !admin);
        QTRY_VERIFY(!page->registryLoading());
        // Opening the page costs one request, not one for building it and another for showing it.
        QCOMPARE(f->backend.countOf(kRegistryPath), 1);
        // Fully decoded, so the comparison holds whether or not the slash in the zone name was
        // escaped on the way.
        QCOMPARE(f->backend.requestsTo(kRegistryPath).first().query.queryItemValue(QStringLiteral("timezone"), QUrl::FullyDecoded),
                 QStringLiteral("Asia/Kuala_Lumpur"));
        QCOMPARE(require<QLabel>(page, ForecastRegistryScreen::kCounts)->text(), "3 PROMISING · 1 drifting · 24 horizons");
        QWidget *card = require<QWidget>(page, QStringLiteral("forecast-registry-BTCUSDT"));
        require<QWidget>(page, QStringLiteral("forecast-registry-ETHUSDT"));
        // The horizon blocks exist while the card is closed and are only hidden. That is why the
        // test asks for visibility and not for presence.
        QVERIFY(!require<QWidget>(card, QStringLiteral("forecast-registry-horizon-720"))->isVisibleTo(page));
        click(require<QToolButton>(card, ForecastRegistryScreen::kCardHeader));
        QTRY_VERIFY(require<QWidget>(card, QStringLiteral("forecast-registry-horizon-720"))->isVisibleTo(page));
        const QStringList texts = shownTexts(card);
        // The card uses the profile's zone: 20:00 in Kuala Lumpur is 12:00 UTC, the same moment as
        // the 08:00 New York time in readsTheReply().
        for (const char *line : {"Active 3f9a1c2e · Trained 2025-06-01 20:00", "Held-out skill: Brier 0.012 · MAE —",
                                 "Inputs: Candles only", "Inputs: funding_rate, oi_change", "Kept from a1b2c3d4",
                                 "Failing checks: 99% advantage interval not above zero",
                                 "Independent targets: train 412 · calibration 96 · held-out 80"})
            QVERIFY2(texts.contains(QString::fromUtf8(line)), line);
        // contains() would also pass on repeats. Only the second horizon fails this check, and the
        // one without advantage_established must not add a line.
        QCOMPARE(texts.count(QStringLiteral("Failing checks: 99% advantage interval not above zero")), 1);
        // Both rows would write to the same file name, so just one of them takes the picture.
        if (admin) {
            saveScreenshot(f->window.get(), QStringLiteral("forecast_registry_card_light"));
        }
        // Every horizon block has the height its rows need once the card is open and its layouts have
        // run (a row of badges measured while hidden once left the block short and the badges under
        // the next line for good).
        for (QWidget *block : card->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^forecast-registry-horizon-"))))
            QTRY_VERIFY2(block->height() >= block->heightForWidth(block->width()), qPrintable(block->objectName()));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        // Three states in two looks give six rows, and the row after the loop makes seven. The row
        // name ends up in the picture's file name, so renaming a row renames its picture.
        for (const char *state : {"card", "member", "failed"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1_dark").arg(QLatin1String(state)))) << state << "dark" << "en";
            QTest::newRow(qPrintable(QStringLiteral("%1_light_ms").arg(QLatin1String(state)))) << state << "light" << "ms";
        }
        QTest::newRow("card_dark_ms") << "card" << "dark" << "ms";
    }
    // The registry with a card open, for a member and after a failed first load, in dark and in Malay.
    void screenshots()
    {
        QFETCH(QString, state);
        QFETCH(QString, theme);
        QFETCH(QString, language);
        // Theme and language are set before the page is opened, so it is built in them from the
        // start. This replaces the light theme of init().
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        QVERIFY(l10n::CurrentCatalogue::instance().setLocale(language));
        if (state == u"failed")
            f->backend.onJson("GET", kRegistryPath, 500, "{}");
        else
            f->backend.onJson("GET", kRegistryPath, state == u"member" ? 403 : 200,
                              FakeBackend::fixture(QStringLiteral("analytics/forecast_registry.json")));
        // The failed state also runs as an administrator, since a member would see the gate in
        // place of the failure.
        ForecastRegistryScreen *page = open(state != u"member", false);
        if (state == u"card") {
            // The counts appear once the reply has been read, so the card looked up next is there.
            QTRY_VERIFY(shown(page, ForecastRegistryScreen::kCounts));
            QWidget *card = require<QWidget>(page, QStringLiteral("forecast-registry-BTCUSDT"));
            click(require<QToolButton>(card, ForecastRegistryScreen::kCardHeader));
            QTRY_VERIFY(require<QWidget>(card, QStringLiteral("forecast-registry-horizon-720"))->isVisibleTo(page));
        } else {
            QTRY_VERIFY(shown(page, state == u"member" ? ForecastRegistryScreen::kGate : ForecastRegistryScreen::kUnavailable));
        }
        // Gives the event loop a moment for pending layout and painting before the picture is
        // taken.
        pump(20);
        saveScreenshot(f->window.get(), QStringLiteral("forecast_registry_") + QString::fromLatin1(QTest::currentDataTag()));
    }

    // A member sees the gate and nothing is asked of the backend (which refuses members anyway).
    void memberSeesTheGate()
    {
        f->backend.onJson("GET", kRegistryPath, 403, R"({"detail":"Forbidden"})");
        ForecastRegistryScreen *page = open(false, false);
        QTRY_VERIFY(shown(page, ForecastRegistryScreen::kGate));
        QCOMPARE(require<QLabel>(page, ForecastRegistryScreen::kGate)->text(), QStringLiteral("Administrator access required"));
        // Calls the load directly, past anything the page does on opening, so the load itself has
        // to hold back for a member.
        ui::startDetached(page, page->loadForecastRegistry(), "registry: ");
        // Nothing can be waited for when no request is expected, so a wrongly sent one gets 50 ms
        // to arrive.
        pump(50);
        QVERIFY(f->backend.requests().empty());
        saveScreenshot(f->window.get(), QStringLiteral("forecast_registry_member_light"));
    }

    // A first failure shows "Unavailable"; a later one keeps the cards without a word.
    void failuresBeforeAndAfterData()
    {
        // Four answers in order: the first for the page's own load, the others for the three
        // clicks on refresh below.
        f->backend.onSequence("GET", kRegistryPath,
                              {FakeResponse::json(500, "{}"),
                               FakeResponse::json(200, FakeBackend::fixture(QStringLiteral("analytics/forecast_registry.json"))),
                               FakeResponse::json(503, "{}"), FakeResponse::json(200, R"({"data":[]})")});
        // The empty time zone is deliberate: the request must then leave out the timezone
        // parameter altogether, not send it empty.
        ForecastRegistryScreen *page = open(true, false, QString());
        QTRY_VERIFY(page->registryFailed());
        QTRY_VERIFY(!page->registryLoading());
        QTRY_VERIFY(shown(page, ForecastRegistryScreen::kUnavailable));
        QVERIFY(!f->backend.requestsTo(kRegistryPath).first().query.hasQueryItem(QStringLiteral("timezone")));
        saveScreenshot(f->window.get(), QStringLiteral("forecast_registry_failed_light"));
        click(require<QToolButton>(page, ForecastRegistryScreen::kRefresh));
        QTRY_VERIFY(shown(page, ForecastRegistryScreen::kCounts));
        click(require<QToolButton>(page, ForecastRegistryScreen::kRefresh));
        // The counts are still on screen from the load before, so waiting for them would pass at
        // once. The third request shows that the click has led to a new load.
        QTRY_COMPARE(f->backend.countOf(kRegistryPath), 3);
        QTRY_VERIFY(page->registryFailed());
        QTRY_VERIFY(!page->registryLoading());
        // The failure is recorded in registryFailed(), yet the page goes on showing the last good
        // reply.
        QTRY_VERIFY(shown(page, ForecastRegistryScreen::kCounts));
        QTRY_VERIFY(!shown(page, ForecastRegistryScreen::kUnavailable));
        click(require<QToolButton>(page, ForecastRegistryScreen::kRefresh));
        // A reply without entries is a success with its own text, and it replaces the cards kept
        // through the failure.
        QTRY_VERIFY(shown(page, ForecastRegistryScreen::kEmpty));
        QCOMPARE(require<QLabel>(page, ForecastRegistryScreen::kEmpty)->text(), QStringLiteral("No trained models yet."));
    }

    // An older load answering after a newer one neither replaces its reply nor ends its loading.
    void loadsAnsweringOutOfOrder()
    {
        // A gate holds its response back until it is opened. It is shared because the response is
        // copied into the sequence while the test keeps its own hold on it.
        auto gate = std::make_shared<ResponseGate>();
        FakeResponse older = FakeResponse::json(200, R"({"data":[{"symbol":"OLDUSDT"}]})");
        older.gate = gate;
        auto lastGate = std::make_shared<ResponseGate>();
        FakeResponse newer = FakeResponse::json(200, R"({"data":[{"symbol":"NEWUSDT"}]})");
        newer.gate = lastGate;
        f->backend.onSequence("GET", kRegistryPath, {older, newer});
        ForecastRegistryScreen *page = open(true, false);
        // The first request must have arrived before the second load starts, otherwise the two
        // could take each other's answers.
        QTRY_COMPARE(f->backend.countOf(kRegistryPath), 1);
        ui::startDetached(page, page->loadForecastRegistry(), "registry: ");
        QTRY_COMPARE(f->backend.countOf(kRegistryPath), 2);
        // Both loads are now waiting, and the newer one is answered first.
        lastGate->open();
        QTRY_VERIFY(page->findChild<QWidget *>(QStringLiteral("forecast-registry-NEWUSDT")));
        // Loading is over although the older answer is still held back: only the latest load
        // counts.
        QVERIFY(!page->registryLoading());
        gate->open();
        // The late answer should change nothing, so there is no state to wait for, just time for
        // it to arrive.
        pump(50);
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("forecast-registry-NEWUSDT")));
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("forecast-registry-OLDUSDT")));
    }
};

QV_TEST_CLASS(ForecastRegistryTest)
#include "forecast_registry_test.moc"
