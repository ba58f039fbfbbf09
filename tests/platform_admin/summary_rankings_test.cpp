/*
 * Checks a page with one slider that sets how many summary entries are shown per side. open() puts
 * the page in a navigator over a fake backend and waits until the stored value is read; the tests
 * then move the slider, press save and look at the request, the label and the snack bar. Reading
 * goes to a public path without a token, saving goes to an admin path with one. The fixture is
 * rebuilt by open() and dropped after each run, and the widgets go with it.
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "platform_admin/summary_rankings_page.h"
#include "shell/app_context.h"
#include "ui/async.h"
#include "ui/messenger.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

using namespace testsupport;
using platform_admin::SummaryRankingsPage;

namespace {
// Reads and writes use different paths, so a test can count the saves without counting the initial
// load.
const QString kPublicSettings = QStringLiteral("/app-display-settings");
const QString kAdminSettings = QStringLiteral("/admin/app-display-settings");
} // namespace

class SummaryRankingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    // Not owned here: adding it to the window's layout makes it a child of the window, so it goes
    // when the fixture is reset. It is valid from open() until cleanup().
    ui::Navigator *navigator = nullptr;
    ui::Messenger *messenger = nullptr;

    // Shows the page with the given settings reply and returns it once loaded. With withToken
    // false the profile is still an admin's, so the token alone makes the difference in the test
    // that uses it.
    SummaryRankingsPage *open(const QByteArray &reply, bool withToken = true)
    {
        f = std::make_unique<ScreenFixture>();
        navigator = new ui::Navigator;
        f->window->layout()->addWidget(navigator);
        // A plain page goes in first, so the page under test is not the bottom of the stack.
        navigator->push(new QWidget, QStringLiteral("home"));
        messenger = new ui::Messenger(f->window.get());
        if (withToken)
            f->context->session.setToken(QStringLiteral("tk-admin"));
        auth::SessionProfile profile;
        profile.isAdmin = true;
        f->context->session.setProfile(profile);
        // Registered before the page is pushed, so the answer is ready whenever the page starts to
        // load.
        f->backend.onJson("GET", kPublicSettings, 200, reply);
        auto *page = new SummaryRankingsPage({f->context->session, f->context->backend});
        navigator->push(page, QStringLiteral("summary-rankings"));
        // The lambda takes the bare return that QTRY_VERIFY makes on failure, which this function,
        // returning a pointer, could not contain.
        [&] { QTRY_VERIFY(!page->loading()); }();
        return page;
    }

private Q_SLOTS:
    void cleanup() { f.reset(); }

    // Numbers are held to 3 to 50, so 2 shows 3 and 80 shows 50. What is not a number gives 10,
    // even the text "20".
    void storedValueIsClamped_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("shown");
        QTest::newRow("2") << QByteArray("{\"summary_top_limit\":2}") << 3;
        QTest::newRow("80") << QByteArray("{\"summary_top_limit\":80}") << 50;
        QTest::newRow("24") << QByteArray("{\"summary_top_limit\":24,\"announcement_ticker_speed\":40}") << 24;
        QTest::newRow("text") << QByteArray("{\"summary_top_limit\":\"20\"}") << 10;
        QTest::newRow("missing") << QByteArray("{}") << 10;
        QTest::newRow("null") << QByteArray("{\"summary_top_limit\":null}") << 10;
    }
    void storedValueIsClamped()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, shown);
        SummaryRankingsPage *page = open(reply);
        // The session does hold a token here, so an empty header shows that the page leaves it out
        // on purpose for this path.
        QVERIFY(f->backend.requestsTo(kPublicSettings).first().header("Authorization").isEmpty());
        QCOMPARE(require<QSlider>(page, QString::fromLatin1(SummaryRankingsPage::kSlider))->value(), shown);
        QCOMPARE(require<QLabel>(page, QString::fromLatin1(SummaryRankingsPage::kValue))->text(),
                 QString::number(shown) + " per side");
    }

    void saveSendsTheWholeNumberOfThatMoment()
    {
        SummaryRankingsPage *page = open("{\"summary_top_limit\":12}");
        f->backend.on("PUT", kAdminSettings, FakeResponse{200, {}, "{}", 300});
        // Created before the first save, so that no message is missed. The counts below run on: 1
        // after the accepted save, 2 after the refused one.
        QSignalSpy shown(messenger, &ui::Messenger::snackBarShown);
        auto *slider = require<QSlider>(page, QString::fromLatin1(SummaryRankingsPage::kSlider));
        slider->setValue(17);
        click(require<QPushButton>(page, QString::fromLatin1(SummaryRankingsPage::kSave)));
        QVERIFY(page->saving());
        QVERIFY(!require<QPushButton>(page, QString::fromLatin1(SummaryRankingsPage::kSave))->isEnabled());
        // Still usable while the save runs; the value sent stays the one of the tap.
        QVERIFY(slider->isEnabled());
        // Moves the slider between the tap and the reply. The body must still say 17, and the
        // reply must not set the slider back: topLimit() is 30 afterwards.
        slider->setValue(30);
        QTRY_VERIFY(!page->saving());
        const RecordedRequest put = f->backend.requestsTo(kAdminSettings).first();
        QCOMPARE(put.body, QByteArray("{\"summary_top_limit\":17}"));
        QCOMPARE(put.header("Authorization"), QByteArray("Bearer tk-admin"));
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(shown.first().first().toString(), QStringLiteral("Summary rankings saved"));
        QCOMPARE(page->topLimit(), 30.0);
        pump(20);
        saveScreenshotAndMalay(f->window.get(), QStringLiteral("summary_rankings"));
        // A refused save keeps the value and shows the error.
        f->backend.on("PUT", kAdminSettings, FakeResponse::json(403, "{\"error\":{\"code\":\"administrator_access_required\"}}"));
        click(require<QPushButton>(page, QString::fromLatin1(SummaryRankingsPage::kSave)));
        QTRY_COMPARE(shown.count(), 2);
        QCOMPARE(shown.last().first().toString(), QStringLiteral("Error Administrator access required"));
        QCOMPARE(page->topLimit(), 30.0);
    }

    void withoutTokenSaveSendsNothing()
    {
        SummaryRankingsPage *page = open("{}", false);
        click(require<QPushButton>(page, QString::fromLatin1(SummaryRankingsPage::kSave)));
        // Gives a wrongly started request time to reach the backend; a count taken right after the
        // click could be 0 too early.
        pump(50);
        QCOMPARE(f->backend.countOf(kAdminSettings), 0);
    }
};

QV_TEST_CLASS(SummaryRankingsTest)
#include "summary_rankings_test.moc"
