/*
 * Runs the app release administration page against a fake backend and compares what it shows with
 * what it sends. A test opens the page on canned JSON, waits until loading ends, then reads cards
 * or drives the form dialog and checks the recorded requests, often byte for byte. The website
 * check and the release reader are also tested directly with data rows. Each test depends on a rig
 * built inside it and dropped in cleanup, so replies and request counts do not carry over. Replies
 * for a save or status change must be registered before the click or call that triggers the
 * request.
 */
#include "support/admin_page_rig.h"
#include "support/test_registry.h"

#include "platform_admin/app_releases_api.h"
#include "platform_admin/app_releases_dialog.h"
#include "platform_admin/app_releases_page.h"
#include "platform_admin/app_releases_types.h"
#include "ui/async.h"
#include "ui/theme.h"
#include "ui/widgets/form_field.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

using namespace testsupport;
using platform_admin::AppReleaseFormDialog;
using platform_admin::AppReleasesPage;
using platform_admin::AppReleaseWebsiteError;

// Lets the enum be stored in a QVariant, which is how the "expected" column of websiteStep_data
// reaches QFETCH. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(platform_admin::AppReleaseWebsiteError)

namespace {

const QString kReleases = QStringLiteral("/admin/app-releases");
const QString kCompanies = QStringLiteral("/admin/companies");
// 64 lowercase hex digits. The checksum rows cut, lengthen, spoil or capitalise this value, so
// both its length and its case matter to them.
const QString kHex = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");

QStringList releasesComboTexts(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

// Releases are addressed by their position in the fixture: 0 is the windows release with id 11, 1
// the Harbour Desk draft with id 12, 2 the tizen release with id 13. Reordering the fixture would
// break most of the tests here.
class AppReleasesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminPageRig> rig;

    // Builds a fresh rig, registers both list replies and only then creates the page, so that its
    // first load finds them. With companiesFail the company list answers 500 while the releases
    // still load.
    AppReleasesPage *open(bool isAdmin = true, bool companiesFail = false)
    {
        rig = std::make_unique<AdminPageRig>(isAdmin);
        rig->backend().onJson("GET", kReleases, 200, FakeBackend::fixture(QStringLiteral("platform_admin/app_releases.json")));
        if (companiesFail)
            rig->backend().onJson("GET", kCompanies, 500, "{\"error\":{\"code\":\"internal\"}}");
        else
            rig->backend().onJson("GET", kCompanies, 200, FakeBackend::fixture(QStringLiteral("platform_admin/companies.json")));
        auto *page = new AppReleasesPage({rig->f->context->session, rig->f->context->backend});
        rig->push(page);
        // QTRY_VERIFY leaves its function with a bare return, which does not compile where a
        // pointer is returned, hence the lambda. A timeout is recorded as a failure but leaves
        // just the lambda, so open() still returns the page.
        [&] { QTRY_VERIFY(!page->loading()); }();
        pump(20);
        return page;
    }

    // No release opens an empty form, a release opens it for editing, and a release with clone set
    // opens a copy. The call is started detached because the test has to go on working while the
    // dialog is up; the dialog is then polled for.
    AppReleaseFormDialog *openForm(AppReleasesPage *page, std::optional<platform_admin::AppRelease> release, bool clone = false)
    {
        ui::startDetached(page, page->openAppReleaseForm(std::move(release), clone), "test: ");
        [&] { QTRY_VERIFY(rig->modal<AppReleaseFormDialog>()); }();
        return rig->modal<AppReleaseFormDialog>();
    }

    // Takes the name the value has in the request JSON, such as build_number, and finds the line
    // edit through the dialog's own key mapping.
    static QLineEdit *field(QWidget *d, const char *key)
    {
        return require<QLineEdit>(d, AppReleaseFormDialog::fieldKey(key));
    }

    static void save(QWidget *d) { click(require<QPushButton>(d, QString::fromLatin1(AppReleaseFormDialog::kSave))); }

private Q_SLOTS:
    // Qt Test calls this after every test function and after every data row, also when a check
    // failed. Pointers to the page or dialog must not be kept beyond it.
    void cleanup() { rig.reset(); }

    void cardsShowReleasesThenCompanies()
    {
        AppReleasesPage *page = open();
        QStringList order;
        for (const RecordedRequest &r : rig->backend().requests())
            order << r.path;
        // Comparing the whole list fixes the order and also proves that opening the page makes
        // exactly two requests.
        QCOMPARE(order, (QStringList{kReleases, kCompanies}));
        QCOMPARE(rig->backend().requestsTo(kCompanies).first().header("Authorization"), QByteArray("Bearer tk-admin"));
        QCOMPARE(shownLabelTexts(page, AppReleasesPage::kRowTitle),
                 (QStringList{"Our own apps · windows · website · 2.4.0 (#240)",
                              "Harbour Desk · android · play_store · 2.3.1 (#231)",
                              "Our own apps · tizen · website · 1.0 (#3)"}));
        const QStringList subtitles = shownLabelTexts(page, AppReleasesPage::kRowSubtitle);
        QCOMPARE(subtitles.at(0), QStringLiteral("Status: ENABLED  •  Minimum supported build: 200  •  Mandatory update: Yes"));
        // Only the JSON value true makes an update mandatory.
        QCOMPARE(subtitles.at(1), QStringLiteral("Status: DRAFT  •  Minimum supported build: 0  •  Mandatory update: No"));
        // Every card offers the five entries, whatever its state; the clone entry is keyed by id.
        QStringList entries;
        // The third release is on a platform the form does not offer by itself, and it still gets
        // the full menu.
        for (const ui::MenuItem &item : page->menuItems(page->releases().at(2)))
            entries << item.value + '=' + item.text;
        QCOMPARE(entries, (QStringList{"EDIT=Edit release", "CLONE=Clone release", "ENABLED=Enable release",
                                       "DISABLED=Disable release", "SUPERSEDED=Supersede release"}));
        QCOMPARE(page->menuItems(page->releases().at(2)).at(1).objectName, QStringLiteral("app-release-clone-13"));
        saveScreenshotAndMalay(rig->f->window.get(), QStringLiteral("app_releases"));
    }

    void nonAdministratorSeesOnlyTheNotice()
    {
        // Both list replies are registered as for an administrator, so the notice comes from the
        // missing role and not from a failed load.
        AppReleasesPage *page = open(false);
        QVERIFY(isShown(page, QString::fromLatin1(AppReleasesPage::kNoAccess)));
        QVERIFY(!isShown(page, QString::fromLatin1(AppReleasesPage::kAdd)));
    }

    void newReleaseOpensWithTheDefaults()
    {
        AppReleasesPage *page = open();
        AppReleaseFormDialog *d = openForm(page, std::nullopt);
        QCOMPARE(require<QComboBox>(d, QString::fromLatin1(AppReleaseFormDialog::kCompany))->currentText(), QStringLiteral("Our own apps"));
        auto *platform = require<QComboBox>(d, QString::fromLatin1(AppReleaseFormDialog::kPlatform));
        // These six are offered for a new release. A platform outside the list, such as tizen,
        // appears when the release being opened has it.
        QCOMPARE(releasesComboTexts(platform), (QStringList{"android", "ios", "windows", "macos", "linux", "web"}));
        QCOMPARE(platform->currentText(), QStringLiteral("android"));
        QCOMPARE(field(d, "distribution_channel")->text(), QStringLiteral("website"));
        QCOMPARE(field(d, "minimum_build_number")->text(), QStringLiteral("0"));
        QCOMPARE(field(d, "build_number")->text(), QString());
        QVERIFY(!require<QCheckBox>(d, QString::fromLatin1(AppReleaseFormDialog::kMandatory))->isChecked());
        // Empty and fractional build numbers fail on Save; nothing is sent.
        field(d, "version_name")->setText(QStringLiteral("3.0"));
        // The build number is left empty and the minimum is a fraction, which gives the two errors
        // expected below.
        field(d, "minimum_build_number")->setText(QStringLiteral("1.5"));
        field(d, "download_url")->setText(QStringLiteral("https://dl.quorvane.test/q.msix"));
        save(d);
        pump(20);
        QVERIFY(rig->modal<AppReleaseFormDialog>());
        QStringList errors;
        // Collects the errors from every form field in the dialog. Both expected texts are the
        // same, so the order in which the fields are found does not matter.
        for (auto *ff : d->findChildren<ui::FormField *>())
            if (ff->hasError())
                errors << ff->error();
        // The channel is website and the checksum is empty, yet just the two number errors show on
        // the fields.
        QCOMPARE(errors, (QStringList{"Enter a valid amount", "Enter a valid amount"}));
        // The single request is the page's first load; a save would have added a POST to the same
        // path.
        QCOMPARE(rig->backend().countOf(kReleases), 1);
    }

    // Each row spoils at most one of checksum and address, so the expected error points to a
    // single rule.
    void websiteStep_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("checksum");
        QTest::addColumn<QString>("url");
        QTest::addColumn<AppReleaseWebsiteError>("expected");
        using E = AppReleaseWebsiteError;
        const QString https = QStringLiteral("https://dl.quorvane.test/q.msix");
        QTest::newRow("64 hex") << "website" << kHex << https << E::None;
        QTest::newRow("63") << "website" << kHex.left(63) << https << E::Checksum;
        QTest::newRow("65") << "website" << kHex + 'a' << https << E::Checksum;
        QTest::newRow("empty") << "website" << QString() << https << E::Checksum;
        // 'g' is the first letter after the hex digits. The length stays 64, so the row can fail
        // on the character alone.
        QTest::newRow("not hex") << "website" << QString(kHex).replace(0, 1, 'g') << https << E::Checksum;
        // Surrounding spaces and capitals are accepted, as the form may hold a pasted checksum.
        QTest::newRow("capitals") << "website" << " " + kHex.toUpper() + " " << https << E::None;
        // The checksum is bad on purpose: with a good one the result would be None whether or not
        // "WEBSITE " was recognised as the website channel. The error proves that case and the
        // trailing space are ignored.
        QTest::newRow("WEBSITE channel") << "WEBSITE " << kHex.left(63) << https << E::Checksum;
        QTest::newRow("http address") << "website" << kHex << "http://dl.quorvane.test/q.msix" << E::DownloadUrl;
        // Three slashes leave the host empty, so https alone is not enough for a download address.
        QTest::newRow("no host") << "website" << kHex << "https:///q.msix" << E::DownloadUrl;
        // An empty checksum and a store address both pass here, because the two rules apply to the
        // website channel alone.
        QTest::newRow("other channel") << "microsoft_store" << QString() << "ms-windows-store://pdp" << E::None;
    }
    void websiteStep()
    {
        QFETCH(QString, channel);
        QFETCH(QString, checksum);
        QFETCH(QString, url);
        QFETCH(AppReleaseWebsiteError, expected);
        platform_admin::AppReleaseForm form;
        form.channel = channel;
        form.checksum = checksum;
        form.downloadUrl = url;
        QCOMPARE(platform_admin::checkWebsiteRelease(form), expected);
    }

    // Takes the checksum rule through the dialog: a refused website release shows a snack, and the
    // dialog stays with the typed text.
    void websiteStepKeepsTheDialogOpen()
    {
        AppReleasesPage *page = open();
        AppReleaseFormDialog *d = openForm(page, std::nullopt);
        field(d, "distribution_channel")->setText(QStringLiteral(" WebSite "));
        field(d, "version_name")->setText(QStringLiteral("3.0"));
        // Version and build number are valid, so the save gets past the field checks and reaches
        // the website check.
        field(d, "build_number")->setText(QStringLiteral("300"));
        field(d, "download_url")->setText(QStringLiteral("https://dl.quorvane.test/q.msix"));
        field(d, "sha256_checksum")->setText(kHex.left(63));
        save(d);
        // value(0) gives an empty string while no snack has appeared, so the polling can start
        // before there is one.
        QTRY_COMPARE(rig->snackTexts().value(0), QStringLiteral("Website releases require a valid SHA-256 checksum."));
        QVERIFY(rig->modal<AppReleaseFormDialog>());
        QCOMPARE(field(d, "sha256_checksum")->text(), kHex.left(63));
    }

    // A clone goes out as a POST with status DRAFT and a null release time. An edit goes out as a
    // PUT to the release's own path, without a status and with the release time it was read with.
    void cloneSendsADraftAndEditKeepsItsTime()
    {
        AppReleasesPage *page = open();
        rig->backend().onJson("POST", kReleases, 201, "{}");
        rig->backend().onJson("PUT", kReleases + "/11", 200, "{}");
        AppReleaseFormDialog *d = openForm(page, page->releases().at(1), true);
        QCOMPARE(d->findChild<QLabel *>()->text(), QStringLiteral("Clone release"));
        QCOMPARE(require<QComboBox>(d, QString::fromLatin1(AppReleaseFormDialog::kCompany))->currentText(), QStringLiteral("Harbour Desk"));
        QCOMPARE(field(d, "build_number")->text(), QStringLiteral("231"));
        // The spaces are trimmed and the text is sent as a JSON number: " 232 " becomes 232.
        field(d, "build_number")->setText(QStringLiteral(" 232 "));
        // A note of blanks is left out of release_notes altogether, while the zh_Hant note is sent
        // trimmed.
        require<QPlainTextEdit>(d, QString::fromLatin1(AppReleaseFormDialog::kNotePrefix) + "zh")->setPlainText(QStringLiteral("  "));
        require<QPlainTextEdit>(d, QString::fromLatin1(AppReleaseFormDialog::kNotePrefix) + "zh_Hant")->setPlainText(QStringLiteral(" 修正 "));
        pump(20);
        saveScreenshotAndMalay(d->window(), QStringLiteral("app_release_clone"));
        // Drops the requests of the first load, so the count of 2 below covers the save and what
        // follows it, and the first recorded request is the POST.
        rig->backend().clearRequests();
        save(d);
        QTRY_COMPARE(rig->backend().countOf(kReleases), 2);  // the POST, then the reload
        // The body is compared as bytes, so the order of the members counts as well as their
        // values. The empty checksum is sent as null, not as an empty text.
        QCOMPARE(rig->backend().requestsTo(kReleases).first().body,
                 QByteArray("{\"tenant_id\":7,\"platform\":\"android\",\"distribution_channel\":\"play_store\",\"version_name\":\"2.3.1\","
                            "\"build_number\":232,\"minimum_build_number\":0,\"mandatory\":false,\"download_url\":\"https://play.example/quorvane\","
                            "\"sha256_checksum\":null,\"release_notes\":{\"zh_Hant\":\"修正\"},\"released_at\":null,\"status\":\"DRAFT\"}"));
        QTRY_VERIFY(rig->snackTexts().contains(QStringLiteral("Application release saved")));

        d = openForm(page, page->releases().at(0));
        QCOMPARE(d->findChild<QLabel *>()->text(), QStringLiteral("Edit release"));
        // A leading space and capitals go in; the expected body has the trimmed lowercase form.
        field(d, "sha256_checksum")->setText(" " + kHex.toUpper());
        save(d);
        QTRY_COMPARE(rig->backend().countOf(kReleases + "/11"), 1);
        // There is no status member: an edit leaves the status to the separate status request.
        QCOMPARE(rig->backend().requestsTo(kReleases + "/11").first().body,
                 QByteArray("{\"tenant_id\":null,\"platform\":\"windows\",\"distribution_channel\":\"website\",\"version_name\":\"2.4.0\","
                            "\"build_number\":240,\"minimum_build_number\":200,\"mandatory\":true,\"download_url\":\"https://dl.quorvane.test/quorvane-2.4.0.msix\","
                            "\"sha256_checksum\":\"" + kHex.toUtf8() + "\",\"release_notes\":{\"en\":\"Faster charts\",\"ms\":\"Carta lebih pantas\"},"
                            "\"released_at\":\"2026-11-02T08:00:00Z\"}"));
    }

    // The release reader's null and type rules: an id and a company only as whole numbers, a
    // flag only as true, the form's fields with their defaults for null, and the release time
    // kept as its JSON text.
    void releaseReader_data()
    {
        QTest::addColumn<QByteArray>("release");
        QTest::addColumn<QString>("read");  // id|company|form platform|form build|mandatory|released_at
        // 12.0 and 7.0 have no fraction and count as whole numbers, and the build number 231.0
        // reads as the text 231. The release time stays 1.7E9, not rewritten as 1700000000.
        QTest::newRow("numbers as reals") << QByteArray("{\"id\":12.0,\"tenant_id\":7.0,\"platform\":\"ios\",\"build_number\":231.0,\"mandatory\":true,\"released_at\":1.7E9}")
                                << "12|7|ios|231|1|1.7E9";
        // The text "12" is no id, but the build number is a form field and takes the text 231.
        // "true" as a text does not set the flag, and the release time keeps its quotes because it
        // is JSON text.
        QTest::newRow("texts for numbers") << QByteArray("{\"id\":\"12\",\"tenant_id\":\"7\",\"build_number\":\"231\",\"mandatory\":\"true\",\"released_at\":\"2026-01-01\"}")
                                << "-|-|android|231|0|\"2026-01-01\"";
        QTest::newRow("nulls") << QByteArray("{\"id\":null,\"tenant_id\":null,\"platform\":null,\"build_number\":null,\"released_at\":null}")
                                << "-|-|android||0|null";
        // A missing release time reads as empty, whereas the null in the row above reads as the
        // text null.
        QTest::newRow("nothing") << QByteArray("{}")
                                << "-|-|android||0|";
    }
    void releaseReader()
    {
        QFETCH(QByteArray, release);
        QFETCH(QString, read);
        const platform_admin::AppRelease r = platform_admin::readAppRelease(json::decode(release).as_object());
        const auto whole = [](std::optional<qint64> v) { return v ? QString::number(*v) : QStringLiteral("-"); };
        QCOMPARE(QStringList({whole(r.id), whole(r.companyId), r.form.platform, r.form.buildNumber, QString::number(int(r.mandatory)),
                              QString::fromUtf8(r.releasedAtJson)})
                     .join(u'|'),
                 read);
    }

    // What an untouched edit sends, byte for byte, from a release with members the form does not
    // know and numbers spelt as reals and texts: the release time goes back as it came.
    void untouchedEditSendsTheReleaseAsRead()
    {
        // The rig is built by hand because open() serves the fixture, and this test needs its own
        // release.
        rig = std::make_unique<AdminPageRig>(true);
        // Version 2.3 goes back as "2.3", build "231" as 231, minimum 230.0 as 230 and the ms note
        // 5 as "5". The fr note, the status and the extra member are not sent.
        rig->backend().onJson("GET", kReleases, 200, QByteArray("[") + "{\"id\":12,\"tenant_id\":7.0,\"company_name\":\"Harbour Desk\",\"platform\":\"android\",\"distribution_channel\":\"play_store\",\"version_name\":2.3,\"build_number\":\"231\",\"minimum_build_number\":230.0,\"mandatory\":true,\"download_url\":\"https://play.example/quorvane\",\"sha256_checksum\":null,\"release_notes\":{\"en\":\"Fixes\",\"fr\":\"Corrections\",\"ms\":5},\"released_at\":1.7E9,\"status\":\"ENABLED\",\"extra\":{\"a\":[1,2.50]}}" "]");
        rig->backend().onJson("GET", kCompanies, 200, FakeBackend::fixture(QStringLiteral("platform_admin/companies.json")));
        auto *page = new AppReleasesPage({rig->f->context->session, rig->f->context->backend});
        rig->push(page);
        QTRY_VERIFY(!page->loading());
        // The company list is awaited on its own, so the form opens with its companies already
        // there.
        QTRY_COMPARE(page->companies().isEmpty(), false);
        rig->backend().onJson("PUT", kReleases + "/12", 200, "{}");
        AppReleaseFormDialog *d = openForm(page, page->releases().at(0));
        save(d);
        QTRY_COMPARE(rig->backend().countOf(kReleases + "/12"), 1);
        QCOMPARE(rig->backend().requestsTo(kReleases + "/12").first().body,
                 QByteArray("{\"tenant_id\":7,\"platform\":\"android\",\"distribution_channel\":\"play_store\",\"version_name\":\"2.3\",\"build_number\":231,\"minimum_build_number\":230"
                            ",\"mandatory\":true,\"download_url\":\"https://play.example/quorvane\",\"sha256_checksum\":null,\"release_notes\":{\"en\":\"Fixes\",\"ms\":\"5\"},\"released_at\":1.7E9}"));
    }

    // A refused save keeps the dialog open with what was typed; the refusal shows beside the
    // field it names.
    void refusedSaveKeepsTheDialogOpen()
    {
        AppReleasesPage *page = open();
        // The params name the field and carry the limits 1 and 20 that the message below repeats.
        rig->backend().onJson("PUT", kReleases + "/11", 409,
                              "{\"error\":{\"code\":\"field_length_invalid\",\"params\":{\"field\":\"version_name\",\"minimum\":1,\"maximum\":20}}}");
        // A QPointer turns null when the dialog is destroyed, so a wrongly closed dialog is
        // reported by the check below instead of being read after its end.
        QPointer<AppReleaseFormDialog> d = openForm(page, page->releases().at(0));
        field(d, "version_name")->setText(QStringLiteral("2.4.0-a-very-long-name"));
        // From here a count of 0 for the list path means that the refused save did not reload the
        // page.
        rig->backend().clearRequests();
        save(d);
        QTRY_COMPARE(rig->backend().countOf(kReleases + "/11"), 1);
        // Ends the wait also when the dialog is gone, leaving the next check to report it.
        QTRY_VERIFY(!d || !d->saving());
        QVERIFY2(d, "the refused save closed the dialog");
        QCOMPARE(rig->modal<AppReleaseFormDialog>(), d.data());
        QCOMPARE(field(d, "version_name")->text(), QStringLiteral("2.4.0-a-very-long-name"));
        // The line edit sits directly inside its FormField, which holds the error text.
        auto *named = qobject_cast<ui::FormField *>(field(d, "version_name")->parentWidget());
        QCOMPARE(named->error(), QStringLiteral("version_name must be between 1 and 20 characters."));
        // A refusal that names a field shows there and nowhere else: the dialog's general message
        // stays empty and no snack appears.
        QCOMPARE(require<QLabel>(d, QString::fromLatin1(AppReleaseFormDialog::kMessage))->text(), QString());
        QCOMPARE(rig->snackTexts(), QStringList());
        QCOMPARE(rig->backend().countOf(kReleases), 0);  // no reload
        // Answers the same path with success now, to show that the dialog left open can be saved
        // again.
        rig->backend().onJson("PUT", kReleases + "/11", 200, "{}");
        save(d);
        QTRY_VERIFY(!rig->modal<AppReleaseFormDialog>());
        QTRY_VERIFY(rig->snackTexts().contains(QStringLiteral("Application release saved")));
    }

    void missingCompanyAndUnknownPlatformKeepTheirItems()
    {
        AppReleasesPage *page = open();
        AppReleaseFormDialog *d = openForm(page, page->releases().at(2));
        auto *company = require<QComboBox>(d, QString::fromLatin1(AppReleaseFormDialog::kCompany));
        // Company 9 is not in the company list, so it is added at the end under its number.
        QCOMPARE(releasesComboTexts(company), (QStringList{"Our own apps", "Harbour Desk", "Lotus Capital", "#9"}));
        QCOMPARE(company->currentText(), QStringLiteral("#9"));
        auto *platform = require<QComboBox>(d, QString::fromLatin1(AppReleaseFormDialog::kPlatform));
        QCOMPARE(platform->currentText(), QStringLiteral("tizen"));
        // Reading the form back gives the original platform and company, so saving would not
        // silently move the release to another one.
        QCOMPARE(d->form().platform, QStringLiteral("tizen"));
        QCOMPARE(d->form().companyId, std::optional<qint64>(9));
    }

    void failedCompanyListIsSilent()
    {
        AppReleasesPage *page = open(true, true);
        QCOMPARE(page->releases().size(), 3);
        QVERIFY(page->companies().isEmpty());
        AppReleaseFormDialog *d = openForm(page, page->releases().at(1));
        // With no company list, the choices are "Our own apps" and the release's own company,
        // whose name comes from the release itself.
        QCOMPARE(releasesComboTexts(require<QComboBox>(d, QString::fromLatin1(AppReleaseFormDialog::kCompany))),
                 (QStringList{"Our own apps", "Harbour Desk"}));
        QVERIFY(rig->snackTexts().isEmpty());
    }

    void statusChangeAndRefusal()
    {
        AppReleasesPage *page = open();
        rig->backend().onJson("PUT", kReleases + "/12/status", 200, "{}");
        rig->backend().clearRequests();
        // run() returns with the request already made, which is why the next two checks do not
        // poll.
        run(page->changeAppReleaseStatus(page->releases().at(1), QStringLiteral("SUPERSEDED")));
        QCOMPARE(rig->backend().requestsTo(kReleases + "/12/status").first().body, QByteArray("{\"status\":\"SUPERSEDED\"}"));
        // The accepted change is followed by one reload of the list.
        QCOMPARE(rig->backend().countOf(kReleases), 1);
        rig->backend().onJson("PUT", kReleases + "/11/status", 409, "{\"error\":{\"code\":\"app_release_duplicate\"}}");
        run(page->changeAppReleaseStatus(page->releases().at(0), QStringLiteral("ENABLED")));
        QTRY_VERIFY(rig->snackTexts().contains(
            QStringLiteral("Error: A release already exists for this platform, channel and build number.")));
        // The refused change leaves the shown releases in place.
        QCOMPARE(page->releases().size(), 3);
    }
};

QV_TEST_CLASS(AppReleasesTest)
#include "app_releases_test.moc"
