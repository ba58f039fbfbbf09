/*
 * Drives the app store info screen against a fake backend and checks both what it shows and the
 * exact bytes it saves. The rig signs in as OWNER, registers the GET reply, opens the screen and
 * waits for loading to end; the tests then edit fields found by object name and press save. Load
 * and save share one path, so a finished save shows as a request count of two. The PUT reply has
 * to be registered before the click that triggers it.
 */
#include "company_access_rig.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "company/setup/app_store_info_screen.h"
#include "ui/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace testsupport;

namespace {

const QString kStorePath = QStringLiteral("/company/app-store-info");

// The empty app_name brings the fallback to default_app_name into play. "xx" is listed but has no
// listing, while "zh" has a listing but is not among the languages, so it must not turn up in the
// saved body.
const QByteArray kStoreReply = R"({"app_name":"","default_app_name":"Acme Trading","app_id":"com.acme.trading","ready":false,)"
                               R"("default_language":"ms","languages":["en","ms","xx"],)"
                               R"("listings":{"ms":{"app_name":"Acme MY","short_description":"Isyarat"},"zh":{"app_name":"unlisted"}}})";

QString key(const char *prefix, const char *code) { return QString::fromLatin1(prefix) + QString::fromLatin1(code); }

} // namespace

class AppStoreInfoTest : public QObject {
    Q_OBJECT

    struct Rig : CompanyAccessRig {
        // Null until start() has run; texts() and the tests need it set.
        company::AppStoreInfoScreen *screen = nullptr;
        void start(int status, const QByteArray &reply)
        {
            prepare(QStringLiteral("OWNER"));
            backend().onJson("GET", kStorePath, status, reply);
            screen = open(new company::AppStoreInfoScreen({session(), client()}), QStringLiteral("app-store-info"));
            // The result of the wait is not looked at here, so the tests check loading()
            // themselves before they rely on the screen.
            QTest::qWaitFor([this] { return !screen->loading(); }, 10000);
        }
        // Gathers the label texts below the named widget, so a test can look for a sentence
        // without knowing which label carries it.
        QStringList texts(const QString &under)
        {
            QStringList all;
            for (QLabel *label : require<QWidget>(screen, under)->findChildren<QLabel *>())
                all << label->text();
            return all;
        }
    };

private Q_SLOTS:
    void sectionsFallbackAndATrimmedSave()
    {
        using S = company::AppStoreInfoScreen;
        Rig r;
        r.start(200, kStoreReply);
        QVERIFY(!r.screen->loading());
        QCOMPARE(r.screen->languages(), (QStringList{"en", "ms", "xx"}));
        QVERIFY(r.texts(QString::fromLatin1(S::kStatus)).contains(
            QStringLiteral("Not ready for the store yet: fill in the short and full description in the default language.")));
        QCOMPARE(require<QLabel>(r.screen, S::kAppId)->text(), QStringLiteral("App ID: com.acme.trading"));
        QVERIFY(r.texts(key(S::kSectionPrefix, "ms")).contains(QStringLiteral("Bahasa Malaysia (default)")));
        // A code outside the table is headed "English".
        QVERIFY(r.texts(key(S::kSectionPrefix, "xx")).contains(QStringLiteral("English")));
        QCOMPARE(require<QLineEdit>(r.screen, key(S::kNamePrefix, "ms"))->text(), QStringLiteral("Acme MY"));
        // With the main name empty, the help text names the default app name from the reply.
        QCOMPARE(require<QLabel>(r.screen, key(S::kNameHelpPrefix, "en"))->text(),
                 QString::fromUtf8("Optional. Leave empty to use \u201CAcme Trading\u201D."));
        // The fallback follows the main name as it is typed.
        auto *name = require<QLineEdit>(r.screen, S::kName);
        // Typing and hasFocus() depend on an active window, so it is activated before the focus is
        // set.
        QVERIFY(activateWindowOf(name));
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral(" Acme App "));
        // The typed text " Acme App " has blanks at both ends; the fallback shows it trimmed.
        QCOMPARE(require<QLabel>(r.screen, key(S::kNameHelpPrefix, "en"))->text(), QString::fromUtf8("Optional. Leave empty to use \u201CAcme App\u201D."));
        QCOMPARE(require<QLineEdit>(r.screen, key(S::kNamePrefix, "xx"))->placeholderText(), QStringLiteral("Acme App"));
        // Updating the help texts and placeholders must not take the focus from the field being
        // typed in.
        QVERIFY(name->hasFocus());
        QTest::keyClicks(require<QLineEdit>(r.screen, key(S::kShortPrefix, "en")), QStringLiteral("  Signals  "));
        require<QPlainTextEdit>(r.screen, key(S::kFullPrefix, "en"))->setPlainText(QStringLiteral("\n Every signal \n"));
        // This reply has neither "xx" nor app_id, so that section and the ID label must be gone
        // once the save is done.
        r.backend().onJson("PUT", kStorePath, 200,
                           R"({"app_name":"Acme App","default_app_name":"Acme Trading","ready":true,"default_language":"ms",)"
                           R"("languages":["en","ms"],"listings":{"en":{"short_description":"Signals"}}})");
        click(require<QPushButton>(r.screen, S::kSave));
        QTRY_COMPARE(r.backend().countOf(kStorePath), 2);
        const RecordedRequest put = r.backend().requestsTo(kStorePath).last();
        QCOMPARE(put.method, QByteArray("PUT"));
        // Compared as bytes, so the order of the keys counts too. Listings follow the languages of
        // the loaded reply, with all three fields sent even when empty, and "  Signals  " goes out
        // as "Signals".
        QCOMPARE(put.body, QByteArray(R"({"app_name":"Acme App","listings":{"en":{"app_name":"","short_description":"Signals","full_description":"Every signal"},)"
                                      R"("ms":{"app_name":"Acme MY","short_description":"Isyarat","full_description":""},)"
                                      R"("xx":{"app_name":"","short_description":"","full_description":""}}})"));
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("App store info saved.")});
        // The form shows what the backend stored, ready included.
        QTRY_VERIFY(r.texts(QString::fromLatin1(S::kStatus)).contains(
            QStringLiteral("Ready for the store: the name and both descriptions in the default language are filled in.")));
        QVERIFY(!findOrNull(r.screen, key(S::kSectionPrefix, "xx")));
        QVERIFY(!findOrNull(r.screen, S::kAppId));
        ui::theme().setMode(ui::ThemeMode::Light);
        QTRY_VERIFY(isShown(r.screen, key(S::kSectionPrefix, "ms")));
        // The notice of the save is cleared and events are pumped so that it does not cover the
        // screenshot.
        r.messenger->clearSnackBars();
        pump(50);
        saveScreenshot(r.window(), QStringLiteral("app_store_info"));
    }

    void withoutLanguagesOrAfterAFailedLoad_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("notices");
        // "ready" is the text "true" here, not a boolean, and there is no languages key at all.
        QTest::newRow("no languages") << 200 << QByteArray(R"({"app_name":"Acme","ready":"true"})") << 0;
        QTest::newRow("failed load") << 500 << QByteArray(R"({"detail":"boom"})") << 1;
    }
    void withoutLanguagesOrAfterAFailedLoad()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(int, notices);
        using S = company::AppStoreInfoScreen;
        Rig r;
        r.start(status, reply);
        QVERIFY(!r.screen->loading());
        QVERIFY(r.screen->languages().isEmpty());
        // Ready only from a JSON true.
        QVERIFY(!r.screen->ready());
        // The failed load gives one notice, the good one none; in both cases the form can still be
        // saved.
        QTRY_COMPARE(r.messages().size(), notices);
        r.backend().onJson("PUT", kStorePath, 200, R"({"app_name":""})");
        click(require<QPushButton>(r.screen, S::kSave));
        QTRY_COMPARE(r.backend().countOf(kStorePath), 2);
        // After the good load the field holds "Acme", which goes out unchanged; after the 500 it
        // is empty. Without languages, listings is sent as an empty object rather than left out.
        const QByteArray name = status == 200 ? QByteArray("Acme") : QByteArray();
        QCOMPARE(r.backend().requestsTo(kStorePath).last().body, QByteArray("{\"app_name\":\"") + name + "\",\"listings\":{}}");
    }
};

QV_TEST_CLASS(AppStoreInfoTest)
#include "app_store_info_test.moc"
