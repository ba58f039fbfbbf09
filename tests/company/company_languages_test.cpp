/*
 * Checks the company's language setup at three levels: the functions that read setup replies, the
 * picker widget alone, and the whole screen with a fake backend and the application's locale
 * controller. The screen loads the list, the picker holds the choice, and a save sends it with PUT
 * to the path it was loaded from. The reply to that save, not the choice sent, then decides what
 * the picker and the application use. A failed load or save must leave a usable choice in place.
 */
#include "company_setup_rig.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "company/setup/company_languages_screen.h"
#include "company/setup/company_setup_types.h"
#include "settings/locale_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace testsupport;

namespace {

// Loading and saving share this path, so saves are counted by method as well as by path.
const QString kLanguagesPath = QStringLiteral("/company/languages");

// Builds the key of one language's checkbox from its code, which lets a test also ask for a code
// that must have no checkbox.
QString boxKey(const QString &code) { return QString::fromLatin1(company::CompanyLanguagePicker::kBoxPrefix) + code; }

// Reads the codes stored as item data instead of the texts, so the comparison does not depend on
// how the languages are named on screen.
QStringList comboCodes(QComboBox *box)
{
    QStringList codes;
    for (int i = 0; i < box->count(); ++i)
        codes << box->itemData(i).toString();
    return codes;
}

} // namespace

class CompanyLanguagesTest : public QObject {
    Q_OBJECT
    using S = company::CompanyLanguagesScreen;
    using P = company::CompanyLanguagePicker;

    // Adds the languages screen to the common rig. The accessors go through screen->picker() at
    // each call because a save replaces the picker, so a checkbox pointer kept from before would
    // no longer be the one shown.
    struct Rig : CompanyAccessRig {
        S *screen = nullptr;
        void start(int status, const QByteArray &reply, bool withLocale = true)
        {
            // A test that has to set up the locale first calls prepare() itself; the fixture it
            // changed is then kept.
            if (!f)
                prepare(QStringLiteral("OWNER"));
            backend().onJson("GET", kLanguagesPath, status, reply);
            settings::LocaleController *locale = withLocale ? &f->context->locale : nullptr;
            screen = open(new S({session(), client(), locale}), QStringLiteral("company-languages"));
            // Loading ends after a failed reply as well, so the same start serves the tests that
            // answer with an error.
            QTest::qWaitFor([this] { return !screen->loading(); }, 10000);
        }
        QCheckBox *box(const char *code) { return require<QCheckBox>(screen->picker(), boxKey(QString::fromLatin1(code))); }
        QComboBox *defaultBox() { return require<QComboBox>(screen->picker(), P::kDefault); }
        // Takes the newest request on the shared path, so it is the save's body only once the PUT
        // has arrived.
        json::Object lastPut() { return bodyOf(backend().requestsTo(kLanguagesPath).last()); }
    };

private Q_SLOTS:
    // The setup replies' readers: a language list entry as its text ("null" for a null one), the
    // default language "en" when missing or null (the app store's also when empty), the app
    // store's ready flag only from a JSON true, its id none when null, a listing's texts empty
    // without a listing; the profile's country code trimmed in upper case; the agreement's own
    // text none only when missing or null, its limit a number's whole part that is not negative.
    void setupReplyReaders_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("languages");
        QTest::addColumn<QString>("defaultLanguage");
        QTest::addColumn<QString>("storeDefaultLanguage");
        QTest::addColumn<bool>("ready");
        // A marker text stands for an absent value, because an absent one and an empty one are
        // different results here and both must fit into a text column.
        QTest::addColumn<QString>("appId");  // "<none>" for none
        QTest::addColumn<QString>("listingName");  // of the first language
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("customText");  // "<none>" for none
        QTest::addColumn<QString>("templateText");
        QTest::addColumn<int>("maxLength");       // -1 for none
        QTest::addColumn<bool>("hasIcon");
        QTest::addColumn<QString>("site");        // "<none>" for none
        QTest::addColumn<QString>("telegramTitle");
        // The custom text is present but empty and so counts as set. The limit 500.9 is cut to
        // 500, and the country code loses its blanks while the Telegram title keeps them.
        QTest::newRow("full") << QByteArray(R"({"languages":["en","ms"],"default_language":"ms","ready":true,"app_id":42,
            "listings":{"en":{"app_name":"Quorvane"}},"country_code":" my ","custom_text":"",
            "template_text":"Be fair","max_length":500.9,"telegram_title":" Acme "})")
                              << "en,ms" << "ms" << "ms" << true << "42" << "Quorvane" << "MY" << "" << "Be fair" << 500 << false << "<none>"
                              << " Acme ";
        // Null inside the list stays an entry with the text "null", whereas null in place of a
        // whole value gives the default or none.
        QTest::newRow("nulls") << QByteArray(R"({"languages":["zh",null],"default_language":null,"ready":null,"app_id":null,
            "listings":null,"country_code":null,"custom_text":null,"template_text":null,"max_length":null,"telegram_title":null})")
                               << "zh,null" << "en" << "en" << false << "<none>" << "" << "" << "<none>" << "" << -1 << false << "<none>"
                               << "";
        // The text "true" does not count as ready and a language text is not a list, but the
        // number 7 is accepted as the text "7". An empty default stays empty for the languages
        // reader and becomes English for the store reader.
        QTest::newRow("wrong types") << QByteArray(R"({"languages":"en","default_language":"","ready":"true","listings":[],
            "country_code":7,"custom_text":7,"max_length":-3,"telegram_title":7})")
                                     << "" << "" << "en" << false << "<none>" << "" << "7" << "7" << "" << -1 << false << "<none>"
                                     << "7";
    }
    void setupReplyReaders()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, languages);
        QFETCH(QString, defaultLanguage);
        QFETCH(QString, storeDefaultLanguage);
        QFETCH(bool, ready);
        QFETCH(QString, appId);
        QFETCH(QString, listingName);
        QFETCH(QString, country);
        // Every reader gets the same object, so each must pick out its own fields and ignore the
        // rest.
        const json::Object object = json::decode(reply).as_object();
        const company::CompanyLanguages read = company::readCompanyLanguagesReply(object);
        QCOMPARE(read.languages.join(u','), languages);
        QCOMPARE(read.defaultLanguage, defaultLanguage);
        const company::AppStoreInfo store = company::readAppStoreInfoReply(object);
        QCOMPARE(store.languages, read.languages);
        QCOMPARE(store.defaultLanguage, storeDefaultLanguage);
        QCOMPARE(store.ready, ready);
        QCOMPARE(store.appId.value_or(QStringLiteral("<none>")), appId);
        // Each language has a listing even if the reply gave none: the row with null listings has
        // two languages and must yield two listings.
        QCOMPARE(store.listings.size(), store.languages.size());
        // The empty case is handled first because first() must not be called on an empty list.
        QCOMPARE(store.languages.isEmpty() ? QString() : store.listings.value(store.languages.first()).name, listingName);
        QCOMPARE(company::readCompanyProfileReply(object).countryCode, country);
        QFETCH(QString, customText);
        QFETCH(QString, templateText);
        QFETCH(int, maxLength);
        const company::AgreementSettings agreement = company::readAgreementSettingsReply(object);
        QCOMPARE(agreement.customText.value_or(QStringLiteral("<none>")), customText);
        QCOMPARE(agreement.templateText, templateText);
        QCOMPARE(agreement.maxLength.value_or(-1), maxLength);
        QFETCH(bool, hasIcon);
        QFETCH(QString, site);
        const company::AppIconInfo icon = company::readAppIconInfoReply(object);
        QCOMPARE(icon.hasIcon, hasIcon);
        QCOMPARE(icon.siteUrl.value_or(QStringLiteral("<none>")), site);
        QCOMPARE(icon.appId, store.appId);
        QFETCH(QString, telegramTitle);
        const company::CompanyPublicInfo info = company::readCompanyPublicInfoReply(object);
        QCOMPARE(info.telegramTitle, telegramTitle);
        // No row contains a support address, so this checks the default.
        QCOMPARE(info.supportEmail, QString());
    }

    // Works on a bare picker, without screen or backend. Its state changes step by step, so each
    // block depends on the clicks before it.
    void pickerKeepsOneLanguageAndTheFixedOrder()
    {
        P picker({QStringLiteral("ms"), QStringLiteral("zh_Hant"), QStringLiteral("xx"), QStringLiteral("en")}, QStringLiteral("zh_Hant"));
        QSignalSpy changed(&picker, &P::changed);
        // The codes went in as ms, zh_Hant, xx, en: the unknown xx is dropped and the others are
        // put in the picker's own order.
        QCOMPARE(picker.selected(), (QStringList{"en", "zh_Hant", "ms"}));
        const auto box = [&picker](const char *code) { return require<QCheckBox>(&picker, boxKey(QString::fromLatin1(code))); };
        auto *defaults = require<QComboBox>(&picker, P::kDefault);
        QCOMPARE(comboCodes(defaults), (QStringList{"en", "zh_Hant", "ms"}));
        QCOMPARE(defaults->currentData().toString(), QStringLiteral("zh_Hant"));
        // Unticking the default moves it to the first ticked language in the fixed order.
        box("zh_Hant")->click();
        QCOMPARE(picker.selected(), (QStringList{"en", "ms"}));
        QCOMPARE(picker.defaultLanguage(), QStringLiteral("en"));
        // Ticking zh after ms still keeps zh before ms.
        box("zh")->click();
        QCOMPARE(picker.selected(), (QStringList{"en", "zh", "ms"}));
        // With en, zh and ms ticked and en as the default, removing en and then zh leaves ms
        // alone, and the default has to move along to it.
        box("en")->click();
        box("zh")->click();
        QCOMPARE(picker.selected(), QStringList{"ms"});
        QCOMPARE(picker.defaultLanguage(), QStringLiteral("ms"));
        // Remembered so that the refused click below can be shown to emit no further signal.
        const int before = int(changed.size());
        // The last ticked language stays.
        box("ms")->click();
        // The click would have unticked the box, so the picker has to tick it again, keeping at
        // least one language selected.
        QVERIFY(box("ms")->isChecked());
        QCOMPARE(picker.selected(), QStringList{"ms"});
        QCOMPARE(int(changed.size()), before);
        QCOMPARE(changed.last().at(0).toStringList(), QStringList{"ms"});
        // A start without a listed default takes the first selected one, else English.
        QCOMPARE(P({QStringLiteral("zh"), QStringLiteral("ms")}, QStringLiteral("en")).defaultLanguage(), QStringLiteral("zh"));
        // With the only code unknown nothing is selected, so there is no first language to take.
        QCOMPARE(P({QStringLiteral("xx")}, QStringLiteral("xx")).defaultLanguage(), QStringLiteral("en"));
    }

    // The loaded list can contain a code the picker does not know. Saving without a change must
    // not lose it, although no checkbox stands for it.
    void untouchedPickerSendsTheListAsLoaded()
    {
        Rig r;
        r.start(200, R"({"languages":["en","xx","ms"],"default_language":"ms"})");
        QVERIFY(!findOrNull(r.screen, boxKey(QStringLiteral("xx"))));
        QVERIFY(!r.box("zh")->isChecked());
        r.backend().onJson("PUT", kLanguagesPath, 200, R"({"languages":["en","ms"],"default_language":"ms"})");
        click(require<QPushButton>(r.screen, S::kSave));
        QTRY_COMPARE(r.countOf("PUT", kLanguagesPath), 1);
        // Compared as bytes, so the order of the languages is checked along with the unknown code.
        QCOMPARE(r.backend().requestsTo(kLanguagesPath).last().body, QByteArray(R"({"languages":["en","xx","ms"],"default_language":"ms"})"));
        // Waiting for the message makes sure the first save is finished, and its reply applied,
        // before the next change is made.
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("Languages saved.")});
        // A change in the picker sends known codes only.
        r.box("zh")->click();
        click(require<QPushButton>(r.screen, S::kSave));
        QTRY_COMPARE(r.countOf("PUT", kLanguagesPath), 2);
        QCOMPARE(r.backend().requestsTo(kLanguagesPath).last().body, QByteArray(R"({"languages":["en","zh","ms"],"default_language":"ms"})"));
    }

    // The application runs in zh when zh is removed from the company's languages, so it has to
    // change to a language that remains.
    void saveSwitchesTheApplicationWhenItsLanguageGoes()
    {
        Rig r;
        r.prepare(QStringLiteral("OWNER"));
        settings::LocaleController &locale = r.f->context->locale;
        // All languages are allowed first so that the switch to zh on the next line takes effect,
        // which the check after it confirms.
        locale.setCompanyLanguages(companyAll(), QStringLiteral("en"));
        locale.setLanguageTag(QStringLiteral("zh"));
        QCOMPARE(locale.currentLanguageTag(), QStringLiteral("zh"));
        r.start(200, R"({"languages":["en","zh","ms"],"default_language":"en"})");
        r.box("zh")->click();
        r.box("en")->click();
        // Only ms is still ticked, so it has become the default without being chosen by hand.
        QCOMPARE(r.defaultBox()->currentData().toString(), QStringLiteral("ms"));
        // The reply deliberately differs from what is sent, ms alone, so the checks below can tell
        // whether the application follows the reply or its own request.
        r.backend().onJson("PUT", kLanguagesPath, 200, R"({"languages":["zh_Hant","ms"],"default_language":"ms"})");
        click(require<QPushButton>(r.screen, S::kSave));
        // The reply has no zh, so the application falls to the reply's default language.
        QTRY_COMPARE(locale.currentLanguageTag(), QStringLiteral("ms"));
        QCOMPARE(r.lastPut(), json::decode(R"({"languages":["ms"],"default_language":"ms"})").as_object());
        // The application follows the reply, and the picker is built afresh from it.
        QCOMPARE(locale.companyLanguages(), (QStringList{"zh_Hant", "ms"}));
        QCOMPARE(locale.siteLanguages().value_or(QStringList()), (QStringList{"zh_Hant", "ms"}));
        // Polled because the new picker may not be in place as soon as the locale has changed.
        QTRY_VERIFY(r.box("zh_Hant")->isChecked());
        QCOMPARE(r.screen->languages(), (QStringList{"zh_Hant", "ms"}));
        // Puts the controller back to English and the full list. The site's languages are cleared
        // separately because the save had filled that list too.
        locale.setLanguageTag(QStringLiteral("en"));
        locale.clearSiteLanguages();
        locale.setCompanyLanguages(companyAll(), QStringLiteral("en"));
    }

    // Runs a failed load and then a failed save on one screen. The messages add up, so the second
    // failure is awaited as a count of two.
    void failuresKeepTheChoice()
    {
        Rig r;
        r.start(500, R"({"detail":"boom"})");
        // A failed load leaves all four and English.
        QTRY_COMPARE(r.messages().size(), 1);
        QCOMPARE(r.screen->picker()->selected(), companyAll());
        QCOMPARE(r.defaultBox()->currentData().toString(), QStringLiteral("en"));
        settings::LocaleController &locale = r.f->context->locale;
        // A copy taken before the save, to show that a refused save does not reach the
        // application's languages.
        const QStringList before = locale.companyLanguages();
        r.box("en")->click();
        r.backend().onJson("PUT", kLanguagesPath, 422, R"({"error":{"code":"company_languages_required"}})");
        click(require<QPushButton>(r.screen, S::kSave));
        QTRY_COMPARE(r.messages().size(), 2);
        // The unticked box stays unticked after the refusal, and saving stays enabled, so the user
        // can correct the choice and try again.
        QVERIFY(!r.box("en")->isChecked());
        QCOMPARE(locale.companyLanguages(), before);
        QVERIFY(require<QPushButton>(r.screen, S::kSave)->isEnabled());
        useBasicTheme();
        // Removes the failure messages so that they do not cover the screen in the screenshot.
        r.messenger->clearSnackBars();
        pump(50);
        saveScreenshotAndMalay(r.window(), QStringLiteral("company_languages"));
    }

private:
    // Taken from the application's own list, so the expectations follow when a language is added
    // there.
    static QStringList companyAll() { return company::companyLanguageCodes(); }
};

QV_TEST_CLASS(CompanyLanguagesTest)
#include "company_languages_test.moc"
