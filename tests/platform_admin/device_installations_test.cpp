/*
 * Tests the device installations page and its reply reader against a fake backend and a
 * hand-driven clock. The page is opened on a canned reply in a fixed time zone; tests then type,
 * click cards and chips or turn pages, and compare the query string of each recorded request.
 * Because the search pause runs on the manual clock, its exact length can be checked without real
 * waiting. Request counts run on from the first load, which is request 1, so each step waits for
 * the next number before it looks at the result.
 */
#include "support/admin_page_rig.h"
#include "support/manual_timer.h"
#include "support/test_registry.h"

#include "platform_admin/device_installations_api.h"
#include "platform_admin/device_installations_page.h"
#include "ui/async.h"
#include "ui/theme.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace testsupport;
using platform_admin::DeviceInstallationsPage;

namespace {

const QString kDevices = QStringLiteral("/admin/device-installations");

} // namespace

class DeviceInstallationsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminPageRig> rig;
    // Makes the page's timers, and the page holds a plain pointer to it. As a later member it
    // would be destroyed before the rig, so cleanup resets the two explicitly.
    std::unique_ptr<ManualClock> clock;
    QByteArray reply;

    // An empty body stands for the fixture, which has two rows and a total of 51.
    DeviceInstallationsPage *open(const QByteArray &body = {})
    {
        rig = std::make_unique<AdminPageRig>();
        clock = std::make_unique<ManualClock>();
        // The zone is set before the page exists, so the first request already carries it and the
        // row times are converted to it.
        auth::SessionProfile profile = rig->f->context->session.profile();
        profile.timezone = QStringLiteral("Asia/Kuala_Lumpur");
        rig->f->context->session.setProfile(profile);
        reply = body.isEmpty() ? FakeBackend::fixture(QStringLiteral("platform_admin/device_installations.json")) : body;
        rig->backend().onJson("GET", kDevices, 200, reply);
        auto *page = new DeviceInstallationsPage({rig->f->context->session, rig->f->context->backend,
                                                  [c = clock.get()] { return c->makeTimer(); }});
        rig->push(page);
        // The request is awaited before the loading flag, since a flag that is still false before
        // the load starts would end the wait too early. The lambdas are needed because the macros
        // return without a value.
        [&] { QTRY_COMPARE(rig->backend().countOf(kDevices), 1); }();
        [&] { QTRY_VERIFY(!page->loading()); }();
        pump(20);
        return page;
    }

    // Gives the query strings in the order the requests came, so last() is the newest and the
    // order of the parameters is checked too.
    QStringList queries() const
    {
        QStringList out;
        for (const RecordedRequest &r : rig->backend().requestsTo(kDevices))
            out << r.query.query();
        return out;
    }

    // Waits for the `n`-th request and for its reply to be applied.
    void settle(DeviceInstallationsPage *page, int n)
    {
        // n counts from the opening of the page, so the first action after open() waits for 2.
        QTRY_COMPARE(rig->backend().countOf(kDevices), n);
        QTRY_VERIFY(!page->loading());
        pump(10);
    }

    // Chips of one kind share an object name, so the text picks the one wanted, count included, as
    // in "android: 10". Without a match the result is null.
    QPushButton *chip(DeviceInstallationsPage *page, const char *key, const QString &text)
    {
        for (QPushButton *b : page->findChildren<QPushButton *>(QString::fromLatin1(key)))
            if (b->isVisibleTo(page) && b->text() == text)
                return b;
        return nullptr;
    }

private Q_SLOTS:
    void cleanup()
    {
        // The page goes first, because its timers come from the clock.
        rig.reset();
        clock.reset();
    }

    void rowsChipsAndPaging()
    {
        DeviceInstallationsPage *page = open();
        QCOMPARE(queries(), (QStringList{"page=1&page_size=50&timezone=Asia%2FKuala_Lumpur"}));
        QCOMPARE(shownLabelTexts(page, DeviceInstallationsPage::kRowTitle),
                 (QStringList{"Windows · desktop · Windows Not set", "android · Not set · Android 14"}));
        const QStringList subtitles = shownLabelTexts(page, DeviceInstallationsPage::kRowSubtitle);
        // The times in the user's zone (Kuala Lumpur).
        QCOMPARE(subtitles.at(0), QStringLiteral("App Version: 2.4.0\nFirst Seen: 2026-12-01 09:00:00\nLast Seen: 2026-12-17 08:30:00\n"
                                                 "Linked Accounts (30d): 2\nLinked Users: lee@example.com (Lee), ana@example.com"));
        // In another zone a "Z" and a "+08:00" time move with it.
        const json::Object moved = json::decode(R"({"first_seen_at":"2026-12-01T01:00:00Z","last_seen_at":"2026-12-17T08:30:00+08:00"})")
                                       .as_object();
        // One-letter labels keep the expected text short; the "-" is what a missing value shows.
        const platform_admin::DeviceRowLabels labels{QStringLiteral("-"), QStringLiteral("A"), QStringLiteral("F"),
                                                     QStringLiteral("L"), QStringLiteral("N"), QStringLiteral("U")};
        // New York is five hours behind UTC in December: 01:00Z becomes 20:00 the evening before,
        // and 08:30+08:00 is 00:30Z, which becomes 19:30 on the 16th.
        QVERIFY(platform_admin::deviceInstallationSubtitle(platform_admin::readDeviceInstallation(moved), labels, QStringLiteral("America/New_York"))
                    .startsWith(QStringLiteral("A: -\nF: 2026-11-30 20:00:00\nL: 2026-12-16 19:30:00\n")));
        QCOMPARE(subtitles.at(1), QStringLiteral("App Version: Not set\nFirst Seen: Not set\nLast Seen: Not set\n"
                                                 "Linked Accounts (30d): 0\nLinked Users: Not set"));
        QStringList platforms;
        for (QPushButton *b : page->findChildren<QPushButton *>(QString::fromLatin1(DeviceInstallationsPage::kPlatformChip)))
            if (b->isVisibleTo(page))
                platforms << b->text();
        QCOMPARE(platforms, (QStringList{"android: 10", "windows: 3"}));
        // The total card is the checked one while no filter is set.
        QVERIFY(require<QPushButton>(page, QString::fromLatin1(DeviceInstallationsPage::kTotalCard))->isChecked());
        ui::theme().setMode(ui::ThemeMode::Light);
        pump(20);
        saveScreenshotAndMalay(rig->f->window.get(), QStringLiteral("device_installations_light"));
        ui::theme().setMode(ui::ThemeMode::Dark);
        pump(20);
        saveScreenshot(rig->f->window.get(), QStringLiteral("device_installations_dark"));
        // The theme does not belong to the rig, so cleanup would not undo the dark mode for the
        // tests that follow.
        ui::theme().setMode(ui::ThemeMode::Light);

        // 51 installations: two pages; a reply without `page` keeps the page asked for.
        QVERIFY(isShown(page, QString::fromLatin1(DeviceInstallationsPage::kPaging)));
        auto *previous = require<QToolButton>(page, QString::fromLatin1(DeviceInstallationsPage::kPrevious));
        auto *next = require<QToolButton>(page, QString::fromLatin1(DeviceInstallationsPage::kNext));
        QVERIFY(!previous->isEnabled());
        QVERIFY(next->isEnabled());
        click(next);
        settle(page, 2);
        QCOMPARE(page->page(), 2);
        QCOMPARE(queries().last(), QStringLiteral("page=2&page_size=50&timezone=Asia%2FKuala_Lumpur"));
        // Two pages of 50 cover the 51 installations, so there is nothing after page 2.
        QVERIFY(!next->isEnabled());
        QVERIFY(previous->isEnabled());
        QCOMPARE(require<QLabel>(page, QString::fromLatin1(DeviceInstallationsPage::kPageText))->text(), QStringLiteral("Page 2"));
    }

    void fiftyNeedNoPaging()
    {
        // 50 is the limit: it fills one page exactly, so the paging block stays away. The empty
        // notice follows the rows, not the total, and shows here although the total is 50.
        DeviceInstallationsPage *page = open(R"({"data":[],"total":50})");
        QVERIFY(!isShown(page, QString::fromLatin1(DeviceInstallationsPage::kPaging)));
        QVERIFY(isShown(page, QString::fromLatin1(DeviceInstallationsPage::kEmpty)));
        // Without a summary the block is not shown.
        QVERIFY(!findOrNull<QPushButton>(page, QString::fromLatin1(DeviceInstallationsPage::kTotalCard)));
    }

    void typingSendsOneRequestAfterThePause()
    {
        DeviceInstallationsPage *page = open();
        auto *search = require<QLineEdit>(page, QString::fromLatin1(DeviceInstallationsPage::kSearch));
        search->setText(QStringLiteral("w"));
        clock->advance(100);
        search->setText(QStringLiteral("wi"));
        clock->advance(100);
        search->setText(QStringLiteral("win "));
        // Each change restarts the pause. 499 ms have passed since the first letter but 299 since
        // the last, so no search has been sent yet.
        clock->advance(299);
        pump(20);
        QCOMPARE(rig->backend().countOf(kDevices), 1);
        // Completes the 300 ms. One request goes out for the three changes, with "win " trimmed to
        // win.
        clock->advance(1);
        settle(page, 2);
        QCOMPARE(queries().last(), QStringLiteral("page=1&page_size=50&timezone=Asia%2FKuala_Lumpur&search=win"));
    }

    void newWithinTogglesAndTotalClearsEverything()
    {
        DeviceInstallationsPage *page = open();
        click(require<QPushButton>(page, QString::fromLatin1(DeviceInstallationsPage::kNew24hCard)));
        settle(page, 2);
        QCOMPARE(queries().last(), QStringLiteral("page=1&page_size=50&timezone=Asia%2FKuala_Lumpur&new_within=24h"));
        // A second click on the same card takes the filter off again.
        click(require<QPushButton>(page, QString::fromLatin1(DeviceInstallationsPage::kNew24hCard)));
        settle(page, 3);
        QCOMPARE(queries().last(), QStringLiteral("page=1&page_size=50&timezone=Asia%2FKuala_Lumpur"));

        auto *search = require<QLineEdit>(page, QString::fromLatin1(DeviceInstallationsPage::kSearch));
        search->setText(QStringLiteral("pixel"));
        clock->advance(300);
        settle(page, 4);
        click(chip(page, DeviceInstallationsPage::kPlatformChip, QStringLiteral("android: 10")));
        settle(page, 5);
        // The version and the 7 day card are clicked without a wait between them; each sends its
        // own request, hence the jump from 5 to 7.
        click(chip(page, DeviceInstallationsPage::kVersionChip, QStringLiteral("2.4.0: 80")));
        click(require<QPushButton>(page, QString::fromLatin1(DeviceInstallationsPage::kNew7dCard)));
        settle(page, 7);
        // The filters add up, and each change of filter asks for page 1.
        QCOMPARE(queries().last(),
                 QStringLiteral("page=1&page_size=50&timezone=Asia%2FKuala_Lumpur&search=pixel&platform=android&app_version=2.4.0&new_within=7d"));
        QVERIFY(!require<QPushButton>(page, QString::fromLatin1(DeviceInstallationsPage::kTotalCard))->isChecked());
        click(require<QPushButton>(page, QString::fromLatin1(DeviceInstallationsPage::kTotalCard)));
        settle(page, 8);
        // Emptying the search box must not start the pause again. Well over 300 ms later there are
        // still 8 requests, so the reset sent just one.
        clock->advance(1000);
        pump(50);
        QCOMPARE(rig->backend().countOf(kDevices), 8);
        QCOMPARE(queries().last(), QStringLiteral("page=1&page_size=50&timezone=Asia%2FKuala_Lumpur"));
        QCOMPARE(search->text(), QString());
        QVERIFY(!page->platformFilter());
    }

    // The readers' null and type rules: a field is any value's text trimmed, a count that is
    // null or empty shows 0, a row or a linked user that is not an object counts as nothing, and
    // a summary, list or total of another type makes the reply malformed.
    void replyReader_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("read");  // os version|accounts|users|total card|rows|total, or "throws"
        QTest::newRow("numbers and texts") << QByteArray(R"({"summary":{"total_installations":7.0},
            "data":[{"os_version":14,"linked_accounts_30d":"2","linked_users":[{"email":"a@x.test","name":" A "},3]},"x"],"total":5.0})")
                                           << "14|2|a@x.test (A),|7|2|5";
        // The missing count shows as "-" here because the reader leaves it unset, while the empty
        // summary total reads as 0. The absent total is 0 as well, even with one row.
        QTest::newRow("nulls and blanks") << QByteArray(R"({"summary":{"total_installations":""},
            "data":[{"os_version":"  ","linked_accounts_30d":null,"linked_users":null}]})")
                                          << "|-||0|1|0";
        QTest::newRow("summary not an object") << QByteArray(R"({"summary":[]})") << "throws";
        QTest::newRow("data not a list") << QByteArray(R"({"data":{}})") << "throws";
        // The reply's own total must be a number, although a linked account count inside a row may
        // be a text.
        QTest::newRow("total a text") << QByteArray(R"({"total":"5"})") << "throws";
    }
    void replyReader()
    {
        // This local reply hides the member of the same name, which is used by open().
        QFETCH(QByteArray, reply);
        QFETCH(QString, read);
        const json::Object object = json::decode(reply).as_object();
        if (read == QLatin1String("throws")) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, platform_admin::readDeviceInstallations(object, 1));
            return;
        }
        const platform_admin::DeviceInstallationsReply r = platform_admin::readDeviceInstallations(object, 1);
        // The first row is an object and the summary is present in each data row that gets this
        // far, so both can be read without a check.
        const platform_admin::DeviceInstallation d = *r.rows.at(0);
        QCOMPARE(QStringList({d.osVersion, d.linkedAccounts.value_or(QStringLiteral("-")), d.linkedUsers.join(u','), r.summary->total,
                              QString::number(r.rows.size()), QString::number(r.total)})
                     .join(u'|'),
                 read);
    }

    void failureKeepsTheRows()
    {
        DeviceInstallationsPage *page = open();
        // The status is 200 and the list has the wrong type, so the failure comes from reading the
        // reply, not from the request.
        rig->backend().onJson("GET", kDevices, 200, R"({"data":{"not":"a list"}})");
        run(page->loadDeviceInstallations());
        QTRY_VERIFY(!rig->snackTexts().isEmpty());
        QVERIFY(rig->snackTexts().first().startsWith(QStringLiteral("Error fetching device installations: ")));
        // The two rows and the total of 51 are those of the first load: a failed reload replaces
        // neither.
        QCOMPARE(shownLabelTexts(page, DeviceInstallationsPage::kRowTitle).size(), 2);
        QCOMPARE(page->total(), 51);
    }
};

// The class uses Q_OBJECT in a .cpp file, so its .moc file has to be included after it.
QV_TEST_CLASS(DeviceInstallationsTest)
#include "device_installations_test.moc"
