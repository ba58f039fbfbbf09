/*
 * Runs the announcements screen in its two scopes, platform admin and company, and checks the
 * paths, tokens, list rows, ticker speed, publishing and switching. open() is the common entry: it
 * sets the scope, registers the list and settings replies, pushes the screen and waits for both
 * reads. The path helpers build on that scope, so they give the right address only after open().
 * Replies to later writes are registered by each test before it triggers them.
 */
#include "support/admin_page_rig.h"
#include "support/test_registry.h"

#include "company/announcements/announcements_api.h"
#include "company/announcements/announcements_page.h"
#include "ui/async.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>

using namespace testsupport;
using company::AnnouncementsScreen;

namespace {

// Four elements that give three rows: the string is no object and gets none. The second object has
// a text id, which still shows but cannot be switched, and a 1 in place of JSON true, which reads
// as off.
const QByteArray kAnnouncementsList =
    R"(["not an object",
        {"id": 1, "message": "Funding rates reset at 16:00 UTC", "is_enabled": true, "author": "desk"},
        {"id": "2", "message": "Maintenance on Sunday", "is_enabled": 1},
        {"id": 3, "message": "New coins listed", "is_enabled": false}])";

} // namespace

// Holds at most one rig at a time: open() makes it and cleanup() drops it, so a screen pointer
// from open() is valid only within its own test.
class AnnouncementsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminPageRig> rig;
    QString scope;  // "admin" or "company"

    QString listPath() const { return "/" + scope + "/announcements"; }
    // A company reads and saves its speed at one path. The admin scope reads the public path and
    // saves to another one under /admin.
    QString settingsRead() const { return scope == "company" ? "/company/announcement-settings" : "/app-display-settings"; }
    QString settingsSave() const { return scope == "company" ? "/company/announcement-settings" : "/admin/app-display-settings"; }

    // An empty settings array stands for a failed settings read and is answered with 500. A
    // listStatus other than 200 is sent with an empty object in place of the list.
    AnnouncementsScreen *open(bool company, const QByteArray &settings = R"({"announcement_ticker_speed":42})",
                              int listStatus = 200)
    {
        scope = company ? "company" : "admin";
        rig = std::make_unique<AdminPageRig>(!company);
        if (company) {
            // The workspace has to be in the session before the screen is built below, because the
            // screen is given that session when it is constructed.
            auth::Workspace workspace;
            workspace.tenantId = 4;
            workspace.tenantType = QStringLiteral("COMPANY");
            workspace.tenantRole = QStringLiteral("OWNER");
            rig->f->context->session.setWorkspace(workspace);
        }
        rig->backend().onJson("GET", listPath(), listStatus, listStatus == 200 ? kAnnouncementsList : QByteArray("{}"));
        rig->backend().onJson("GET", settingsRead(), settings.isEmpty() ? 500 : 200, settings.isEmpty() ? "{}" : settings);
        auto *screen = new AnnouncementsScreen({rig->f->context->session, rig->f->context->backend});
        rig->push(screen);
        // QTRY_VERIFY returns without a value when it fails, which does not compile in a function
        // that returns a pointer. Inside the lambda it leaves only the lambda, and open() goes on
        // to return the screen.
        [&] { QTRY_VERIFY(!screen->listLoading() && !screen->settingsLoading()); }();
        pump(20);
        return screen;
    }

    static QStringList rowTexts(QWidget *screen) { return shownLabelTexts(screen, AnnouncementsScreen::kRowMessage); }

private Q_SLOTS:
    // Qt Test calls this after each test function and after each data row, so every row starts
    // without the previous window and its recorded requests.
    void cleanup() { rig.reset(); }

    void bothScopesReadAndSaveTheirOwnSettings_data()
    {
        QTest::addColumn<bool>("company");
        QTest::newRow("admin") << false;
        QTest::newRow("company") << true;
    }
    void bothScopesReadAndSaveTheirOwnSettings()
    {
        QFETCH(bool, company);
        AnnouncementsScreen *screen = open(company);
        // The platform's value is the public one, read without a token.
        QCOMPARE(rig->backend().requestsTo(settingsRead()).first().header("Authorization").isEmpty(), !company);
        QCOMPARE(rig->backend().requestsTo(listPath()).first().header("Authorization"), QByteArray("Bearer tk-admin"));
        QCOMPARE(rowTexts(screen), (QStringList{"Funding rates reset at 16:00 UTC", "Maintenance on Sunday", "New coins listed"}));
        QCOMPARE(require<QLabel>(screen, QString::fromLatin1(AnnouncementsScreen::kSpeedText))->text(), QStringLiteral("42 px/sec"));
        saveScreenshot(rig->f->window.get(), "announcements_" + scope);
        rig->backend().onJson("PUT", settingsSave(), 200, "{}");
        click(require<QPushButton>(screen, QString::fromLatin1(AnnouncementsScreen::kSaveSpeed)));
        // In the company scope the first GET already counts on this path, so there the wait rests
        // on savingSpeed. In the admin scope the save has a path of its own.
        QTRY_VERIFY(!screen->savingSpeed() && rig->backend().countOf(settingsSave()) >= 1);
        // last() skips the GET that the company scope sent to the same path; the check of the
        // method confirms it.
        const RecordedRequest put = rig->backend().requestsTo(settingsSave()).last();
        QCOMPARE(put.method, QByteArray("PUT"));
        QCOMPARE(put.body, QByteArray(R"({"announcement_ticker_speed":42})"));
        QTRY_VERIFY(rig->snackTexts().contains(QStringLiteral("Announcement ticker speed saved successfully.")));
    }

    // Numbers are held between 5 and 200, so 3 shows as 5 and 500 as 200. Anything that is not a
    // JSON number counts as missing and gives 40, even the string "90". The empty array makes the
    // read fail, which also gives 40 but adds an error message.
    void speedIsClamped_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("snacks");
        QTest::newRow("3") << QByteArray(R"({"announcement_ticker_speed":3})") << "5 px/sec" << QStringList();
        QTest::newRow("500") << QByteArray(R"({"announcement_ticker_speed":500})") << "200 px/sec" << QStringList();
        QTest::newRow("text") << QByteArray(R"({"announcement_ticker_speed":"90"})") << "40 px/sec" << QStringList();
        QTest::newRow("missing") << QByteArray("{}") << "40 px/sec" << QStringList();
        QTest::newRow("failed") << QByteArray() << "40 px/sec" << QStringList{"Error: Something went wrong. Please try again."};
    }
    void speedIsClamped()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, shown);
        QFETCH(QStringList, snacks);
        AnnouncementsScreen *screen = open(false, settings);
        QVERIFY(isShown(screen, QString::fromLatin1(AnnouncementsScreen::kSlider)));
        QCOMPARE(require<QLabel>(screen, QString::fromLatin1(AnnouncementsScreen::kSpeedText))->text(), shown);
        // The error may appear a little after loading ends, so it is waited for; the line below
        // then also covers the rows that expect no message.
        if (!snacks.isEmpty())
            QTRY_COMPARE(rig->snackTexts().size(), 1);
        QCOMPARE(rig->snackTexts().isEmpty(), snacks.isEmpty());
    }

    // An element of the list as the screen reads it: only an object shows; the id only as an
    // integer, the message only as a string, the switch only for JSON true.
    void elementsReadAsRecords_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<qint64>("id");  // -1 for none
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("complete") << QByteArray(R"({"id":4,"message":"Hi","is_enabled":true})") << true << qint64(4) << "Hi" << true;
        QTest::newRow("texts") << QByteArray(R"({"id":"4","message":7,"is_enabled":"true"})") << true << qint64(-1) << "" << false;
        QTest::newRow("nulls") << QByteArray(R"({"id":null,"message":null,"is_enabled":null})") << true << qint64(-1) << "" << false;
        // The inner quotes belong to the data: this is valid JSON holding a string, not an object.
        QTest::newRow("no object") << QByteArray(R"("Hi")") << false << qint64(-1) << "" << false;
    }
    // Calls the reader directly, without a screen or a rig.
    void elementsReadAsRecords()
    {
        QFETCH(QByteArray, element);
        const company::Announcement read = company::readAnnouncement(json::decode(element));
        QTEST(read.isObject, "shown");
        // An absent id is mapped to -1 so that it can be compared with a plain integer column.
        QTEST(read.id.value_or(-1), "id");
        QTEST(read.message, "message");
        QTEST(read.enabled, "enabled");
    }

    // A moved slider goes to the nearest multiple of five: 43 / 5 is 8.6, rounded to 9, which
    // gives 45. A loaded speed is not snapped, as the 42 px/sec shown after opening proves in the
    // test of both scopes.
    void movingTheSliderSnapsToFive()
    {
        AnnouncementsScreen *screen = open(false);
        require<QSlider>(screen, QString::fromLatin1(AnnouncementsScreen::kSlider))->setValue(43);
        QCOMPARE(screen->tickerSpeed(), 45.0);
        QCOMPARE(require<QLabel>(screen, QString::fromLatin1(AnnouncementsScreen::kSpeedText))->text(), QStringLiteral("45 px/sec"));
    }

    // For a company a 404 on the list means that there are no announcements, so the screen stays
    // empty and reports no error.
    void companyListAnswering404IsEmpty()
    {
        AnnouncementsScreen *screen = open(true, R"({"announcement_ticker_speed":60})", 404);
        QVERIFY(screen->announcements().empty());
        QVERIFY(rowTexts(screen).isEmpty());
        QVERIFY(rig->snackTexts().isEmpty());
    }

    void publishingTrimsAndPutsTheNewOneFirst()
    {
        AnnouncementsScreen *screen = open(false);
        auto *field = require<QPlainTextEdit>(screen, QString::fromLatin1(AnnouncementsScreen::kMessage));
        auto *share = require<QPushButton>(screen, QString::fromLatin1(AnnouncementsScreen::kShare));
        // Only white space, so nothing is left after trimming and the message is refused before a
        // request is made.
        field->setPlainText(QStringLiteral("   \n "));
        click(share);
        QTRY_COMPARE(rig->snackTexts().value(0), QStringLiteral("Announcement message is required"));
        // The one request counted here is the GET from open(); publishing posts to the same path.
        QCOMPARE(rig->backend().countOf(listPath()), 1);
        // One registration serves both clicks below: the first POST gets the 201, the second the
        // 400.
        rig->backend().onSequence("POST", listPath(),
                                  {FakeResponse::json(201, R"({"id":9,"message":"Desk closes early","is_enabled":true})"),
                                   FakeResponse::json(400, R"({"error":{"code":"announcement_message_required"}})")});
        field->setPlainText(QStringLiteral("  Desk closes early \n"));
        click(share);
        QTRY_VERIFY(rig->snackTexts().contains(QStringLiteral("Announcement shared")));
        QCOMPARE(rig->backend().requestsTo(listPath()).last().body, QByteArray(R"({"message":"Desk closes early"})"));
        // The registered list never contains this message, so the top row can only come from the
        // reply to the POST.
        QCOMPARE(rowTexts(screen).value(0), QStringLiteral("Desk closes early"));
        QCOMPARE(field->toPlainText(), QString());
        field->setPlainText(QStringLiteral("Second"));
        click(share);
        QTRY_VERIFY(rig->snackTexts().contains(QStringLiteral("Error sharing announcement: Announcement message is required")));
        // The field is cleared after a success only; a refused text stays so that the user can
        // correct it and try again.
        QCOMPARE(field->toPlainText(), QStringLiteral("Second"));
        QVERIFY(!screen->publishing());
    }

    void switchReplacesByIntegerId()
    {
        AnnouncementsScreen *screen = open(false);
        rig->backend().onJson("PUT", listPath() + "/1/enabled", 200, R"({"id":1,"message":"Funding rates moved","is_enabled":false})");
        rig->backend().onJson("PUT", listPath() + "/3/enabled", 404, R"({"error":{"code":"announcement_not_found"}})");
        // Index 1 holds id 1, because the string at the head of the list keeps its place in
        // announcements() although it has no row. The object with the text id is therefore at
        // index 2.
        run(screen->switchAnnouncement(screen->announcements().at(1), false));
        QCOMPARE(rig->backend().requestsTo(listPath() + "/1/enabled").first().body, QByteArray(R"({"is_enabled":false})"));
        pump(20);
        // The reply carries a different message as well, which shows that the whole element is
        // replaced and not just its switch.
        QCOMPARE(rowTexts(screen).value(0), QStringLiteral("Funding rates moved"));
        // A text id cannot be switched: nothing is sent.
        const size_t before = rig->backend().requests().size();
        run(screen->switchAnnouncement(screen->announcements().at(2), true));
        QCOMPARE(rig->backend().requests().size(), before);
        // The switch keeps the stored state until the reply.
        QList<QCheckBox *> switches = screen->findChildren<QCheckBox *>(QString::fromLatin1(AnnouncementsScreen::kRowSwitch));
        // The row switches share one object name, so the right one is found by its accessible
        // name, which is the message of its row.
        QCheckBox *third = nullptr;
        for (QCheckBox *s : switches)
            if (s->accessibleName() == QLatin1String("New coins listed"))
                third = s;
        QVERIFY(third);
        click(third);
        // A click on a check box normally toggles it at once. Finding it still off right
        // afterwards shows that the screen holds the stored state while the request is under way.
        QVERIFY(!third->isChecked());
        QTRY_VERIFY(rig->snackTexts().contains(QStringLiteral("Error updating announcement: Announcement not found")));
    }
};

QV_TEST_CLASS(AnnouncementsTest)
#include "announcements_test.moc"
