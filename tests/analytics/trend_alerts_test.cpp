// Trend Tracker's lifecycle alerts and their history against the loopback backend: the bell, the
// opening values, when Save may be pressed, the PUT body as bytes, the merge into the held reply,
// the snack bars (also after a dismissal), the failure path; the history's requests per window and
// status, its chips, notes and rows, opening over the alerts dialog, and the screenshots.
#include "trend_tracker_rig.h"

#include "support/test_registry.h"

#include "analytics/trends/trend_alert_history.h"
#include "analytics/trends/trend_alert_settings.h"
#include "analytics/trends/trend_filter_chips.h"
#include "analytics/trends/trend_tracker_widget.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/theme.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/loading_state.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using namespace trendtest;
using analytics::AlertHistoryView;
using analytics::LifecycleAlertsView;
using analytics::TrendTrackerWidget;

namespace {

const QString kSettingsPath = QString::fromLatin1(analytics::kTrendAlertSettingsPath);
const QString kHistoryPath = QString::fromLatin1(analytics::kTrendAlertHistoryPath);

// The fixture reply with its alert_settings replaced by the given JSON text, which may be of a
// wrong type such as an array. Empty bytes remove the member altogether, which is a different case
// from an empty object.
QByteArray replyWithSettings(const QByteArray &settings)
{
    json::Object reply = trendObject(replyFixture());
    if (settings.isEmpty())
        reply.erase("alert_settings");
    else
        reply["alert_settings"] = json::decode(settings);
    return json::encode(json::Value(reply));
}

// A replaced area waits for its deletion, hidden: only shown widgets count.
QWidget *shownIn(QWidget *root, const QString &key)
{
    for (QWidget *w : root->findChildren<QWidget *>(key))
        if (w->isVisible())
            return w;
    return nullptr;
}

// A missing or hidden label gives a null string, which compares equal to an empty one; use shownIn
// where the test must tell the two apart.
QString shownText(QWidget *root, const QString &key)
{
    auto *label = qobject_cast<QLabel *>(shownIn(root, key));
    return label ? label->text() : QString();
}

// Null when no such dialog is shown, which the tests use as the sign that it has closed.
QWidget *dialogNamed(const char *key)
{
    return shownTopLevel(QString::fromLatin1(key));
}

// Shared by both classes: the rig, the messenger and a tracker widget with a reply.
struct AlertsFixture {
    std::unique_ptr<TrendRig> rig;
    std::unique_ptr<ui::Messenger> messenger;
    // Owned by the rig's window once it is in that window's layout, so the pointer is good only
    // until tearDown.
    TrendTrackerWidget *widget = nullptr;

    // The messenger is built on the rig's window, so the rig comes first. Registering it under the
    // app-wide key lets the tests read the snack bars that the widgets raise.
    void setUp(const QByteArray &reply = replyFixture())
    {
        rig = std::make_unique<TrendRig>();
        rig->signIn();
        rig->serve(reply);
        messenger = std::make_unique<ui::Messenger>(rig->window.get());
        ui::appMessengerKey().set(messenger.get());
    }
    // The order matters. Open dialogs are closed first and the events pumped, so that their
    // closing runs while the rig still exists. The key is cleared before the messenger it points
    // to is destroyed, and the messenger goes before the window it was built on. Theme and
    // language are shared by the whole process and go back to their defaults for the next test.
    void tearDown()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w) && w->isVisible())
                w->close();
        pump();
        ui::appMessengerKey().set(nullptr);
        messenger.reset();
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }
    // Starts the widget but does not wait for its reply, so a test can look at the loading state
    // first; call loaded() before using the reply.
    TrendTrackerWidget *showWidget()
    {
        widget_kit::HostedWidgetParams params;
        params.availableHeight = 700;
        widget = new TrendTrackerWidget(rig->services(), params);
        rig->window->layout()->addWidget(widget);
        widget->show();
        return widget;
    }
    // Waits for a held reply and for the end of loading, as the two are separate states. The extra
    // event pass then handles what the finished load has queued.
    void loaded()
    {
        QTRY_VERIFY_WITH_TIMEOUT(widget->state().reply() && !widget->state().loading(), 10000);
        QCoreApplication::processEvents();
    }
    QToolButton *bell() { return require<QToolButton>(widget, QString::fromLatin1(TrendTrackerWidget::kAlertSettings)); }
    // Goes through the bell as a user would. Needs loaded() first, because the bell is disabled
    // until there is a reply. Null if no dialog is shown after the click, so callers check the
    // result.
    LifecycleAlertsView *openAlerts()
    {
        click(bell());
        QWidget *dialog = dialogNamed(LifecycleAlertsView::kDialog);
        return dialog ? dialog->findChild<LifecycleAlertsView *>() : nullptr;
    }
    QPushButton *button(QWidget *view, const char *key) { return require<QPushButton>(view, QString::fromLatin1(key)); }
};

} // namespace

// Drives the alerts dialog from the bell to the PUT and back into the held reply. A test sets up
// the fixture with the settings it needs, shows the widget, waits for the reply, opens the dialog
// and edits it by clicks. The put fields shape the backend's answer to the save.
class LifecycleAlertsTest : public QObject {
    Q_OBJECT
    AlertsFixture f;
    int putStatus = 200;
    int putDelay = 0;
    QByteArray putReply;
    // Set: the PUT is answered once the test opens it.
    std::shared_ptr<ResponseGate> putGate;

    // The handler reads the put fields when a request arrives, not when it is registered, so a
    // test may set them after this call as long as it does so before Save. The backend belongs to
    // the rig, which is new in each test, so each test that saves registers it again.
    void servePut()
    {
        f.rig->backend.onHandler("PUT", kSettingsPath, [this](const RecordedRequest &) {
            FakeResponse response = FakeResponse::json(putStatus, putReply);
            response.delayMs = putDelay;
            response.gate = putGate;
            return response;
        });
    }
    int puts() const { return f.rig->backend.countOf(kSettingsPath); }
    bool alertsShown() const { return dialogNamed(LifecycleAlertsView::kDialog) != nullptr; }

private Q_SLOTS:
    // The object lives on between tests, so the answer left by the previous one is reset here; a
    // gate left behind would hold the next PUT. The rig is not built here because tests pass
    // different replies to setUp.
    void init()
    {
        putStatus = 200;
        putDelay = 0;
        putGate.reset();
        putReply = QByteArray(R"({"enabled": true, "lifecycles": ["accelerating", "confirmed"], "cooldown_minutes": 30})");
    }
    void cleanup() { f.tearDown(); }

    // The bell rings only for `enabled` exactly true, and waits for a reply.
    void bell_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("ringing");
        QTest::newRow("true") << QByteArray(R"({"enabled": true})") << true;
        // Readable as true, but a text; the same goes for the number 1 below. Neither may make the
        // bell ring.
        QTest::newRow("the text true") << QByteArray(R"({"enabled": "true"})") << false;
        QTest::newRow("1") << QByteArray(R"({"enabled": 1})") << false;
        QTest::newRow("no settings") << QByteArray() << false;
        QTest::newRow("settings not an object") << QByteArray("[true]") << false;
    }
    void bell()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, ringing);
        f.setUp(replyWithSettings(settings));
        // Serves the same reply again with a 300 ms delay, before the widget exists, so that its
        // first load is still running when the next check finds the bell disabled.
        f.rig->serve(replyWithSettings(settings), 300);
        f.showWidget();
        QVERIFY(!f.bell()->isEnabled());
        f.loaded();
        QVERIFY(f.bell()->isEnabled());
        QCOMPARE(f.bell()->property("ringing").toBool(), ringing);
    }

    // Opening: the stored values, a cooldown not offered as 15 (also when 15 is not offered, where
    // the drop-down's face reads "15 minutes" with no item checked), the default choices.
    void openingValues_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("cooldown");
        QTest::addColumn<QString>("face");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("choices");
        // The seven stages offered when the settings bring no lifecycle_choices of their own, in
        // the order in which the dialog lists them.
        const QStringList stages{"accelerating", "emerging", "reversing", "exhausting", "confirmed", "failed", "dormant"};
        // The index counts in the default choices 5, 15, 30 and 60, so 15 is at 1. The stored 45
        // is not among them and falls back to 15.
        QTest::newRow("45 is not offered") << QByteArray(R"({"cooldown_minutes": 45})") << 15 << "15 minutes" << 1 << stages;
        QTest::newRow("no cooldown") << QByteArray("{}") << 15 << "15 minutes" << 1 << stages;
        // A number sent as text is read as a number: "60" is accepted and found at index 3.
        QTest::newRow("a text cooldown") << QByteArray(R"({"cooldown_minutes": "60"})") << 60 << "60 minutes" << 3 << stages;
        // The fallback 15 is not checked against the offered 10 and 20: the draft holds 15
        // although no item matches, hence index -1.
        QTest::newRow("15 not offered either")
            << QByteArray(R"({"cooldown_minutes": 45, "cooldown_choices": [10, "20"], "lifecycle_choices": ["confirmed", "failed"]})")
            << 15 << "15 minutes" << -1 << QStringList{"confirmed", "failed"};
        // No cooldown is stored here, and the result is 0, as if a missing one counted as 0. Under
        // the default choices 0 is not offered, which is why the row "no cooldown" ends at 15
        // instead.
        QTest::newRow("0 offered") << QByteArray(R"({"cooldown_choices": [0, 5]})") << 0 << "0 minutes" << 0 << stages;
    }
    void openingValues()
    {
        QFETCH(QByteArray, settings);
        QFETCH(int, cooldown);
        QFETCH(QString, face);
        QFETCH(int, index);
        QFETCH(QStringList, choices);
        f.setUp(replyWithSettings(settings));
        f.showWidget();
        f.loaded();
        LifecycleAlertsView *view = f.openAlerts();
        QVERIFY(view);
        QCOMPARE(view->draft().cooldown, cooldown);
        QCOMPARE(view->draft().choices, choices);
        // The index and the face are checked apart, since the face has a text even when no item is
        // selected.
        auto *dropdown = require<ui::CompactDropdown>(view, QString::fromLatin1(LifecycleAlertsView::kCooldown));
        QCOMPARE(dropdown->selectedIndex(), index);
        QCOMPARE(dropdown->labelText(), face);
        for (const QString &code : choices)
            QVERIFY(findOrNull(view, QString::fromLatin1(LifecycleAlertsView::kChipKey) + code));
    }

    // Save waits for a choice only while alerts are on; it is the default button, so Enter saves.
    void whenSaveIsEnabled()
    {
        f.setUp();
        f.showWidget();
        f.loaded();
        LifecycleAlertsView *view = f.openAlerts();
        QVERIFY(view);
        QPushButton *save = f.button(view, LifecycleAlertsView::kSave);
        QVERIFY(save->isDefault());
        // In a dialog an auto-default button becomes the default one while it has the focus. Were
        // these two auto-default, Enter could cancel or open the history instead of saving.
        QVERIFY(!f.button(view, LifecycleAlertsView::kCancel)->autoDefault());
        QVERIFY(!f.button(view, LifecycleAlertsView::kHistory)->autoDefault());
        QVERIFY(view->draft().enabled);
        QVERIFY(save->isEnabled());
        // "confirmed" is the fixture's one selected stage, so this click empties the selection and
        // Save must go off.
        click(require(view, QString::fromLatin1(LifecycleAlertsView::kChipKey) + QStringLiteral("confirmed")));
        QVERIFY(view->draft().selected.isEmpty());
        QVERIFY(!save->isEnabled());
        // Turning the alerts off lifts the need for a choice; the selection is still empty and
        // Save comes back.
        click(require(view, QString::fromLatin1(LifecycleAlertsView::kEnable)));
        QVERIFY(!view->draft().enabled);
        QVERIFY(save->isEnabled());
        servePut();
        putReply = R"({"enabled": false, "lifecycles": []})";
        // The key press needs an active window to reach the default button.
        QVERIFY(activateWindowOf(view));
        QTest::keyClick(view->window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(puts(), 1, 10000);
        // An empty selection is sent as an empty list, not left out, and the cooldown keeps the
        // fixture's 30.
        QCOMPARE(f.rig->backend.requestsTo(kSettingsPath).first().body,
                 QByteArray(R"({"enabled":false,"lifecycles":[],"cooldown_minutes":30})"));
        QTRY_VERIFY_WITH_TIMEOUT(!alertsShown(), 10000);
        QVERIFY(!f.bell()->property("ringing").toBool());
    }

    // The body's keys and order, a stored code that is not offered left out, the merge (the opened
    // settings, the reply's keys, both choice lists), the bell at once, no reload, the snack bar.
    void saveAndMerge_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ringing");
        // The reply has the last word: the request says enabled true, and the bell must still go
        // quiet.
        QTest::newRow("a reply with enabled false") << QByteArray(R"({"enabled": false, "cooldown_minutes": 60})") << false;
        QTest::newRow("a reply without enabled keeps the bell") << QByteArray(R"({"cooldown_minutes": 60})") << true;
    }
    void saveAndMerge()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, ringing);
        // "gone" is stored but not among the choices, so it must be missing from the PUT. "note"
        // is a member the dialog does not edit and must survive the save.
        f.setUp(replyWithSettings(R"({"enabled": true, "lifecycles": ["gone", "confirmed"], "cooldown_minutes": 30,
            "lifecycle_choices": ["accelerating", "emerging", "confirmed"], "note": "kept"})"));
        f.showWidget();
        f.loaded();
        // Taken before the save, so the last line can show that saving did not load the trends
        // again.
        const int loads = f.rig->backend.countOf(kTrendPath);
        servePut();
        putReply = reply;
        LifecycleAlertsView *view = f.openAlerts();
        QVERIFY(view);
        click(require(view, QString::fromLatin1(LifecycleAlertsView::kChipKey) + QStringLiteral("accelerating")));
        click(require(view, QString::fromLatin1(LifecycleAlertsView::kSave)));
        QTRY_VERIFY_WITH_TIMEOUT(!alertsShown(), 10000);
        const RecordedRequest put = f.rig->backend.requestsTo(kSettingsPath).first();
        // "accelerating" was clicked last but comes first, as the body follows the offered order
        // and not the order of the clicks.
        QCOMPARE(put.body, QByteArray(R"({"enabled":true,"lifecycles":["accelerating","confirmed"],"cooldown_minutes":30})"));
        QCOMPARE(put.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(put.header("Authorization"), QByteArray("Bearer tok-trend"));
        // Read from the held reply after the merge. "note" comes from the opened settings, the
        // cooldown of 60 from the PUT's reply although 30 was sent, and cooldown_choices, which
        // the stored settings lacked, from the defaults.
        const json::Object settings = analytics::trendAlertSettings(f.widget->state().reply().get());
        QCOMPARE(QString::fromStdString(std::string(settings.at("note").as_string())), QStringLiteral("kept"));
        QCOMPARE(settings.at("cooldown_minutes").to_number<int>(), 60);
        QCOMPARE(json::encode(settings.at("lifecycle_choices")), QByteArray(R"(["accelerating","emerging","confirmed"])"));
        QCOMPARE(json::encode(settings.at("cooldown_choices")), QByteArray("[5,15,30,60]"));
        QCOMPARE(f.bell()->property("ringing").toBool(), ringing);
        QTRY_COMPARE_WITH_TIMEOUT(f.messenger->currentText(), QStringLiteral("Trend Tracker alerts saved"), 10000);
        // Gives a stray reload 50 ms to reach the backend before the count is compared.
        pump(50);
        QCOMPARE(f.rig->backend.countOf(kTrendPath), loads);
    }

    // Every field edited: the PUT's exact bytes, and the held settings' exact bytes after the merge,
    // with the members this version does not read (top level, nested, in the save's reply) kept.
    void editedEverywhereKeepsUnknownMembers()
    {
        // The stored settings mix members the dialog edits with ones it does not know: x_top is
        // nested and holds a null, and z is a number written with a trailing zero.
        f.setUp(replyWithSettings(R"({"x_top": {"deep": [1, {"k": null}], "t": "a"}, "enabled": false,
            "lifecycles": ["confirmed", "gone"], "cooldown_minutes": 30, "lifecycle_choices": ["accelerating", "emerging",
            "confirmed"], "cooldown_choices": [5, 15, 30, 60], "note": "kept", "z": 1.50})"));
        f.showWidget();
        f.loaded();
        servePut();
        putReply = R"({"enabled": true, "lifecycles": ["accelerating", "emerging"], "cooldown_minutes": 60,
            "server_extra": {"a": [1, "b"]}})";
        LifecycleAlertsView *view = f.openAlerts();
        QVERIFY(view);
        click(require(view, QString::fromLatin1(LifecycleAlertsView::kEnable)));
        // Takes the stored choice away, then adds two others in the reverse of their offered
        // order; the body must list them in the offered order.
        click(require(view, QString::fromLatin1(LifecycleAlertsView::kChipKey) + QStringLiteral("confirmed")));
        click(require(view, QString::fromLatin1(LifecycleAlertsView::kChipKey) + QStringLiteral("emerging")));
        click(require(view, QString::fromLatin1(LifecycleAlertsView::kChipKey) + QStringLiteral("accelerating")));
        view->chooseCooldown(60);
        click(require(view, QString::fromLatin1(LifecycleAlertsView::kSave)));
        QTRY_VERIFY_WITH_TIMEOUT(!alertsShown(), 10000);
        QCOMPARE(f.rig->backend.requestsTo(kSettingsPath).first().body,
                 QByteArray(R"({"enabled":true,"lifecycles":["accelerating","emerging"],"cooldown_minutes":60})"));
        // A byte comparison, so the member order counts too. Known members keep their place and
        // take the new value, server_extra from the reply is appended at the end, and 1.50 comes
        // back as 1.5E0: the same number, though not the same text.
        QCOMPARE(f.widget->state().reply()->alertSettings,
                 QByteArray(R"({"x_top":{"deep":[1,{"k":null}],"t":"a"},"enabled":true,"lifecycles":["accelerating","emerging"],)"
                            R"("cooldown_minutes":60,"lifecycle_choices":["accelerating","emerging","confirmed"],)"
                            R"("cooldown_choices":[5,15,30,60],"note":"kept","z":1.5E0,"server_extra":{"a":[1,"b"]}})"));
        QVERIFY(f.bell()->property("ringing").toBool());
    }

    // While saving every control is disabled and the dialog cannot be dismissed; the save ends
    // with its snack bar.
    void dismissedWhileSaving()
    {
        f.setUp();
        f.rig->window->resize(900, 640);
        f.showWidget();
        f.loaded();
        servePut();
        // Set after servePut, which works because the handler reads it per request. It holds the
        // answer back, so the saving state lasts as long as the checks need and not for a guessed
        // time.
        putGate = std::make_shared<ResponseGate>();
        LifecycleAlertsView *view = f.openAlerts();
        QVERIFY(view);
        click(require(view, QString::fromLatin1(LifecycleAlertsView::kSave)));
        // Already true when the click returns, before the server has answered; this is what the
        // second save() further down has to run into.
        QVERIFY(view->draft().saving);
        for (const char *key : {LifecycleAlertsView::kEnable, LifecycleAlertsView::kCooldown, LifecycleAlertsView::kHistory,
                                LifecycleAlertsView::kCancel, LifecycleAlertsView::kSave})
            QVERIFY2(!require(view, QString::fromLatin1(key))->isEnabled(), key);
        // The stage chips are checked by type, as their keys carry the stage codes.
        for (auto *chip : view->findChildren<analytics::TrendFilterChip *>())
            QVERIFY(!chip->isEnabled());
        QVERIFY(shownIn(view, QString::fromLatin1(LifecycleAlertsView::kSaveRing)));
        // A second press while saving sends nothing more.
        view->save();
        QCoreApplication::processEvents();
        saveScreenshot(view->window(), QStringLiteral("lifecycle_alerts_saving"));
        // Escape and closing the window are two ways out of a dialog, and both must be refused
        // while the PUT is open.
        QTest::keyClick(view->window(), Qt::Key_Escape);
        view->window()->close();
        pump(20);
        QVERIFY(alertsShown());
        // Waits until the PUT has arrived before the gate is opened; one request here also shows
        // that the second save() added none so far.
        QTRY_COMPARE_WITH_TIMEOUT(puts(), 1, 10000);
        putGate->open();
        QTRY_COMPARE_WITH_TIMEOUT(f.messenger->currentText(), QStringLiteral("Trend Tracker alerts saved"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!alertsShown(), 10000);
        // Counted again at the end, when a late second request would have had time to show.
        QCOMPARE(puts(), 1);
    }

    // A failure keeps the dialog open and editable, says so, and leaves the held reply alone;
    // without a token Save sends nothing.
    void failure()
    {
        f.setUp();
        f.showWidget();
        f.loaded();
        servePut();
        putStatus = 500;
        putReply = R"({"detail": "no"})";
        // Kept to compare with the held reply after the refusal: a failed save must not merge
        // anything.
        const analytics::TrendReply before = f.widget->state().reply();
        LifecycleAlertsView *view = f.openAlerts();
        QVERIFY(view);
        click(require(view, QString::fromLatin1(LifecycleAlertsView::kSave)));
        // Said in the dialog, with the reason, not behind it.
        QTRY_VERIFY_WITH_TIMEOUT(shownIn(view, QString::fromLatin1(LifecycleAlertsView::kRefusal)), 10000);
        // The second line is the "detail" text of the error body, put below the general message.
        QCOMPARE(require<QLabel>(view, QString::fromLatin1(LifecycleAlertsView::kRefusal))->text(),
                 QStringLiteral("Could not save Trend Tracker alerts. Please try again.\nno"));
        QVERIFY(!f.messenger->isShowing());
        QVERIFY(alertsShown());
        // The saving state has to end on failure too, or the controls would stay disabled and the
        // user could not try again.
        QVERIFY(!view->draft().saving);
        QVERIFY(require(view, QString::fromLatin1(LifecycleAlertsView::kSave))->isEnabled());
        QVERIFY(require(view, QString::fromLatin1(LifecycleAlertsView::kEnable))->isEnabled());
        QCOMPARE(f.widget->state().reply(), before);

        // Signs out with the dialog still open. Save must then return without entering the saving
        // state, and the count stays at the one refused PUT.
        f.rig->session.setToken(QString());
        click(require(view, QString::fromLatin1(LifecycleAlertsView::kSave)));
        QVERIFY(!view->draft().saving);
        pump(50);
        QCOMPARE(puts(), 1);
    }

    // Two themes times three languages give six rows. The row's tag is also the name of the saved
    // picture, so tags must stay unique.
    void screenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        for (const char *theme : {"light", "dark"})
            for (const char *language : {"en", "ms", "zh_Hant"})
                QTest::addRow("lifecycle_alerts_%s_%s", theme, language) << QString::fromLatin1(theme) << QString::fromLatin1(language);
    }
    void screenshots()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        // Theme and language are set before the widgets are built, so these take them from the
        // start; tearDown puts both back.
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(language);
        f.setUp();
        f.rig->window->resize(900, 640);
        f.showWidget();
        f.loaded();
        LifecycleAlertsView *view = f.openAlerts();
        QVERIFY(view);
        QCoreApplication::processEvents();
        saveScreenshot(view->window(), QString::fromLatin1(QTest::currentDataTag()));
    }
};

// Tests the history view by itself in the rig's window, and as a dialog where that matters. The
// backend answers by window and status, so a test can make one combination fail or come back
// empty. Counting the requests shows which selections the view answers from what it already holds.
class AlertHistoryTest : public QObject {
    Q_OBJECT
    AlertsFixture f;
    // Both maps are keyed as key() writes it, for example "30:ALL". A combination that is not
    // listed gets status 200 and the fixture body.
    QHash<QString, int> statuses;
    QHash<QString, QByteArray> bodies;
    // Milliseconds before each answer. It leaves time to see the ring, and waits that prove no
    // request was made must be longer than this.
    int delay = 100;

    // Window and status of a request as one text: window_days=7 with status=ALL gives "7:ALL".
    static QString key(const RecordedRequest &r)
    {
        return r.query.queryItemValue(QStringLiteral("window_days")) + QLatin1Char(':') + r.query.queryItemValue(QStringLiteral("status"));
    }
    int requests() const { return f.rig->backend.countOf(kHistoryPath); }
    // Passes on the session's time zone as it is now, so a test that needs another one signs in
    // again before calling this.
    AlertHistoryView *open()
    {
        auto *view = new AlertHistoryView(f.rig->client, f.rig->session.timezone());
        f.rig->window->layout()->addWidget(view);
        view->show();
        return view;
    }
    // The text of one part of a row, such as "title", with rows counted from 0. Empty when the row
    // or the part is not shown.
    static QString event(QWidget *view, int index, const char *part)
    {
        return shownText(view, QString::fromLatin1(AlertHistoryView::kEventKey) + QString::number(index) + QLatin1Char(':')
                                   + QLatin1String(part));
    }
    // The shown chip of that status (a replaced area waits for its deletion, hidden), else any.
    static analytics::TrendFilterChip *chip(QWidget *view, const char *status)
    {
        const QString key = QString::fromLatin1(AlertHistoryView::kChipKey) + QLatin1String(status);
        analytics::TrendFilterChip *any = nullptr;
        for (auto *c : view->findChildren<analytics::TrendFilterChip *>(key)) {
            if (c->isVisible())
                return c;
            any = c;
        }
        return any;
    }

private Q_SLOTS:
    void init()
    {
        f.setUp();
        statuses.clear();
        bodies.clear();
        delay = 100;
        // Reads the maps and the delay at each request, so a test can change the answers between
        // two loads, as failureAndRefresh does.
        f.rig->backend.onHandler("GET", kHistoryPath, [this](const RecordedRequest &request) {
            const QString k = key(request);
            FakeResponse response = FakeResponse::json(
                statuses.value(k, 200), bodies.value(k, FakeBackend::fixture(QStringLiteral("analytics/trend_tracker/alert_history.json"))));
            response.delayMs = delay;
            return response;
        });
    }
    void cleanup() { f.tearDown(); }

    void firstRequest_data()
    {
        QTest::addColumn<QString>("timezone");
        QTest::addColumn<QStringList>("names");
        // The names are compared as a list, so their order in the query counts as well.
        QTest::newRow("with a time zone") << "Asia/Kuala_Lumpur" << QStringList{"window_days", "status", "timezone"};
        // An empty zone leaves the parameter out; it is not sent with an empty value.
        QTest::newRow("without one") << "" << QStringList{"window_days", "status"};
    }
    // 30 days and ALL first; the ring stands for the chips too; Delivered asks once, All again
    // asks nothing; the rows with their stand-ins.
    void firstRequest()
    {
        QFETCH(QString, timezone);
        QFETCH(QStringList, names);
        f.rig->signIn(timezone);
        AlertHistoryView *view = open();
        QVERIFY(shownIn(view, QString::fromLatin1(AlertHistoryView::kRing)));
        // During the first load there are no counts yet, so no chip may exist, not even a hidden
        // one.
        QVERIFY(!chip(view, "ALL"));
        QTRY_VERIFY_WITH_TIMEOUT(chip(view, "ALL") && chip(view, "ALL")->isVisible(), 10000);
        const RecordedRequest first = f.rig->backend.requestsTo(kHistoryPath).first();
        QStringList sent;
        for (const auto &item : first.query.queryItems())
            sent << item.first;
        QCOMPARE(sent, names);
        QCOMPARE(key(first), QStringLiteral("30:ALL"));
        // Asks for the decoded value, as the slash in the zone name may be percent-encoded in the
        // query.
        if (!timezone.isEmpty())
            QCOMPARE(first.query.queryItemValue(QStringLiteral("timezone"), QUrl::FullyDecoded), timezone);

        // The counts come from the reply, 9 delivered and 3 suppressed out of 12, not from the 3
        // rows it carries.
        QCOMPARE(chip(view, "ALL")->labelText(), QStringLiteral("All 12"));
        QVERIFY(chip(view, "ALL")->isSelected());
        QCOMPARE(chip(view, "DELIVERED")->labelText(), QStringLiteral("Delivered 9"));
        QCOMPARE(chip(view, "SUPPRESSED")->labelText(), QStringLiteral("Suppressed 3"));
        QCOMPARE(shownText(view, QString::fromLatin1(AlertHistoryView::kTruncated)), QStringLiteral("Showing latest 3 of 12"));
        QCOMPARE(event(view, 0, "title"), QStringLiteral("BTC · Emerging → Confirmed"));
        QCOMPARE(event(view, 0, "subtitle"), QStringLiteral("2024-05-01 10:00 · Long"));
        QCOMPARE(event(view, 0, "trailing"), QStringLiteral("Delivered"));
        QCOMPARE(event(view, 1, "subtitle"), QStringLiteral("2024-05-01 09:15 · Short · Held by cooldown"));
        QCOMPARE(event(view, 1, "trailing"), QStringLiteral("Suppressed"));
        // Missing fields, and a delivery status that is not exactly DELIVERED.
        QCOMPARE(event(view, 2, "title"), QStringLiteral("- · Dormant → Reversing"));
        QCOMPARE(event(view, 2, "subtitle"), QStringLiteral("- · Neutral · Held by cooldown"));
        QCOMPARE(event(view, 2, "trailing"), QStringLiteral("Suppressed"));
        // Rows count from 0, so index 3 would be a fourth one.
        QVERIFY(!findOrNull(view, QString::fromLatin1(AlertHistoryView::kEventKey) + QStringLiteral("3")));

        click(chip(view, "DELIVERED"));
        QTRY_COMPARE_WITH_TIMEOUT(view->status(), QStringLiteral("DELIVERED"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(chip(view, "DELIVERED") && chip(view, "DELIVERED")->isSelected(), 10000);
        QCOMPARE(key(f.rig->backend.requestsTo(kHistoryPath).last()), QStringLiteral("30:DELIVERED"));
        click(chip(view, "ALL"));
        QTRY_COMPARE_WITH_TIMEOUT(view->status(), QStringLiteral("ALL"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(chip(view, "ALL") && chip(view, "ALL")->isVisible() && chip(view, "ALL")->isSelected(), 10000);
        QVERIFY(!shownIn(view, QString::fromLatin1(AlertHistoryView::kRing)));
        // Makes the third request in all, after 30:ALL and 30:DELIVERED. The count of 3 thus also
        // shows that going back to ALL was answered without asking.
        view->selectWindow(7);
        QTRY_COMPARE_WITH_TIMEOUT(requests(), 3, 10000);
        QCOMPARE(key(f.rig->backend.requestsTo(kHistoryPath).last()), QStringLiteral("7:ALL"));
        view->selectWindow(30);
        // Longer than the 100 ms answer delay, so a request for the 30 days already held would
        // have been counted by now.
        pump(150);
        QCOMPARE(requests(), 3);
    }

    // The note is a template in each language; without `truncated` there is none; no events: the text.
    void notes_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("note");
        QTest::newRow("en") << "en" << "Showing latest 3 of 12";
        QTest::newRow("ms") << "ms" << "3 terkini daripada 12 ditunjukkan";
        QTest::newRow("zh") << "zh" << "显示 12 条中最新的 3 条";
        QTest::newRow("zh_Hant") << "zh_Hant" << "顯示 12 筆中最新的 3 筆";
    }
    void notes()
    {
        QFETCH(QString, language);
        QFETCH(QString, note);
        l10n::CurrentCatalogue::instance().setLocale(language);
        // Here "truncated" is the text "true" and not a boolean, and that must not bring up the
        // note.
        bodies.insert(QStringLiteral("7:ALL"), R"({"data": [], "truncated": "true", "returned": 0, "filtered_total": 0})");
        AlertHistoryView *view = open();
        QTRY_VERIFY_WITH_TIMEOUT(shownIn(view, QString::fromLatin1(AlertHistoryView::kTruncated)), 10000);
        QCOMPARE(shownText(view, QString::fromLatin1(AlertHistoryView::kTruncated)), note);
        // The first view of 30 days uses the fixture; the window change is what fetches the
        // prepared empty body.
        view->selectWindow(7);
        QTRY_VERIFY_WITH_TIMEOUT(shownIn(view, QString::fromLatin1(AlertHistoryView::kEmpty)), 10000);
        QVERIFY(!shownIn(view, QString::fromLatin1(AlertHistoryView::kTruncated)));
        QCOMPARE(shownText(view, QString::fromLatin1(AlertHistoryView::kEmpty)),
                 l10n::catalogueOf(nullptr).ttAlertHistoryEmpty());
    }

    void failureAndRefresh()
    {
        // Fails the view's opening request, and no other combination.
        statuses.insert(QStringLiteral("30:ALL"), 503);
        AlertHistoryView *view = open();
        QTRY_VERIFY_WITH_TIMEOUT(shownIn(view, QString::fromLatin1(AlertHistoryView::kError)), 10000);
        QVERIFY(!chip(view, "ALL"));
        // The handler looks the status up again at the next request, so the refresh succeeds.
        statuses.clear();
        click(require(view, QString::fromLatin1(AlertHistoryView::kRefresh)));
        QTRY_VERIFY_WITH_TIMEOUT(chip(view, "ALL") && chip(view, "ALL")->isVisible(), 10000);
        // One failed request and one from the refresh; the view has not retried by itself.
        QCOMPARE(requests(), 2);
    }

    // Opened over the alerts dialog, whose Close returns there; signed out it opens nothing.
    void overTheAlertsDialog()
    {
        f.showWidget();
        f.loaded();
        LifecycleAlertsView *alerts = f.openAlerts();
        QVERIFY(alerts);
        click(require(alerts, QString::fromLatin1(LifecycleAlertsView::kHistory)));
        QTRY_VERIFY_WITH_TIMEOUT(dialogNamed(AlertHistoryView::kDialog), 10000);
        QWidget *history = dialogNamed(AlertHistoryView::kDialog);
        // The history's parent is the alerts dialog and not the main window, which keeps it above
        // the dialog it was opened from.
        QCOMPARE(history->parentWidget(), alerts->window());
        // Its own request reaches the server first, so the count below starts after it.
        QTRY_VERIFY_WITH_TIMEOUT(requests() >= 1, 10000);
        click(require(history, QString::fromLatin1(AlertHistoryView::kClose)));
        QTRY_VERIFY_WITH_TIMEOUT(!dialogNamed(AlertHistoryView::kDialog), 10000);
        QVERIFY(dialogNamed(LifecycleAlertsView::kDialog));

        // The alerts dialog stays open while the token goes away. The button must then neither
        // open the history nor send a request.
        f.rig->session.setToken(QString());
        const int before = requests();
        click(require(alerts, QString::fromLatin1(LifecycleAlertsView::kHistory)));
        pump(50);
        QVERIFY(!dialogNamed(AlertHistoryView::kDialog));
        QCOMPARE(requests(), before);
    }

    // Closing mid-request: the reply ends into a cache nobody shows; nothing crashes.
    void closeMidRequest()
    {
        delay = 300;
        AlertHistoryView *view = open();
        QVERIFY(shownIn(view, QString::fromLatin1(AlertHistoryView::kRing)));
        // Destroys the view while its request is under way; whatever handles the reply must not
        // touch it any more.
        delete view;
        QTRY_COMPARE_WITH_TIMEOUT(requests(), 1, 10000);
        // Runs the events for longer than the 300 ms delay, so the reply does arrive within this
        // test, after the view is gone.
        pump(400);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        // Three languages in the light theme, and the dark one in English alone. As above, the tag
        // names the picture.
        for (const char *language : {"en", "ms", "zh_Hant"})
            QTest::addRow("alert_history_%s", language) << "light" << QString::fromLatin1(language);
        QTest::newRow("alert_history_en_dark") << "dark" << "en";
    }
    void screenshots()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(language);
        f.rig->window->resize(900, 640);
        // Lives on the stack of this test, so the dialog that was given it has to be gone before
        // the function ends.
        analytics::TrendTrackerState tracker(f.rig->services());
        // Opens the history without an alerts dialog, directly over the window, and does not wait
        // for it to close; the test goes on and closes it itself.
        ui::startDetached(f.rig->window.get(), analytics::showLifecycleAlertHistory(tracker, f.rig->window.get()), "test: ");
        QTRY_VERIFY_WITH_TIMEOUT(dialogNamed(AlertHistoryView::kDialog), 10000);
        QWidget *dialog = dialogNamed(AlertHistoryView::kDialog);
        QTRY_VERIFY_WITH_TIMEOUT(chip(dialog, "ALL") && chip(dialog, "ALL")->isVisible(), 10000);
        QCoreApplication::processEvents();
        saveScreenshot(dialog, QString::fromLatin1(QTest::currentDataTag()));
        // Closing and then waiting ends the detached call while the tracker above still exists.
        dialog->close();
        QTRY_VERIFY_WITH_TIMEOUT(!dialogNamed(AlertHistoryView::kDialog), 10000);
    }
};

QV_TEST_CLASS(LifecycleAlertsTest)
QV_TEST_CLASS(AlertHistoryTest)
#include "trend_alerts_test.moc"
