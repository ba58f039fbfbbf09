/*
 * Tests the API server administration page and its form dialog against fake HTTP servers, together
 * with the field validators and the row reader. The page tests start with prepare(), which points
 * the backend at the first fake server, loads the region registry and sets up the session; the
 * page pushed afterwards loads its list from that server. They then compare the texts on screen
 * and the recorded requests: their bodies, number and order. The validator and row reader tests
 * call the functions directly and need no fixture. cleanup() takes the shared fixture down after
 * each test.
 */
#include "support/fake_regions.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/server_registry.h"
#include "auth/session_state.h"
#include "core/endpoints.h"
#include "platform_admin/api_servers_api.h"
#include "platform_admin/api_servers_dialog.h"
#include "platform_admin/api_servers_page.h"
#include "platform_admin/api_servers_types.h"
#include "shell/app_context.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/widgets/form_field.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

using namespace testsupport;
using platform_admin::ApiServerFieldError;
using platform_admin::ApiServerFormDialog;
using platform_admin::ApiServersPage;

// Lets the enum travel through QVariant, which the "expected" column of fieldRules_data() and its
// QFETCH need. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(platform_admin::ApiServerFieldError)

namespace {

// The list and the POST use this path itself; edits and status changes append the row's id to it,
// as in "/3" or "/5/status".
const QString kAdminServers = QStringLiteral("/admin/app-regions");

// Collects the texts of the labels with the given object name in the order findChildren meets
// them. isVisibleTo(root) asks whether a label would show if root were shown, so labels hidden
// inside the page are left out even when the window itself is not on screen.
QStringList apiServersLabels(QWidget *root, const char *key)
{
    QStringList out;
    for (QLabel *label : root->findChildren<QLabel *>(QString::fromLatin1(key)))
        if (label->isVisibleTo(root))
            out << label->text();
    return out;
}

} // namespace

class ApiServersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    // Two fake servers: index 0 is "asia", index 1 is "eu".
    std::unique_ptr<FakeRegions> regions;
    // This pointer and the navigator do not own anything: the messenger is a child of the window
    // and the navigator sits in its layout. They hold good only between prepare() and cleanup().
    ui::Messenger *messenger = nullptr;
    ui::Navigator *navigator = nullptr;
    // Records each snack bar since prepare(); the first argument of the signal is the text shown.
    std::unique_ptr<QSignalSpy> shown;
    // Kept beyond prepare() because one test has the second server give the same list.
    QByteArray rowsJson;

    FakeBackend &admin() { return regions->server(0); }

    // Builds everything a page test needs; isAdmin decides whether the profile is an
    // administrator's. The order matters: the registry must be served and the endpoint overridden
    // before it is loaded, and a region must be selected before a page is opened.
    void prepare(bool isAdmin)
    {
        f = std::make_unique<ScreenFixture>();
        regions = std::make_unique<FakeRegions>(QStringList{"asia", "eu"}, QStringLiteral("tk-admin"));
        regions->serveRegistry();
        endpoints::setTestOverride(endpoints::Service::Backend, regions->baseUrl(0));
        api::ServerRegistry &registry = f->context->serverRegistry;
        QVERIFY(run(registry.loadServerRegistry()));
        // The first region is "asia", so the page's requests go to server 0, the one admin()
        // returns.
        QVERIFY(registry.applyServerRegion(registry.regions().first()));
        navigator = new ui::Navigator;
        f->window->layout()->addWidget(navigator);
        navigator->push(new QWidget, QStringLiteral("home"));
        messenger = new ui::Messenger(f->window.get());
        shown = std::make_unique<QSignalSpy>(messenger, &ui::Messenger::snackBarShown);
        // The same token the fake regions were made with; the row test looks for it in the
        // Authorization header.
        f->context->session.setToken(QStringLiteral("tk-admin"));
        auth::SessionProfile profile;
        profile.email = QStringLiteral("root@quorvane.test");
        profile.isAdmin = isAdmin;
        f->context->session.setProfile(profile);
        rowsJson = FakeBackend::fixture(QStringLiteral("platform_admin/api_servers.json"));
        // The fixture holds the placeholder BASE0, because the fake server's address is known only
        // at run time. After this the row that carried it has the address of the server in use.
        rowsJson.replace("BASE0", regions->baseUrl(0).toUtf8());
        admin().onJson("GET", kAdminServers, 200, rowsJson);
    }

    // Pushes a page and returns it once its first load is over, so a caller can read rows and
    // count requests at once.
    ApiServersPage *open()
    {
        auto *page = new ApiServersPage({f->context->session, f->context->backend, f->context->serverRegistry});
        navigator->push(page, QStringLiteral("api-servers"));
        // QTRY_VERIFY leaves the enclosing function with a plain return, which does not compile in
        // one that returns a pointer; the lambda gives it a void function to leave.
        [&] { QTRY_VERIFY(!page->loading()); }();
        return page;
    }

    // Looks the dialog up afresh on each call and gives null when no modal is open, so tests use
    // it both to wait for the dialog to appear and to see that it has gone.
    ApiServerFormDialog *dialog()
    {
        QWidget *modal = ui::currentModal(f->window.get());
        return modal ? modal->findChild<ApiServerFormDialog *>() : nullptr;
    }

    void setField(ApiServerFormDialog *d, const char *key, const QString &text)
    {
        // setText() replaces the whole content, so what the field held before does not matter.
        require<QLineEdit>(d, QString::fromLatin1(key))->setText(text);
    }

private Q_SLOTS:
    // Runs after every data row too, also for tests that never called prepare(); resetting an
    // empty pointer does nothing. The fixture goes before the servers its session talks to, and
    // the endpoint override goes last so that it cannot reach into the next test.
    void cleanup()
    {
        f.reset();
        regions.reset();
        endpoints::clearTestOverrides();
    }

    void fieldRules_data()
    {
        // Picks the validator: 0 is the region code, 1 the base URL, 2 the sort order. The three
        // lambdas below fill it in.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<ApiServerFieldError>("expected");
        using E = ApiServerFieldError;
        const auto code = [](const char *name, const QString &text, E e) { QTest::newRow(name) << 0 << text << e; };
        // A code has 2 to 32 characters. One letter fails and two pass; "a" with 31 more makes 32
        // and passes, with 32 more makes 33 and fails.
        code("code 1", "a", E::RegionCode);
        code("code 2", "ab", E::None);
        code("code 32", "a" + QString(31, 'b'), E::None);
        code("code 33", "a" + QString(32, 'b'), E::RegionCode);
        // Passes although it has capitals and blanks around it: the validator judges the text
        // without them, and the save sends it trimmed and in lower case.
        code("code capitals", " AsIa_2 ", E::None);
        code("code digit first", "2asia", E::RegionCode);
        code("code underscore first", "_asia", E::RegionCode);
        // Blanks alone count as empty, so the answer is Required and not RegionCode.
        code("code empty", "  ", E::Required);
        const auto url = [](const char *name, const QString &text, E e) { QTest::newRow(name) << 1 << text << e; };
        // A lone slash after the host is accepted, while a real path such as "/v1" is refused
        // below.
        url("url slash", "https://api.example.com/", E::None);
        url("url port", "https://api.example.com:8443", E::None);
        url("url path", "https://api.example.com/v1", E::BaseUrl);
        url("url query", "https://api.example.com?x=1", E::BaseUrl);
        url("url fragment", "https://api.example.com#x", E::BaseUrl);
        url("url user", "https://me@api.example.com", E::BaseUrl);
        url("url http", "http://api.example.com", E::BaseUrl);
        // Plain http passes for the loopback address, though it is refused for the ordinary host
        // in the row above.
        url("url loopback", "http://127.0.0.1:8080/", E::None);
        url("url empty", "", E::Required);
        const auto order = [](const char *name, const QString &text, E e) { QTest::newRow(name) << 2 << text << e; };
        // Whole numbers from 0 to 10000 pass, both ends included.
        order("order 0", "0", E::None);
        order("order 10000", " 10000 ", E::None);
        order("order 10001", "10001", E::SortOrder);
        order("order -1", "-1", E::SortOrder);
        order("order 1.5", "1.5", E::SortOrder);
        // Unlike the other two fields, an empty sort order is reported as SortOrder and not as
        // Required.
        order("order empty", "", E::SortOrder);
    }
    void fieldRules()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(ApiServerFieldError, expected);
        const ApiServerFieldError got = field == 0   ? platform_admin::validateRegionCode(text)
                                        : field == 1 ? platform_admin::validateBaseUrl(text)
                                                     : platform_admin::validateSortOrder(text);
        QCOMPARE(got, expected);
    }

    // The sort orders in the reply are 10, 40 and 20, and the titles keep that order, so the page
    // does not sort. The third row's title shows its code in place of a name.
    void rowsShowInReplyOrderWithFallBacks()
    {
        prepare(true);
        ApiServersPage *page = open();
        QCOMPARE(admin().requestsTo(kAdminServers).first().header("Authorization"), QByteArray("Bearer tk-admin"));
        QCOMPARE(apiServersLabels(page, ApiServersPage::kRowTitle),
                 (QStringList{"Asia (asia)", "Legacy (Bad Code)", "eu (eu)"}));
        const QStringList subtitles = apiServersLabels(page, ApiServersPage::kRowSubtitle);
        // The second line joins its parts with a middle dot, and "Default Server" appears only for
        // the default row; the two rows below go without it.
        QCOMPARE(subtitles.at(0), regions->baseUrl(0) + "\nEnabled · Default Server · Sort Order: 10");
        // An address the form would refuse is still listed as it was received.
        QCOMPARE(subtitles.at(1), QStringLiteral("ftp://old.example\nDisabled · Sort Order: 40"));
        // Only the JSON value true counts as enabled.
        QCOMPARE(subtitles.at(2), QStringLiteral("not an address\nDisabled · Sort Order: 20"));
        // The pump after each switch lets the window repaint before the picture is taken. The
        // theme object is shared by the whole process, so the light mode is put back at the end.
        ui::theme().setMode(ui::ThemeMode::Light);
        pump(20);
        saveScreenshotAndMalay(f->window.get(), QStringLiteral("api_servers_light"));
        ui::theme().setMode(ui::ThemeMode::Dark);
        pump(20);
        saveScreenshot(f->window.get(), QStringLiteral("api_servers_dark"));
        ui::theme().setMode(ui::ThemeMode::Light);
    }

    void nonAdministratorSeesOnlyTheNotice()
    {
        prepare(false);
        // The server refuses as well, so the notice and the snack bar have to agree with a 403
        // reply and not only with the profile.
        admin().on("GET", kAdminServers, FakeResponse::json(403, "{\"error\":{\"code\":\"administrator_access_required\"}}"));
        auto *page = new ApiServersPage({f->context->session, f->context->backend, f->context->serverRegistry});
        navigator->push(page, QStringLiteral("api-servers"));
        QTRY_VERIFY(isShown(page, QString::fromLatin1(ApiServersPage::kNoAccess)));
        QVERIFY(!isShown(page, QString::fromLatin1(ApiServersPage::kAdd)));
        // Exactly one snack bar, with the "Error: " prefix that the notice on the page does not
        // have.
        QTRY_COMPARE(shown->count(), 1);
        QCOMPARE(shown->first().first().toString(), QStringLiteral("Error: Administrator access required"));
        QCOMPARE(require<QLabel>(page, QString::fromLatin1(ApiServersPage::kNoAccess))->text(),
                 QStringLiteral("Administrator access required"));
    }

    void dialogValidatesOnSaveAndSendsTheBody()
    {
        prepare(true);
        ApiServersPage *page = open();
        admin().onJson("POST", kAdminServers, 201, "{}");
        // The form is started detached because its task has to stay pending while the test works
        // the dialog. std::nullopt means a new server, which is saved with a POST.
        ui::startDetached(page, page->openApiServerForm(std::nullopt), "test: ");
        QTRY_VERIFY(dialog());
        ApiServerFormDialog *d = dialog();
        auto *enabled = require<QCheckBox>(d, QString::fromLatin1(ApiServerFormDialog::kEnabled));
        auto *isDefault = require<QCheckBox>(d, QString::fromLatin1(ApiServerFormDialog::kDefault));
        // A new server starts as enabled.
        QVERIFY(enabled->isChecked());
        isDefault->setChecked(true);
        // A disabled server cannot be the default: clearing the first box clears the second and
        // locks it. Enabling again only unlocks it, which is why the default box is ticked once
        // more before the second save.
        enabled->setChecked(false);
        QVERIFY(!isDefault->isChecked());
        QVERIFY(!isDefault->isEnabled());
        enabled->setChecked(true);
        // Three fields break their rules at once: the code starts with a digit, the address has a
        // path, and the order is one above 10000. The save must leave the dialog open and send
        // nothing.
        setField(d, ApiServerFormDialog::kRegionCode, QStringLiteral("9x"));
        setField(d, ApiServerFormDialog::kBaseUrl, QStringLiteral("https://api.example.com/v1"));
        setField(d, ApiServerFormDialog::kSortOrder, QStringLiteral("10001"));
        click(require<QPushButton>(d, QString::fromLatin1(ApiServerFormDialog::kSave)));
        QVERIFY(dialog());
        pump(20);
        saveScreenshotAndMalay(d->window(), QStringLiteral("api_server_dialog_errors"));
        QCOMPARE(admin().countOf(kAdminServers), 1);  // only the first load
        setField(d, ApiServerFormDialog::kRegionCode, QStringLiteral(" Sea_1 "));
        setField(d, ApiServerFormDialog::kNameEn, QStringLiteral(" South-east "));
        setField(d, ApiServerFormDialog::kNameMs, QStringLiteral("Asia Tenggara"));
        setField(d, ApiServerFormDialog::kNameZh, QStringLiteral("东南亚"));
        setField(d, ApiServerFormDialog::kNameZhHant, QStringLiteral("東南亞"));
        setField(d, ApiServerFormDialog::kBaseUrl, QStringLiteral("https://sea.example.com//"));
        setField(d, ApiServerFormDialog::kSortOrder, QStringLiteral(" 30 "));
        isDefault->setChecked(true);
        // Drops the first load from the record, so that first() below is the POST.
        admin().clearRequests();
        click(require<QPushButton>(d, QString::fromLatin1(ApiServerFormDialog::kSave)));
        // countOf() goes by path alone, so a POST and a GET to the same address add up.
        QTRY_COMPARE(admin().countOf(kAdminServers), 2);  // the POST, then the reload
        // The English name is sent twice, as display_name and as the "en" entry of display_names.
        QCOMPARE(admin().requestsTo(kAdminServers).first().body,
                 QByteArray("{\"region_code\":\"sea_1\",\"display_name\":\"South-east\",\"display_names\":{\"en\":\"South-east\",\"ms\":\"Asia Tenggara\",\"zh\":\"东南亚\",\"zh_Hant\":\"東南亞\"},\"base_url\":\"https://sea.example.com\",\"sort_order\":30,\"is_enabled\":true,\"is_default\":true}"));
        // The registry is read again between the change and the reload.
        QStringList order;
        // Keeps the two paths whose order matters, so any other request in the record cannot
        // disturb the comparison.
        for (const RecordedRequest &r : admin().requests())
            if (r.path == kAdminServers || r.path == QLatin1String("/app-regions"))
                order << QString::fromLatin1(r.method) + ' ' + r.path;
        QCOMPARE(order, (QStringList{"POST /admin/app-regions", "GET /app-regions", "GET /admin/app-regions"}));
        QTRY_VERIFY(shown->count() >= 1);
    }

    // The row reader's null and type rules: an id only as a whole number, the texts shown under
    // the name only when they are strings, the sort order in its text form, a flag only as true,
    // and a row that is no region named by display_name, else region_code.
    void rowReader_data()
    {
        QTest::addColumn<QByteArray>("row");
        // A dash stands for an id that was not read or an empty sort order; an empty base URL
        // stays empty between the bars.
        QTest::addColumn<QString>("read");  // id|name|code|base url|sort order|enabled
        // The id 6.0 is a whole number and reads as 6. The name is asked for in "ms", so "Eropah"
        // wins over display_name.
        QTest::newRow("a region") << QByteArray("{\"id\":6.0,\"region_code\":\"eu\",\"display_name\":\"Europe\",\"display_names\":{\"ms\":\"Eropah\"}, \"base_url\":\"https://eu.example.com\",\"sort_order\":20,\"is_enabled\":true}")
                                  << "6|Eropah|eu|https://eu.example.com|20|1";
        // The id "7" is text and is dropped, while the sort order "7" is kept as text. The base
        // URL 7 is a number and reads as empty, and "true" in quotes does not enable the row.
        QTest::newRow("no region, texts for numbers") << QByteArray("{\"id\":\"7\",\"region_code\":\"Bad Code\",\"base_url\":7,\"sort_order\":\"7\", \"is_enabled\":\"true\"}")
                                                      << "-|Bad Code|Bad Code||7|0";
        // Null is treated like a missing member, and with no code to show the name comes from
        // display_name.
        QTest::newRow("nulls") << QByteArray("{\"id\":null,\"region_code\":null,\"display_name\":\"Named\",\"sort_order\":null}")
                               << "-|Named|||-|0";
    }
    void rowReader()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, read);
        const platform_admin::ApiServer s = platform_admin::readApiServer(json::decode(row).as_object());
        QCOMPARE(QStringList({s.id ? QString::number(*s.id) : QStringLiteral("-"), platform_admin::apiServerRowName(s, u"ms"),
                              s.regionCode, s.baseUrl, s.sortOrder.isEmpty() ? QStringLiteral("-") : s.sortOrder,
                              QString::number(int(s.enabled))})
                     .join(u'|'),
                 read);
    }

    // What an edit sends, byte for byte, from rows with members the form does not know and numbers
    // spelt as reals and texts: saved untouched, and with every field typed over.
    void editSendsTheRowAsRead_data()
    {
        // Index into the three rows that the test below serves; path is the id part of the address
        // the PUT must go to. An empty body means that no request may be sent.
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("retype");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        // Untouched still means tidied: "Eu_West" goes out in lower case, the slash after the
        // address is gone and the number 5 under "zh" becomes the text "5". The members "fr" and
        // "extra", which the form does not have, are not sent.
        QTest::newRow("untouched") << 0 << false << "/5" << QByteArray("{\"region_code\":\"eu_west\",\"display_name\":\"Europe\",\"display_names\":{\"en\":\"Europe\",\"ms\":\"Eropah\",\"zh\":\"5\",\"zh_Hant\":\"Ouzhou\"},\"base_url\":\"https://eu.example.com\",\"sort_order\":5,\"is_enabled\":true,\"is_default\":true}");
        // Here display_name is missing and is filled from the English name, the sort order "7"
        // becomes the number 7, and the enabled flag, being a text, goes out as false. The id 6.0
        // gives the path "/6".
        QTest::newRow("texts for numbers, untouched") << 1 << false << "/6" << QByteArray("{\"region_code\":\"as\",\"display_name\":\"Asia\",\"display_names\":{\"en\":\"Asia\",\"ms\":\"Asia\",\"zh\":\"7\",\"zh_Hant\":\"7.5\"},\"base_url\":\"https://as.example.com\",\"sort_order\":7,\"is_enabled\":false,\"is_default\":false}");
        // The row was the default; the test clears that box, so is_default changes to false while
        // is_enabled stays true.
        QTest::newRow("every field typed over") << 0 << true << "/5" << QByteArray("{\"region_code\":\"eu_2\",\"display_name\":\"Europe 2\",\"display_names\":{\"en\":\"Europe 2\",\"ms\":\"Eropah\",\"zh\":\"欧洲\",\"zh_Hant\":\"歐洲\"},\"base_url\":\"https://eu2.example.com\",\"sort_order\":40,\"is_enabled\":true,\"is_default\":false}");
        // A real sort order shows as "5.0", which the field's rule refuses: nothing is sent.
        QTest::newRow("real sort order, untouched") << 2 << false << "/8" << QByteArray();
    }
    void editSendsTheRowAsRead()
    {
        QFETCH(int, row);
        QFETCH(bool, retype);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        prepare(true);
        // Written out as raw bytes because the spelling of the numbers is what is tested: 5, 6.0,
        // 7.5 and 5.0 must reach the page exactly so.
        const QByteArray rows = QByteArray("[") + "{\"id\":5,\"region_code\":\"Eu_West\",\"display_name\":\"Europe\",\"display_names\":{\"en\":\"Europe\",\"fr\":\"Europe FR\",\"ms\":\"Eropah\",\"zh\":5,\"zh_Hant\":\"Ouzhou\"},\"base_url\":\"https://eu.example.com/\",\"sort_order\":5,\"is_enabled\":true,\"is_default\":true,\"extra\":{\"a\":[1,2.50]}}" ","
                                + "{\"id\":6.0,\"region_code\":\"as\",\"display_names\":{\"en\":\"Asia\",\"ms\":\"Asia\",\"zh\":7,\"zh_Hant\":7.5},\"base_url\":\"https://as.example.com\",\"sort_order\":\"7\",\"is_enabled\":\"true\",\"note\":null}" ","
                                + "{\"id\":8,\"region_code\":\"au\",\"display_name\":\"Australia\",\"base_url\":\"https://au.example.com\",\"sort_order\":5.0}" "]";
        admin().onJson("GET", kAdminServers, 200, rows);
        ApiServersPage *page = open();
        QCOMPARE(page->rows().size(), 3);
        admin().onJson("PUT", kAdminServers + path, 200, "{}");
        // Passing a row opens the form for editing, which is saved with a PUT to that row's id.
        ui::startDetached(page, page->openApiServerForm(page->rows().at(row)), "test: ");
        QTRY_VERIFY(dialog());
        ApiServerFormDialog *d = dialog();
        if (retype) {
            setField(d, ApiServerFormDialog::kRegionCode, QStringLiteral("eu_2"));
            setField(d, ApiServerFormDialog::kNameEn, QStringLiteral("Europe 2"));
            setField(d, ApiServerFormDialog::kNameMs, QStringLiteral("Eropah"));
            setField(d, ApiServerFormDialog::kNameZh, QStringLiteral("欧洲"));
            setField(d, ApiServerFormDialog::kNameZhHant, QStringLiteral("歐洲"));
            setField(d, ApiServerFormDialog::kBaseUrl, QStringLiteral("https://eu2.example.com"));
            setField(d, ApiServerFormDialog::kSortOrder, QStringLiteral("40"));
            require<QCheckBox>(d, QString::fromLatin1(ApiServerFormDialog::kDefault))->setChecked(false);
        }
        click(require<QPushButton>(d, QString::fromLatin1(ApiServerFormDialog::kSave)));
        // A request that must not happen cannot be waited for, so the event loop gets 50 ms in
        // which one could go out. The dialog must still be open and the count still 0.
        if (body.isEmpty()) {
            pump(50);
            QVERIFY(dialog());
            QCOMPARE(admin().countOf(kAdminServers + path), 0);
            return;
        }
        QTRY_COMPARE(admin().countOf(kAdminServers + path), 1);
        QCOMPARE(admin().requestsTo(kAdminServers + path).first().body, body);
    }

    // A refused save keeps the dialog open with what was typed: busy while the request runs, then
    // the refusal beside the field it names, or on the dialog's message line.
    void refusedSaveKeepsTheDialogOpen_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        // The error code chooses the text, and params.field says which input it belongs to.
        QTest::addColumn<QString>("field");  // the input whose field shows it; empty: the message
        QTest::addColumn<QString>("text");
        QTest::newRow("409 naming the region code")
            << 409 << QByteArray("{\"error\":{\"code\":\"api_region_duplicate\",\"params\":{\"field\":\"region_code\"}}}")
            << QString::fromLatin1(ApiServerFormDialog::kRegionCode) << "The region code or API base URL already exists.";
        QTest::newRow("400 naming the address")
            << 400 << QByteArray("{\"error\":{\"code\":\"api_region_invalid\",\"params\":{\"field\":\"base_url\"}}}")
            << QString::fromLatin1(ApiServerFormDialog::kBaseUrl) << "The API server settings are invalid.";
        QTest::newRow("409 naming no field") << 409 << QByteArray("{\"error\":{\"code\":\"api_region_duplicate\"}}") << QString()
                                            << "The region code or API base URL already exists.";
        // The form has no input for tenant_id, so the text falls back to the message line instead
        // of being lost.
        QTest::newRow("400 naming a field the form lacks")
            << 400 << QByteArray("{\"error\":{\"code\":\"api_region_invalid\",\"params\":{\"field\":\"tenant_id\"}}}")
            << QString() << "The API server settings are invalid.";
        // Without an error code the server's own detail text is shown.
        QTest::newRow("plain failure") << 400 << QByteArray("{\"detail\":\"Region code taken\"}") << QString()
                                      << "Region code taken";
    }
    void refusedSaveKeepsTheDialogOpen()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, field);
        QFETCH(QString, text);
        prepare(true);
        ApiServersPage *page = open();
        // The gate holds the reply back until open() is called, which gives the checks below a
        // steady moment while the save is running.
        auto gate = std::make_shared<ResponseGate>();
        FakeResponse refusal = FakeResponse::json(status, reply);
        refusal.gate = gate;
        admin().on("POST", kAdminServers, refusal);
        ui::startDetached(page, page->openApiServerForm(std::nullopt), "test: ");
        QTRY_VERIFY(dialog());
        // A QPointer turns null if the dialog is destroyed, so a dialog closed by mistake is
        // reported as a failure and not followed as a stale pointer.
        QPointer<ApiServerFormDialog> d = dialog();
        // In the same order as keys below. The values are already in their final form, so the
        // later comparison shows that the refused save changed nothing.
        const QStringList typed = {"sea_1", "South-east", "Asia Tenggara", "东南亚", "東南亞", "https://sea.example.com", "30"};
        const char *keys[] = {ApiServerFormDialog::kRegionCode, ApiServerFormDialog::kNameEn, ApiServerFormDialog::kNameMs,
                              ApiServerFormDialog::kNameZh,     ApiServerFormDialog::kNameZhHant, ApiServerFormDialog::kBaseUrl,
                              ApiServerFormDialog::kSortOrder};
        for (int i = 0; i < 7; ++i)
            setField(d, keys[i], typed[i]);
        auto *save = require<QPushButton>(d, QString::fromLatin1(ApiServerFormDialog::kSave));
        click(save);
        QTRY_COMPARE(admin().countOf(kAdminServers), 2);  // the first load and the POST
        // Busy while the request runs: the actions are off and Escape does not dismiss it.
        QVERIFY(d->saving());
        QVERIFY(!save->isEnabled());
        QVERIFY(!require<QPushButton>(d, QString::fromLatin1(ApiServerFormDialog::kCancel))->isEnabled());
        QTest::keyClick(d->window(), Qt::Key_Escape);
        pump(20);
        QCOMPARE(dialog(), d.data());
        gate->open();
        // Ends both when the dialog is gone and when it is idle again; the next line then tells
        // the two apart.
        QTRY_VERIFY(!d || !d->saving());
        QVERIFY2(d, "the refused save closed the dialog");
        QCOMPARE(dialog(), d.data());
        QVERIFY(save->isEnabled());
        for (int i = 0; i < 7; ++i)
            QCOMPARE(require<QLineEdit>(d, QString::fromLatin1(keys[i]))->text(), typed[i]);
        auto *message = require<QLabel>(d, QString::fromLatin1(ApiServerFormDialog::kMessage));
        // The text appears in one place only: the message line is filled and visible just when the
        // data row names no input of the form.
        QCOMPARE(message->text(), field.isEmpty() ? text : QString());
        QCOMPARE(message->isVisibleTo(d), field.isEmpty());
        for (const char *key : keys) {
            // The error belongs to the FormField around the input, so each line edit must have one
            // as its direct parent.
            auto *formField = qobject_cast<ui::FormField *>(require<QLineEdit>(d, QString::fromLatin1(key))->parentWidget());
            QVERIFY(formField);
            // The named field carries the text and the other six must have no error at all.
            QCOMPARE(formField->error(), field == QLatin1String(key) ? text : QString());
        }
        // Two data rows have status 409, one with a field and one without, so each picture is
        // written once under its own name.
        if (status == 409) {
            pump(20);
            saveScreenshot(d->window(), field.isEmpty() ? QStringLiteral("api_server_dialog_refused_message")
                                                        : QStringLiteral("api_server_dialog_refused_field"));
        }
        QCOMPARE(shown->count(), 0);  // nothing behind the dialog
        // Saved at the next try: the dialog closes and the list is read again.
        admin().onJson("POST", kAdminServers, 201, "{}");
        // Nothing is typed again: the values kept from the refused save are enough for this one.
        click(save);
        QTRY_VERIFY(!dialog());
        QTRY_COMPARE(admin().countOf(kAdminServers), 4);  // the second POST and the reload
    }

    void aRegionWhoseAddressChangedIsSelectedAgain()
    {
        prepare(true);
        ApiServersPage *page = open();
        QCOMPARE(f->context->serverRegistry.currentRegionCode(), std::optional<QString>(QStringLiteral("asia")));
        // Row 0 has id 3. The handler changes the registry while it answers the PUT, so the page
        // finds the new address when it reads the registry after the save.
        admin().onHandler("PUT", kAdminServers + "/3", [this](const RecordedRequest &) {
            // The edit moves "asia" to the second server's address.
            std::swap((*regions)[0].server, (*regions)[1].server);
            regions->serveRegistry();
            // Swapped back once the registry reply is built, so that server(0) and server(1) mean
            // the same servers as before in the checks below.
            std::swap((*regions)[0].server, (*regions)[1].server);
            return FakeResponse::json(200, "{}");
        });
        // The reload is expected at the second server, which therefore needs the list as well.
        regions->server(1).onJson("GET", kAdminServers, 200, rowsJson);
        ui::startDetached(page, page->openApiServerForm(page->rows().at(0)), "test: ");
        QTRY_VERIFY(dialog());
        click(require<QPushButton>(dialog(), QString::fromLatin1(ApiServerFormDialog::kSave)));
        // Waiting for the reload to arrive at the second server comes first; by then the selection
        // has moved and the plain comparisons below can follow.
        QTRY_COMPARE(regions->server(1).countOf(kAdminServers), 1);
        QCOMPARE(api::currentApiBaseUrl(), regions->baseUrl(1));
        // The region code is unchanged although its address is new: the same region was selected
        // again, not another one.
        QCOMPARE(f->context->serverRegistry.currentRegionCode(), std::optional<QString>(QStringLiteral("asia")));
        QCOMPARE(admin().countOf(kAdminServers + "/3"), 1);
        QCOMPARE(admin().countOf(kAdminServers), 1);  // only the first load: the reload went to the new address
    }

    void statusMenuSwitchesAndFailureIsPrefixed()
    {
        prepare(true);
        ApiServersPage *page = open();
        admin().onJson("PUT", kAdminServers + "/5/status", 200, "{}");
        admin().clearRequests();
        // run() waits for the whole change, so the request can be checked at once. Row 1 has id 5
        // and starts out disabled.
        run(page->changeApiServerStatus(page->rows().at(1), true));
        QCOMPARE(admin().requestsTo(kAdminServers + "/5/status").first().body, QByteArray("{\"is_enabled\":true}"));
        QTRY_VERIFY(admin().countOf(QStringLiteral("/app-regions")) >= 1);
        admin().on("PUT", kAdminServers + "/3/status", FakeResponse::json(409, "{\"error\":{\"code\":\"api_region_duplicate\"}}"));
        // A fresh spy, so that snack bars from the successful change before it are not counted.
        QSignalSpy texts(messenger, &ui::Messenger::snackBarShown);
        run(page->changeApiServerStatus(page->rows().at(0), false));
        QTRY_VERIFY(texts.count() >= 1);
        QCOMPARE(texts.last().first().toString(), QStringLiteral("Error: The region code or API base URL already exists."));
        // A refused change leaves the rows in the list.
        QCOMPARE(page->rows().size(), 3);
    }
};

QV_TEST_CLASS(ApiServersTest)
#include "api_servers_test.moc"
