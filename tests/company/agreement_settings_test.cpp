/*
 * Drives the company agreement settings screen against a fake backend and checks the locale key it
 * sends, the length limit of its text and how the shown state follows each reply. Rig::start
 * registers the GET reply, opens the screen and waits for loading to end, so the tests that use it
 * act on a settled screen. Each PUT reply has to be registered before the click or key press that
 * triggers the save. The key mapping is tested on its own, and one test compares the screen's key
 * with the one the members' check sends.
 */
#include "company_setup_rig.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/agreement_check.h"
#include "company/setup/agreement_settings_screen.h"
#include "settings/locale_controller.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace testsupport;

namespace {

const QString kAgreementSettingsPath = QStringLiteral("/company/agreement/settings");

// An empty string leaves that part of the locale unset, which is how the rows express Chinese of
// Taiwan without a script.
settings::AppLocale agreementLocale(const QString &language, const QString &script, const QString &region)
{
    settings::AppLocale locale;
    locale.language = language;
    locale.script = script;
    locale.region = region;
    return locale;
}

} // namespace

class AgreementSettingsTest : public QObject {
    Q_OBJECT
    using S = company::AgreementSettingsScreen;

    // The helpers that go through screen need start() first, since the pointer is null until then.
    // A test that has to set up more before the screen opens calls prepare() and open() itself.
    struct Rig : CompanyAccessRig {
        S *screen = nullptr;
        void start(int status, const QByteArray &reply, settings::AppLocale locale = settings::AppLocale())
        {
            prepare(QStringLiteral("OWNER"));
            // Registered before the screen opens, so that its load finds this answer waiting.
            backend().onJson("GET", kAgreementSettingsPath, status, reply);
            // The locale is captured by value because the screen can ask for it after start() has
            // returned, when the parameter is gone.
            screen = open(new S({session(), client(), [locale] { return locale; }}), QStringLiteral("agreement"));
            QTest::qWaitFor([this] { return !screen->loading(); }, 10000);
        }
        QPlainTextEdit *text() { return require<QPlainTextEdit>(screen, S::kText); }
        bool shown(const char *key) { return isShown(screen, QString::fromLatin1(key)); }
        // The read and the save share one path, so this is the PUT only once countOf has seen it
        // arrive; before that it is still the GET.
        RecordedRequest last() { return backend().requestsTo(kAgreementSettingsPath).last(); }
    };

private Q_SLOTS:
    // The script decides the traditional key, not the region: zh with Hant gives zh_Hant, while zh
    // with only TW gives zh. The old language codes in and iw come out as id and he.
    void localeKeys_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("key");
        QTest::newRow("traditional script") << "zh" << "Hant" << "" << "zh_Hant";
        QTest::newRow("taiwan without a script") << "zh" << "" << "TW" << "zh";
        QTest::newRow("simplified") << "zh" << "Hans" << "CN" << "zh";
        QTest::newRow("malay") << "ms" << "" << "MY" << "ms";
        QTest::newRow("english") << "en" << "" << "" << "en";
        QTest::newRow("legacy indonesian") << "in" << "" << "ID" << "id";
        QTest::newRow("legacy hebrew") << "iw" << "" << "" << "he";
    }
    void localeKeys()
    {
        QFETCH(QString, language);
        QFETCH(QString, script);
        QFETCH(QString, region);
        QTEST(auth::agreementLocaleKey(agreementLocale(language, script, region)), "key");
    }

    // The first reply carries its own limit. The second has no max_length, and the screen then
    // falls back to 20000.
    void limitChipAndTemplate_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("limit");
        QTest::newRow("max_length 5000") << FakeBackend::fixture(QStringLiteral("company/agreement_settings.json")) << 5000;
        QTest::newRow("no max_length") << QByteArray(R"({"custom_text":null,"template_text":"Standard terms."})") << 20000;
    }
    void limitChipAndTemplate()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, limit);
        Rig r;
        r.start(200, reply, agreementLocale(QStringLiteral("zh"), QStringLiteral("Hant"), QStringLiteral("TW")));
        // The region has no part in the key: zh, Hant and TW are sent as zh_Hant.
        QCOMPARE(r.backend().requestsTo(kAgreementSettingsPath).first().query.queryItemValue(QStringLiteral("locale")), QStringLiteral("zh_Hant"));
        QCOMPARE(r.screen->maxLength(), limit);
        // Ten characters too many show that the field itself cuts the text: with a limit of 5000,
        // 5010 go in, 5000 stay and the counter reads 5000/5000.
        r.text()->setPlainText(QString(limit + 10, u'x'));
        QCOMPARE(r.text()->toPlainText().size(), limit);
        QCOMPARE(require<QLabel>(r.screen, S::kCounter)->text(), QStringLiteral("%1/%1").arg(limit));
        // With no custom text the standard agreement is the one in use, so its chip shows and the
        // button for going back to it is hidden.
        QVERIFY(r.shown(S::kInUse));
        QCOMPARE(require<ui::InfoChip>(r.screen, S::kInUse)->label(), QStringLiteral("In use"));
        QVERIFY(!r.shown(S::kUseStandard));
        QVERIFY(require<QLabel>(r.screen, S::kTemplate)->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(!require<QLabel>(r.screen, S::kTemplate)->text().isEmpty());
    }

    // Walks one screen through three states: a custom text loaded, a custom text saved, and the
    // standard text restored by saving nothing. After each save the screen takes its state from
    // the reply, not from what was typed.
    void savesFollowTheReply()
    {
        Rig r;
        r.start(200, R"({"custom_text":"Our own rules.","template_text":"Standard terms.","max_length":5000})");
        QCOMPARE(r.text()->toPlainText(), QStringLiteral("Our own rules."));
        QVERIFY(!r.shown(S::kInUse));
        QVERIFY(r.shown(S::kUseStandard));
        // Save sends the text exactly as typed; an empty one, like the standard button.
        r.text()->setPlainText(QStringLiteral("  New rules\n"));
        // The reply holds the trimmed text while the request holds the spaces and the line break.
        // That difference lets the later check of the field prove that it was refilled from the
        // reply.
        r.backend().onJson("PUT", kAgreementSettingsPath, 200, R"({"custom_text":"New rules","template_text":"Standard terms."})");
        click(require<QPushButton>(r.screen, S::kSave));
        // Waiting for the count comes first, because last() would otherwise still return the GET.
        QTRY_COMPARE(r.countOf("PUT", kAgreementSettingsPath), 1);
        QCOMPARE(r.last().body, QByteArray(R"({"text":"  New rules\n"})"));
        QCOMPARE(r.last().query.queryItemValue(QStringLiteral("locale")), QStringLiteral("en"));
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("Saved. Members will be asked to agree to the new text.")});
        QCOMPARE(r.text()->toPlainText(), QStringLiteral("New rules"));
        r.text()->clear();
        // A null custom_text in this second reply is what brings the chip back and hides the
        // standard button.
        r.backend().onJson("PUT", kAgreementSettingsPath, 200, R"({"custom_text":null,"template_text":"Standard terms."})");
        // By keyboard: the button keeps the focus across the save.
        auto *save = require<QPushButton>(r.screen, S::kSave);
        // A widget can only hold the keyboard focus in an active window, so without this step the
        // final hasFocus check could not pass.
        QVERIFY(activateWindowOf(save));
        save->setFocus();
        QTest::keyClick(save, Qt::Key_Space);
        // The count covers the whole test, so the second save makes it 2; the list of messages
        // grows in the same way.
        QTRY_COMPARE(r.countOf("PUT", kAgreementSettingsPath), 2);
        QCOMPARE(r.last().body, QByteArray(R"({"text":""})"));
        QTRY_COMPARE(r.messages().size(), 2);
        QCOMPARE(r.messages().last(), QStringLiteral("Members now see the standard agreement."));
        QTRY_VERIFY(r.shown(S::kInUse));
        QVERIFY(!r.shown(S::kUseStandard));
        QTRY_VERIFY(save->hasFocus());
    }

    // Both sides read the same LocaleController here instead of a fixed locale. The screen is
    // given the locale and derives the key itself, while the check is handed a key that is already
    // derived, so the test would catch the two drifting apart.
    void screenAndMembersCheckSendOneKey()
    {
        Rig r;
        r.prepare(QStringLiteral("OWNER"));
        // Chinese of Taiwan without a script: one key for the screen and the members' check.
        settings::LocaleController &locale = r.f->context->locale;
        locale.setCompanyLanguages(settings::knownLanguageTags(), QStringLiteral("en"));
        locale.setLocale(agreementLocale(QStringLiteral("zh"), QString(), QStringLiteral("TW")));
        // Makes sure the controller kept the region; otherwise the rest would pass without ever
        // trying the Taiwan case.
        QCOMPARE(locale.locale().region, QStringLiteral("TW"));
        r.backend().onJson("GET", kAgreementSettingsPath, 200, R"({"custom_text":null})");
        r.backend().onJson("GET", QStringLiteral("/company/agreement"), 200, R"({"required":false})");
        shell::AppContext &c = *r.f->context;
        auto *screen = r.open(new S({r.session(), r.client(), [&c] { return c.locale.locale(); }}), QStringLiteral("agreement"));
        QTRY_VERIFY(!screen->loading());
        QWidget home;
        // The lambda refers to the context held by the rig. The rig is declared first and so
        // destroyed last, after the check and its parent widget.
        auth::AgreementCheck check(c.session, c.backend, [&c] { return auth::agreementLocaleKey(c.locale.locale()); }, &home);
        run(check.checkAgreementRequired(false));
        const QString screenKey = r.backend().requestsTo(kAgreementSettingsPath).first().query.queryItemValue(QStringLiteral("locale"));
        const QString checkKey =
            r.backend().requestsTo(QStringLiteral("/company/agreement")).first().query.queryItemValue(QStringLiteral("locale"));
        // The key is also compared with a fixed value, since two equal but wrong keys would pass
        // the next comparison.
        QCOMPARE(screenKey, QStringLiteral("zh"));
        QCOMPARE(checkKey, screenKey);
        locale.setLanguageTag(QStringLiteral("en"));
    }

    // A failed load gives one message and leaves the screen as if no custom text existed: empty
    // field, chip shown, empty template. Save stays enabled, so a text can still be written.
    void failedLoadShowsTheStandardState()
    {
        Rig r;
        r.start(500, R"({"detail":"boom"})");
        QTRY_COMPARE(r.messages().size(), 1);
        QCOMPARE(r.text()->toPlainText(), QString());
        QVERIFY(r.shown(S::kInUse));
        QVERIFY(!r.shown(S::kUseStandard));
        QCOMPARE(require<QLabel>(r.screen, S::kTemplate)->text(), QString());
        QVERIFY(require<QPushButton>(r.screen, S::kSave)->isEnabled());
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ui::ThemeMode::Light);
        QTest::newRow("dark") << int(ui::ThemeMode::Dark);
    }
    void screenshots()
    {
        QFETCH(int, mode);
        useBasicTheme(ui::ThemeMode(mode));
        Rig r;
        r.start(200, FakeBackend::fixture(QStringLiteral("company/agreement_settings.json")));
        // Gives pending layout and paint events time to run before the picture is taken.
        pump(50);
        saveScreenshot(r.window(), QStringLiteral("agreement_%1").arg(mode == int(ui::ThemeMode::Light) ? "light" : "dark"));
        // Goes back to the default theme so that the dark row does not colour the tests that run
        // after it.
        useBasicTheme();
    }
};

QV_TEST_CLASS(AgreementSettingsTest)
#include "agreement_settings_test.moc"
