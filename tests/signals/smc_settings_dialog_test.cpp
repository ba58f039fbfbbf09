// The SMC settings dialog driven by keyboard and mouse against the fake backend: Save gives true
// and sends the edits, Cancel, Escape and closing during a load or a save give false and apply
// nothing, errors in the user's language, the status line, the drop-downs, the banner, the event
// chips, the history rows, the all-coins view, the chart's badge hook as the root wires it, and
// the screenshots.
#include "smc_rig.h"

#include "support/screen_fixture.h"
#include "support/test_registry.h"

#include "chart/page/price_chart_page.h"
#include "chart/state/price_chart_state.h"
#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "settings/color_preferences.h"
#include "settings/widgets/bull_bear_summary_view.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "signals/smc/smc_settings_dialog.h"
#include "signals/smc/smc_settings_state.h"
#include "signals/smc/smc_setup_list_state.h"
#include "signals/smc/smc_setup_list_view.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/segmented_choice.h"
#include "ui/widgets/tappable_row.h"
#include "widget_kit/widget_kinds.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace testsupport;
using namespace smctest;
using View = sig::SmcSettingsDialogView;

namespace {

// The dialog's keys are plain C strings, while the finder helpers take a QString; this converts
// between the two.
QString key(const char *k) { return QString::fromLatin1(k); }

// Counts saves only. Loading the dialog sends a GET to the same path, so the requests are filtered
// by method; a dialog that was opened but never saved gives 0.
int putCount(SmcRig &rig)
{
    int n = 0;
    for (const RecordedRequest &r : rig.backend.requestsTo(QStringLiteral("/dashboard/smc/settings")))
        n += r.method == "PUT" ? 1 : 0;
    return n;
}

// Reads QLabel texts only. Texts drawn by ui::PaintedText, such as the banner tag and the check
// status, have to be fetched as that type instead.
QString labelText(QWidget *root, const QString &k) { return require<QLabel>(root, k)->text(); }

} // namespace

// Every test gets a new rig and host window from init(). open() shows the dialog over the host and
// returns while it is still up, so the dialog's answer arrives later in `result` and tests poll
// for it with the QTRY macros. What the backend serves is read from the rig when a request comes
// in, so a test changes the document, a status or a reply before the step that sends the request.
class SmcSettingsDialogTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SmcRig> rig;
    // Parent of the dialog and the object its detached task is started on, so it has to stay alive
    // for as long as a dialog is open.
    std::unique_ptr<QWidget> host;
    // Has three readings: empty while the dialog is undecided, false when it was dismissed, true
    // when it saved. Tests rely on the empty state to show that a dialog has not closed yet.
    std::optional<bool> result;

    // Opens the dialog over the host window; the result lands in `result`.
    View *open(bool waitLoaded = true)
    {
        // Some tests open the dialog twice; without this the answer of the first run would satisfy
        // the wait for the second.
        result.reset();
        // The services borrow from the rig: the client by pointer, the timezone through a function
        // that asks the session when called. A profile changed before open() is therefore seen by
        // the dialog, and the rig must outlive it.
        sig::SmcSettingsDialogServices services;
        services.client = &rig->client;
        services.timezone = [this] { return rig->timezone(); };
        ui::startDetached(host.get(), sig::showSmcSettingsDialog(host.get(), services), "SMC dialog failed: ",
                          [this](bool saved) { result = saved; });
        // QTRY_VERIFY returns from the enclosing function when it fails, with no value, which
        // would not compile in a function returning a pointer. The lambda, called on the spot,
        // gives it a void function to leave. The test then goes on here, hence the null check, and
        // hence the QVERIFY(v) after each open().
        QWidget *frame = nullptr;
        [&] { QTRY_VERIFY((frame = shownTopLevel(key(View::kDialog))) != nullptr); }();
        if (!frame)
            return nullptr;
        View *view = require<View>(frame, key(View::kView));
        // Pass false when the load is meant to be pending or to fail: the settings stay empty
        // then, and this wait would run into its timeout and fail the test.
        if (waitLoaded)
            [&] { QTRY_VERIFY(view->state().settings().has_value()); }();
        return view;
    }
    // Looked up anew on each call, so it turns null once the dialog is gone; tests wait on that to
    // see it close.
    QWidget *frame() const { return shownTopLevel(key(View::kDialog)); }
    // Changes the document the fake backend serves. The GET handler encodes it at the moment of
    // the request, so this has an effect only before open().
    void setDoc(const char *k, json::Value v) { rig->document[k] = std::move(v); }
    // Finds the control on each call instead of keeping a pointer, because a change such as a new
    // timeframe replaces the drop-downs with new ones.
    static QString dropdownText(View *v, const char *k)
    {
        return require<ui::CompactDropdown>(v, View::settingKey(QString::fromLatin1(k)))->labelText();
    }
    // The tag is the short verdict of the banner, for example "Not tested"; the longer explanation
    // is a QLabel under kBannerBody.
    static QString bannerTag(View *v) { return require<ui::PaintedText>(v, key(View::kBannerTag))->text(); }

private Q_SLOTS:
    // The theme is set before any widget is made, and the session is signed in before a dialog can
    // ask for its timezone. When the window is not exposed in time the QVERIFY fails and Qt Test
    // skips the test function.
    void init()
    {
        settings::applyAppThemes();
        ui::theme().setMode(ui::ThemeMode::Dark);
        rig = std::make_unique<SmcRig>();
        rig->signIn();
        host = std::make_unique<QWidget>();
        host->resize(1280, 720);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }
    // Runs after failed tests too, and takes things down from the user to the used: first the
    // dialog, then its host window, then the rig whose client and session the dialog borrows.
    void cleanup()
    {
        // Many tests end with the dialog still open, and a failed one may stop anywhere, so a
        // remaining frame is deleted here. Otherwise the next test's lookup by key could find the
        // old dialog.
        if (QWidget *f = frame())
            delete f;
        // Either pointer may already be empty, as after the test that builds its own fixture;
        // reset() does nothing then.
        host.reset();
        rig.reset();
        // Theme and language are shared by the whole process. init() sets the theme again but not
        // the language, so without the second call a test run in Malay would leave its texts to
        // the next one.
        ui::theme().setMode(ui::ThemeMode::Dark);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    // Edits by mouse and keyboard reach the server only on Save, which closes with true and sends
    // the twelve keys with the edits.
    void saveSendsEditsAndGivesTrue()
    {
        View *v = open();
        QVERIFY(v);
        // The starting point: loading sends only GETs, so any PUT counted later comes from an
        // action of this test.
        QCOMPARE(putCount(*rig), 0);
        // Mouse: an event chip off, a rule switch off.
        click(require<QToolButton>(v, View::eventKey(QStringLiteral("TP"))));
        click(require<QCheckBox>(v, View::settingKey(QStringLiteral("require_zone"))));
        // Keyboard: the swing size drop-down opened with Enter, one step down, Enter.
        auto *swing = require<ui::CompactDropdown>(v, View::settingKey(QStringLiteral("swing_bars")));
        QCOMPARE(swing->labelText(), QStringLiteral("3"));
        // A widget gets the keyboard focus only in the active window, so the window is activated
        // before setFocus().
        activateWindowOf(swing);
        swing->setFocus();
        QTest::keyClick(swing, Qt::Key_Return);
        QWidget *menu = nullptr;
        // The menu is fetched through its own accessor, and its rows are then searched under it
        // and not under the view.
        QTRY_VERIFY((menu = ui::currentAnchoredMenu()) != nullptr);
        // A row's key is the control's key, a colon and the value. The menu opens with the row of
        // the current value focused, here 3, so a single Down leads to 4.
        auto *three = require<ui::TappableRow>(menu, QStringLiteral("smc-setting-swing_bars:3"));
        QTRY_VERIFY(three->hasFocus());
        QTest::keyClick(three, Qt::Key_Down);
        QTest::keyClick(require<ui::TappableRow>(menu, QStringLiteral("smc-setting-swing_bars:4")), Qt::Key_Return);
        QTRY_COMPARE(dropdownText(v, "swing_bars"), QStringLiteral("4"));
        // Three settings have been edited by now and still nothing was sent: edits live in the
        // dialog's state until Save.
        QCOMPARE(putCount(*rig), 0);

        auto *save = require<QPushButton>(v, key(View::kSave));
        QVERIFY(save->isEnabled());
        click(save);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, true);
        const json::Object body = lastPut(*rig);
        QStringList keys;
        // Comparing the lists checks order as well as content, so the body must hold exactly the
        // saved keys in the order of smcSavedKeys(). A key that is only served, such as
        // last_checked_at, would make this fail if it were sent back.
        for (const auto &entry : body)
            keys << QString::fromUtf8(entry.key().data(), int(entry.key().size()));
        QCOMPARE(keys, sig::smcSavedKeys());
        // Read as a number, so it does not matter whether the body spells the value 4 or 4.0.
        QCOMPARE(body.at("swing_bars").to_number<double>(), 4.0);
        QCOMPARE(body.at("require_zone").as_bool(), false);
        // The document had SETUP, TP and SL switched on; taking TP out leaves the other two in
        // their order.
        QCOMPARE(json::encode(body.at("events")), QByteArray("[\"SETUP\",\"SL\"]"));
        // The answer can arrive before the window has gone, so the closing is polled for and not
        // checked at once.
        QTRY_VERIFY(!frame());
    }

    // Cancel, Escape and a dismissal while a load runs all give false; a reply that comes
    // afterwards changes nothing and shows no error.
    void everyOtherDismissalGivesFalse_data()
    {
        // Qt Test stores a plain C string streamed into a row as a QString, which is why the
        // column has that type although the rows pass literals.
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel-button") << "cancel";
        QTest::newRow("escape") << "escape";
        QTest::newRow("escape-during-load") << "escape-load";
    }
    void everyOtherDismissalGivesFalse()
    {
        QFETCH(QString, how);
        // Set before open(), since the handler copies the delay into the reply to the load. The
        // 400 ms leave time to press Escape while the load is still running.
        if (how == QLatin1String("escape-load"))
            rig->delayMs = 400;
        // Only the load variant skips the wait for the settings; the other two dismiss a dialog
        // that is fully loaded.
        View *v = open(how != QLatin1String("escape-load"));
        QVERIFY(v);
        // Becomes null when the view is destroyed, so the last check can tell a deleted view from
        // one that is merely hidden.
        QPointer<View> alive(v);
        if (how == QLatin1String("cancel")) {
            click(require<QPushButton>(v, key(View::kCancel)));
        } else {
            // Escape goes to the dialog's frame, not to the view inside it, so it does not depend
            // on which control has the focus.
            activateWindowOf(frame());
            QTest::keyClick(frame(), Qt::Key_Escape);
        }
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, false);
        QTRY_VERIFY(!frame());
        if (how == QLatin1String("escape-load")) {
            // The late document is dropped: the history is never asked for.
            QTRY_VERIFY(!rig->backend.requestsTo(QStringLiteral("/dashboard/smc/settings")).isEmpty());
            // Longer than the 400 ms delay, so the late reply has had its chance to arrive. The
            // history is requested after a successful load, which makes its absence the sign that
            // the reply was ignored.
            pump(600);
            QVERIFY(rig->backend.requestsTo(QStringLiteral("/dashboard/smc/alert-history")).isEmpty());
        }
        QTRY_VERIFY(!alive);
    }

    // A save that runs is waited for: Save and Cancel are off and Escape leaves the dialog, which
    // closes with true once the save is through.
    void runningSaveIsWaitedFor()
    {
        View *v = open();
        QVERIFY(v);
        // Set after open(), so the load was quick and only the save is slowed down; there are then
        // 400 ms in which to look at the saving state.
        rig->delayMs = 400;
        click(require<QCheckBox>(v, View::settingKey(QStringLiteral("enabled"))));
        click(require<QPushButton>(v, key(View::kSave)));
        QTRY_VERIFY(v->state().saving());
        QVERIFY(!require<QPushButton>(v, key(View::kSave))->isEnabled());
        QVERIFY(!require<QPushButton>(v, key(View::kCancel))->isEnabled());
        activateWindowOf(frame());
        QTest::keyClick(frame(), Qt::Key_Escape);
        // Long enough for the Escape to be handled, yet far below the 400 ms of the save, so the
        // checks below still see a save in progress.
        pump(20);
        QVERIFY(frame());
        QVERIFY(!result.has_value());
        // Compares the optional itself: while it is empty it differs from true and the wait goes
        // on, and a false would never match.
        QTRY_COMPARE(result, std::optional<bool>(true));
        QTRY_VERIFY(!frame());
        // Neither the Escape nor the wait caused a second save.
        QCOMPARE(putCount(*rig), 1);
    }

    // A refused save keeps every edit and shows its reason under the setting it names, or, naming
    // none (or one the dialog does not show), on the line above the actions after "Could not save
    // the SMC settings."; an edit of the named setting takes its refusal away.
    void refusalBesideTheSetting_data()
    {
        // The rows cover two shapes of refusal: an error object whose params may name a field, and
        // a bare detail string, which can name none. The last row names a field that has no
        // control, so it must fall back to the message line as if nothing had been named.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("field");  // the setting whose line shows it; empty: the message line
        QTest::addColumn<QString>("reason");
        QTest::newRow("400 naming the swing bars")
            << 400 << QByteArray(R"({"error":{"code":"x","message":"Swing bars out of range","params":{"field":"swing_bars"}}})")
            << "swing_bars" << "Swing bars out of range";
        QTest::newRow("400 naming a switch")
            << 400 << QByteArray(R"({"error":{"code":"x","message":"Needs a zone","params":{"field":"require_zone"}}})")
            << "require_zone" << "Needs a zone";
        QTest::newRow("409 naming nothing") << 409 << QByteArray(R"({"detail":"Settings changed elsewhere"})") << QString()
                                            << "Settings changed elsewhere";
        QTest::newRow("400 naming a key without a control")
            << 400 << QByteArray(R"({"error":{"code":"x","message":"Bad rule","params":{"field":"timeframe_settings"}}})")
            << QString() << "Bad rule";
    }
    void refusalBesideTheSetting()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, field);
        QFETCH(QString, reason);
        // Only the PUT handler reads these two, so the dialog still loads normally. A refused PUT
        // also leaves the rig's document as it was.
        rig->putStatus = status;
        rig->putReply = reply;
        View *v = open();
        QVERIFY(v);
        click(require<QCheckBox>(v, View::settingKey(QStringLiteral("ema_filter"))));
        // Remembers the switch after the click, whatever value the document gave it, so the check
        // after the refusal proves that the edit survived.
        const bool emaFilter = require<QCheckBox>(v, View::settingKey(QStringLiteral("ema_filter")))->isChecked();
        click(require<QPushButton>(v, key(View::kSave)));
        // The request is waited for first and the end of saving second. The other way round, the
        // wait could pass before the save had begun, and the checks below would look at a dialog
        // that had not been refused yet.
        QTRY_COMPARE(putCount(*rig), 1);
        QTRY_VERIFY(!v->state().saving());
        QVERIFY(frame());
        QVERIFY(!result.has_value());
        QCOMPARE(require<QCheckBox>(v, View::settingKey(QStringLiteral("ema_filter")))->isChecked(), emaFilter);
        QVERIFY(require<QPushButton>(v, key(View::kCancel))->isEnabled());
        // kError belongs to a failed load, which replaces the form; a refused save must not use
        // it, or the edits would be out of reach.
        QVERIFY(!findOrNull(v, key(View::kError)));
        // The two places exclude each other: a refusal on the message line shows no field line,
        // and below, a field line leaves the message line hidden.
        if (field.isEmpty()) {
            QVERIFY(isShown(v, key(View::kSaveMessage)));
            QCOMPARE(labelText(v, key(View::kSaveMessage)), QStringLiteral("Could not save the SMC settings.\n") + reason);
            QVERIFY(!findOrNull(v, key(View::kFieldError)));
            return;
        }
        QVERIFY(!isShown(v, key(View::kSaveMessage)));
        // The line sits in the named setting's own box, right under its control.
        QWidget *control = require(v, View::settingKey(field));
        auto *line = require<QLabel>(v, key(View::kFieldError));
        QCOMPARE(line->text(), reason);
        QTRY_VERIFY(line->isVisibleTo(v));  // a rebuilt body shows once the event loop runs
        QCOMPARE(line->parentWidget(), control->parentWidget());
        if (field == u"swing_bars")
            saveScreenshot(frame(), QStringLiteral("smc_settings_refused_field"));
        // Another setting's edit keeps it; the named setting's edit takes it away.
        click(require<QCheckBox>(v, View::settingKey(QStringLiteral("ema_filter"))));
        // The click above switched the EMA filter back. The form has changed, but the refusal
        // concerns another setting and has to stay.
        QVERIFY(findOrNull(v, key(View::kFieldError)));
        // The switch is clicked like a user would; the drop-down's value is set through the state,
        // which spares opening its menu. The value 4 differs from the document's 3, so it is a
        // real edit.
        if (field == u"require_zone")
            click(require<QCheckBox>(v, View::settingKey(field)));
        else
            v->state().setSmcSetting(field, json::Value(std::int64_t(4)));
        QTRY_VERIFY(!findOrNull(v, key(View::kFieldError)));
        QVERIFY(!isShown(v, key(View::kSaveMessage)));
    }

    // Failures read in the user's language: the load failure replaces the ring and offers no
    // Save; a save failure keeps the edits and lets Save be pressed again.
    void errorsInTheUsersLanguage_data()
    {
        // Each row gives both texts for one language. The load text is compared whole, the save
        // text only as the first line of a longer message.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("loadText");
        QTest::addColumn<QString>("saveText");
        QTest::newRow("en") << "en" << "Could not load the SMC settings." << "Could not save the SMC settings.";
        QTest::newRow("ms") << "ms" << "Tidak dapat memuatkan tetapan SMC." << "Tidak dapat menyimpan tetapan SMC.";
        QTest::newRow("zh") << "zh" << "无法加载 SMC 设置。" << "无法保存 SMC 设置。";
        QTest::newRow("zh_Hant") << "zh_Hant" << "無法載入 SMC 設定。" << "無法儲存 SMC 設定。";
    }
    void errorsInTheUsersLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, loadText);
        QFETCH(QString, saveText);
        // Set before the dialog is made so that it is built in this language; cleanup() goes back
        // to English.
        l10n::CurrentCatalogue::instance().setLocale(locale);
        rig->settingsStatus = 500;
        // With status 500 the settings never arrive, so open() must not wait for them; the error
        // label is waited for instead.
        View *v = open(false);
        QVERIFY(v);
        QTRY_VERIFY(isShown(v, key(View::kError)));
        QCOMPARE(labelText(v, key(View::kError)), loadText);
        QVERIFY(!findOrNull(v, key(View::kBanner)));
        QVERIFY(!require<QPushButton>(v, key(View::kSave))->isEnabled());
        // The history request follows a successful load only, so a failed one leaves the alert
        // history unasked.
        QVERIFY(rig->backend.requestsTo(QStringLiteral("/dashboard/smc/alert-history")).isEmpty());
        click(require<QPushButton>(v, key(View::kCancel)));
        // The first dialog has to be gone before the second is opened, or the lookup by key could
        // return the old frame.
        QTRY_VERIFY(!frame());

        // Second half: the load works again and only the save fails, which shows the other text of
        // the row.
        rig->settingsStatus = 200;
        rig->putStatus = 500;
        v = open();
        QVERIFY(v);
        click(require<QCheckBox>(v, View::settingKey(QStringLiteral("ema_filter"))));
        click(require<QPushButton>(v, key(View::kSave)));
        QTRY_VERIFY(isShown(v, key(View::kSaveMessage)));
        // Only the part up to the line break is fixed here; what follows is the reason, and the
        // refused reply is an empty object that gives none of its own.
        QVERIFY2(labelText(v, key(View::kSaveMessage)).startsWith(saveText + QLatin1Char('\n')),
                 qPrintable(labelText(v, key(View::kSaveMessage))));
        QVERIFY(!result.has_value());
        QVERIFY(require<QPushButton>(v, key(View::kSave))->isEnabled());
        // The document has the filter on, so a single click means off, and off is what must still
        // be shown after the failure.
        QVERIFY(!require<QCheckBox>(v, View::settingKey(QStringLiteral("ema_filter")))->isChecked());
        // The server accepts from now on. Save is pressed again without a new edit, so the body
        // checked below can only hold the edit kept from the failed try.
        rig->putStatus = 200;
        click(require<QPushButton>(v, key(View::kSave)));
        QTRY_COMPARE(result, std::optional<bool>(true));
        QCOMPARE(lastPut(*rig).at("ema_filter").as_bool(), false);
    }

    // The server-check line: stale only above the limit with both numbers present, shown only
    // when alerts were on at load.
    void checkStatusLine_data()
    {
        QTest::addColumn<bool>("enabled");
        // Age and limit are variants so that a row can leave a number out: an invalid QVariant
        // makes the test remove the key from the document.
        QTest::addColumn<QVariant>("age");
        QTest::addColumn<QVariant>("limit");
        QTest::addColumn<QString>("checkedAt");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stale");
        // The time in the user's zone (New York here), whatever form the backend wrote it in.
        const QString at = QStringLiteral("2026-12-17T12:41:00Z");
        // Equal is not stale: 180 seconds against a limit of 180 still reads as a normal check.
        // New York is five hours behind UTC in December, so 12:41Z is shown as 07:41.
        QTest::newRow("at-the-limit") << true << QVariant(180) << QVariant(180) << at
                                      << "Server last checked: 2026-12-17 07:41" << false;
        // One second over the limit is enough. The time is the same moment written with an offset:
        // 20:41 at +08:00 is 12:41 UTC, so again 07:41.
        QTest::newRow("past-the-limit") << true << QVariant(181) << QVariant(180) << QStringLiteral("2026-12-17T20:41:00+08:00")
                                        << "Not checked since 2026-12-17 07:41: the alert service may be stopped." << true;
        // Without a limit there is nothing to compare with, and even an age of 99999 seconds is
        // not stale. The time has no zone here and is read as UTC.
        QTest::newRow("no-limit") << true << QVariant(99999) << QVariant() << QStringLiteral("2026-12-17 12:41")
                                  << "Server last checked: 2026-12-17 07:41" << false;
        // Without a time of the last check the text changes, but the stale mark still follows the
        // numbers, 181 against 180.
        QTest::newRow("never-checked") << true << QVariant(181) << QVariant(180) << QString()
                                       << "Waiting for the server's first check." << true;
        // The numbers alone would make this stale; no line appears because alerts are off.
        QTest::newRow("alerts-off") << false << QVariant(181) << QVariant(180) << at << QString() << false;
    }
    void checkStatusLine()
    {
        QFETCH(bool, enabled);
        QFETCH(QVariant, age);
        QFETCH(QVariant, limit);
        QFETCH(QString, checkedAt);
        QFETCH(QString, text);
        QFETCH(bool, stale);
        setDoc("enabled", json::Value(enabled));
        setDoc("last_checked_age_seconds", json::Value(std::int64_t(age.toInt())));
        // The key is erased and not set to null, since the fixture may bring a limit of its own
        // that would otherwise stay in force.
        if (limit.isValid())
            setDoc("check_stale_seconds", json::Value(std::int64_t(limit.toInt())));
        else
            rig->document.erase("check_stale_seconds");
        if (checkedAt.isEmpty())
            rig->document.erase("last_checked_at");
        else
            setDoc("last_checked_at", json::str(checkedAt));
        // The profile is copied and only its timezone changed, which keeps the signed-in user. It
        // has to happen before open(), where the dialog gets the function that reads it.
        auth::SessionProfile profile = rig->session.profile();
        profile.timezone = QStringLiteral("America/New_York");
        rig->session.setProfile(profile);
        View *v = open();
        QVERIFY(v);
        // Without the line there is no text or icon to look at, so this row checks its absence and
        // ends here.
        if (!enabled) {
            QVERIFY(!findOrNull(v, key(View::kCheckStatus)));
            // Switching alerts on does not bring the line until the dialog opens again.
            click(require<QCheckBox>(v, View::settingKey(QStringLiteral("enabled"))));
            QVERIFY(require<QCheckBox>(v, View::settingKey(QStringLiteral("enabled")))->isChecked());
            QVERIFY(!findOrNull(v, key(View::kCheckStatus)));
            return;
        }
        QCOMPARE(require<ui::PaintedText>(v, key(View::kCheckStatusText))->text(), text);
        QWidget *line = require(v, key(View::kCheckStatus));
        QCOMPARE(line->property("stale").toBool(), stale);
        // The icon's name is part of its key, so finding the child under this key shows which of
        // the two icons was drawn.
        const QString icon = stale ? QStringLiteral("smc-check-status-icon:warning") : QStringLiteral("smc-check-status-icon:schedule");
        QVERIFY(findOrNull(line, icon));
        const QColor warning = settings::chartRoleColor(settings::ChartColor::Warning, QColor(0xFF, 0x98, 0x00));
        // Checks both directions in one line: a stale line must have the warning colour, and one
        // that is not stale must not have it.
        QCOMPARE(require<ui::PaintedText>(v, key(View::kCheckStatusText))->effectiveColor() == warning, stale);
    }

    // Drop-downs: choices and their labels, the shown value by number, "1h" left out of the trend
    // filter on the 1h timeframe, and a value matching no choice shown as the first one.
    void dropdowns()
    {
        // Three cases of matching: the integer 1 has to find the choice written 1.0%, the 9 is not
        // among the swing sizes, and 2.25 is a target with decimals.
        setDoc("min_stop_pct", json::Value(std::int64_t(1)));
        setDoc("swing_bars", json::Value(std::int64_t(9)));
        setDoc("target_r", json::Value(2.25));
        View *v = open();
        QVERIFY(v);
        QCOMPARE(dropdownText(v, "min_stop_pct"), QStringLiteral("1.0%"));
        QCOMPARE(dropdownText(v, "target_r"), QStringLiteral("2.25R"));
        QCOMPARE(dropdownText(v, "swing_bars"), QStringLiteral("2"));
        // Showing the first choice for an unknown value is a matter of display only. The state
        // keeps the 9, so opening the dialog does not alter the setting.
        QCOMPARE(v->state().settings()->members.at("swing_bars").to_number<double>(), 9.0);
        QStringList stops;
        for (const ui::MenuEntry &e : require<ui::CompactDropdown>(v, View::settingKey(QStringLiteral("min_stop_pct")))->items())
            stops << e.text;
        QCOMPARE(stops, (QStringList{"0.3%", "0.4%", "0.5%", "0.75%", "0.8%", "1.0%", "1.2%", "1.5%", "2.0%", "3.0%"}));
        // The number at the end of the frame key is the form's revision, 0 after loading.
        QVERIFY(findOrNull(v, View::dropdownFrameKey(QStringLiteral("timeframe"), 0)));

        // The timeframe by mouse: 1h loads its profile, the trend filter shows 4h and offers no 1h,
        // and every drop-down starts afresh under the new revision.
        click(require<ui::CompactDropdown>(v, View::settingKey(QStringLiteral("timeframe"))));
        QWidget *menu = nullptr;
        QTRY_VERIFY((menu = ui::currentAnchoredMenu()) != nullptr);
        QTest::mouseClick(require<ui::TappableRow>(menu, QStringLiteral("smc-setting-timeframe:1h")), Qt::LeftButton);
        QTRY_COMPARE(dropdownText(v, "timeframe"), QStringLiteral("1h"));
        // Choosing a timeframe raises the revision to 1. The frame under 1 must exist and the one
        // under 0 must be gone, which shows that the drop-down was replaced and not just updated.
        QVERIFY(findOrNull(v, View::dropdownFrameKey(QStringLiteral("ema_timeframe"), 1)));
        QVERIFY(!findOrNull(v, View::dropdownFrameKey(QStringLiteral("ema_timeframe"), 0)));
        QCOMPARE(dropdownText(v, "ema_timeframe"), QStringLiteral("4h"));
        QStringList ema;
        for (const ui::MenuEntry &e : require<ui::CompactDropdown>(v, View::settingKey(QStringLiteral("ema_timeframe")))->items())
            ema << e.text;
        // The trend filter offers only timeframes other than the chosen one here: with 1h
        // selected, 15m and 4h remain.
        QCOMPARE(ema, (QStringList{"15m", "4h"}));
        // Both values come from the 1h profile and replace the 9 and the 2.25 that the document
        // had for the earlier timeframe.
        QCOMPARE(dropdownText(v, "swing_bars"), QStringLiteral("4"));
        QCOMPARE(dropdownText(v, "target_r"), QStringLiteral("2.5R"));
    }

    // The banner's three states with their texts and colours; the lost timeframe's button takes
    // the tested rule over; without custom settings the rule controls and the button go.
    void banner()
    {
        // The fixture differs from the tested rule only in swing_bars (3 against 5).
        View *v = open();
        QVERIFY(v);
        QCOMPARE(bannerTag(v), QStringLiteral("Not tested"));
        QCOMPARE(labelText(v, key(View::kBannerBody)),
                 QStringLiteral("Not tested — your settings. Only the tested settings have a backtest result; check these on the "
                                "chart before relying on them."));
        QCOMPARE(require<QPushButton>(v, key(View::kUseTested))->text(), QStringLiteral("Use tested settings"));
        const QColor orange = settings::chartRoleColor(settings::ChartColor::Warning, QColor(0xFF, 0x98, 0x00));
        QCOMPARE(require<ui::PaintedText>(v, key(View::kBannerTag))->effectiveColor(), orange);

        // Set through the state to get straight to the banner; choosing the timeframe with the
        // mouse is covered by dropdowns().
        v->state().setSmcSetting(QStringLiteral("timeframe"), json::str(QStringLiteral("1h")));
        QCOMPARE(bannerTag(v), QStringLiteral("Lost in backtest"));
        QCOMPARE(require<ui::PaintedText>(v, key(View::kBannerTag))->effectiveColor(), settings::resolvedDownColor());
        const QString lost = labelText(v, key(View::kBannerBody));
        QVERIFY2(lost.startsWith(QStringLiteral("Backtest on 1h, 40 coins,  to : 120 trades, 28.0% won, -0.12R a trade after costs.")), qPrintable(lost));
        QVERIFY(lost.contains(QStringLiteral("None of the 1h settings we backtested")));
        // The button names the timeframe only when pressing it would change the timeframe too:
        // "Use tested settings" on 15m above, "Use tested 15m settings" here on 1h.
        auto *use = require<QPushButton>(v, key(View::kUseTested));
        QCOMPARE(use->text(), QStringLiteral("Use tested 15m settings"));
        click(use);
        // Taking the tested rule over leaves nothing that differs from it, so the verdict changes
        // and the button has no more use.
        QTRY_COMPARE(bannerTag(v), QStringLiteral("Experimental"));
        QCOMPARE(labelText(v, key(View::kBannerBody)),
                 QStringLiteral("Backtest on 40 coins, 2026-09-01 to 2026-12-01: 512 trades, 41.2% won, +0.31R a trade after "
                                "costs. Not yet proven in live trading."));
        QVERIFY(!findOrNull(v, key(View::kUseTested)));
        QCOMPARE(dropdownText(v, "timeframe"), QStringLiteral("15m"));
        click(require<QPushButton>(v, key(View::kCancel)));
        QTRY_VERIFY(!frame());

        // The first dialog was cancelled, so its edits never reached the rig and the document is
        // still the fixture apart from this flag.
        setDoc("custom_settings", json::Value(false));
        v = open();
        QVERIFY(v);
        QCOMPARE(bannerTag(v), QStringLiteral("Not tested"));
        QVERIFY(!findOrNull(v, key(View::kUseTested)));
        // The key is passed as the failure message, so a control that is still there is named in
        // the test output.
        for (const char *k : {"timeframe", "ema_timeframe", "swing_bars", "sweep_lookback", "min_stop_pct", "target_r",
                              "require_sweep", "require_zone", "ema_filter"})
            QVERIFY2(!findOrNull(v, View::settingKey(QString::fromLatin1(k))), k);
        // The alert settings do not belong to the rule and stay available without custom settings.
        QVERIFY(findOrNull<QCheckBox>(v, View::settingKey(QStringLiteral("enabled"))));
        QVERIFY(findOrNull<QToolButton>(v, View::eventKey(QStringLiteral("SETUP"))));
        click(require<QPushButton>(v, key(View::kSave)));
        QTRY_COMPARE(result, std::optional<bool>(true));
        // Hidden controls do not shrink the body: all twelve keys are sent even though the nine
        // rule settings cannot be edited.
        QCOMPARE(int(lastPut(*rig).size()), 12);
    }

    // The guide starts collapsed; opened by keyboard it lists its twelve rows in order, the term
    // in a fixed column; it stays open while the form is rebuilt.
    void guide()
    {
        View *v = open();
        QVERIFY(v);
        QVERIFY(!findOrNull(v, View::guideItemKey(QStringLiteral("Sweep"))));
        auto *toggle = require<QToolButton>(v, key(View::kGuideToggle));
        activateWindowOf(toggle);
        toggle->setFocus();
        QTest::keyClick(toggle, Qt::Key_Space);
        const QStringList terms{"Sweep", "BOS", "Orange box", "Green or red box", "Lines", "End label", "Timeframe",
                                "EMA 200", "Other settings", "Badge", "No setups?", "Chart and alerts"};
        // Only direct children are taken, so labels inside an item are not mistaken for items. Qt
        // lists children in the order they were added, which lets the comparison check the order
        // of the rows.
        QWidget *guide = require(v, key(View::kGuide));
        QStringList shown;
        for (QWidget *child : guide->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->objectName().startsWith(QStringLiteral("smc-guide-item:")))
                shown << child->objectName().mid(15);
        }
        QCOMPARE(shown, terms);
        // The first label of an item is its term; its width is compared with the constant because
        // all explanations start at the same column.
        QWidget *item = require(v, View::guideItemKey(QStringLiteral("No setups?")));
        QCOMPARE(item->findChildren<QLabel *>().first()->width(), View::kGuideTermWidth);
        QCOMPARE(item->findChildren<QLabel *>().first()->text(), QStringLiteral("No setups?"));
        // The focus is checked by object name and not by pointer, since opening the guide may
        // rebuild the toggle; the keyboard user must still be on it.
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->objectName() == key(View::kGuideToggle));
        // This edit rebuilds the form. The guide's open state has to survive that, so an item is
        // looked up again afterwards.
        click(require<QCheckBox>(v, View::settingKey(QStringLiteral("require_sweep"))));
        QVERIFY(findOrNull(v, View::guideItemKey(QStringLiteral("Badge"))));
    }

    // Chips follow event_choices; deselecting every event saves an empty list.
    void eventChips()
    {
        View *v = open();
        QVERIFY(v);
        QStringList labels;
        // Asking for the codes in a fixed order pairs each with its label; the codes are what is
        // saved, the labels are only shown.
        for (const char *code : {"SETUP", "FILLED", "TP", "SL", "TIME_LIMIT", "EXPIRED"})
            labels << require<QToolButton>(v, View::eventKey(QString::fromLatin1(code)))->text();
        QCOMPARE(labels, (QStringList{"A setup forms", "The limit fills", "The target is reached", "The stop is hit",
                                      "The time limit closes it", "It expires unfilled"}));
        // These are the events switched on in the document. Each chip is looked up by key just
        // before its use, so nothing here depends on a chip surviving the previous edit.
        for (const char *code : {"SETUP", "TP", "SL"}) {
            auto *chip = require<QToolButton>(v, View::eventKey(QString::fromLatin1(code)));
            QVERIFY(chip->isChecked());
            // Space on the focused chip switches it, as a click does.
            activateWindowOf(chip);
            chip->setFocus();
            QTest::keyClick(chip, Qt::Key_Space);
        }
        QCOMPARE(v->state().listSetting(QStringLiteral("events")), QStringList());
        click(require<QPushButton>(v, key(View::kSave)));
        QTRY_COMPARE(result, std::optional<bool>(true));
        // No events must be sent as an empty list; leaving the key out would be a different
        // request, and at() would fail on it.
        QCOMPARE(json::encode(lastPut(*rig).at("events")), QByteArray("[]"));
    }

    // The first 20 history rows through the notification texts, as sent; none reads as the empty text.
    void historyRows()
    {
        // Five rows more than are shown. The minute is padded to two digits, so the rows run from
        // 10:00 to 10:24 and each can be told apart by its time.
        json::Array rows;
        for (int i = 0; i < 25; ++i) {
            json::Object row;
            row["event_timestamp"] = json::str(QStringLiteral("2026-12-17 10:%1").arg(i, 2, 10, QLatin1Char('0')));
            row["message"] = "fallback";
            row["symbol"] = "BTCUSDT";
            row["timeframe"] = "15m";
            row["direction"] = "LONG";
            row["event"] = "SETUP";
            row["price"] = 101234.5;
            rows.push_back(std::move(row));
        }
        // The rows are wrapped in a "data" member, and the reply is put into the rig before
        // open(), as the handler serves whatever is there when asked.
        json::Object reply;
        reply["data"] = std::move(rows);
        rig->history = json::encode(reply);
        View *v = open();
        QVERIFY(v);
        QWidget *history = require(v, key(View::kHistory));
        // Counts every label below the history, so a row must consist of exactly one label for
        // this to hold.
        QCOMPARE(int(history->findChildren<QLabel *>().size()), 20);
        // Row 0 is the first one sent, so the order of the reply is kept. The text is built from
        // symbol, timeframe and price; had the row's own message been used, it would read
        // "fallback".
        const QString first = labelText(history, QStringLiteral("smc-history-row:0"));
        QVERIFY2(first.startsWith(QStringLiteral("2026-12-17 10:00  SMC: BTCUSDT 15m")), qPrintable(first));
        QVERIFY2(first.contains(QStringLiteral("101234.5")), qPrintable(first));
        // Plain text keeps Qt from interpreting anything in a server-sent value as rich text.
        QCOMPARE(require<QLabel>(history, QStringLiteral("smc-history-row:0"))->textFormat(), Qt::PlainText);
        click(require<QPushButton>(v, key(View::kCancel)));
        QTRY_VERIFY(!frame());

        // A failed history request does not fail the dialog: the settings still load and the
        // history reads as if there were no alerts.
        rig->historyStatus = 500;
        v = open();
        QVERIFY(v);
        QCOMPARE(labelText(v, key(View::kHistoryEmpty)), QStringLiteral("No SMC alerts in the last 7 days."));
    }

    // The all-coins view: 640 px, no Save, the list made anew (and loaded) each time it is shown,
    // edits kept meanwhile.
    void allCoinsView()
    {
        View *v = open();
        QVERIFY(v);
        QCOMPARE(v->width(), View::kSettingsWidth);
        // An edit made before leaving the settings view, to be looked for after coming back.
        click(require<QCheckBox>(v, View::settingKey(QStringLiteral("ema_filter"))));
        auto *views = require<ui::SegmentedChoice>(v, key(View::kViewSelector));
        // Segment 1 is the all-coins view, segment 0 the settings.
        click(views->segments().at(1));
        QTRY_VERIFY(isShown(v, QString::fromLatin1(sig::SmcSetupListView::kView)));
        QCOMPARE(v->width(), View::kAllCoinsWidth);
        // Save is hidden and not removed, so it can still be found by key and only its visibility
        // is checked.
        QVERIFY(!require<QPushButton>(v, key(View::kSave))->isVisible());
        QTRY_COMPARE(rig->backend.requestsTo(QStringLiteral("/dashboard/smc/setups")).size(), 1);
        click(views->segments().at(0));
        // The list is destroyed on leaving, not hidden. That is why showing it again below leads
        // to a second request for the setups.
        QTRY_VERIFY(!findOrNull(v, QString::fromLatin1(sig::SmcSetupListView::kView)));
        QVERIFY(!require<QCheckBox>(v, View::settingKey(QStringLiteral("ema_filter")))->isChecked());
        QVERIFY(require<QPushButton>(v, key(View::kSave))->isVisible());
        click(views->segments().at(1));
        QTRY_COMPARE(rig->backend.requestsTo(QStringLiteral("/dashboard/smc/setups")).size(), 2);
    }

    // A chart made by the root opens the real dialog from its badge; Cancel gives false and the
    // overlay is not reloaded.
    void chartFromTheRootOpensTheDialog()
    {
        // This test brings its own fixture with the whole application root, so the rig and host
        // made by init() are let go first.
        rig.reset();
        host.reset();
        ScreenFixture f;
        f.backend.onJson("GET", QStringLiteral("/dashboard/smc/settings"), 200,
                         FakeBackend::fixture(QStringLiteral("signals/smc_settings.json")));
        f.backend.onJson("GET", QStringLiteral("/dashboard/smc/alert-history"), 200, QByteArray("{\"data\":[]}"));
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        // Signed in before the root is shown, so the chart and the dialog start with this session.
        // The token is looked for in a request header further down.
        f.context->session.setProfile(profile);
        f.context->session.setToken(QStringLiteral("tok-smc"));
        f.showRoot();
        widget_kit::HostedWidgetParams params;
        // The chart is created through the application's widget registry, so it gets the badge
        // hook the root has wired; a chart constructed directly would not test that.
        widget_kit::HostedWidget *hosted = f.context->widgetKinds.create(QStringLiteral("price_candlestick"), params, f.window.get());
        QVERIFY(hosted);
        auto *chart = hosted->widget()->findChild<chart::PriceChartScreen *>();
        QVERIFY(chart);
        bool done = false;
        // Here only the end of the task matters. The callback writes to a local variable, which is
        // why the test waits for `done` before it finishes.
        ui::startDetached(chart, chart->state().openSmcSettingsFromBadge(), "SMC badge failed: ", [&done] { done = true; });
        QWidget *dialog = nullptr;
        QTRY_VERIFY((dialog = shownTopLevel(key(View::kDialog))) != nullptr);
        View *v = require<View>(dialog, key(View::kView));
        QTRY_VERIFY(v->state().settings().has_value());
        // The bearer token shows that the dialog opened from the badge talks through the signed-in
        // client of the application.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("/dashboard/smc/settings")).first().header("Authorization"),
                 QByteArray("Bearer tok-smc"));
        click(require<QPushButton>(v, key(View::kCancel)));
        QTRY_VERIFY(done);
        QTRY_VERIFY(!shownTopLevel(key(View::kDialog)));
        // The chart goes before the fixture whose context and window it uses, which is destroyed
        // at the end of the scope.
        delete hosted->widget();
    }

    // Five banners, two themes and two languages give 20 rows, named like "tested_light_en".
    void screenshots_data()
    {
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        for (const char *banner : {"tested", "lost", "not_tested", "stale_check", "no_custom"})
            for (const char *theme : {"light", "dark"})
                for (const char *language : {"en", "ms"})
                    QTest::addRow("%s_%s_%s", banner, theme, language) << banner << theme << language;
    }
    void screenshots()
    {
        QFETCH(QString, banner);
        QFETCH(QString, theme);
        QFETCH(QString, language);
        // Theme and language come before open(), so the dialog is built with them from the start.
        ui::theme().setMode(theme == QLatin1String("light") ? ui::ThemeMode::Light : ui::ThemeMode::Dark);
        l10n::CurrentCatalogue::instance().setLocale(language);
        // The document differs from the tested rule in the swing size alone, so setting it to 5 is
        // enough for the tested banner. "not_tested" has no branch because the unchanged document
        // already shows it.
        if (banner == QLatin1String("tested"))
            setDoc("swing_bars", json::Value(std::int64_t(5)));
        if (banner == QLatin1String("lost"))
            setDoc("timeframe", json::str(QStringLiteral("1h")));
        // Only the age is raised; the other banner settings stay as in the document.
        if (banner == QLatin1String("stale_check"))
            setDoc("last_checked_age_seconds", json::Value(std::int64_t(900)));
        if (banner == QLatin1String("no_custom"))
            setDoc("custom_settings", json::Value(false));
        View *v = open();
        QVERIFY(v);
        // Lets pending layout and painting run before the picture is taken.
        pump(20);
        saveScreenshot(frame(), QStringLiteral("smc_settings_%1_%2_%3").arg(banner, theme, language));
    }

    // Four rows, each of which takes two pictures, one per side.
    void allCoinsScreenshots_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("theme");
        for (const char *scope : {"personal", "company"})
            for (const char *theme : {"light", "dark"})
                QTest::addRow("%s_%s", scope, theme) << scope << theme;
    }
    void allCoinsScreenshots()
    {
        QFETCH(QString, scope);
        QFETCH(QString, theme);
        ui::theme().setMode(theme == QLatin1String("light") ? ui::ThemeMode::Light : ui::ThemeMode::Dark);
        // Edits the fixture's text directly, so the searched string has to match its spacing
        // exactly; if it does not, nothing is replaced. It must happen before the list is shown,
        // since that is when the setups are requested.
        if (scope == QLatin1String("company"))
            rig->setups = QByteArray(rig->setups).replace("\"scope\": \"personal\", \"timeframe\": \"15m\"",
                                                           "\"scope\": \"company\", \"timeframe\": \"30m\"");
        View *v = open();
        QVERIFY(v);
        v->state().setView(QStringLiteral("all"));
        auto *list = require<sig::SmcSetupListView>(v, QString::fromLatin1(sig::SmcSetupListView::kView));
        // The list loads by itself once its view is chosen, separately from the settings open()
        // has waited for.
        QTRY_VERIFY(list->state().setups().has_value());
        // Both sides come from the same loaded list; only its side filter changes between the
        // pictures.
        for (const char *side : {settings::kSideBullish, settings::kSideBearish}) {
            list->state().setSide(QString::fromLatin1(side));
            pump(20);
            // The bullish picture keeps the plain name and the bearish one gets "_short", for
            // example smc_all_coins_personal_dark_short, so the second does not overwrite the
            // first.
            const bool longSide = QLatin1String(side) == QLatin1String(settings::kSideBullish);
            saveScreenshot(frame(), QStringLiteral("smc_all_coins_%1_%2").arg(scope, theme) +
                                        (longSide ? QString() : QStringLiteral("_short")));
        }
    }
};

// The .moc include after this is needed because the Q_OBJECT class is defined in a .cpp file, and
// it has to come after the class.
QV_TEST_CLASS(SmcSettingsDialogTest)
#include "smc_settings_dialog_test.moc"
