/*
 * Drives an admin page that lists MACD presets, and its edit dialog, against a fake backend that
 * answers with canned JSON and records what was sent. The page tests share one path: open() loads
 * the fixture list, openEditor() raises the dialog, set() and save() act as the user, and the
 * checks then read the recorded requests, the dialog and the order of the cards. Other tests skip
 * the widgets and feed JSON straight to the reader and to the editor's starting state. A rig lives
 * for one test run, so page and dialog pointers must not outlive it.
 */
#include "support/admin_page_rig.h"
#include "support/test_registry.h"

#include "platform_admin/macd_presets_api.h"
#include "platform_admin/macd_presets_dialog.h"
#include "platform_admin/macd_presets_page.h"
#include "ui/async.h"
#include "ui/widgets/form_field.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace testsupport;
using platform_admin::MacdPresetEditDialog;
using platform_admin::MacdPreset;
using platform_admin::MacdPresetEditState;
using platform_admin::MacdPresetsAdminPage;

namespace {

// Path of the list and of the POST. A single preset is addressed by adding "/" and its key, and
// countOf(kPresets) does not count those longer paths, which the "no reload" check relies on.
const QString kPresets = QStringLiteral("/admin/macd-profile-presets");

json::Object presetsObject(const char *text) { return json::decode(QByteArray(text)).as_object(); }

} // namespace

// Qt Test runs the private slots as tests, once per row where a slot of the same name with _data
// exists. The helpers above that section are ordinary members and are not run by themselves.
class MacdPresetsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminPageRig> rig;

    // Builds a fresh rig and returns the page once its list is loaded. The GET must be answerable
    // before push(), since the page may ask for its list as soon as it is shown. The backend then
    // holds exactly one request, and the request counts in the tests start from that.
    MacdPresetsAdminPage *open()
    {
        rig = std::make_unique<AdminPageRig>();
        rig->backend().onJson("GET", kPresets, 200, FakeBackend::fixture(QStringLiteral("platform_admin/macd_presets.json")));
        auto *page = new MacdPresetsAdminPage({rig->f->context->session, rig->f->context->backend});
        rig->push(page);
        // On failure QTRY_VERIFY executes a bare return, which does not compile in a function that
        // returns a pointer, hence the lambda. A timeout therefore leaves just the lambda: the
        // failure is recorded, but open() still goes on and returns the page.
        [&] { QTRY_VERIFY(!page->loading()); }();
        pump(20);
        return page;
    }

    // Opens the editor on a copy of a preset, or on std::nullopt for a new one. The preset need
    // not be in the loaded list: untouchedEditSendsTheseBytes passes one it has read itself.
    MacdPresetEditDialog *openEditor(MacdPresetsAdminPage *page, std::optional<MacdPreset> preset)
    {
        // Started without waiting for its result, because the tests need the dialog while it is
        // still open. The next line waits for the dialog to appear instead.
        ui::startDetached(page, page->openMacdPresetEditor(std::move(preset)), "test: ");
        [&] { QTRY_VERIFY(rig->modal<MacdPresetEditDialog>()); }();
        return rig->modal<MacdPresetEditDialog>();
    }

    // Types into a field as a user would. QLineEdit::setText() emits textChanged but not
    // textEdited, so the latter is emitted by hand; without it, code that listens for user edits,
    // such as the clearing of a refusal, would not run.
    static void set(QWidget *d, const QString &key, const QString &text)
    {
        auto *input = require<QLineEdit>(d, key);
        input->setText(text);
        Q_EMIT input->textEdited(text);
    }
    static void save(QWidget *d) { click(require<QPushButton>(d, QString::fromLatin1(MacdPresetEditDialog::kSave))); }

    // The keys in the order the page holds its presets, so one comparison checks both membership
    // and sorting.
    QStringList keys(MacdPresetsAdminPage *page)
    {
        QStringList out;
        for (const MacdPreset &p : page->presets())
            out << p.presetKey;
        return out;
    }

private Q_SLOTS:
    // Runs after each test and each data row, also after a failed one, so that no page, dialog or
    // recorded request reaches the next run.
    void cleanup() { rig.reset(); }

    void listIsSortedWithTheFixedTexts()
    {
        MacdPresetsAdminPage *page = open();
        // The first recorded request is the list's GET, and it has to carry the session's token.
        QCOMPARE(rig->backend().requestsTo(kPresets).first().header("Authorization"), QByteArray("Bearer tk-admin"));
        QCOMPARE(shownLabelTexts(page, MacdPresetsAdminPage::kRowTitle),
                 (QStringList{"Balanced Intraday (balanced_intraday)", "Desk Custom (a/b)", "Time-to-Market (time_to_market)"}));
        const QStringList subtitles = shownLabelTexts(page, MacdPresetsAdminPage::kRowSubtitle);
        // The first line joins the preset's profiles with a bullet, each as label and
        // fast-slow-signal periods; the description follows on a second line. A preset with one
        // profile, like the next one, has no bullet.
        QCOMPARE(subtitles.at(0), QStringLiteral("Setup: 8-21-5  •  Trend: 24-52-18\n"
                                                 "Balanced responsiveness and confirmation for routine intraday trading."));
        QCOMPARE(subtitles.at(1), QStringLiteral("Confirm: 6-19-6\nOur desk's own periods."));
        QCOMPARE(subtitles.at(2), QStringLiteral("Early: 5-13-4  •  Confirm: 12-26-9\n"
                                                 "Earlier entries with layered confirmation for fast-moving intraday markets."));
    }

    // The first row lists trend before setup and expects setup first: roles come out in the fixed
    // order early, setup, confirm, trend, whatever the order of the input. Without a known role
    // the editor starts with confirm and trend. A sort order of 12.9 is cut to 12, while an absent
    // one or the text "40" gives 100.
    void editorStartsFromThePreset_data()
    {
        QTest::addColumn<QByteArray>("preset");
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("sortOrder");
        QTest::newRow("setup and trend") << QByteArray(R"({"profiles":[{"role":"trend"},{"role":"setup"}],"status":"ENABLED","sort_order":30})")
                                         << QStringList{"setup", "trend"} << true << 30;
        QTest::newRow("new or no known role") << QByteArray(R"({"profiles":[{"role":"scalp"}],"status":"DISABLED"})")
                                              << QStringList{"confirm", "trend"} << false << 100;
        QTest::newRow("all four, absent status") << QByteArray(R"({"profiles":[{"role":"trend"},{"role":"confirm"},{"role":"setup"},{"role":"early"}],"sort_order":12.9})")
                                                 << QStringList{"early", "setup", "confirm", "trend"} << true << 12;
        QTest::newRow("sort order text") << QByteArray(R"({"sort_order":"40"})") << QStringList{"confirm", "trend"} << true << 100;
    }
    void editorStartsFromThePreset()
    {
        QFETCH(QByteArray, preset);
        QFETCH(QStringList, roles);
        QFETCH(bool, enabled);
        QFETCH(int, sortOrder);
        const MacdPreset p = platform_admin::readMacdPreset(json::decode(preset).as_object());
        const MacdPresetEditState s = MacdPresetEditState::fromPreset(&p);
        QStringList got;
        for (const auto &r : s.roles)
            got << r.role;
        QCOMPARE(got, roles);
        QCOMPARE(s.enabled, enabled);
        QCOMPARE(s.sortOrder, sortOrder);
        // A null pointer stands for a new preset, which starts with two roles like a preset
        // without known ones.
        QCOMPARE(MacdPresetEditState::fromPreset(nullptr).roles.size(), 2);
    }

    // Walks a new preset from an empty form through a blocked save to the POST and the updated
    // list.
    void newPresetIsSentWithItsKeyLastAndStoredWithoutAReload()
    {
        MacdPresetsAdminPage *page = open();
        rig->backend().onJson("POST", kPresets, 201,
                              R"({"preset_key":"night","name":"Night","sort_order":15,"profiles":[]})");
        MacdPresetEditDialog *d = openEditor(page, std::nullopt);
        QCOMPARE(shownLabelTexts(d, MacdPresetEditDialog::kRoleLabel), (QStringList{"Confirm", "Trend"}));
        QCOMPARE(require<QComboBox>(d, QString::fromLatin1(MacdPresetEditDialog::kSortOrder))->currentText(), QStringLiteral("100"));
        save(d);
        pump(20);
        // An empty form must not be sent: the dialog is still there and the fields report their
        // own errors.
        QVERIFY(rig->modal<MacdPresetEditDialog>());
        int required = 0;
        for (auto *ff : d->findChildren<ui::FormField *>())
            required += ff->error() == QLatin1String("This field is required");
        // Five text fields (key, name, description, noise level, suggested use) plus three periods
        // for each of the two starting roles.
        QCOMPARE(required, 5 + 6);
        set(d, MacdPresetEditDialog::fieldKey("preset_key"), QStringLiteral(" night "));
        set(d, MacdPresetEditDialog::fieldKey("name"), QStringLiteral("Night"));
        set(d, MacdPresetEditDialog::fieldKey("description"), QStringLiteral("Quiet hours"));
        set(d, MacdPresetEditDialog::fieldKey("noise_level"), QStringLiteral("Low"));
        set(d, MacdPresetEditDialog::fieldKey("suggested_use"), QStringLiteral("Asia session"));
        const char *periods[] = {"fast_period", "slow_period", "signal_period"};
        // Read in step with the nested loops below: confirm gets 12, 26, 9 and trend gets 24, 52,
        // 18. The blanks around 12, like those around "night" above, check that input is trimmed
        // before it is sent.
        const char *values[] = {" 12 ", "26", "9", "24", "52", "18"};
        int i = 0;
        for (const QString role : {"confirm", "trend"})
            for (const char *key : periods)
                set(d, MacdPresetEditDialog::periodKey(role, key), QString::fromLatin1(values[i++]));
        require<QCheckBox>(d, QString::fromLatin1(MacdPresetEditDialog::kDefault))->setChecked(true);
        auto *order = require<QComboBox>(d, QString::fromLatin1(MacdPresetEditDialog::kSortOrder));
        // findText() gives -1 for an entry that is not offered, which would clear the selection,
        // so 50 has to be among the choices.
        order->setCurrentIndex(order->findText(QStringLiteral("50")));
        pump(20);
        saveScreenshotAndMalay(d->window(), QStringLiteral("macd_preset_editor"));
        save(d);
        // The GET from open() plus the POST. Waiting for the count makes sure that last() below is
        // the POST and not the earlier GET.
        QTRY_COMPARE(rig->backend().countOf(kPresets), 2);
        const QByteArray body = rig->backend().requestsTo(kPresets).last().body;
        const json::Object sent = json::decode(body).as_object();
        QStringList sentKeys;
        for (const auto &kv : sent)
            sentKeys << QString::fromUtf8(kv.key().data(), int(kv.key().size()));
        // The order of members is compared too, with preset_key behind everything the form shares
        // with an edit.
        QCOMPARE(sentKeys, (QStringList{"name", "description", "noise_level", "suggested_use", "status", "is_default",
                                        "sort_order", "profiles", "preset_key"}));
        // The expected text stops right before the value of zero_tolerance_pct, so this test does
        // not depend on how a small fraction is spelled. The second profile's value is compared as
        // a number further down.
        QVERIFY(body.startsWith(R"({"name":"Night","description":"Quiet hours","noise_level":"Low","suggested_use":"Asia session",)"
                                R"("status":"ENABLED","is_default":true,"sort_order":50,"profiles":[{"role":"confirm","fast_period":12,"slow_period":26,"signal_period":9,"enabled":true,"ma_period":10,"zero_tolerance_pct":)"));
        QVERIFY(body.endsWith(R"(,"preset_key":"night"})"));
        QCOMPARE(json::number(json::find(json::find(sent, QStringLiteral("profiles"))->as_array().at(1), QStringLiteral("zero_tolerance_pct"))),
                 std::optional<double>(0.0005));
        // The reply joins the list in its sort place; nothing is loaded again.
        QTRY_COMPARE(keys(page), (QStringList{"balanced_intraday", "night", "a/b", "time_to_market"}));
        // Together with the count of two above, this shows that the list was fetched once, before
        // the POST. The new card's place comes from the reply: its sort_order is 15, although the
        // form sent 50, and so it lands before "a/b", which has 20.
        QCOMPARE(rig->backend().requestsTo(kPresets).first().method, QByteArray("GET"));
    }

    // Uses the fixture's key "a/b", whose slash would split the path in two if it were sent as it
    // is.
    void editGoesToTheEncodedKeyAndMovesTheCard()
    {
        MacdPresetsAdminPage *page = open();
        rig->backend().onJson("PUT", kPresets + "/a/b", 200,
                              R"({"preset_key":"a/b","name":"Desk Custom","description":"Moved","sort_order":200,"profiles":[]})");
        MacdPresetEditDialog *d = openEditor(page, page->presets().at(1));
        // The key cannot be changed in an edit: the dialog has no field for it, and the body
        // checked below has no such member.
        QVERIFY(!findOrNull<QLineEdit>(d, MacdPresetEditDialog::fieldKey("preset_key")));
        QVERIFY(require<QCheckBox>(d, QString::fromLatin1(MacdPresetEditDialog::kEnabled))->isChecked());
        auto *order = require<QComboBox>(d, QString::fromLatin1(MacdPresetEditDialog::kSortOrder));
        QCOMPARE(order->currentText(), QStringLiteral("20"));
        order->setCurrentIndex(order->findText(QStringLiteral("200")));
        save(d);
        // With 200 in place of 20 the card goes from the middle to the end. The stored order is
        // the one in the reply, which here equals the one chosen.
        QTRY_COMPARE(keys(page), (QStringList{"balanced_intraday", "time_to_market", "a/b"}));
        // The recorded requests are looked up by the decoded path, where the key's slash looks
        // like a separator. That is why rawPath is compared as well.
        const QList<RecordedRequest> puts = rig->backend().requestsTo(kPresets + "/a/b");
        QCOMPARE(puts.size(), 1);
        // One segment: the key's "/" travels encoded.
        QCOMPARE(puts.first().rawPath, kPresets + "/a%2Fb");
        const json::Object sent = json::decode(puts.first().body).as_object();
        QVERIFY(!json::find(sent, QStringLiteral("preset_key")));
        QCOMPARE(json::integer(json::find(sent, QStringLiteral("sort_order"))), std::optional<qint64>(200));
        QCOMPARE(rig->backend().countOf(kPresets), 1);  // no reload
    }

    // The editor sends and stays open: a refusal shows beside the field it names or as the
    // editor's message, every field keeps what was typed, and nothing reaches the list.
    void refusedSaveKeepsTheEditorOpen_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("400 naming the name")
            << 400 << QByteArray(R"({"error":{"code":"field_length_invalid","params":{"field":"name","minimum":3,"maximum":40}}})")
            << MacdPresetEditDialog::fieldKey("name") << "Name must be between 3 and 40 characters.";
        // Without a field to attach to, the reply's detail text is shown as it is in the dialog's
        // message label.
        QTest::newRow("409 naming nothing") << 409 << QByteArray(R"({"detail":"Preset key already exists"})") << QString()
                                           << "Preset key already exists";
    }
    void refusedSaveKeepsTheEditorOpen()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, field);
        QFETCH(QString, text);
        MacdPresetsAdminPage *page = open();
        rig->backend().onJson("PUT", kPresets + "/a/b", status, reply);
        // A QPointer turns null when the dialog is destroyed. A plain pointer would dangle if a
        // refused save closed the editor, and the test would crash instead of reporting it.
        QPointer<MacdPresetEditDialog> d = openEditor(page, page->presets().at(1));
        set(d, MacdPresetEditDialog::fieldKey("name"), QStringLiteral("X"));
        set(d, MacdPresetEditDialog::fieldKey("description"), QStringLiteral("Typed here"));
        save(d);
        QTRY_COMPARE(rig->backend().countOf(kPresets + "/a/b"), 1);
        // Ends as soon as the save is over or the dialog is gone, so a closed editor reaches the
        // message on the next line at once rather than waiting for a timeout.
        QTRY_VERIFY(!d || !d->saving());
        QVERIFY2(d, "the refused save closed the editor");
        QCOMPARE(rig->modal<MacdPresetEditDialog>(), d.data());
        QCOMPARE(require<QLineEdit>(d, MacdPresetEditDialog::fieldKey("name"))->text(), QStringLiteral("X"));
        QCOMPARE(require<QLineEdit>(d, MacdPresetEditDialog::fieldKey("description"))->text(), QStringLiteral("Typed here"));
        // The message label stays empty when the refusal names a field, so the same text is not
        // shown twice.
        QCOMPARE(require<QLabel>(d, QString::fromLatin1(MacdPresetEditDialog::kMessage))->text(), field.isEmpty() ? text : QString());
        if (!field.isEmpty()) {
            // The input sits directly inside its FormField, which holds the error text. A wrapper
            // between the two would make this cast give null.
            auto *named = qobject_cast<ui::FormField *>(require<QLineEdit>(d, field)->parentWidget());
            QCOMPARE(named->error(), text);
            // Editing the field takes its refusal away.
            set(d, field, QStringLiteral("Xy"));
            // "Xy" is still shorter than the 3 characters the reply asks for. The error goes
            // because the field was edited, not because its value became valid.
            QCOMPARE(named->error(), QString());
        }
        QCOMPARE(rig->snackTexts(), QStringList());
        QCOMPARE(keys(page), (QStringList{"balanced_intraday", "a/b", "time_to_market"}));
    }

    // A period of 12.5 is stopped in the client: the single request is the GET from open(), and
    // the snack bar carries the reason while the dialog stays open.
    void fractionalPeriodKeepsTheEditorOpen()
    {
        MacdPresetsAdminPage *page = open();
        MacdPresetEditDialog *d = openEditor(page, page->presets().at(1));
        set(d, MacdPresetEditDialog::periodKey(QStringLiteral("confirm"), "fast_period"), QStringLiteral("12.5"));
        save(d);
        QTRY_COMPARE(rig->snackTexts().value(0), QStringLiteral("Profile periods must be whole numbers"));
        QVERIFY(rig->modal<MacdPresetEditDialog>());
        QCOMPARE(rig->backend().requests().size(), size_t(1));
    }

    // What an untouched edit sends, byte for byte: members the editor does not know stay behind,
    // and whole numbers spelled 5.0 or "5" go out as 5.
    void untouchedEditSendsTheseBytes()
    {
        MacdPresetsAdminPage *page = open();
        rig->backend().onJson("PUT", kPresets + "/night", 200, R"({"preset_key":"night","name":"Night","sort_order":5,"profiles":[]})");
        const json::Object preset = presetsObject(
            R"({"preset_key":"night","name":" Night ","description":"Quiet","noise_level":"Low","suggested_use":"Asia",)"
            R"("status":"ENABLED","is_default":true,"sort_order":50.0,"owner":{"id":7},"tags":["a"],)"
            R"("profiles":[{"role":"trend","fast_period":"24","slow_period":52.0,"signal_period":18,"ma_period":7,"note":"x"},)"
            R"({"role":"early","fast_period":5.0,"slow_period":"13","signal_period":"4"},{"role":"scalp","fast_period":1}]})");
        // The roles arrive as trend, early, scalp and leave as early, trend: sorted, and without
        // the role the editor does not know. The given ma_period of 7 is replaced as well; both
        // profiles go out with 10. The name loses its outer blanks.
        MacdPresetEditDialog *d = openEditor(page, platform_admin::readMacdPreset(preset));
        save(d);
        QTRY_COMPARE(rig->backend().countOf(kPresets + "/night"), 1);
        // Compared as bytes, because decoding first would hide the order of members and the
        // spelling of numbers, for instance 50 against 50.0.
        QCOMPARE(rig->backend().requestsTo(kPresets + "/night").first().body,
                 QByteArray(R"({"name":"Night","description":"Quiet","noise_level":"Low","suggested_use":"Asia","status":"ENABLED",)"
                            R"("is_default":true,"sort_order":50,"profiles":[)"
                            R"({"role":"early","fast_period":5,"slow_period":13,"signal_period":4,"enabled":true,"ma_period":10,"zero_tolerance_pct":5E-4},)"
                            R"({"role":"trend","fast_period":24,"slow_period":52,"signal_period":18,"enabled":true,"ma_period":10,"zero_tolerance_pct":5E-4}]})"));
    }

    // The record's null and type rules: texts in decimal, the empty text for null or absent;
    // only JSON true is the default; only "DISABLED" disables; the editor's sort order only from
    // a number, the list's order from a numeric text too; profile entries that are not objects
    // are left out.
    void readerRules_data()
    {
        QTest::addColumn<QByteArray>("preset");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("isDefault");
        QTest::addColumn<bool>("hasSortOrder");
        QTest::addColumn<double>("sortKey");
        QTest::addColumn<QString>("profiles");
        QTest::newRow("empty") << QByteArray("{}") << "" << true << false << false << 0.0 << "";
        QTest::newRow("nulls") << QByteArray(R"({"preset_key":null,"status":null,"is_default":null,"sort_order":null,"profiles":null})")
                               << "" << true << false << false << 0.0 << "";
        // The text "40" shows the two readings side by side: sortOrder stays unset, so the editor
        // falls back to its default, while sortKey is 40 and still places the card. Lower-case
        // "disabled" leaves the preset enabled.
        QTest::newRow("number key, text flags")
            << QByteArray(R"({"preset_key":7,"status":"disabled","is_default":"true","sort_order":"40"})") << "7" << true << false
            << false << 40.0 << "";
        QTest::newRow("disabled, default, real order")
            << QByteArray(R"({"status":"DISABLED","is_default":true,"sort_order":12.5})") << "" << false << true << true << 12.5 << "";
        QTest::newRow("profiles: objects only, periods as text")
            << QByteArray(R"({"profiles":[1,{"role":"early","fast_period":5.0,"slow_period":"13","signal_period":null},"x",{"role":7}]})")
            << "" << true << false << false << 0.0 << "early:5-13-|7:--";
        QTest::newRow("profiles not a list") << QByteArray(R"({"profiles":{"role":"early"}})") << "" << true << false << false << 0.0 << "";
    }
    void readerRules()
    {
        QFETCH(QByteArray, preset);
        QFETCH(QString, key);
        QFETCH(bool, enabled);
        QFETCH(bool, isDefault);
        QFETCH(bool, hasSortOrder);
        QFETCH(double, sortKey);
        QFETCH(QString, profiles);
        const MacdPreset p = platform_admin::readMacdPreset(presetsObject(preset.constData()));
        QCOMPARE(p.presetKey, key);
        QCOMPARE(p.enabled, enabled);
        QCOMPARE(p.isDefault, isDefault);
        QCOMPARE(p.sortOrder.has_value(), hasSortOrder);
        QCOMPARE(p.sortKey, sortKey);
        QStringList got;
        for (const platform_admin::MacdPresetProfile &r : p.profiles)
            got << r.role + QLatin1Char(':') + r.fastPeriod + QLatin1Char('-') + r.slowPeriod + QLatin1Char('-') + r.signalPeriod;
        QCOMPARE(got.join(QLatin1Char('|')), profiles);
        bool threw = false;
        try {
            // The list reader is stricter than the profile reader: an entry that is not an object
            // makes the whole reply fail instead of being left out.
            platform_admin::readMacdPresetsReply(json::decode(QByteArray("[{}, 3]")).as_array());
        } catch (const std::exception &) {
            threw = true;
        }
        QVERIFY(threw);
    }

    // Encoding does not protect a key of dots, since a dot has no need to be escaped and ".." as a
    // path segment means the parent. The call has to throw before anything is sent, which the
    // empty request list shows. No page is opened, so there is no GET to allow for.
    void dotKeysAreRefusedBeforeSending()
    {
        rig = std::make_unique<AdminPageRig>();
        bool threw = false;
        try {
            run(platform_admin::updateMacdPreset(rig->f->context->backend, QStringLiteral(".."), presetsObject("{}")));
        } catch (const std::invalid_argument &) {
            threw = true;
        }
        QVERIFY(threw);
        QVERIFY(rig->backend().requests().empty());
    }
};

// Q_OBJECT in a .cpp file needs the generated .moc included after the class, as done below;
// without it the meta-object is not defined and the test does not link.
QV_TEST_CLASS(MacdPresetsTest)
#include "macd_presets_test.moc"
