/*
 * Checks that a company's public information, edited on the support screen or on the Telegram
 * card, reaches both the backend and the site settings that the rest of the interface reads. A
 * test scripts the backend's replies, lets the widget load, edits fields and saves, then compares
 * the request body, the notice and the settings. Rig seeds a site record beforehand, so values
 * merged from a reply can be told from values that were already there. Replies have to be
 * registered before the widget is created, because no test starts the load by hand. One test skips
 * the widgets and applies a reply straight to the settings while a brand is in force.
 */
#include "company_setup_rig.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/legal_links.h"
#include "company/setup/company_setup_api.h"
#include "company/setup/public_telegram_link_card.h"
#include "company/setup/support_legal_screen.h"
#include "platform/services.h"
#include "platform/test_doubles.h"
#include "settings/company_site_settings.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace testsupport;

namespace {

// Reads and writes share this path, so counting requests to it needs the HTTP method as well.
const QString kPublicInfoPath = QStringLiteral("/company/public-info");

json::Object siteObject(const QByteArray &text) { return json::decode(text).as_object(); }

} // namespace

class CompanyLinksTest : public QObject {
    Q_OBJECT
    using S = company::SupportLegalScreen;
    using C = company::PublicTelegramLinkCard;

    // site() goes through the fixture pointer f, so a test calls prepare() before seedSite() or
    // anything else that touches the settings.
    struct Rig : CompanyAccessRig {
        settings::CompanySiteSettings &site() const { return f->context->siteSettings; }
        // The stored site information; the workspace's brand (its fallback here) is waited for first.
        void seedSite(bool keepBrand = false)
        {
            // The brand arrives on its own some time after prepare(). Cleared too early, it could
            // still land afterwards and cover the seeded values, since siteSetting() prefers the
            // brand to the stored record.
            QTest::qWaitFor([this] { return site().brandSiteInfo().has_value(); }, 10000);
            if (!keepBrand)
                site().clearBrand();
            // There is no terms_url here, so a legal links bar starts without its Terms button,
            // and the privacy address differs from those in the replies, so an old value is
            // recognisable.
            json::Object info = siteObject("{\"company_name\":\"Acme Trading\",\"corp_id\":\"acme-01\",\"site_url\":\"https://acme.test\","
                                         "\"privacy_url\":\"https://old.acme.test/privacy\"}");
            // A nested object rather than a text: siteSetting() gives it back as compact JSON,
            // {"layout":"split"}.
            json::Object design;
            design["layout"] = json::str(QStringLiteral("split"));
            info["auth_design"] = std::move(design);
            site().saveCompanySiteInfo(info);
        }
        // Lists the methods in the order of arrival, which shows that a read came before a write;
        // counts alone could not.
        QStringList methods() const
        {
            QStringList all;
            for (const RecordedRequest &request : backend().requestsTo(kPublicInfoPath))
                all << QString::fromLatin1(request.method);
            return all;
        }
    };

private Q_SLOTS:
    // Follows one save from the form to the settings, the stored preference and a links bar that
    // was already on screen. The reply disagrees with the seed about the company's name and
    // address, so the assertions show which source wins for which key.
    void supportSaveSendsTrimmedValuesAndNoTelegramKeys()
    {
        Rig r;
        r.prepare(QStringLiteral("ADMIN"));
        r.seedSite();
        // Built before the save, so a Terms button found later proves that the bar follows changes
        // and does not just read the settings once.
        auto *bar = new auth::LegalLinksBar(r.site(), false);
        r.window()->layout()->addWidget(bar);
        QVERIFY(!findOrNull(bar, auth::LegalLinksBar::kTerms));
        r.backend().onJson("GET", kPublicInfoPath, 200, FakeBackend::fixture(QStringLiteral("company/public_info.json")));
        auto *screen = r.open(new S({r.session(), r.client(), &r.site()}), QStringLiteral("support-legal"));
        QTRY_VERIFY(!screen->loading());
        QCOMPARE(require<QLineEdit>(screen, S::kSupportEmail)->text(), QStringLiteral("help@acme.test"));
        // The blanks and the tab around the address must be gone from the request body below.
        require<QLineEdit>(screen, S::kTermsUrl)->setText(QStringLiteral("  https://acme.test/new-terms \t"));
        // An emptied field is still sent, as "", so that the backend can clear its value.
        require<QLineEdit>(screen, S::kAccountDeletionUrl)->clear();
        // The reply carries names of its own: the site keeps its company name and address.
        r.backend().onJson("PUT", kPublicInfoPath, 200,
                           "{\"support_email\":\"help@acme.test\",\"privacy_url\":\"https://acme.test/privacy\",\"terms_url\":\"https://acme.test/new-terms\","
                           "\"account_deletion_url\":\"\",\"telegram_url\":\"https://t.me/acme\",\"company_name\":\"Other\",\"site_url\":\"https://other.test\"}");
        click(require<QPushButton>(screen, S::kSave));
        // Until the PUT has arrived, last() below would give the GET that loaded the screen.
        QTRY_COMPARE(r.countOf("PUT", kPublicInfoPath), 1);
        // The bodies are compared byte by byte: the order of the keys counts, and a Telegram key
        // sent along would fail the test.
        const QByteArray expected = "{\"support_email\":\"help@acme.test\",\"privacy_url\":\"https://acme.test/privacy\","
                                    "\"terms_url\":\"https://acme.test/new-terms\",\"account_deletion_url\":\"\"}";
        QCOMPARE(r.backend().requestsTo(kPublicInfoPath).last().body, expected);
        // The notice comes after the reply was handled, so the settings can be read below without
        // waiting. The whole list is compared, so a second notice would fail too.
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("Support and legal details saved.")});
        QCOMPARE(r.site().siteSetting(QStringLiteral("terms_url")), std::optional<QString>(QStringLiteral("https://acme.test/new-terms")));
        // The reply's empty text reads back as no value, not as an empty string.
        QCOMPARE(r.site().siteSetting(QStringLiteral("account_deletion_url")), std::nullopt);
        QCOMPARE(r.site().siteSetting(QStringLiteral("company_name")), std::optional<QString>(QStringLiteral("Acme Trading")));
        QCOMPARE(r.site().siteSetting(QStringLiteral("site_url")), std::optional<QString>(QStringLiteral("https://acme.test")));
        // What the reply does not carry stays: the sign-in design and the company id.
        QCOMPARE(r.site().siteSetting(QStringLiteral("auth_design")), std::optional<QString>(QStringLiteral("{\"layout\":\"split\"}")));
        QCOMPARE(r.site().siteSetting(QStringLiteral("corp_id")), std::optional<QString>(QStringLiteral("acme-01")));
        // The preference is a plain list of texts whose positions follow siteInfoKeys(). A missing
        // preference or an unknown key makes value() return an empty text, which fails the
        // comparison instead of crashing.
        const QStringList written = platform::preferences().getStringList(QString::fromLatin1(settings::kSiteInfoPref)).value_or(QStringList());
        QCOMPARE(written.value(int(settings::siteInfoKeys().indexOf(QStringLiteral("terms_url")))), QStringLiteral("https://acme.test/new-terms"));
        // The sign-in legal links follow at once.
        auto *terms = require<QPushButton>(bar, auth::LegalLinksBar::kTerms);
        click(terms);
        // value(0) gives an empty address until the launcher has been called, so the comparison
        // can be retried.
        QTRY_COMPARE(r.f->doubles.launcher->opened.value(0), QUrl(QStringLiteral("https://acme.test/new-terms")));
        QVERIFY(!findOrNull(bar, auth::LegalLinksBar::kAccountDeletion));
        useBasicTheme();
        // The notice and the bar are taken away so that the picture shows the screen alone.
        r.messenger->clearSnackBars();
        bar->hide();
        pump(50);
        saveScreenshotAndMalay(r.window(), QStringLiteral("support_legal"));
    }

    void brandOverrideIsReplacedInMemory()
    {
        Rig r;
        r.prepare(QStringLiteral("ADMIN"));
        r.seedSite(true);
        r.site().applyBrandSiteInfo(9, siteObject("{\"company_name\":\"Acme Brand\",\"site_url\":\"https://brand.acme.test\",\"privacy_url\":\"https://brand/p\"}"));
        // Taken after the brand is applied and before the reply is, so the last comparison shows
        // the effect of the reply alone.
        const std::optional<QStringList> stored = platform::preferences().getStringList(QString::fromLatin1(settings::kSiteInfoPref));
        company::applyPublicInfoToSiteSettings(r.site(), siteObject("{\"privacy_url\":\"https://acme.test/p2\",\"company_name\":\"Reply Co\"}"));
        // The brand still belongs to the same tenant: it is amended, not dropped.
        QCOMPARE(r.site().brandTenantId(), std::optional<qint64>(9));
        QCOMPARE(r.site().siteSetting(QStringLiteral("privacy_url")), std::optional<QString>(QStringLiteral("https://acme.test/p2")));
        QCOMPARE(r.site().siteSetting(QStringLiteral("company_name")), std::optional<QString>(QStringLiteral("Acme Brand")));
        QCOMPARE(r.site().siteSetting(QStringLiteral("site_url")), std::optional<QString>(QStringLiteral("https://brand.acme.test")));
        // The stored site information is neither changed nor written.
        QCOMPARE(r.site().storedSiteInfo().value(QStringLiteral("privacy_url")), std::optional<QString>(QStringLiteral("https://old.acme.test/privacy")));
        QCOMPARE(platform::preferences().getStringList(QString::fromLatin1(settings::kSiteInfoPref)), stored);
    }

    // The card edits three of the seven values but sends all seven, so it reads again before it
    // writes; otherwise it would put back the support address from its first load.
    void cardSavesOverAFreshRead()
    {
        Rig r;
        r.prepare(QStringLiteral("OWNER"));
        r.seedSite();
        // Between the card's load and its save, another administrator changed the support address.
        const QByteArray loaded = FakeBackend::fixture(QStringLiteral("company/public_info.json"));
        QByteArray meanwhile = loaded;
        // The blanks inside the quotes show whether a value the card does not edit is passed on
        // untouched.
        meanwhile.replace("\"help@acme.test\"", "\" desk@acme.test \"");
        // The first reply serves the card's load, the second the read that its save makes.
        r.backend().onSequence("GET", kPublicInfoPath, {FakeResponse::json(200, loaded), FakeResponse::json(200, meanwhile)});
        auto *card = new C({r.session(), r.client(), &r.site()});
        r.window()->layout()->addWidget(card);
        QTRY_VERIFY(!card->loading());
        QCOMPARE(require<QLineEdit>(card, C::kUrl)->text(), QStringLiteral("https://t.me/acme"));
        QCOMPARE(require<QPlainTextEdit>(card, C::kDescription)->toPlainText(), QStringLiteral("Daily trend summaries"));
        require<QLineEdit>(card, C::kUrl)->clear();
        require<QLineEdit>(card, C::kTitle)->setText(QStringLiteral("  Acme Channel "));
        r.backend().onJson("PUT", kPublicInfoPath, 200, R"({"support_email":" desk@acme.test ","telegram_url":"","telegram_title":"Acme Channel","telegram_description":"Daily trend summaries"})");
        click(require<QPushButton>(card, C::kSave));
        QTRY_COMPARE(r.countOf("PUT", kPublicInfoPath), 1);
        QCOMPARE(r.methods(), (QStringList{"GET", "GET", "PUT"}));
        // The first four values come from the second read, blanks included; the last three come
        // from the form, where "  Acme Channel " was trimmed.
        const QByteArray expected = "{\"support_email\":\" desk@acme.test \",\"privacy_url\":\"https://acme.test/privacy\",\"terms_url\":\"https://acme.test/terms\","
                                    "\"account_deletion_url\":\"https://acme.test/delete\",\"telegram_url\":\"\",\"telegram_title\":\"Acme Channel\","
                                    R"("telegram_description":"Daily trend summaries"})";
        QCOMPARE(r.backend().requestsTo(kPublicInfoPath).last().body, expected);
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("Telegram link saved.")});
        QCOMPARE(r.site().siteSetting(QStringLiteral("telegram_url")), std::nullopt);
        QCOMPARE(r.site().siteSetting(QStringLiteral("telegram_title")), std::optional<QString>(QStringLiteral("Acme Channel")));
        // The reply leaves out the privacy and terms addresses, so the card is compared with what
        // was answered, not with what it sent.
        QCOMPARE(card->info(), company::readCompanyPublicInfoReply(siteObject(R"({"support_email":" desk@acme.test ","telegram_url":"","telegram_title":"Acme Channel","telegram_description":"Daily trend summaries"})")));
        useBasicTheme();
        r.messenger->clearSnackBars();
        pump(50);
        saveScreenshotAndMalay(card, QStringLiteral("public_telegram_link_card"));
    }

    void cardFailures()
    {
        Rig r;
        r.prepare(QStringLiteral("OWNER"));
        // The replies are used up in order: 200 for the first card's load, 500 for the read inside
        // its save, 503 for the second card's load. The second card must therefore be created
        // after the save has failed.
        r.backend().onSequence("GET", kPublicInfoPath,
                               {FakeResponse::json(200, FakeBackend::fixture(QStringLiteral("company/public_info.json"))),
                                FakeResponse::json(500, R"({"detail":"boom"})"), FakeResponse::json(503, R"({"detail":"down"})")});
        auto *card = new C({r.session(), r.client(), &r.site()});
        r.window()->layout()->addWidget(card);
        QTRY_VERIFY(!card->loading());
        require<QLineEdit>(card, C::kTitle)->setText(QStringLiteral("Typed"));
        // A failed fresh read fails the save: nothing is written, what was typed stays.
        click(require<QPushButton>(card, C::kSave));
        // The notice marks the end of the failed save; before it, a count of zero writes would
        // prove nothing.
        QTRY_COMPARE(r.messages().size(), 1);
        QCOMPARE(r.countOf("PUT", kPublicInfoPath), 0);
        QCOMPARE(require<QLineEdit>(card, C::kTitle)->text(), QStringLiteral("Typed"));
        // The button is enabled again, so the user can retry with the text still in place.
        QVERIFY(require<QPushButton>(card, C::kSave)->isEnabled());
        // A failed load shows its error in place of the fields.
        auto *second = new C({r.session(), r.client(), &r.site()});
        r.window()->layout()->addWidget(second);
        QTRY_VERIFY(!second->loading());
        QTRY_VERIFY(isShown(second, QString::fromLatin1(C::kError)));
        QVERIFY(!require<QLabel>(second, C::kError)->text().isEmpty());
        QVERIFY(!isShown(second, QString::fromLatin1(C::kUrl)));
    }
};

// The class is declared in a source file, so its generated meta-object code is included below,
// after the definition it needs.
QV_TEST_CLASS(CompanyLinksTest)
#include "company_links_test.moc"
