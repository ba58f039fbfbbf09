/*
 * Checks the member's side of the Telegram groups: choosing services, subscribing, unsubscribing
 * and opening invites. The first cases call the username check, the reply reader and the removal
 * notice directly; the others open the screen through the Rig with the fixture, a changed copy of
 * it or an error. Session and site values must be set between prepare() and start(), since they
 * need the prepared context and the screen should find them when it opens. Links end in a test
 * launcher that records them, so a case can compare what would have been opened.
 */
#include "company_access_rig.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "company/telegram/telegram_services.h"
#include "company/telegram/telegram_subscription_screen.h"
#include "company/telegram/telegram_types.h"
#include "l10n/catalogue.h"
#include "platform/test_doubles.h"
#include "settings/company_site_settings.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace testsupport;

namespace {

// Loading and subscribing share this path, so a count of subscriptions has to name the method.
// Unsubscribing appends the service and is counted apart.
const QString kSubscriptionPath = QStringLiteral("/company/telegram-subscription");

} // namespace

// Slots ending in _data fill the rows of the case they are named after. The cases that need a
// screen make a Rig of their own for each row, so no subscription state passes from one row to the
// next.
class TelegramSubscriptionTest : public QObject {
    Q_OBJECT
    using S = company::TelegramSubscriptionScreen;

    // Can be used in two ways: start() alone prepares a member's session, or the case calls
    // prepare() first, adjusts the session or the site values, and then calls start().
    struct Rig : CompanyAccessRig {
        S *screen = nullptr;
        void start(const QByteArray &reply = FakeBackend::fixture(QStringLiteral("company/telegram_subscription.json")),
                   int status = 200, QSize size = QSize(1280, 1000))
        {
            // The context exists only after prepare(). A case that has prepared it keeps its
            // workspace and site values, and the size given to start() is then not used.
            if (!f)
                prepare(QStringLiteral("MEMBER"), size);
            // Registered before the screen is made, so that its first load finds the reply. A case
            // that wants a different second answer must register it after start(), or this line
            // replaces it.
            backend().onJson("GET", kSubscriptionPath, status, reply);
            company::TelegramServices services{session(), client(), f->context->siteSettings};
            screen = open(new S(services, {}), QStringLiteral("telegram-trend-info"));
            QTest::qWaitFor([this] { return !screen->loading(); }, 10000);
        }
        QCheckBox *box(const QString &s) { return require<QCheckBox>(screen, S::chooseKey(s)); }
        QLineEdit *username() { return require<QLineEdit>(screen, S::kUsername); }
        QPushButton *subscribeButton() { return require<QPushButton>(screen, S::kSubscribe); }
        // Collects the values over several setSite() calls. After telegram_url and then
        // company_name, the brand reply holds both, so the second call does not lose the first.
        json::Object site;
        // The stored site information, and the company's own in a company workspace.
        void setSite(const char *key, const QString &value)
        {
            // Needs the context made by prepare(). In a personal workspace this stored value is
            // the only one set.
            f->context->siteSettings.replaceStoredSiteValue(QString::fromLatin1(key), value);
            site[key] = json::str(value);
            // The company workspace reads the company's own from the backend.
            if (session().workspace().isCompany()) {
                // The values are served by the backend and also applied directly below, so a later
                // read of the brand gives the same values again.
                backend().onJson("GET", QStringLiteral("/company/brand"), 200, QByteArray::fromStdString(boost::json::serialize(site)));
                f->context->siteSettings.applyBrandSiteInfo(9, site);
            }
        }
    };

private Q_SLOTS:
    void usernamePattern_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        // Four rows stand on both sides of the limits: 4 fails and 5 passes, 32 passes and 33
        // fails.
        QTest::newRow("4 characters") << "abcd" << false;
        QTest::newRow("5 characters") << "abcde" << true;
        QTest::newRow("32 characters") << QString(u'a').repeated(32) << true;
        QTest::newRow("33 characters") << QString(u'a').repeated(33) << false;
        // The text is 33 characters long but valid, because a leading @ does not count towards the
        // 32.
        QTest::newRow("with @ and 32 more") << u'@' + QString(u'a').repeated(32) << true;
        // Only a letter may come first. Digits and underscores are fine after it, as the last row
        // shows.
        QTest::newRow("leading digit") << "1trader" << false;
        QTest::newRow("leading underscore") << "_trader" << false;
        QTest::newRow("hyphen") << "tra-der" << false;
        QTest::newRow("dot") << "tra.der" << false;
        QTest::newRow("underscore inside") << "@tra_der9" << true;
    }
    void usernamePattern()
    {
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        QCOMPARE(company::isValidTelegramUsername(typed), valid);
    }

    // A service's status reads as text (NOT_SUBSCRIBED for nothing), availability only as a JSON
    // true, the reasons only as strings; the reply's id as compact text.
    void subscriptionReader_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("notYourGroup");
        QTest::addColumn<QString>("telegramId");  // "<none>" for none
        QTest::addColumn<int>("invites");
        // The numeric id becomes the text 12345. The reason is read on its own and stays set even
        // though the service is available.
        QTest::newRow("full") << QByteArray(R"({"telegram_id":12345,"invite_urls":{"trend_status":"tg:join?invite=a"},
            "groups":{"trend_status":{"status":"INVITED","available":true,"unavailable_reason":"NOT_YOUR_GROUP"}}})")
                              << "INVITED" << true << true << "12345" << 1;
        // A null is treated like a missing value: the status falls back to NOT_SUBSCRIBED and the
        // id to none.
        QTest::newRow("nulls") << QByteArray(R"({"telegram_id":null,"invite_urls":null,
            "groups":{"trend_status":{"status":null,"available":null,"unavailable_reason":null}}})")
                               << "NOT_SUBSCRIBED" << false << false << "<none>" << 0;
        // The number 7 as a status is turned into text, but as a reason it is ignored. The string
        // "true" does not make a service available, and an array in place of the invite object
        // gives no invites.
        QTest::newRow("wrong types") << QByteArray(R"({"telegram_id":"@trader","invite_urls":[],
            "groups":{"trend_status":{"status":7,"available":"true","unavailable_reason":7}}})")
                                     << "7" << false << false << "@trader" << 0;
        // Without a usable groups object the services still get their entries, with the default
        // status.
        QTest::newRow("groups no object") << QByteArray(R"({"groups":[]})") << "NOT_SUBSCRIBED" << false << false << "<none>" << 0;
    }
    void subscriptionReader()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, status);
        QFETCH(bool, available);
        QFETCH(bool, notYourGroup);
        QFETCH(QString, telegramId);
        QFETCH(int, invites);
        const company::TelegramSubscription read = company::readTelegramSubscriptionReply(json::decode(reply).as_object());
        // Each known service has an entry, whether the reply names one of them or none, so the
        // lookup below finds trend_status in all rows.
        QCOMPARE(read.services.size(), company::telegramServiceKeys().size());
        const company::TelegramServiceSubscription &service = read.services[QStringLiteral("trend_status")];
        QCOMPARE(service.status, status);
        QCOMPARE(service.available, available);
        QCOMPARE(service.notYourGroup, notYourGroup);
        QCOMPARE(read.telegramId.value_or(QStringLiteral("<none>")), telegramId);
        QCOMPARE(read.inviteUrls.size(), invites);
    }

    void removalNotice_data()
    {
        QTest::addColumn<QByteArray>("service");
        QTest::addColumn<QString>("notice");
        // New York is five hours behind UTC in December, so 10:00 UTC is shown as 05:00. A time
        // without a zone is taken as UTC and gives the same result.
        const QString scheduled = QStringLiteral("Your membership no longer includes this group. You will be removed on %1.");
        // In the user's zone (New York here), not the device's.
        QTest::newRow("no zone is UTC") << QByteArray("{\"status\":\"ACTIVE\",\"remove_after\":\"2026-12-20T10:00:00\"}")
                                        << scheduled.arg(QStringLiteral("2026-12-20 05:00"));
        QTest::newRow("Z") << QByteArray("{\"status\":\"ACTIVE\",\"remove_after\":\"2026-12-20T10:00:00Z\"}")
                           << scheduled.arg(QStringLiteral("2026-12-20 05:00"));
        // 10:00 at +08:00 is 02:00 UTC, and five hours earlier is 21:00 on the day before, so the
        // date changes too. An invited member gets the notice just like an active one.
        QTest::newRow("+08:00") << QByteArray("{\"status\":\"INVITED\",\"remove_after\":\"2026-12-20T10:00:00+08:00\"}")
                                << scheduled.arg(QStringLiteral("2026-12-19 21:00"));
        // 10:00 at -05:00 is 15:00 UTC, which is 10:00 again in New York.
        QTest::newRow("-05:00") << QByteArray("{\"status\":\"ACTIVE\",\"remove_after\":\"2026-12-20T10:00:00-05:00\"}")
                                << scheduled.arg(QStringLiteral("2026-12-20 10:00"));
        // A removal date alone is not enough: someone who is not subscribed has nothing to be
        // removed from.
        QTest::newRow("not subscribed: no schedule") << QByteArray("{\"status\":\"NOT_SUBSCRIBED\",\"remove_after\":\"2026-12-20T10:00:00\"}")
                                                     << QString();
        // The missing status reads as not subscribed, and the unreadable date is no obstacle, so
        // the reason for the past removal decides the text.
        QTest::newRow("unreadable, removed") << QByteArray("{\"remove_after\":\"soon\",\"removed_reason\":\"NOT_YOUR_GROUP\"}")
                                             << "You were removed because your membership no longer includes this group.";
        // As long as the subscription is active, a reason left from a removal is not shown.
        QTest::newRow("removed while still subscribed") << QByteArray("{\"status\":\"ACTIVE\",\"removed_reason\":\"NOT_YOUR_GROUP\"}")
                                                        << QString();
    }
    void removalNotice()
    {
        QFETCH(QByteArray, service);
        QFETCH(QString, notice);
        // Only the window is needed, for its text catalogue; no screen is opened. The zone is
        // passed in explicitly, so the device's own zone has no part in the result.
        ScreenFixture f;
        const std::optional<QString> text =
            company::telegramRemovalNotice(l10n::catalogueOf(f.window.get()),
                                           company::readTelegramServiceSubscription(json::decode(service).as_object()),
                                           QStringLiteral("America/New_York"));
        // No notice is expected as an empty text in the rows, so the missing value is turned into
        // one before comparing.
        QCOMPARE(text.value_or(QString()), notice);
    }

    void servicesAsTheBackendReports_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ui::ThemeMode::Light);
        QTest::newRow("dark") << int(ui::ThemeMode::Dark);
    }
    void servicesAsTheBackendReports()
    {
        QFETCH(int, mode);
        // The theme is chosen before the window and the screen are built.
        useBasicTheme(ui::ThemeMode(mode));
        Rig r;
        // Must come before setSite(), which writes to the context made here; start() then keeps
        // that context.
        r.prepare(QStringLiteral("MEMBER"));
        r.setSite("telegram_url", QStringLiteral("tg://resolve?domain=acme"));
        r.setSite("company_name", QStringLiteral("Acme Trading"));
        r.start();
        QCOMPARE(r.username()->text(), QStringLiteral("acme_trader"));
        // Three kinds of box: trend_summaries is subscribed, so it is ticked and locked;
        // my_strategies is on offer, so it is ticked in advance and free to change; smc_setups is
        // not offered, so it is unticked and locked.
        QVERIFY(r.box("trend_summaries")->isChecked());
        QVERIFY(!r.box("trend_summaries")->isEnabled());
        QVERIFY(r.box("my_strategies")->isChecked());
        QVERIFY(r.box("my_strategies")->isEnabled());
        QVERIFY(!r.box("smc_setups")->isChecked());
        QVERIFY(!r.box("smc_setups")->isEnabled());
        QCOMPARE(require<QLabel>(r.screen, S::subtitleKey("trend_summaries"))->text(), QStringLiteral("Acme Daily Trends"));
        QCOMPARE(require<QLabel>(r.screen, S::subtitleKey("trend_status"))->text(), QStringLiteral("Trend Status"));
        QCOMPARE(require<QLabel>(r.screen, S::subtitleKey("smc_setups"))->text(), QStringLiteral("Not offered for your membership"));
        QVERIFY(isShown(r.screen, S::removalKey("trend_status")));
        QVERIFY(isShown(r.screen, S::openKey("trend_status")));
        QVERIFY(!findOrNull<QWidget>(r.screen, S::openKey("trend_summaries")));
        // A subscribed service is left through this button, not by unticking its box.
        // my_strategies is only a choice so far and has none.
        QVERIFY(isShown(r.screen, S::unsubscribeKey("trend_summaries")));
        QVERIFY(!findOrNull<QWidget>(r.screen, S::unsubscribeKey("my_strategies")));
        // Retried because the public link may appear after the subscription itself has finished
        // loading.
        QTRY_VERIFY(isShown(r.screen, QString::fromLatin1(S::kPublicLink)));
        QVERIFY(r.subscribeButton()->isEnabled());
        pump(50);
        saveScreenshot(r.window(), QStringLiteral("telegram_trend_info_%1").arg(mode == int(ui::ThemeMode::Light) ? "light" : "dark"));
        // The theme is not part of the Rig, so it is set back for the cases that follow.
        useBasicTheme();
    }

    void subscribeChecksAndSends()
    {
        Rig r;
        r.start();
        // Unticking the only choice leaves nothing to subscribe.
        click(r.box("my_strategies"));
        // The locked tick on trend_summaries does not count as a choice, so the button goes off
        // although a box is still ticked.
        QTRY_VERIFY(!r.subscribeButton()->isEnabled());
        click(r.box("my_strategies"));
        QTRY_VERIFY(r.subscribeButton()->isEnabled());
        // The hyphen makes the name invalid even with the spaces cut away.
        r.username()->setText(QStringLiteral("  tra-der "));
        click(r.subscribeButton());
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("Enter a valid Telegram username with 5–32 letters, numbers or underscores.")});
        // The method is named because the first load already used the same path; a count by path
        // alone would include it.
        QCOMPARE(r.countOf("POST", kSubscriptionPath), 0);
        r.username()->setText(QStringLiteral("  @trader_one "));
        QByteArray reply = FakeBackend::fixture(QStringLiteral("company/telegram_subscription.json"));
        // The reply names a different user on purpose: if the screen took the name from it, the
        // typed one would be overwritten and the check below would notice.
        reply.replace("\"telegram_id\": \"acme_trader\"", "\"telegram_id\": \"someone_else\"");
        r.backend().onJson("POST", kSubscriptionPath, 200, reply);
        click(r.subscribeButton());
        QTRY_COMPARE(r.messages().size(), 2);
        QCOMPARE(r.messages().last(), QStringLiteral("Open each invite to join the groups (valid for 24 hours)."));
        // The spaces are cut and the @ is kept. Only my_strategies is sent, not the service
        // already subscribed. last() is the POST because no further GET to this path comes after
        // it.
        QCOMPARE(json::Value(CompanyAccessRig::bodyOf(r.backend().requestsTo(kSubscriptionPath).last())),
                 json::decode("{\"telegram_id\":\"@trader_one\",\"services\":[\"my_strategies\"]}"));
        // A typed username stays; the box of the available group is ticked again.
        QCOMPARE(r.username()->text(), QStringLiteral("  @trader_one "));
        QVERIFY(r.box("my_strategies")->isChecked());
        // The chosen set leaves out trend_summaries, whose box is ticked but locked.
        QCOMPARE(r.screen->chosenServices(), QSet<QString>{QStringLiteral("my_strategies")});
    }

    void failedUnsubscribe_data()
    {
        QTest::addColumn<QString>("statusAfter");
        QTest::addColumn<bool>("silent");
        // The removal reports an error, yet the second read shows the subscription gone. The
        // member has what was asked for, so no message appears.
        QTest::newRow("gone after all") << "NOT_SUBSCRIBED" << true;
        QTest::newRow("still subscribed") << "ACTIVE" << false;
    }
    // After a failed unsubscribe the screen reads the subscription again and lets that answer
    // decide whether to report the error.
    void failedUnsubscribe()
    {
        QFETCH(QString, statusAfter);
        QFETCH(bool, silent);
        Rig r;
        r.start();
        QByteArray reread = FakeBackend::fixture(QStringLiteral("company/telegram_subscription.json"));
        // Changes every service entry that begins with an ACTIVE status, spelled and spaced
        // exactly like this. For the row that stays ACTIVE the text remains the same.
        reread.replace("{\"status\": \"ACTIVE\"", "{\"status\": \"" + statusAfter.toUtf8() + "\"");
        r.backend().onJson("DELETE", kSubscriptionPath + QStringLiteral("/trend_summaries"), 502,
                           "{\"error\":{\"code\":\"company_telegram_unsubscribe_failed\"}}");
        // Registered after start(), so the first load saw the plain fixture and only the second
        // read gets this reply.
        r.backend().onJson("GET", kSubscriptionPath, 200, reread);
        click(require<QPushButton>(r.screen, S::unsubscribeKey("trend_summaries")));
        // The two requests are the first load and the second read. The DELETE went to the longer
        // path and is not among them.
        QTRY_COMPARE(r.backend().countOf(kSubscriptionPath), 2);
        QTRY_VERIFY(!r.screen->busy());
        // One row expects no message, so a late one gets time to show up before the list is
        // compared.
        pump(50);
        QCOMPARE(r.messages(), silent ? QStringList() : QStringList{QStringLiteral("Telegram could not remove this subscription. Please try again.")});
        // The button must be gone exactly when the failure was silent, and still be there when it
        // was reported.
        QCOMPARE(findOrNull<QWidget>(r.screen, S::unsubscribeKey("trend_summaries")) != nullptr, !silent);
    }

    // Only https and tg: links reach the system; anything else says it cannot be opened.
    void linksOpenOnlyThroughTheAllowList_data()
    {
        QTest::addColumn<QString>("invite");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://t.me/+invite123" << true;
        QTest::newRow("tg") << "tg://join?invite=abc" << true;
        // Differs from the https row in the scheme alone, so it is the scheme that gets it
        // refused.
        QTest::newRow("http") << "http://t.me/+invite123" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
    }
    void linksOpenOnlyThroughTheAllowList()
    {
        QFETCH(QString, invite);
        QFETCH(bool, opened);
        Rig r;
        r.prepare(QStringLiteral("MEMBER"));
        QByteArray reply = FakeBackend::fixture(QStringLiteral("company/telegram_subscription.json"));
        // Puts the row's link in place of the fixture's invite for trend_status, whose open button
        // is clicked below. In the https row it replaces the link with itself.
        reply.replace("https://t.me/+invite123", invite.toUtf8());
        r.start(reply);
        click(require<QPushButton>(r.screen, S::openKey("trend_status")));
        pump(50);
        // Comparing the whole list also shows that a permitted link was opened only once.
        const QList<QUrl> launched = r.f->doubles.launcher->opened;
        QCOMPARE(launched, opened ? QList<QUrl>{QUrl(invite)} : QList<QUrl>{});
        QCOMPARE(r.messages(), opened ? QStringList() : QStringList{QStringLiteral("Unable to open this link.")});
    }

    // A personal workspace reaches the page for the company's public link: a failed load says
    // nothing there; in a company workspace it is reported.
    void failedLoadByWorkspace_data()
    {
        QTest::addColumn<bool>("personal");
        QTest::newRow("personal") << true;
        QTest::newRow("company") << false;
    }
    // Both rows get the same error and the same public link. Only the message differs; the intro
    // text, the missing subscribe button and the working link are the same in either workspace.
    void failedLoadByWorkspace()
    {
        QFETCH(bool, personal);
        Rig r;
        r.prepare(QStringLiteral("MEMBER"));
        // Has to come before setSite(), which asks the workspace whether to supply the company's
        // own values as well.
        if (personal)
            r.session().setWorkspace(auth::Workspace{});
        r.setSite("telegram_url", QStringLiteral("https://t.me/acme"));
        r.setSite("telegram_title", QStringLiteral("Acme Signals"));
        r.start("{\"error\":{\"code\":\"company_telegram_group_unavailable\"}}", 404);
        // The personal row expects silence, so a message gets time to appear before the check.
        pump(50);
        QCOMPARE(r.messages(), personal ? QStringList() : QStringList{QStringLiteral("This Telegram group is not set up yet.")});
        QCOMPARE(require<QLabel>(r.screen, S::kIntro)->text(), QStringLiteral("Your company has not set up its Telegram groups yet."));
        QVERIFY(!findOrNull<QWidget>(r.screen, QString::fromLatin1(S::kSubscribe)));
        QVERIFY(!isShown(r.screen, QString::fromLatin1(S::kUsername)));
        // The public link comes from the site values and not from the failed reply, so it is still
        // offered.
        QTRY_VERIFY(isShown(r.screen, QString::fromLatin1(S::kPublicOpen)));
        click(require<QPushButton>(r.screen, S::kPublicOpen));
        QCOMPARE(r.f->doubles.launcher->opened, QList<QUrl>{QUrl(QStringLiteral("https://t.me/acme"))});
    }

    void noServiceAvailableListsOnlyWhatConcernsTheMember()
    {
        Rig r;
        // Each service has a different case: trend_summaries is missing from the reply,
        // trend_status is subscribed but no longer available, my_strategies carries a reason for a
        // past removal, and smc_setups has nothing to tell.
        r.start("{\"groups\":{\"trend_status\":{\"status\":\"ACTIVE\",\"available\":false},"
                "\"my_strategies\":{\"status\":\"NOT_SUBSCRIBED\",\"removed_reason\":\"NOT_YOUR_GROUP\"},"
                "\"smc_setups\":{\"status\":\"NOT_SUBSCRIBED\"}}}");
        // With nothing available there is nothing to subscribe to, so neither the button nor the
        // username field is offered.
        QVERIFY(!findOrNull<QWidget>(r.screen, QString::fromLatin1(S::kSubscribe)));
        QVERIFY(!isShown(r.screen, QString::fromLatin1(S::kUsername)));
        QVERIFY(!findOrNull<QWidget>(r.screen, S::memberKey("trend_summaries")));
        // An existing subscription keeps its service in the list even when it is not available.
        QVERIFY(findOrNull<QWidget>(r.screen, S::memberKey("trend_status")));
        QVERIFY(isShown(r.screen, S::removalKey("my_strategies")));
        QVERIFY(!findOrNull<QWidget>(r.screen, S::memberKey("smc_setups")));
        // The reply gives no reason for trend_status, so the text speaks of the company. A service
        // can also read "Not offered for your membership", as smc_setups does with the fixture.
        QCOMPARE(require<QLabel>(r.screen, S::subtitleKey("trend_status"))->text(), QStringLiteral("Not offered by your company yet"));
    }
};

// The .moc include has to follow the class, as the generated code needs its full declaration.
QV_TEST_CLASS(TelegramSubscriptionTest)
#include "telegram_subscription_test.moc"
