/*
 * Tests the personal profile page from the JSON reply to what the widgets show. Data tables check
 * the reader, the rules that apply a reply to the state, and the preset texts on their own. The
 * other tests open the real screen against a fake backend: opening sends a GET, the hand-moved
 * clock triggers the polls, and a click on Save sends a PUT to the same path. Answers have to be
 * registered before the request that uses them. Network replies still arrive through the event
 * loop, so the tests wait for them in real time while the poll clock stands still.
 */
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/manual_timer.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "core/json.h"
#include "l10n/catalogue.h"
#include "settings/app_activity_state.h"
#include "settings/app_theme.h"
#include "signals/macd_profile/personal_macd_profile_page.h"
#include "signals/macd_profile/personal_macd_profile_state.h"
#include "signals/macd_profile/personal_macd_profile_texts.h"
#include "ui/messenger.h"
#include "ui/theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using sig::PersonalMacdProfileScreen;
using sig::PersonalMacdProfileState;
using testsupport::FakeResponse;
using testsupport::ResponseGate;

namespace mpptest {

// Loading and saving share this path, so a plain count of its requests mixes GET and PUT; gets()
// below separates them by method.
const QString kMppPath = QStringLiteral("/profile/macd-profiles");

// Three presets: the default balanced one, an aggressive one and an unknown key with its own texts.
QByteArray replyWith(const char *status, const char *extra = "")
{
    // The extra text lands between the status and the closing brace, so it has to begin with a
    // comma: "READY" with ,"progress_pct":38 gives "status":"READY","progress_pct":38}. Selected
    // and active preset are both balanced_intraday unless a test changes the selection.
    return QByteArray(R"({"presets":[)"
                      R"({"preset_key":"balanced_intraday","is_default":true,"noise_level":"MEDIUM","profiles":[)"
                      R"({"role":"early","fast_period":8,"slow_period":21,"signal_period":5},)"
                      R"({"role":"setup","fast_period":12,"slow_period":26,"signal_period":9},)"
                      R"({"role":"confirm","fast_period":19,"slow_period":39,"signal_period":9},)"
                      R"({"role":"trend","fast_period":50,"slow_period":100,"signal_period":9}]},)"
                      R"({"preset_key":"aggressive","noise_level":"HIGH","profiles":[)"
                      R"({"role":"early","fast_period":5,"slow_period":13,"signal_period":4},)"
                      R"({"role":"confirm","fast_period":8,"slow_period":21,"signal_period":5}]},)"
                      R"({"preset_key":"desk_custom","name":"Desk <b>custom</b>","suggested_use":"Our desk","profiles":[]}],)"
                      R"("selected_preset_key":"balanced_intraday","active_preset_key":"balanced_intraday","status":")")
           + status + "\"" + extra + "}";
}

// The theme is shared by the whole process, so a test that switches it to dark has to switch it
// back.
void useMppTheme(ui::ThemeMode mode)
{
    ui::theme().setThemes(settings::buildAppTheme(ui::Brightness::Light), settings::buildAppTheme(ui::Brightness::Dark));
    ui::theme().setMode(mode);
}

// The page signed in, in a window with its messenger, its poll on a hand-moved clock.
struct ProfileRig : testsupport::ScreenFixture {
    // The clock comes before the activity state, which takes a timer from it during construction.
    testsupport::ManualClock clock;
    settings::AppActivityState activity{clock.makeTimer()};
    // The window is its parent and deletes it, so the plain pointer is valid only as long as the
    // window.
    ui::Messenger *messenger = new ui::Messenger(window.get());
    // Turns null when the screen is deleted, whether by its window or by a test that leaves the
    // page early.
    QPointer<PersonalMacdProfileScreen> screen;
    QStringList shown;

    explicit ProfileRig(int width = 420)
        : testsupport::ScreenFixture(testsupport::sessionScreen(QSize(width, 900), false))
    {
        // Collects every snack bar text in order, so tests can also check that none was shown. The
        // lambda writes into this rig, so the messenger must be gone before the list is.
        QObject::connect(messenger, &ui::Messenger::snackBarShown, [this](const QString &t) { shown.append(t); });
        // Signed in by default; a test without a token clears it before it opens the page.
        session.setToken(QStringLiteral("tok-macd"));
    }
    ~ProfileRig()
    {
        // The window lives in the base class and would otherwise be destroyed after the members
        // here. Its screen and messenger still use the clock, the activity state and the list, so
        // it has to go first.
        window.reset();
    }
    void open()
    {
        // The screen gets its timers from the hand-moved clock, so no poll runs unless a test
        // moves it. Adding the screen to the layout hands its ownership to the window.
        screen = new PersonalMacdProfileScreen({session, activity, [this] { return clock.makeTimer(); }});
        window->layout()->addWidget(screen);
        window->show();
    }
    // Usable only between open() and the deletion of the screen, since it goes through the screen
    // pointer.
    PersonalMacdProfileState &state() const { return screen->state(); }
    int gets() const
    {
        int n = 0;
        for (const testsupport::RecordedRequest &r : backend.requestsTo(kMppPath))
            n += r.method == "GET" ? 1 : 0;
        return n;
    }
    bool loaded(int n) const
    {
        // Both conditions are needed: the request count alone is reached before the reply has been
        // handled, and an idle state alone is also true before the request goes out. Gives false
        // after five seconds.
        return QTest::qWaitFor([&] { return gets() >= n && !state().isLoadInFlight(); }, 5000);
    }
    template<typename W>
    W *find(const char *key) const
    {
        // Finds a child by its object name and gives null when there is none, so text() below is
        // only for labels that exist.
        return screen->findChild<W *>(QString::fromLatin1(key));
    }
    QString text(const char *key) const { return find<QLabel>(key)->text(); }
};

// The document the state keeps from a reply (preset, current key, role periods).
QString periodsOf(const PersonalMacdProfileState &s)
{
    QStringList out;
    for (const QString &role : PersonalMacdProfileState::roles()) {
        // The period fields exist for all roles once the page has started, so the profiles decide
        // which roles are listed; a role without one is left out and not shown blank.
        if (!s.profilesByRole.contains(role))
            continue;
        const PersonalMacdProfileState::RolePeriods p = s.periodFields().value(role);
        out.append(role + QLatin1Char('=') + p.value(QStringLiteral("fast_period")) + QLatin1Char('-')
                   + p.value(QStringLiteral("slow_period")) + QLatin1Char('-') + p.value(QStringLiteral("signal_period")));
    }
    return out.join(QLatin1Char(' '));
}

// The read reply in one line: status|progress|retention|warmup|profiles|presets ("-": none).
QString readOf(const sig::PersonalMacdProfiles &r)
{
    // Keeps two cases apart that both hold nothing: a list that was absent gives "-", one that was
    // present but unusable gives "[]".
    const auto profiles = [](const sig::MacdRoleProfiles &list) {
        if (!list)
            return QStringLiteral("-");
        QStringList out;
        for (const sig::MacdRoleProfile &p : *list)
            out.append(p.role + QLatin1Char(':') + p.fastPeriod + QLatin1Char('-') + p.slowPeriod + QLatin1Char('-') + p.signalPeriod);
        return QLatin1Char('[') + out.join(QLatin1Char(',')) + QLatin1Char(']');
    };
    const auto number = [](const std::optional<qint64> &n) { return n ? QString::number(*n) : QStringLiteral("-"); };
    QStringList presets;
    // A default preset gets a star behind its key. A preset with neither key nor profiles
    // therefore reads "--": one dash for each.
    for (const sig::MacdPresetRecord &p : r.presets)
        presets.append(p.key.value_or(QStringLiteral("-")) + (p.isDefault ? QStringLiteral("*") : QString()) + profiles(p.profiles));
    return QStringList{r.status.value_or(QStringLiteral("-")), QString::number(r.progressPct), number(r.retentionDays),
                       number(r.warmupBars), profiles(r.profiles), presets.join(QLatin1Char(','))}
        .join(QLatin1Char('|'));
}

} // namespace mpptest

using namespace mpptest;

class PersonalMacdProfileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so the English texts
    // compared below hold even after a test that changed the language.
    void init() { l10n::CurrentCatalogue::instance().setLocale(u"en"); }

    // What a reply makes of the state: the chosen preset, the current key and the role cards.
    void replyRules_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("selected");  // "-": none
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("periods");
        QTest::addColumn<int>("retention");
        // Preset a is an ordinary one, b is the default by a true boolean, and c has only the text
        // "true" and no profiles of its own.
        const QByteArray a = R"({"preset_key":"a","profiles":[{"role":"early","fast_period":1,"slow_period":2,"signal_period":3}]})";
        const QByteArray b = R"({"preset_key":"b","is_default":true,"profiles":[{"role":"trend","fast_period":4,"slow_period":5,"signal_period":6}]})";
        const QByteArray c = R"({"preset_key":"c","is_default":"true"})";
        // A known selection beats the default: a is chosen although b is marked. With no pending
        // or active key there is no current one.
        QTest::newRow("selected") << QByteArray(R"({"presets":[)" + a + "," + b + R"(],"selected_preset_key":"a"})") << "a" << "-"
                                  << "early=1-2-3" << 14;
        // The key "zz" matches no preset, so the default b is chosen and its trend card shown. The
        // current key still comes from the reply and may differ from the choice.
        QTest::newRow("unknown selection: the default")
            << QByteArray(R"({"presets":[)" + a + "," + b + R"(],"selected_preset_key":"zz","active_preset_key":"a"})") << "b"
            << "a" << "trend=4-5-6" << 14;
        // The text "true" does not make c a default; it is chosen for being first. As it has no
        // profile list, the reply's own profiles fill the cards, and the 7 among the presets is
        // dropped.
        QTest::newRow("default only when exactly true: the first")
            << QByteArray(R"({"presets":[)" + c + "," + a + R"(,7],"profiles":[{"role":"setup","fast_period":9}]})") << "c" << "-"
            << "setup=9--" << 14;
        // A text in place of the preset list reads as no presets, so nothing is chosen and the
        // reply's profiles are shown. The retention of 30.9 days is cut to 30.
        QTest::newRow("no presets: the profiles in force")
            << QByteArray(R"({"presets":"none","profiles":[{"role":"confirm","fast_period":10,"slow_period":20,"signal_period":7}],"retention_days":30.9})")
            << "-" << "-" << "confirm=10-20-7" << 30;
        // Of two entries for a role the later one wins: 8-21-5 replaces the first early entry. The
        // unknown role and the entry without one vanish, and the text "21" is accepted as a
        // period.
        QTest::newRow("roles outside the four, a repeated role")
            << QByteArray(R"({"profiles":[{"role":"scalp","fast_period":3},{"role":"early","fast_period":1},)"
                          R"({"fast_period":2},{"role":"early","fast_period":8,"slow_period":"21","signal_period":5}]})")
            << "-" << "-" << "early=8-21-5" << 14;
        // Null counts as a list that was given and is empty, so the preset hides the reply's early
        // profile. Only a missing list falls back to it, as for preset c above.
        QTest::newRow("a chosen preset's null profiles hold none")
            << QByteArray(R"({"presets":[{"preset_key":"a","profiles":null}],"profiles":[{"role":"early","fast_period":1}]})") << "a"
            << "-" << "" << 14;
        // The pending key b becomes the current one although no preset in the list has it; the
        // current key is taken as it stands, without a lookup.
        QTest::newRow("pending over active")
            << QByteArray(R"({"presets":[)" + a + R"(],"pending_preset_key":"b","active_preset_key":"a","selected_preset_key":"a"})")
            << "a" << "b" << "early=1-2-3" << 14;
    }
    void replyRules()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, selected);
        QFETCH(QString, current);
        QFETCH(QString, periods);
        QFETCH(int, retention);
        // Token, timer factory and hooks are all empty: applying a reply must need none of them,
        // so only the rules for the data are under test.
        PersonalMacdProfileState fresh([] { return QString(); }, {}, {});
        fresh.applyPersonalMacdProfiles(sig::readPersonalMacdProfilesReply(json::decode(reply).as_object()));
        QCOMPARE(fresh.selectedPresetKey.value_or(QStringLiteral("-")), selected);
        QCOMPARE(fresh.currentPresetKey.value_or(QStringLiteral("-")), current);
        QCOMPARE(periodsOf(fresh), periods);
        QCOMPARE(fresh.retentionDays, retention);
        // None of the replies carries a status, so the initial one has to survive the applying.
        QCOMPARE(fresh.status, QStringLiteral("PENDING"));
        fresh.dispose();
    }

    // The reader's null and type rules: numbers and texts read alike, null reads as absent, a
    // profile list that is null or not a list holds nothing (and still wins over the reply's).
    void readerRules_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected");  // status|progress|retention|warmup|profiles|presets
        // The line ends with the separator because the presets come last and there are none.
        QTest::newRow("absent") << QByteArray("{}") << "-|0|-|-|-|";
        // A number is taken as text for the status, texts as numbers for progress and retention,
        // and 300.9 bars are cut to 300.
        QTest::newRow("numbers as texts")
            << QByteArray(R"({"status":7,"progress_pct":"37.5","retention_days":"30","warmup_bars":300.9})") << "7|37.5|30|300|-|";
        // Null makes the other members absent, but the profiles become a list that holds nothing:
        // "[]" and not "-".
        QTest::newRow("nulls") << QByteArray(R"({"status":null,"progress_pct":null,"retention_days":null,"profiles":null})")
                               << "-|0|-|-|[]|";
        // An unreadable number is not the same as an absent one: the retention "x" gives 0,
        // whereas a missing one gives "-". An object instead of a profile list reads as an empty
        // list, and instead of a preset list as no presets.
        QTest::newRow("wrong types") << QByteArray(R"({"progress_pct":true,"retention_days":"x","profiles":{"role":"early"},"presets":{"a":1}})")
                                     << "-|0|0|-|[]|";
        // The number 7 is turned into the role text "7", and the period 1.5 keeps its fraction
        // because periods are held as text. Entries with a missing or null role, and the bare 5,
        // are dropped.
        QTest::newRow("profiles without a role text")
            << QByteArray(R"({"profiles":[{"role":7,"fast_period":1.5},{"fast_period":2},{"role":null},5]})") << "-|0|-|-|[7:1.5--]|";
        // The first preset gives 3*[], its numeric key turned into text. The second has neither a
        // key nor a true default, giving "--", the bare 7 is skipped, and the last keeps its blank
        // periods.
        QTest::newRow("presets") << QByteArray(R"({"presets":[{"preset_key":3,"is_default":true,"profiles":null},)"
                                               R"({"is_default":"true"},7,{"preset_key":"b","profiles":[{"role":"trend","slow_period":"26"}]}]})")
                                 << "-|0|-|-|-|3*[],--,b[trend:-26-]";
    }
    void readerRules()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, expected);
        QCOMPARE(readOf(sig::readPersonalMacdProfilesReply(json::decode(reply).as_object())), expected);
    }

    void presetTexts()
    {
        // The expected texts are the English ones, which init() has set as the current language.
        const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
        // The entries are out of order and repeated on purpose: the summary must put early before
        // setup, keep the later early entry 8-21-5, and leave out the unknown and the missing
        // role.
        const sig::MacdPresetRecord preset = sig::readMacdPreset(json::decode(R"({"preset_key":"x","suggested_use":"Mine","profiles":[)"
                                                 R"({"role":"setup","fast_period":12,"slow_period":26,"signal_period":9},)"
                                                 R"({"role":"early","fast_period":1,"slow_period":2,"signal_period":3},)"
                                                 R"({"role":"early","fast_period":8,"slow_period":21,"signal_period":5},)"
                                                 R"({"role":"other","fast_period":4},{"fast_period":4}]})")
                                                             .as_object());
        QCOMPARE(sig::macdPresetProfileSummary(preset, l), QStringLiteral("Early 8-21-5 · Setup 12-26-9"));
        QCOMPARE(sig::macdPresetSuggestedUse(preset, l), QStringLiteral("Mine"));
        // For a key the catalogue knows, its fixed text wins over the reply's "x"; the unknown key
        // above showed its own text.
        QCOMPARE(sig::macdPresetSuggestedUse(sig::readMacdPreset(json::decode(R"({"preset_key":"aggressive","suggested_use":"x"})").as_object()), l),
                 QStringLiteral("Rapid 5m observations with strict risk controls."));
        QCOMPARE(sig::macdNoiseLevelLabel(QStringLiteral("MEDIUM_HIGH"), l), QStringLiteral("Medium-high"));
        // LOW has no label of its own here and gets the one for medium.
        QCOMPARE(sig::macdNoiseLevelLabel(QStringLiteral("LOW"), l), QStringLiteral("Medium"));
    }

    // The preparation over three polls: PENDING, PROCESSING at 37.6 %, READY; the poll stops at READY.
    void preparationOverPolls()
    {
        ProfileRig rig;
        // The answers are used up in order: the first by the load on opening, the next two by one
        // poll tick each.
        rig.backend.onSequence("GET", kMppPath,
                               {FakeResponse::json(200, replyWith("PENDING")),
                                FakeResponse::json(200, replyWith("PROCESSING", R"(,"progress_pct":37.6)")),
                                FakeResponse::json(200, replyWith("READY", R"(,"retention_days":21,"warmup_bars":300)"))});
        rig.open();
        QVERIFY(rig.loaded(1));
        PersonalMacdProfileState &s = rig.state();
        QVERIFY(!s.loading && s.isPolling());
        QCOMPARE(rig.find<QComboBox>(PersonalMacdProfileScreen::kPicker)->count(), 3);
        // While the history is being prepared neither another pick nor a save is possible,
        // although the presets are already listed.
        QVERIFY(!rig.find<QComboBox>(PersonalMacdProfileScreen::kPicker)->isEnabled());
        QVERIFY(!rig.find<QPushButton>(PersonalMacdProfileScreen::kSave)->isEnabled());
        QCOMPARE(rig.text(PersonalMacdProfileScreen::kPercent), QStringLiteral("0%"));
        QCOMPARE(rig.gets(), 1);

        // One interval on the hand-moved clock is one tick; the reply itself still has to be
        // waited for.
        rig.clock.advance(3000);
        QVERIFY(rig.loaded(2));
        QCOMPARE(s.status, QStringLiteral("PROCESSING"));
        // The label rounds 37.6 to whole percent, while the bar counts in tenths and so holds 376.
        QCOMPARE(rig.text(PersonalMacdProfileScreen::kPercent), QStringLiteral("38%"));
        QCOMPARE(rig.find<QProgressBar>(PersonalMacdProfileScreen::kProgress)->value(), 376);
        QCOMPARE(rig.text(PersonalMacdProfileScreen::kStatus), QStringLiteral("Preparing personal MACD history"));

        rig.clock.advance(3000);
        QVERIFY(rig.loaded(3));
        QCOMPARE(s.status, QStringLiteral("READY"));
        QVERIFY(!s.isPolling());
        QVERIFY(rig.find<QLabel>(PersonalMacdProfileScreen::kPercent)->isHidden());
        QCOMPARE(rig.text(PersonalMacdProfileScreen::kResults), QStringLiteral("Results: 21 days · Warm-up: 300 candles"));
        // READY with the current preset chosen: nothing to save until another is picked.
        auto *picker = rig.find<QComboBox>(PersonalMacdProfileScreen::kPicker);
        auto *save = rig.find<QPushButton>(PersonalMacdProfileScreen::kSave);
        QVERIFY(picker->isEnabled());
        QVERIFY(!save->isEnabled());
        // The chosen preset is balanced_intraday, whose early role has the fast period 8.
        QCOMPARE(rig.find<QLineEdit>("macd-profile-role-early-fast_period")->text(), QStringLiteral("8"));
        QVERIFY(!rig.find<QWidget>("macd-profile-role-trend")->isHidden());
        // The open menu: four lines an item, a key without a fixed text under its own name (plain).
        picker->showPopup();
        // The popup opens through the event loop, so its view may not be visible at once.
        QTRY_VERIFY_WITH_TIMEOUT(picker->view()->isVisible(), 5000);
        // The markup in the name has to stay literal text: it comes from the reply and must not be
        // rendered.
        QCOMPARE(picker->itemText(2), QStringLiteral("Desk <b>custom</b>"));
        testsupport::saveScreenshot(picker->view()->window(), QStringLiteral("macd_profile_picker_open"));
        picker->hidePopup();
        picker->setCurrentIndex(1);
        // QComboBox emits activated only when a user picks, not for setCurrentIndex, so the test
        // emits it to run the page's handler.
        Q_EMIT picker->activated(1);
        QCOMPARE(s.selectedPresetKey, std::optional<QString>(QStringLiteral("aggressive")));
        QVERIFY(save->isEnabled());
        QCOMPARE(rig.find<QLineEdit>("macd-profile-role-early-fast_period")->text(), QStringLiteral("5"));
        // The aggressive preset has only early and confirm, so the trend card that was visible
        // before has to disappear.
        QVERIFY(rig.find<QWidget>("macd-profile-role-trend")->isHidden());
        // Three intervals after READY the count is still 3: picking a preset does not start the
        // poll again.
        rig.clock.advance(9000);
        QCOMPARE(rig.gets(), 3);

        // Save: the key alone is sent, the reply starts the poll again and the saved text shows.
        rig.backend.onJson("PUT", kMppPath, 200, replyWith("PENDING", R"(,"pending_preset_key":"aggressive")"));
        // The answer to the PUT is registered before the click, since the click sends the request.
        save->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.shown, QStringList{"MACD recommendation saved. Historical preparation has started."}, 5000);
        // The body is compared byte for byte, so a further member such as the periods would fail
        // here.
        QCOMPARE(rig.backend.requestsTo(kMppPath).last().body, QByteArray(R"({"preset_key":"aggressive"})"));
        QCOMPARE(rig.backend.requestsTo(kMppPath).last().header("Authorization"), QByteArray("Bearer tok-macd"));
        // The reply names aggressive as pending while balanced_intraday is still active; the
        // pending key is the one that becomes current.
        QCOMPARE(s.currentPresetKey, std::optional<QString>(QStringLiteral("aggressive")));
        QVERIFY(s.isPolling() && !s.saving);
    }

    // A failed preparation: the failure line, the code's text only when a code came, Save enabled
    // for the same preset.
    void failedPreparation_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("error");  // "-": no error line
        QTest::newRow("no code") << QByteArray() << "-";
        QTest::newRow("code") << QByteArray(R"(,"error_code":"macd_profile_backfill_failed")")
                              << "MACD history preparation failed. Save again to retry.";
    }
    void failedPreparation()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, error);
        ProfileRig rig;
        rig.backend.onJson("GET", kMppPath, 200, replyWith("FAILED", extra.constData()));
        rig.open();
        QVERIFY(rig.loaded(1));
        // The status line carries the failure text with or without a code, so the separate error
        // line is what tells the two rows apart.
        QCOMPARE(rig.text(PersonalMacdProfileScreen::kStatus), QStringLiteral("MACD history preparation failed. Save again to retry."));
        auto *line = rig.find<QLabel>(PersonalMacdProfileScreen::kError);
        // A hidden line is written as "-", so that a label that is hidden but still holds an old
        // text counts as showing none.
        QCOMPARE(line->isHidden() ? QStringLiteral("-") : line->text(), error);
        QVERIFY(rig.find<QProgressBar>(PersonalMacdProfileScreen::kProgress)->isHidden());
        // The chosen preset equals the current one, which blocks saving after READY; after a
        // failure it must be possible, as saving again is the way to retry.
        QVERIFY(rig.find<QPushButton>(PersonalMacdProfileScreen::kSave)->isEnabled());
        QVERIFY(!rig.state().isPolling());
    }

    void pausedTickIsSkipped()
    {
        ProfileRig rig;
        rig.backend.onJson("GET", kMppPath, 200, replyWith("PROCESSING"));
        rig.open();
        QVERIFY(rig.loaded(1));
        rig.activity.setAppForeground(false);
        // Going to the background does not have to pause at once, so the clock is moved a full
        // minute before paused() is checked. Ticks on the way there may still have sent loads.
        rig.clock.advance(60000);
        QVERIFY(rig.activity.paused());
        QTRY_VERIFY_WITH_TIMEOUT(!rig.state().isLoadInFlight(), 5000);
        // Counted only now, when those loads have settled; from here on no further request may
        // appear.
        const int before = rig.gets();
        rig.clock.advance(9000);
        testsupport::pump(50);
        QCOMPARE(rig.gets(), before);
        // The timer keeps running through the pause and only its ticks are skipped, so the first
        // tick after the return loads again without a new start.
        QVERIFY(rig.state().isPolling());
        rig.activity.setAppForeground(true);
        rig.clock.advance(3000);
        QVERIFY(rig.loaded(before + 1));
    }

    // No token: nothing is sent and the error names the missing sign-in.
    void withoutTokenNothingIsSent()
    {
        ProfileRig rig;
        // Cleared before the page opens, since opening starts the first load.
        rig.session.setToken(QString());
        rig.open();
        QTRY_COMPARE_WITH_TIMEOUT(rig.shown, QStringList{"Error: Invalid token"}, 5000);
        QVERIFY(rig.backend.requests().empty());
        // The failed load has to end the loading state too, or the page would go on waiting for a
        // reply that no request will bring.
        QVERIFY(!rig.state().loading);
        QVERIFY(!rig.find<QPushButton>(PersonalMacdProfileScreen::kSave)->isEnabled());
    }

    // A refused save keeps the pick and says why on the page: under the picker when the refusal
    // names the preset, else above Save after "Error: "; no snack bar. Picking again takes the
    // picker's refusal away.
    void refusedSaveKeepsThePick_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("underThePicker");
        QTest::addColumn<QString>("message");
        // The params name the field preset_key, which ties the message to the picker; it is then
        // shown without the "Error: " in front.
        QTest::newRow("400 naming the preset")
            << 400 << QByteArray(R"({"error":{"code":"x","message":"Preset retired","params":{"field":"preset_key"}}})") << true
            << "Preset retired";
        // This reply has its message in a plain detail member and names no field, so it goes to
        // the line above Save.
        QTest::newRow("409 naming nothing") << 409 << QByteArray(R"({"detail":"Preparation already running"})") << false
                                            << "Error: Preparation already running";
    }
    void refusedSaveKeepsThePick()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, underThePicker);
        QFETCH(QString, message);
        ProfileRig rig;
        rig.backend.onJson("GET", kMppPath, 200, replyWith("READY"));
        // The same path answers GET with READY and PUT with the refusal, so the page is ready for
        // a pick before the save fails.
        rig.backend.onJson("PUT", kMppPath, status, reply);
        rig.open();
        QVERIFY(rig.loaded(1));
        auto *picker = rig.find<QComboBox>(PersonalMacdProfileScreen::kPicker);
        picker->setCurrentIndex(1);
        // Emitted by hand, since setting the index from code does not count as a pick.
        Q_EMIT picker->activated(1);
        auto *save = rig.find<QPushButton>(PersonalMacdProfileScreen::kSave);
        save->click();
        // The two requests are the first GET and the PUT; READY starts no poll that could add to
        // them.
        QTRY_COMPARE_WITH_TIMEOUT(rig.backend.countOf(kMppPath), 2, 5000);
        // The request count only shows that the PUT arrived; the end of saving shows that its
        // reply has been handled.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.state().saving, 5000);
        QCOMPARE(rig.state().selectedPresetKey, std::optional<QString>(QStringLiteral("aggressive")));
        QCOMPARE(picker->currentData().toString(), QStringLiteral("aggressive"));
        QVERIFY(save->isEnabled());
        QVERIFY(rig.shown.isEmpty());
        QCOMPARE(testsupport::fieldErrorOf(picker), underThePicker ? message : QString());
        auto *line = rig.find<QLabel>(PersonalMacdProfileScreen::kSaveMessage);
        // isVisibleTo asks whether the line would show if the screen does, so a hidden line gives
        // the empty text even if it still holds an old message.
        QCOMPARE(line->isVisibleTo(rig.screen) ? line->text() : QString(), underThePicker ? QString() : message);
        if (underThePicker) {
            testsupport::saveScreenshot(rig.window.get(), QStringLiteral("macd_profile_refused_preset"));
            picker->setCurrentIndex(0);
            // Going back to the first preset is a new pick, and that alone has to clear the
            // refusal without another save.
            Q_EMIT picker->activated(0);
            QCOMPARE(testsupport::fieldErrorOf(picker), QString());
        }
    }

    // Leaving while a save runs: the reply is dropped and no snack bar shows.
    void leavingDuringSave_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("saved") << 200;
        QTest::newRow("500") << 500;
    }
    void leavingDuringSave()
    {
        QFETCH(int, status);
        ProfileRig rig;
        // After FAILED the Save button is enabled for the preset already chosen, so the test needs
        // no pick first.
        rig.backend.onJson("GET", kMppPath, 200, replyWith("FAILED"));
        auto gate = std::make_shared<ResponseGate>();
        FakeResponse put = FakeResponse::json(status, replyWith("PENDING"));
        // The gate holds the answer back until it is opened, which keeps the save running while
        // the page is deleted. Registering comes after the gate is set.
        put.gate = gate;
        rig.backend.on("PUT", kMppPath, put);
        rig.open();
        QVERIFY(rig.loaded(1));
        rig.find<QPushButton>(PersonalMacdProfileScreen::kSave)->click();
        // Waits until the PUT has reached the backend, so that the page is really left in the
        // middle of a save.
        QTRY_COMPARE_WITH_TIMEOUT(rig.backend.countOf(kMppPath), 2, 5000);
        QVERIFY(rig.state().saving);
        // Deletes the page directly, with its coroutine still waiting. The screen pointer is null
        // from here on, so state() must not be used any more.
        delete rig.screen.data();
        gate->open();
        testsupport::pump(200);
        QVERIFY(rig.shown.isEmpty());
        // The 200 reply says PENDING, which would start a poll if it were still applied; no timer
        // may be left.
        QCOMPARE(rig.clock.pending(), 0);
    }

    // A poll reply that takes 4 s: the ticks meanwhile send nothing; and of two loads out at once
    // only the newer one's reply is applied, so a late PROCESSING cannot undo READY.
    void pollNeverOverlaps()
    {
        ProfileRig rig;
        auto gate = std::make_shared<ResponseGate>();
        FakeResponse slow = FakeResponse::json(200, replyWith("PROCESSING", R"(,"progress_pct":10)"));
        // Only the second answer is held back; the third can arrive while it is still on its way.
        slow.gate = gate;
        rig.backend.onSequence("GET", kMppPath,
                               {FakeResponse::json(200, replyWith("PROCESSING")), slow,
                                FakeResponse::json(200, replyWith("READY"))});
        rig.open();
        QVERIFY(rig.loaded(1));
        rig.clock.advance(3000);
        // Waits for the request alone: loaded(2) would also ask for the reply, which the gate
        // holds back.
        QTRY_COMPARE_WITH_TIMEOUT(rig.gets(), 2, 5000);
        QVERIFY(rig.state().isLoadInFlight());
        // The clock goes from 3000 to 7000 ms, past the tick due at 6000, and the count must stay
        // at 2 because a load is still out.
        rig.clock.advance(4000);
        testsupport::pump(50);
        QCOMPARE(rig.gets(), 2);

        // A newer load while the slow one is out (as a resumed page would): its READY stands.
        rig.state().reload(false);
        QTRY_COMPARE_WITH_TIMEOUT(rig.gets(), 3, 5000);
        // The newer load is applied without waiting for the older one.
        QTRY_COMPARE_WITH_TIMEOUT(rig.state().status, QStringLiteral("READY"), 5000);
        // Now the older reply arrives, after READY. It says PROCESSING at 10, so both the status
        // and a progress still at 0 below show that it was dropped.
        gate->open();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.state().isLoadInFlight(), 5000);
        QCOMPARE(rig.state().status, QStringLiteral("READY"));
        QCOMPARE(rig.state().progressPct, 0.0);
        QVERIFY(!rig.state().isPolling());
    }

    // Two failed polls in a row: the second error takes the first one's place on screen.
    void repeatedFailureReplacesItsSnackBar()
    {
        ProfileRig rig;
        // The first answer starts the poll and the next two fail with different codes, so the two
        // messages can be told apart.
        rig.backend.onSequence("GET", kMppPath,
                               {FakeResponse::json(200, replyWith("PROCESSING")),
                                FakeResponse::json(500, R"({"error":{"code":"request_timeout"}})"),
                                FakeResponse::json(500, R"({"error":{"code":"network_unavailable"}})")});
        rig.open();
        QVERIFY(rig.loaded(1));
        rig.clock.advance(3000);
        QVERIFY(rig.loaded(2));
        // The load may be over a moment before its message shows, hence the separate wait.
        QTRY_COMPARE_WITH_TIMEOUT(rig.shown.size(), 1, 5000);
        rig.clock.advance(3000);
        QVERIFY(rig.loaded(3));
        QTRY_COMPARE_WITH_TIMEOUT(rig.shown.size(), 2, 5000);
        QVERIFY(rig.shown[0].startsWith(QStringLiteral("Error: ")));
        // Nothing is queued and the second text is the current one: the first message was replaced
        // and the second did not have to wait for it to time out.
        QCOMPARE(rig.messenger->queuedCount(), 0);
        QCOMPARE(rig.messenger->currentText(), rig.shown[1]);
        // A failed poll leaves the status at PROCESSING, so the poll goes on and can still
        // recover.
        QVERIFY(rig.state().isPolling());
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        // Three states in two themes, two widths and two languages make 24 rows, each with its own
        // name and picture.
        for (const char *status : {"processing", "ready", "failed"})
            for (const char *theme : {"light", "dark"})
                for (int width : {420, 1280})
                    for (const char *language : {"en", "zh_Hant"})
                        QTest::addRow("%s_%s_%d_%s", status, theme, width, language)
                            << QString::fromLatin1(status) << QString::fromLatin1(theme) << width << QString::fromLatin1(language);
    }
    void screenshots()
    {
        QFETCH(QString, status);
        QFETCH(QString, theme);
        QFETCH(int, width);
        QFETCH(QString, language);
        // Theme and language are set before the rig builds the window, so the page is made with
        // them from the start.
        useMppTheme(theme == QLatin1String("light") ? ui::ThemeMode::Light : ui::ThemeMode::Dark);
        l10n::CurrentCatalogue::instance().setLocale(language);
        ProfileRig rig(width);
        QByteArray reply;
        if (status == QLatin1String("processing"))
            reply = replyWith("PROCESSING", R"(,"progress_pct":38)");
        else if (status == QLatin1String("ready"))
            reply = replyWith("READY");
        else
            reply = replyWith("FAILED", R"(,"error_code":"invalid_macd_profile_preset")");
        rig.backend.onJson("GET", kMppPath, 200, reply);
        // Makes the window paint its own background, so that the picture shows the theme's colour
        // behind the page.
        rig.window->setAutoFillBackground(true);
        rig.open();
        QVERIFY(rig.loaded(1));
        // Gives the layout and painting a short time to settle after the reply, before the picture
        // is taken.
        testsupport::pump(50);
        // The first call fills %1 and %2 in one pass; the width and the language then take %3 and
        // %4.
        testsupport::saveScreenshot(rig.window.get(), QStringLiteral("macd_profile_%1_%2_%3_%4").arg(status, theme).arg(width).arg(language));
        // Both settings are shared by the whole process, so they are put back for whatever runs
        // next.
        l10n::CurrentCatalogue::instance().setLocale(u"en");
        useMppTheme(ui::ThemeMode::Light);
    }
};

// The .moc include has to follow the Q_OBJECT class of this .cpp file.
QV_TEST_CLASS(PersonalMacdProfileTest)
#include "personal_macd_profile_test.moc"
