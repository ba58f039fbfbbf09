// The Alert Controls screen against the fake backend: how replies read, what Save sends.
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "alerts/alert_controls_screen.h"
#include "shell/app_context.h"
#include "ui/messenger.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using alerts::AlertControlsScreen;
using namespace testsupport;

namespace {
// The load (GET) and the save (PUT) share this path, so request counts below include both.
const QString kAcPath = QStringLiteral("/tenant/notifications");
}

// Each test scripts the backend's replies first, then opens the screen, which loads at once, and
// waits for loading() to end before touching a switch. Checks look at both sides: the widgets on
// the page and the requests the backend recorded.
class AlertControlsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    std::unique_ptr<ui::Messenger> messenger;

    AlertControlsScreen *open()
    {
        auto *screen = new AlertControlsScreen(f->context->session, f->context->backend);
        // The layout makes the screen a child of the fixture's window, which deletes it; tests
        // hold only a borrowed pointer.
        f->window->layout()->addWidget(screen);
        screen->show();
        return screen;
    }
    // Finds a switch by the same key the JSON uses, so a renamed key fails here too.
    QCheckBox *box(const char *key) { return require<QCheckBox>(f->window.get(), AlertControlsScreen::switchKey(key)); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        messenger = std::make_unique<ui::Messenger>(f->window.get());
        // The screen is never handed a messenger, so the one registered here must be in place
        // before a test expects a message.
        ui::appMessengerKey().set(messenger.get());
        f->signIn(QStringLiteral("tok"), QString());
    }
    void cleanup()
    {
        // The messenger was built on the fixture's window, so it goes before the window does.
        messenger.reset();
        f.reset();
        // The theme is shared by the whole process; resetting it keeps the light run of
        // screenshots() from leaking into later tests.
        ui::theme().setMode(ui::ThemeMode::Dark);
    }

    // Only JSON true turns a switch on; an absent sound switch reads on, as the ticker reads it.
    void repliesReadAsSwitches_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<bool>("crossover");
        // The empty value stands for a reply without either key. Null gives the same result as a
        // missing key, while a present value of the wrong type turns even the sound switch off.
        QTest::newRow("absent") << QByteArray() << true << false;
        QTest::newRow("true") << QByteArray("true") << true << true;
        QTest::newRow("false") << QByteArray("false") << false << false;
        QTest::newRow("text true") << QByteArray("\"true\"") << false << false;
        QTest::newRow("one") << QByteArray("1") << false << false;
        QTest::newRow("null") << QByteArray("null") << true << false;
    }
    void repliesReadAsSwitches()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, sound);
        QFETCH(bool, crossover);
        // The same raw value goes under both keys, so one row shows where their defaults differ:
        // null leaves sound on and crossover off.
        const QByteArray body = value.isEmpty() ? QByteArray("{}")
                                                : "{\"alert_sound_enabled\":" + value + ",\"macd_crossover_alerts_enabled\":" + value + "}";
        f->backend.onJson("GET", kAcPath, 200, body);
        AlertControlsScreen *screen = open();
        QTRY_VERIFY(!screen->loading());
        QCOMPARE(box("alert_sound_enabled")->isChecked(), sound);
        QCOMPARE(box("macd_crossover_alerts_enabled")->isChecked(), crossover);
        QCOMPARE(screen->switches().size(), 11);
        QVERIFY(require<QPushButton>(f->window.get(), AlertControlsScreen::kSave)->isEnabled());
    }

    // Turning changes only the screen; Save sends all eleven keys at once.
    void saveSendsTheWholeMap()
    {
        // Two keys arrive and nine are missing, so the later count of eleven proves that Save
        // fills in the rest.
        f->backend.onJson("GET", kAcPath, 200, "{\"alert_sound_enabled\":true,\"price_oi_extreme_alerts_enabled\":true}");
        f->backend.onJson("PUT", kAcPath, 200, "{}");
        AlertControlsScreen *screen = open();
        QTRY_VERIFY(!screen->loading());
        QCOMPARE(f->backend.requestsTo(kAcPath).front().header("Authorization"), QByteArray("Bearer tok"));
        // This switch was missing from the reply and so starts off; the click turns it on. The
        // next click turns sound from on to off.
        click(box("macd_exit_alerts_enabled"));
        click(box("alert_sound_enabled"));
        // Still just the load: the two clicks sent nothing.
        QCOMPARE(f->backend.countOf(kAcPath), 1);
        click(require<QPushButton>(f->window.get(), AlertControlsScreen::kSave));
        // The second request to the path is the save, the load being the first.
        QVERIFY(f->backend.waitForRequest(kAcPath, 2));
        const RecordedRequest put = f->backend.requestsTo(kAcPath).back();
        QCOMPARE(put.method, QByteArray("PUT"));
        QVERIFY(put.header("Content-Type").startsWith("application/json"));
        const json::Value sent = json::decode(put.body);
        QCOMPARE(sent.as_object().size(), size_t(11));
        for (const char *key : alerts::kTenantNotificationKeys)
            QVERIFY2(sent.as_object().contains(key), key);
        // The four checks cover each origin of a value: turned off, turned on, loaded and
        // untouched, and missing from the reply and untouched.
        QCOMPARE(json::boolean(sent, QStringLiteral("alert_sound_enabled")), std::optional<bool>(false));
        QCOMPARE(json::boolean(sent, QStringLiteral("macd_exit_alerts_enabled")), std::optional<bool>(true));
        QCOMPARE(json::boolean(sent, QStringLiteral("price_oi_extreme_alerts_enabled")), std::optional<bool>(true));
        QCOMPARE(json::boolean(sent, QStringLiteral("macd_divergence_alerts_enabled")), std::optional<bool>(false));
        QTRY_COMPARE(messenger->currentText(), QStringLiteral("Notification settings saved"));
        QTRY_VERIFY(!screen->saving());
    }

    // A refused save keeps the switches as set and says why on the page: under the switch it
    // names, else above Save; turning that switch takes its refusal away, and a save that goes
    // through clears the page's line.
    void refusedSaveKeepsTheSwitches_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("reason");
        // The two rows differ in where the reason must appear: params.field names a switch in the
        // first, while the second has only a general detail text.
        QTest::newRow("400 naming a switch")
            << 400 << QByteArray(R"({"error":{"code":"x","message":"Needs crossover alerts","params":{"field":"macd_exit_alerts_enabled"}}})")
            << "macd_exit_alerts_enabled" << "Needs crossover alerts";
        QTest::newRow("409 naming nothing") << 409 << QByteArray(R"({"detail":"Settings changed elsewhere"})") << QString()
                                            << "Settings changed elsewhere";
    }
    void refusedSaveKeepsTheSwitches()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, field);
        QFETCH(QString, reason);
        f->backend.onJson("GET", kAcPath, 200, "{\"alert_sound_enabled\":true}");
        f->backend.onJson("PUT", kAcPath, status, reply);
        AlertControlsScreen *screen = open();
        QTRY_VERIFY(!screen->loading());
        click(box("macd_exit_alerts_enabled"));
        click(require<QPushButton>(f->window.get(), AlertControlsScreen::kSave));
        // Waiting for the request before testing saving() matters, as saving() could also be false
        // before the save has begun.
        QVERIFY(f->backend.waitForRequest(kAcPath, 2));
        QTRY_VERIFY(!screen->saving());
        // The switch was clicked on before the save, so it would be off again if the refusal had
        // brought back the loaded values.
        QVERIFY(box("macd_exit_alerts_enabled")->isChecked());
        QVERIFY(box("alert_sound_enabled")->isChecked());
        // Exactly one place may show the reason. With a named field it stands under the switch and
        // the page's line is empty; without one it is the other way round.
        QCOMPARE(fieldErrorOf(box("macd_exit_alerts_enabled")), field.isEmpty() ? QString() : reason);
        auto *line = require<QLabel>(f->window.get(), AlertControlsScreen::kMessage);
        // A hidden label may still hold text, so it counts as empty here.
        QCOMPARE(line->isVisibleTo(f->window.get()) ? line->text() : QString(), field.isEmpty() ? reason : QString());
        // A refusal stays on the page and raises no passing message as well.
        QVERIFY(!messenger->isShowing());
        if (!field.isEmpty()) {
            saveScreenshot(f->window.get(), QStringLiteral("alert_controls_refused_switch"));
            click(box("macd_exit_alerts_enabled"));
            QCOMPARE(fieldErrorOf(box("macd_exit_alerts_enabled")), QString());
            // The rest concerns the line above Save, which this row never showed.
            return;
        }
        // Takes the place of the refusal for the next PUT, so the same screen can now save.
        f->backend.onJson("PUT", kAcPath, 200, "{}");
        click(require<QPushButton>(f->window.get(), AlertControlsScreen::kSave));
        QTRY_COMPARE(messenger->currentText(), QStringLiteral("Notification settings saved"));
        QVERIFY(!line->isVisibleTo(f->window.get()));
    }

    // After a failed load nothing can be saved, so no partial map reaches the workspace.
    void failedLoadKeepsSaveDisabled()
    {
        f->backend.onJson("GET", kAcPath, 500, "{\"detail\":\"down\"}");
        AlertControlsScreen *screen = open();
        QTRY_VERIFY(!screen->loading());
        QTRY_VERIFY(messenger->isShowing());
        // A changed switch must not enable Save, since the other values were never loaded.
        click(box("macd_exit_alerts_enabled"));
        auto *save = require<QPushButton>(f->window.get(), AlertControlsScreen::kSave);
        QVERIFY(!save->isEnabled());
        click(save);
        // A request that must not happen cannot be waited for, so the event loop runs briefly to
        // let a stray one show up.
        pump(50);
        // One request means only the failed load.
        QCOMPARE(f->backend.countOf(kAcPath), 1);
    }

    // Checks no pixels itself; it saves one picture per theme, and only a failed load or a missing
    // widget would stop it.
    void screenshots()
    {
        f->backend.onJson("GET", kAcPath, 200, "{\"alert_sound_enabled\":true,\"macd_crossover_alerts_enabled\":true}");
        AlertControlsScreen *screen = open();
        QTRY_VERIFY(!screen->loading());
        f->window->resize(600, 900);
        for (const bool dark : {false, true}) {
            // The context's setting and the theme used for drawing are set separately here, so
            // both must change for a consistent picture.
            f->context->themeMode.setThemeMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
            ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
            // Lets the restyling and repainting run before the picture is taken.
            pump(30);
            saveScreenshot(f->window.get(), QStringLiteral("alert_controls_") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }
};

QV_TEST_CLASS(AlertControlsTest)
#include "alert_controls_test.moc"
