/*
 * Checks a device-risk reply from JSON text to widgets. The table-driven tests pass literal JSON
 * through the read functions and compare the resulting labels, rows, event lines and defaults.
 * Further tests run DeviceRiskState and CompanyUsersApi against a fake backend, and the last ones
 * open DeviceRiskScreen in a rig and work it by mouse and keyboard. A reply has to be registered
 * on the fake backend before the load that fetches it, and screen loads are awaited by request
 * count together with the loading flag.
 */
#include "users_screen_rig.h"
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "company/users/company_users_api.h"
#include "company/users/device_risk_screen.h"
#include "company/users/device_risk_state.h"
#include "company/users/device_risk_types.h"
#include "core/json.h"
#include "l10n/catalogue.h"
#include "platform/test_doubles.h"
#include "shell/app_context.h"

#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "ui/theme.h"
#include "ui/widgets/section_error_card.h"
#include "ui/widgets/tappable_row.h"

using namespace testsupport;

using Rows = QList<QPair<QString, QString>>;

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds. The
// column names and types there must match what the test slot fetches, or the fetch fails at run
// time. Expected texts are the English ones, so the catalogue is looked up once for the class.
class DeviceRiskTest : public QObject {
    Q_OBJECT
    const l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");

private Q_SLOTS:
    void levelsAreUpperCasedFirst_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("colour");
        // Critical and no-risk levels take the two colours the caller passes in, while low, medium
        // and high have fixed ones. The same two values are repeated in the call of the test slot,
        // so change both places together.
        const QColor error(0xB3, 0x26, 0x1E), outline(0x79, 0x74, 0x7E);
        QTest::newRow("low") << "low" << "Low Risk" << QColor(0x21, 0x96, 0xF3);
        QTest::newRow("Medium") << "Medium" << "Medium Risk" << QColor(0xFF, 0x8F, 0x00);
        QTest::newRow("high") << "high" << "High Risk" << QColor(0xFF, 0x57, 0x22);
        QTest::newRow("critical") << "CRITICAL" << "Critical Risk" << error;
        QTest::newRow("none") << "none" << "No Risk Detected" << outline;
        // A level outside the known set gets the label and colour of no risk, not those of the
        // highest level.
        QTest::newRow("unknown") << "SEVERE" << "No Risk Detected" << outline;
    }
    void levelsAreUpperCasedFirst()
    {
        QFETCH(QString, level);
        QFETCH(QString, label);
        QFETCH(QColor, colour);
        QCOMPARE(company::deviceRiskLabel(*en, level), label);
        QCOMPARE(company::deviceRiskColor(level, QColor(0xB3, 0x26, 0x1E), QColor(0x79, 0x74, 0x7E)), colour);
    }

    void infoRowsLeaveEmptyValuesOut_data()
    {
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<Rows>("rows");
        // A platform of spaces only counts as empty and gives no row. The browser row needs just
        // one of its two parts: with an empty name and version 121 it reads "121", without a
        // leading space.
        QTest::newRow("Windows without version")
            << QByteArray(R"({"os_name":"Windows","platform":"   ","browser_name":"","browser_version":"121"})")
            << Rows{{"Operating System", "Windows"}, {"Browser", "121"}};
        // The build is a JSON number here and a text in the next row; both print as 57.
        QTest::newRow("version and build") << QByteArray(R"({"app_version":"2.4.1","app_build":57})")
                                           << Rows{{"App Version", "2.4.1 (57)"}};
        QTest::newRow("build without version") << QByteArray(R"({"app_build":"57"})") << Rows{{"App Version", "(57)"}};
        QTest::newRow("version without build") << QByteArray(R"({"app_version":"2.4.1","app_build":null})")
                                               << Rows{{"App Version", "2.4.1"}};
        // The keys stand in the reverse of the expected order, so the row order must come from the
        // function and not from the reply. "F" and "L" are not times and pass through unchanged,
        // and " desktop " loses its outer spaces.
        QTest::newRow("all in order")
            << QByteArray(R"({"last_seen_at":"L","first_seen_at":"F","browser_name":"Edge","device_model":"M","os_version":"11",)"
                          R"("os_name":"Windows","device_type":"pc","platform":" desktop "})")
            << Rows{{"Platform", "desktop"}, {"Device Type", "pc"}, {"Operating System", "Windows 11"},
                    {"Device Model", "M"}, {"Browser", "Edge"}, {"First Seen", "F"}, {"Last Seen", "L"}};
        // The times in the user's zone (New York here), whatever form the backend wrote them in.
        QTest::newRow("times in the user's zone")
            << QByteArray(R"({"first_seen_at":"2024-03-01T09:00:00Z","last_seen_at":"2024-03-05T17:00:00+08:00"})")
            << Rows{{"First Seen", "2024-03-01 04:00:00"}, {"Last Seen", "2024-03-05 04:00:00"}};
    }
    void infoRowsLeaveEmptyValuesOut()
    {
        QFETCH(QByteArray, device);
        QFETCH(Rows, rows);
        QTemporaryDir dir;  // zone names are checked through the platform's zone list
        // The doubles must be in place before the rows are built, because the zone name is checked
        // through them. Locals are destroyed in reverse order, so the guard declared below
        // uninstalls them before the temporary directory goes away.
        const platform::TestDoubles doubles = platform::installTestDoubles(dir.filePath(QStringLiteral("prefs.json")));
        Q_UNUSED(doubles);
        const auto uninstall = qScopeGuard([] { platform::uninstallAll(); });
        // New York is five hours behind UTC in early March, so 09:00Z becomes 04:00. 17:00+08:00
        // is 09:00Z as well and gives 04:00 too.
        QCOMPARE(company::deviceInfoRows(*en, company::readDeviceRiskDevice(json::decode(device).as_object()), QStringLiteral("America/New_York")), rows);
    }

    void eventsReadTheirCodes_data()
    {
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("lines");
        // Flags are matched exactly and an unmatched one is shown as its raw code, so the
        // lower-case spelling of a flag stays untranslated. The risk level ignores case: "medium"
        // still gives Medium Risk. 09:00Z is 17:00 in Kuala Lumpur, eight hours ahead.
        QTest::newRow("known type and flags, unknown and lower-case flag")
            << QByteArray(R"({"event_type":"ACCOUNT_REGISTERED","risk_level":"medium","risk_score":37.5,"created_at":"2024-03-01T09:00:00Z",)"
                          R"("ip_address":"203.0.113.7","risk_flags":["REGISTRATION_BURST_SAME_IP_24H","NEW_FLAG","multiple_accounts_same_ip_24h"]})")
            << "Account registered · Medium Risk (37.5)"
            << QStringList{"2024-03-01 17:00:00", "IP Address: 203.0.113.7", "Ten or more accounts were registered from this IP within 24 hours.",
                           "NEW_FLAG", "multiple_accounts_same_ip_24h"};
        // Missing members do not drop the event: the title keeps its separator after an empty type
        // and the score falls back to 0. Flags given as a text instead of a list add no line, and
        // neither does an empty address.
        QTest::newRow("event without type") << QByteArray(R"({"ip_address":"","risk_flags":"x"})") << " · No Risk Detected (0)"
                                            << QStringList{};
        QTest::newRow("unknown type as it is") << QByteArray(R"({"event_type":"login_succeeded","risk_level":"LOW","risk_score":2})")
                                               << "login_succeeded · Low Risk (2)" << QStringList{};
    }
    void eventsReadTheirCodes()
    {
        QFETCH(QByteArray, event);
        QFETCH(QString, title);
        QFETCH(QStringList, lines);
        const company::DeviceRiskEvent object = company::readDeviceRiskEvent(json::decode(event).as_object());
        // The title takes no zone, so it can be checked before the platform doubles exist; the
        // lines further down format a time and need them.
        QCOMPARE(company::deviceEventTitle(*en, object), title);
        QTemporaryDir dir;  // zone names are checked through the platform's zone list
        const platform::TestDoubles doubles = platform::installTestDoubles(dir.filePath(QStringLiteral("prefs.json")));
        Q_UNUSED(doubles);
        const auto uninstall = qScopeGuard([] { platform::uninstallAll(); });
        // The event's time in the user's zone, Kuala Lumpur here.
        QCOMPARE(company::deviceEventLines(*en, object, QStringLiteral("Asia/Kuala_Lumpur")), lines);
    }

    void aFailedRefreshKeepsTheReport()
    {
        ScreenFixture f;
        const QString path = QStringLiteral("/admin/users/42/device-risk");
        f.backend.onJson("GET", path, 200, FakeBackend::fixture(QStringLiteral("company/device_risk.json")));
        QStringList notices;
        // The state reports errors through the first callback, which holds notices by reference;
        // notices is therefore declared first and outlives the state.
        company::DeviceRiskState state({company::CompanyUsersServices{f.context->session, f.context->backend, {}}, 42,
                                        [&](const QString &text) { notices << text; },
                                        [this]() -> const l10n::AppLocalizations & { return *en; }});
        // Without a token: no request and no change.
        run(state.loadDeviceRisk());
        QCOMPARE(f.backend.countOf(path), 0);
        // The flag is true before any load has finished, so it does not prove that a request is
        // under way.
        QVERIFY(state.loading());
        f.context->session.setToken(QStringLiteral("tk-admin"));
        run(state.loadDeviceRisk());
        QVERIFY(state.report());
        QVERIFY(!state.loading());
        // The status is 200 but the body is a list where an object is expected, so the load fails
        // on the content and not on the transport.
        f.backend.onJson("GET", path, 200, "[]");
        run(state.loadDeviceRisk());
        QVERIFY(state.report());
        QCOMPARE(state.report()->score, QStringLiteral("37.5"));
        // One notice over all three loads: neither the load without a token nor the good one said
        // anything.
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].startsWith(QStringLiteral("Error fetching device risk: ")), qPrintable(notices[0]));
    }

    void reportIsFetchedForTheUser()
    {
        ScreenFixture f;
        f.context->session.setToken(QStringLiteral("tk-admin"));
        const QString path = QStringLiteral("/admin/users/42/device-risk");
        f.backend.onJson("GET", path, 200, FakeBackend::fixture(QStringLiteral("company/device_risk.json")));
        company::CompanyUsersApi api(f.context->backend);
        const company::DeviceRiskReport report = company::readDeviceRiskReply(run(api.fetchDeviceRisk(42, QString())));
        // No zone is given to the call, and the request then names UTC.
        QCOMPARE(f.backend.requestsTo(path).first().query.query(QUrl::FullyEncoded), QStringLiteral("timezone=UTC"));
        QCOMPARE(report.level, QStringLiteral("HIGH"));
        QCOMPARE(report.score, QStringLiteral("37.5"));
        // The text among the devices is skipped, so is the number among the events.
        const company::DeviceRiskDevices &devices = report.devices;
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices[0].reference, QStringLiteral("inst-7f3a"));
        QCOMPARE(devices[0].linkedAccounts, QStringLiteral("3"));
        QCOMPARE(devices[0].events.size(), 2);
        // An empty object still yields a usable device, with a dash for the reference and "0" for
        // the linked accounts.
        QCOMPARE(company::readDeviceRiskDevice(json::Object{}).reference, QStringLiteral("-"));
        QCOMPARE(company::readDeviceRiskDevice(json::Object{}).linkedAccounts, QStringLiteral("0"));
        // Skipping single entries of the wrong type leaves the report well formed; only a wrong
        // type in place of a whole list marks it.
        QVERIFY(!report.malformed);
    }

    // The reply's null and type rules: a list that is neither a list nor null marks the report.
    void reportReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("score");
        QTest::addColumn<int>("devices");
        QTest::addColumn<bool>("malformed");
        QTest::newRow("empty") << QByteArray("{}") << "NONE" << "0" << 0 << false;
        QTest::newRow("nulls") << QByteArray(R"({"risk_level":null,"risk_score":null,"devices":null})") << "NONE" << "0" << 0 << false;
        // A numeric level is turned into text and kept, not mapped to a known level. A text level
        // is upper-cased, as "low" to "LOW" in the next row.
        QTest::newRow("numeric level, integer score") << QByteArray(R"({"risk_level":3,"risk_score":12})") << "3" << "12" << 0 << false;
        QTest::newRow("devices a text") << QByteArray(R"({"risk_level":"low","devices":"none"})") << "LOW" << "0" << 0 << true;
        // Bad events in one device mark the whole report, yet both devices are kept, so the count
        // is 2.
        QTest::newRow("events an object")
            << QByteArray(R"({"devices":[{"installation_reference":"a","events":{}},{"installation_reference":"b"}]})") << "NONE" << "0" << 2 << true;
        QTest::newRow("events null") << QByteArray(R"({"devices":[{"events":null}]})") << "NONE" << "0" << 1 << false;
    }
    void reportReply()
    {
        QFETCH(QByteArray, reply);
        const company::DeviceRiskReport report = company::readDeviceRiskReply(json::decode(reply).as_object());
        QTEST(report.level, "level");
        QTEST(report.score, "score");
        // QTEST compares with the named column directly and needs the very type the column was
        // declared with, hence the cast to int.
        QTEST(int(report.devices.size()), "devices");
        QTEST(report.malformed, "malformed");
    }
    // ---- The screen ------------------------------------------------------------------------------

    void cardsOpenByMouseAndKeyboardAndStayOpen()
    {
        using S = company::DeviceRiskScreen;
        UsersScreenRig r;
        r.prepareAdmin();
        const QString path = QStringLiteral("/admin/users/42/device-risk");
        r.backend().onJson("GET", path, 200, FakeBackend::fixture(QStringLiteral("company/device_risk.json")));
        auto *screen = r.open(new S(r.services(), 42, QStringLiteral("sub@acme.test")), QStringLiteral("device-risk"));
        // Both conditions are needed: the request is counted before its reply has been handled,
        // and the flag alone says nothing about which load ended.
        QTRY_VERIFY(r.backend().countOf(path) == 1 && !screen->state().loading());
        // A card's name is built from the device's reference, not its position, which lets the
        // open state be found again after a reload.
        const QString card = QString::fromLatin1(S::kCardPrefix) + QStringLiteral("inst-7f3a");
        const QString header = card + QString::fromLatin1(S::kCardHeaderSuffix);
        // One card for the one device object; closed at first.
        QTRY_VERIFY(isShown(screen, header));
        // A closed card has no event rows at all, so the lookup finds nothing rather than a hidden
        // widget.
        QVERIFY(!findOrNull(screen, QString::fromLatin1(S::kEventPrefix) + QStringLiteral("0")));
        click(require<ui::TappableRow>(screen, header));
        // The device has two events, numbered from 0: row 1 must appear and row 2 must not exist.
        QTRY_VERIFY(isShown(screen, QString::fromLatin1(S::kEventPrefix) + QStringLiteral("1")));
        QVERIFY(!findOrNull(screen, QString::fromLatin1(S::kEventPrefix) + QStringLiteral("2")));
        // Information rows: empty values left out, selectable plain text.
        const auto value = [&](const char *label) {
            // Gives null when there is no such row, which is how the missing browser row is
            // checked below.
            return findOrNull<QLabel>(screen, QString::fromLatin1(S::kInfoValuePrefix) + QString::fromLatin1(label));
        };
        QCOMPARE(value("Operating System")->text(), QStringLiteral("Windows"));
        QCOMPARE(value("App Version")->text(), QStringLiteral("2.4.1 (57)"));
        // The model name contains markup and must appear literally. A QLabel left to detect the
        // format itself would render it as italics, so the plain text format is checked too.
        QCOMPARE(value("Device Model")->text(), QStringLiteral("<i>Surface</i>"));
        QCOMPARE(value("Device Model")->textFormat(), Qt::PlainText);
        QVERIFY(value("Device Model")->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(!value("Browser"));
        {
            ui::theme().setMode(ui::ThemeMode::Light);
            saveScreenshotAndMalay(r.window(), QStringLiteral("device_risk_light"));
            ui::theme().setMode(ui::ThemeMode::Dark);
            // The theme change has to settle before the second picture, so wait until the opened
            // card's rows are shown again.
            QTRY_VERIFY(isShown(screen, QString::fromLatin1(S::kEventPrefix) + QStringLiteral("1")));
            saveScreenshot(r.window(), QStringLiteral("device_risk_dark"));
            ui::theme().setMode(ui::ThemeMode::Light);
        }
        // A refresh keeps the card open; the keyboard closes it again.
        click(require<QToolButton>(screen, S::kRefresh));
        // Waiting for the second request keeps this from passing at once on the finished state of
        // the first load.
        QTRY_VERIFY(r.backend().countOf(path) == 2 && !screen->state().loading());
        QTRY_VERIFY(isShown(screen, QString::fromLatin1(S::kEventPrefix) + QStringLiteral("0")));
        QVERIFY(screen->isCardOpen(card));
        // Looked up after the reload, so no row pointer is carried across it.
        auto *row = require<ui::TappableRow>(screen, header);
        // A widget gets keyboard focus only in an active window, so this comes before setFocus.
        QVERIFY(activateWindowOf(row));
        row->setFocus();
        QTest::keyClick(row, Qt::Key_Space);
        QTRY_VERIFY(!findOrNull(screen, QString::fromLatin1(S::kEventPrefix) + QStringLiteral("0")));
        QVERIFY(!screen->isCardOpen(card));
    }

    void aFailedFirstLoadShowsTheEmptyReportAndItsError()
    {
        using S = company::DeviceRiskScreen;
        UsersScreenRig r;
        r.prepareAdmin();
        const QString path = QStringLiteral("/admin/users/42/device-risk");
        r.backend().onJson("GET", path, 403, R"({"error":{"code":"admin_required","message":"Administrator access required"}})");
        auto *screen = r.open(new S(r.services(), 42, QString()), QStringLiteral("device-risk"));
        QTRY_VERIFY(r.backend().countOf(path) == 1 && !screen->state().loading());
        QTRY_VERIFY(isShown(screen, S::kFailure));
        // The error does not replace the content: the failure card and the empty report are shown
        // together.
        QVERIFY(isShown(screen, S::kNoActivity));
        QStringList summary;
        for (QLabel *label : require<QWidget>(screen, S::kSummary)->findChildren<QLabel *>())
            summary << label->text();
        // With no report loaded, the summary shows the same defaults as an empty reply: no risk
        // and a score of 0.
        QVERIFY(summary.contains(QStringLiteral("Device Risk: No Risk Detected")));
        QVERIFY(summary.contains(QStringLiteral("Risk Score: 0\nDevice signals are advisory. Verify other evidence before taking action.")));
        QTRY_COMPARE(r.messages().size(), 1);
        // The card is compared with the message itself, so the two must carry the same text
        // whatever its wording.
        QCOMPARE(require<ui::SectionErrorCard>(screen, S::kFailure)->message(), r.messages().first());
        // A later good reply takes the error's place.
        r.backend().onJson("GET", path, 200, FakeBackend::fixture(QStringLiteral("company/device_risk.json")));
        click(require<QToolButton>(screen, S::kRefresh));
        QTRY_VERIFY(r.backend().countOf(path) == 2 && !screen->state().loading());
        // The error card is removed, not just hidden, once a load succeeds.
        QTRY_VERIFY(!findOrNull(screen, S::kFailure));
    }
};

// Registers the class with the test runner. The moc output is included after it because a Q_OBJECT
// class defined in a source file needs its generated code in the same translation unit.
QV_TEST_CLASS(DeviceRiskTest)
#include "device_risk_test.moc"
