/*
 * Drives the sign-in page designer of a company workspace with simulated clicks, keys and mouse
 * drags, against canned backend replies. A rig signs in a workspace, registers the reply for the
 * design and opens the screen; the tests then act on the widgets or on the screen's state and
 * check messages, recorded requests, state and rendered pixels. Replies and file dialog answers
 * are queued before the click that uses them, because the request follows from that click. The
 * three test classes cover loading, saving, publishing and uploads, then the editing sections,
 * then the preview. A few tests skip the rig and call the design functions or the page frame
 * directly.
 */
#include "company_setup_rig.h"
#include "support/fake_backend.h"
#include "support/hostile_file_names.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/legal_links.h"
#include "auth/sign_in_page_frame.h"
#include "company/sign_in_designer/designer_preview.h"
#include "company/sign_in_designer/designer_sections.h"
#include "company/sign_in_designer/sign_in_design_api.h"
#include "company/sign_in_designer/sign_in_design_types.h"
#include "company/sign_in_designer/sign_in_designer_screen.h"
#include "platform/services.h"
#include "platform/test_doubles.h"
#include "settings/auth_design_theme.h"
#include "settings/company_site_settings.h"
#include "l10n/catalogue.h"
#include "ui/dialogs.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/loading_state.h"

#include <QBuffer>
#include <QFile>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

// The load path is also the prefix of the draft, publish, history and image paths, and requests
// are counted under the full path, so a save does not show up in the count for the load.
const QString kDesignPath = QStringLiteral("/company/auth-design");
const QString kDraftPath = QStringLiteral("/company/auth-design/draft");
const QString kPublishPath = QStringLiteral("/company/auth-design/publish");
const QString kHistoryPath = QStringLiteral("/company/auth-design/history");
using DesignTexts = QMap<QString, QMap<QString, QString>>;

} // namespace

// The designer on a signed-in company workspace: its screen, the dialogs it opens, the fake
// backend's replies.
struct DesignerRig : CompanyAccessRig {
    using S = company::SignInDesignerScreen;
    // Null until start() has run. button() and the tests dereference it without a check, so
    // start() must come first.
    S *screen = nullptr;
    // Holds the files that file() writes. The directory is removed together with the rig, so a
    // returned path is good only while the rig lives.
    QTemporaryDir dir;

    // Opens the designer with one canned answer to its load request. The defaults give a
    // successful load of the stored design; a test passes another status and reply for a failed
    // load, or token = false for a session that cannot load at all.
    void start(QSize size = QSize(1280, 800), bool token = true, int status = 200,
               QByteArray reply = FakeBackend::fixture(QStringLiteral("company/auth_design.json")))
    {
        // The workspace, the token and the reply must be in place before the screen is opened,
        // since the screen starts loading on its own and nothing afterwards asks it to load again.
        prepare(QStringLiteral("OWNER"), size);
        auth::Workspace workspace;
        workspace.tenantId = 9;
        workspace.tenantName = QStringLiteral("Acme Trading");
        workspace.tenantType = QString::fromLatin1(auth::kCompany);
        workspace.tenantRole = QStringLiteral("OWNER");
        // The publish tests compare this company id with the one in the site settings, so changing
        // it here also changes which of their rows count as the same company.
        workspace.corpId = QStringLiteral("acme");
        session().setWorkspace(workspace);
        // The workspace stays set while the token is emptied, so the missing token is the one
        // difference from a normal start.
        if (!token)
            session().setToken(QString());
        backend().onJson("GET", kDesignPath, status, reply);
        screen = open(new S({session(), client(), site()}), QStringLiteral("designer"));
        // Returns as soon as loading ends, with 10 seconds as the upper bound. A failed load ends
        // loading too, so it can be waited for in the same way. Without a token loading does not
        // end, and waiting would only spend the full 10 seconds.
        if (token)
            QTest::qWaitFor([this] { return !screen->state().loading(); }, 10000);
    }
    // The same settings object that is handed to the screen in start(), so what a test saves
    // through it is what the screen sees when it publishes.
    settings::CompanySiteSettings &site() const { return f->context->siteSettings; }
    QPushButton *button(const char *key) const
    {
        // Several buttons may carry the same object name, for instance when actions can sit in a
        // top or a bottom bar. The first one visible within the screen is returned, so a click
        // lands on a button the user could reach; the result is null when none is visible.
        for (QPushButton *b : screen->findChildren<QPushButton *>(QString::fromLatin1(key)))
            if (b->isVisibleTo(screen))
                return b;
        return nullptr;
    }
    // Answers the dialog that opens next with its Cancel or Confirm button.
    void answer(bool confirm)
    {
        // The dialog may open some event loop turns after the click that asks for it, so this
        // waits for it. A failed check here is recorded and leaves answer(), but the calling test
        // carries on from the next statement.
        QTRY_VERIFY(ui::currentModal(window()));
        QWidget *modal = ui::currentModal(window());
        click(require<QPushButton>(modal, confirm ? S::kConfirm : S::kCancel));
        // Waiting until no modal is left means a following answer() cannot pick up the dialog that
        // is still closing.
        QTRY_VERIFY(!ui::currentModal(window()));
    }
    // Writes a file of exactly the given size and returns its full path. The content is a run of
    // the letter p rather than a picture, which lets a test look for the same run of bytes in the
    // request body.
    QString file(const QString &name, qsizetype size)
    {
        const QString path = dir.filePath(name);
        // The local QFile closes and flushes when the function returns, so the caller finds the
        // complete file on disk.
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(QByteArray(size, 'p'));
        return path;
    }
};

// Covers the screen as a whole. Qt Test runs a slot once for each row of the slot with the same
// name plus _data, and a test that needs the screen builds its own rig, so no requests or messages
// carry over from one row to the next.
class SignInDesignerTest : public QObject {
    Q_OBJECT
    using S = company::SignInDesignerScreen;

private Q_SLOTS:
    // With no token the screen must stay in its loading state and send nothing, rather than show
    // an error.
    void withoutATokenTheRingStays()
    {
        DesignerRig r;
        r.start(QSize(1280, 800), false);
        // Gives a wrongly sent request time to reach the backend; without the pause the count of 0
        // below would prove little.
        pump(100);
        QVERIFY(r.screen->state().loading());
        QVERIFY(isShown(r.screen, QString::fromLatin1(S::kLoading)));
        QCOMPARE(r.backend().countOf(kDesignPath), 0);
    }

    // After a failed load there is no design from the server, so sending the one in memory could
    // overwrite the real draft. Both ways to send it are closed, and the error label carries the
    // detail text from the reply.
    void failedLoadOffersNothingToSend()
    {
        DesignerRig r;
        r.start(QSize(1280, 800), true, 500, R"({"detail":"Database unavailable"})");
        QVERIFY(isShown(r.screen, QString::fromLatin1(S::kError)));
        QCOMPARE(require<QLabel>(r.screen, S::kError)->text(), QStringLiteral("Database unavailable"));
        QVERIFY(!r.button(S::kSave)->isEnabled());
        QVERIFY(!r.button(S::kPublish)->isEnabled());
        // Calling the method directly goes round the disabled button, so this checks that
        // saveDesign() itself refuses to send.
        run(r.screen->saveDesign(false));
        QCOMPARE(r.countOf("PUT", kDraftPath), 0);
    }

    void editSaveAndPublish()
    {
        useBasicTheme();
        DesignerRig r;
        r.start();
        // These values come from the loaded fixture. The rest of the test relies on them: choosing
        // Minimal is a real change because the layout starts as Split.
        QCOMPARE(r.screen->state().design().layout, settings::SignInLayout::Split);
        QCOMPARE(r.screen->state().googleOnlyMembers(), 2);
        QVERIFY(!isShown(r.screen, QString::fromLatin1(S::kUnpublished)));
        // An edit shows the label at once.
        click(require<QWidget>(r.screen, QStringLiteral("auth_design_layout_minimal")));
        QVERIFY(r.screen->state().hasUnpublishedChanges());
        QVERIFY(isShown(r.screen, QString::fromLatin1(S::kUnpublished)));
        // Saving sends the writer's form and follows the reply.
        r.backend().onJson("PUT", kDraftPath, 200, FakeBackend::fixture(QStringLiteral("company/auth_design.json")));
        // The copy is taken before the click because the reply replaces the design in the state.
        // Comparing the request with the state afterwards would compare it with the server's
        // answer instead of with what was edited.
        const settings::SignInPageDesign edited = r.screen->state().design();
        click(r.button(S::kSave));
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("Draft saved. Members still see the published design.")});
        // Compares the encoded bytes, so a missing, additional or differently written field in the
        // sent form fails the test.
        QCOMPARE(r.backend().requestsTo(kDraftPath).first().body, json::encode(json::Value(company::signInDesignBody(edited))));
        QVERIFY(!isShown(r.screen, QString::fromLatin1(S::kUnpublished)));
        // Publishing answered with Cancel sends nothing.
        click(r.button(S::kPublish));
        r.answer(false);
        // Leaves time for a request that should not go out, so that the count of 0 means
        // something.
        pump(50);
        QCOMPARE(r.backend().countOf(kPublishPath), 0);
    }

    // The workspace belongs to the company "acme". Publishing may replace the design held by the
    // site settings only when these name the same company; a different id and a missing id both
    // leave it alone.
    void publishFollowsTheSiteOfTheSameCompany_data()
    {
        QTest::addColumn<QString>("siteCorp");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("same company") << QStringLiteral("acme") << true;
        QTest::newRow("another company") << QStringLiteral("globex") << false;
        // An empty value means that the corp_id field is left out of the site info, not that it is
        // sent as an empty string.
        QTest::newRow("no corp id") << QString() << false;
    }
    void publishFollowsTheSiteOfTheSameCompany()
    {
        QFETCH(QString, siteCorp);
        QFETCH(bool, replaced);
        DesignerRig r;
        r.start();
        json::Object info;
        info["company_name"] = json::str(QStringLiteral("Acme Trading"));
        if (!siteCorp.isEmpty())
            info["corp_id"] = json::str(siteCorp);
        // The saved info has no auth_design entry. If one is present later, it was put there by
        // publishing.
        r.site().saveCompanySiteInfo(info);
        // Snapshot of the preference after the site info was saved and before publishing. The
        // comparison near the end shows that publishing leaves the stored preference as it was,
        // even in the row where the settings in memory take the new design.
        const std::optional<QStringList> stored = platform::preferences().getStringList(QString::fromLatin1(settings::kSiteInfoPref));
        // The application's own frame follows the site.
        auth::SignInPageFrame own(r.site(), QStringLiteral("Sign in"), new QWidget, {});
        own.resize(600, 800);
        own.show();
        r.backend().onJson("POST", kPublishPath, 200, FakeBackend::fixture(QStringLiteral("company/auth_design_published.json")));
        click(r.button(S::kPublish));
        r.answer(true);
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("Published. Members see it the next time they open your site or app.")});
        QCOMPARE(r.backend().countOf(kPublishPath), 1);
        QCOMPARE(r.site().storedSiteInfo().value(QStringLiteral("auth_design")).has_value(), replaced);
        QCOMPARE(own.design().layout, replaced ? settings::SignInLayout::Minimal : settings::SignInLayout::Centered);
        QCOMPARE(platform::preferences().getStringList(QString::fromLatin1(settings::kSiteInfoPref)), stored);
        // The designer itself follows the publish reply in all three rows, whichever company the
        // site settings name.
        QCOMPARE(r.screen->state().design().layout, settings::SignInLayout::Minimal);
    }

    // The reply's null and type rules: a count only from a number a count can hold (else the one
    // shown stays), the unpublished flag only from the JSON true, the standard design without a draft.
    void googleOnlyMembersReply_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("count");
        QTest::newRow("a number") << QByteArray("7") << qint64(7);
        // The fraction is cut off, not rounded: 7.9 becomes 7.
        QTest::newRow("a fraction") << QByteArray("7.9") << qint64(7);
        // Negative numbers pass through unchanged; the reader does not clamp them to zero.
        QTest::newRow("negative") << QByteArray("-3") << qint64(-3);
        QTest::newRow("as text") << QByteArray("\"7\"") << qint64(2);
        QTest::newRow("null") << QByteArray("null") << qint64(2);
        // An empty value makes the test leave the field out of the JSON altogether.
        QTest::newRow("absent") << QByteArray() << qint64(2);
        QTest::newRow("a real past any count") << QByteArray("1e300") << qint64(2);
        // This is 2^64 - 1, while the largest qint64 is 2^63 - 1. It has to be refused instead of
        // wrapping round to a negative count.
        QTest::newRow("a whole number past any count") << QByteArray("18446744073709551615") << qint64(2);
    }
    void googleOnlyMembersReply()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, count);
        company::SignInDesignerState state;
        // The first reply sets the count to 2. Rows that expect 2 therefore show that the second
        // reply left the earlier count standing, which a default of 0 could not be mistaken for.
        state.applySignInDesignReply(company::readSignInDesignReply(json::decode(R"({"google_only_members":2})").as_object()));
        // The flag is sent as the text "true" in every row, to show that text is not taken for the
        // JSON value.
        const QByteArray reply = value.isEmpty() ? QByteArray("{\"has_unpublished_changes\":\"true\"}")
                                                 : "{\"has_unpublished_changes\":\"true\",\"google_only_members\":" + value + "}";
        state.applySignInDesignReply(company::readSignInDesignReply(json::decode(reply).as_object()));
        QCOMPARE(state.googleOnlyMembers(), count);
        QVERIFY(!state.hasUnpublishedChanges());
        QCOMPARE(state.design(), settings::SignInPageDesign());
        // The counter-check: the real JSON true does set the flag, so the check above does not
        // pass merely because the flag is ignored.
        QVERIFY(company::readSignInDesignReply(json::decode(R"({"has_unpublished_changes":true})").as_object()).hasUnpublishedChanges);
    }

    // Opens the list of published versions, loads one of them into the draft and confirms. The
    // rows and their buttons are named by version number, while the request uses the id of the
    // entry.
    void historyAndRestore()
    {
        useBasicTheme();
        DesignerRig r;
        r.start();
        r.backend().onJson("GET", kHistoryPath, 200, FakeBackend::fixture(QStringLiteral("company/auth_design_history.json")));
        click(r.button(S::kHistory));
        QTRY_VERIFY(ui::currentModal(r.window()));
        QWidget *sheet = ui::currentModal(r.window());
        // The sheet can open before the history reply has arrived, so its rows have to be waited
        // for separately.
        QTRY_VERIFY(findOrNull<QWidget>(sheet, QStringLiteral("auth_design_version_3")));
        // Without "limit" the count of versions is named.
        bool explained = false;
        for (QLabel *label : sheet->findChildren<QLabel *>())
            explained |= label->text().startsWith(QStringLiteral("The last 3 published versions are kept."));
        QVERIFY(explained);
        QVERIFY(require<QWidget>(sheet, "auth_design_version_3")->findChildren<QLabel *>().first()->text().contains(QStringLiteral("Live now")));
        // The list may take up at most 80 percent of the window height; the extra pixel allows for
        // rounding. In a window 800 high the limit is 640, or 641 with the allowance.
        QVERIFY(require<QWidget>(sheet, S::kHistoryList)->parentWidget()->height() <= r.window()->height() * 0.8 + 1);
        pump(50);
        saveScreenshot(r.window(), QStringLiteral("sign_in_designer_history"));
        // Version 3 has the id 41 in the history. Registering the reply under 41 catches a mix-up
        // of the version number and the id.
        r.backend().onJson("POST", QStringLiteral("/company/auth-design/history/41/restore"), 200,
                           FakeBackend::fixture(QStringLiteral("company/auth_design_published.json")));
        click(require<QPushButton>(sheet, "auth_design_load_3"));
        // Waits until the sheet is no longer the topmost modal, whether it has closed or the
        // confirmation now covers it. Without this, answer() could take the sheet for the dialog
        // it should confirm.
        QTRY_VERIFY(!ui::currentModal(r.window()) || ui::currentModal(r.window()) != sheet);
        r.answer(true);
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("Version 3 is in the draft. Check the preview, then publish.")});
        QCOMPARE(r.backend().countOf(QStringLiteral("/company/auth-design/history/41/restore")), 1);
        // The history is asked for without query parameters.
        QVERIFY(r.backend().requestsTo(kHistoryPath).first().query.isEmpty());
    }

    // The rows stand on both sides of two thresholds. From 720 the actions move from the bottom
    // bar to the top bar, and from 1000 the preview is shown beside the sections.
    void widths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("topBar");
        QTest::addColumn<bool>("beside");
        QTest::newRow("719") << 719 << false << false;
        QTest::newRow("720") << 720 << true << false;
        QTest::newRow("999") << 999 << true << false;
        QTest::newRow("1000") << 1000 << true << true;
    }
    void widths()
    {
        QFETCH(int, width);
        QFETCH(bool, topBar);
        QFETCH(bool, beside);
        DesignerRig r;
        r.start(QSize(width, 800));
        // The layout depends on the width the screen really got, so the checks wait until the
        // resize has reached it.
        QTRY_COMPARE(r.screen->width(), width);
        QCOMPARE(r.screen->actionsInTopBar(), topBar);
        // The bottom bar is the exact counterpart of the top bar actions: one of the two is shown,
        // so Save and Publish can be reached at each of these widths.
        QCOMPARE(isShown(r.screen, QString::fromLatin1(S::kBottomBar)), !topBar);
        QCOMPARE(r.screen->previewBeside(), beside);
        QCOMPARE(isShown(r.screen, QString::fromLatin1(S::kPreviewArea)), beside);
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        // Gives six rows, from "1280 light" to "600 dark".
        for (int width : {1280, 800, 600})
            for (bool dark : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(width).arg(dark ? "dark" : "light"))) << width << dark;
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        useBasicTheme(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        DesignerRig r;
        r.start(QSize(width, 900));
        // The picture of the preview is rendered after the load. The wait applies to 800 and 600
        // as well, although the preview area is not shown beside the sections at those widths.
        QTRY_VERIFY(!r.screen->preview()->shot().isNull());
        pump(100);
        // Width and brightness are part of the name, so the rows do not overwrite one another's
        // pictures.
        saveScreenshot(r.window(), QStringLiteral("sign_in_designer_%1_%2").arg(width).arg(dark ? "dark" : "light"));
    }

    // The shared helper supplies the rows: a file name, and the bytes expected for it in the
    // header of the file part. The same names can thus be used for other upload forms.
    void hostileFileNameStaysInItsHeader_data() { addHostileFileNameRows(QStringLiteral("png")); }
    void hostileFileNameStaysInItsHeader()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, sent);
        DesignerRig r;
        r.start();
        const QString path = QStringLiteral("/company/auth-design/images/logo");
        // Queues the path that the fake file dialog returns. It has to be there before the click,
        // because the dialog is answered while the click's handler runs its course.
        r.f->doubles.fileDialogs->answers.push_back(r.file(name, 64));
        r.backend().onJson("PUT", path, 200, "{\"id\":\"0123456789abcdef0123456789abcdef\"}");
        click(require<QWidget>(r.screen, QStringLiteral("auth_design_upload_logo")));
        QTRY_COMPARE(r.countOf("PUT", path), 1);
        // The name must appear in the header in the expected form and the 64 bytes of content must
        // arrive unchanged, so no part of the name can end the header early or spill into the
        // body.
        checkFilePart(r.backend().requestsTo(path).last(), "image", sent, QByteArray(64, 'p'));
    }

    // The limits are inclusive: a file of exactly the maximum size is sent, and one more byte is
    // refused before any request goes out. Logo and background have separate limits.
    void uploadLimits_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("sent");
        QTest::newRow("logo at the limit") << QStringLiteral("logo") << qsizetype(company::kDesignLogoMaxBytes) << true;
        QTest::newRow("logo one byte over") << QStringLiteral("logo") << qsizetype(company::kDesignLogoMaxBytes + 1) << false;
        QTest::newRow("background at the limit") << QStringLiteral("background") << qsizetype(company::kDesignBackgroundMaxBytes) << true;
        QTest::newRow("background one byte over") << QStringLiteral("background") << qsizetype(company::kDesignBackgroundMaxBytes + 1) << false;
    }
    void uploadLimits()
    {
        QFETCH(QString, kind);
        QFETCH(qsizetype, size);
        QFETCH(bool, sent);
        DesignerRig r;
        r.start();
        const QString path = QStringLiteral("/company/auth-design/images/") + kind;
        r.f->doubles.fileDialogs->answers.push_back(r.file(QStringLiteral("Acme picture.png"), size));
        r.backend().onJson("PUT", path, 200, R"({"id":"0123456789abcdef0123456789abcdef"})");
        click(require<QWidget>(r.screen, QStringLiteral("auth_design_upload_") + kind));
        // Both outcomes end in one message, so waiting for it also marks the point where the
        // upload has finished or has been refused.
        QTRY_COMPARE(r.messages().size(), 1);
        QCOMPARE(r.messages().first(), sent ? QStringLiteral("Picture uploaded. Save or publish to keep it.")
                                             : QStringLiteral("The picture is too large."));
        QCOMPARE(r.countOf("PUT", path), sent ? 1 : 0);
        const settings::SignInPageDesign &design = r.screen->state().design();
        const std::optional<QString> field = kind == u"logo" ? design.logo : design.backgroundImage;
        // The loaded design has neither picture, so a value in the field can come only from this
        // upload. After a refusal it must still be empty.
        QCOMPARE(field.has_value(), sent);
        // A refused file leaves no recorded request, so there is nothing further to inspect.
        if (!sent)
            return;
        QCOMPARE(*field, QStringLiteral("0123456789abcdef0123456789abcdef"));
        const RecordedRequest put = r.backend().requestsTo(path).last();
        QVERIFY(put.header("Content-Type").startsWith("multipart/form-data"));
        // The form carries the bare file name. The check on the directory further down makes sure
        // that no local path is sent along with it.
        QVERIFY(put.body.contains("name=\"image\"; filename=\"Acme picture.png\""));
        // The part is sent as plain bytes even though the file name ends in .png.
        QVERIFY(put.body.contains("Content-Type: application/octet-stream"));
        QVERIFY(!put.body.contains(r.dir.path().toUtf8()));
        // Finds the whole run of bytes in the body, so a file at the limit is not cut short.
        QVERIFY(put.body.contains(QByteArray(size, 'p')));
    }

    // A reply without a picture id the design can hold is a failed upload: the design keeps its
    // picture and the message is the failure's, never "Picture uploaded".
    void uploadWithoutAUsableId_data()
    {
        // A usable id here is 32 lower-case hexadecimal digits, as in the replies of the
        // successful uploads. Each row breaks that rule in one way: absent, empty, wrong JSON
        // type, wrong case, or one digit short.
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("no id") << QByteArray("{}");
        QTest::newRow("empty id") << QByteArray("{\"id\":\"\"}");
        QTest::newRow("number id") << QByteArray("{\"id\":42}");
        QTest::newRow("upper-case digits") << QByteArray("{\"id\":\"0123456789ABCDEF0123456789ABCDEF\"}");
        QTest::newRow("31 digits") << QByteArray("{\"id\":\"0123456789abcdef0123456789abcde\"}");
    }
    void uploadWithoutAUsableId()
    {
        QFETCH(QByteArray, reply);
        DesignerRig r;
        r.start();
        // Kept as a copy, so that it still holds the old value if the state's design changes.
        const std::optional<QString> before = r.screen->state().design().logo;
        r.f->doubles.fileDialogs->answers.push_back(r.file(QStringLiteral("logo.png"), 64));
        r.backend().onJson("PUT", QStringLiteral("/company/auth-design/images/logo"), 200, reply);
        click(require<QWidget>(r.screen, QStringLiteral("auth_design_upload_logo")));
        QTRY_COMPARE(r.messages().size(), 1);
        QVERIFY(r.messages().first() != QStringLiteral("Picture uploaded. Save or publish to keep it."));
        QVERIFY(!r.messages().first().isEmpty());
        QCOMPARE(r.screen->state().design().logo, before);
        // The failure must also end the saving state, or the screen would go on behaving as if the
        // upload were still running.
        QVERIFY(!r.screen->state().saving());
    }
};


QV_TEST_CLASS(SignInDesignerTest)

class DesignerSectionsTest : public QObject {
    Q_OBJECT
    using D = company::DesignerSections;

    // Builds a design from the standard one with just the colours and the button style replaced.
    // It stands outside the slots section, so Qt Test does not run it as a test.
    static settings::SignInPageDesign withColors(QList<std::pair<QString, QColor>> colors, QString buttonStyle = "outline")
    {
        settings::SignInPageDesign design;
        design.colors = std::move(colors);
        design.buttonStyle = std::move(buttonStyle);
        return design;
    }

private Q_SLOTS:
    // The second column lists the colour roles that are hard to read, in the order reported. An
    // empty list means that the design passes.
    void contrast_data()
    {
        QTest::addColumn<settings::SignInPageDesign>("design");
        QTest::addColumn<QStringList>("listed");
        // Equal colours have a contrast ratio of 1:1, the lowest possible. Only the text role is
        // reported, not the card behind it.
        QTest::newRow("text equal to card") << withColors({{"card", QColor("#336699")}, {"text", QColor("#336699")}})
                                            << QStringList{"text"};
        // Without a card colour the text is measured against the surface of the theme. Nearly
        // white text fails on the light surface, while the dark blue link passes.
        QTest::newRow("no card: the surface") << withColors({{"text", QColor("#FAFAFA")}, {"link", QColor("#0B3D91")}})
                                              << QStringList{"text"};
        QTest::newRow("readable") << withColors({{"heading", QColor("#101010")}}) << QStringList{};
        // Pale yellow would be weak as ink on a light card, but a filled button uses it as its
        // background and puts a readable ink on top, so nothing is listed.
        QTest::newRow("a filled button on its own ink") << withColors({{"primary", QColor("#FFF59D")}}, "filled")
                                                        << QStringList{};
    }
    void contrast()
    {
        QFETCH(settings::SignInPageDesign, design);
        QFETCH(QStringList, listed);
        // The light theme is fixed because the rows without a card colour depend on its surface;
        // on a dark surface their results would differ.
        useBasicTheme(ui::ThemeMode::Light);
        QCOMPARE(company::designContrastProblems(design, ui::theme().current()), listed);
    }

    // The slot is a gap counted in the list as it stands before the move. Taking element 0 out
    // shifts the later gaps by one, so slot 2 lands at index 1, and slot 10, below the last of
    // ten, lands at 9. Slot 0 leaves the element where it is.
    void dragging_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("lands");
        QTest::newRow("first below the last") << 10 << 9;
        QTest::newRow("one place down") << 2 << 1;
        QTest::newRow("onto itself") << 0 << 0;
    }
    void dragging()
    {
        QFETCH(int, slot);
        QFETCH(int, lands);
        const QList<settings::SignInPageElement> standard = settings::standardSignInElements();
        const QList<settings::SignInPageElement> moved = company::moveDesignElement(standard, 0, slot);
        QCOMPARE(moved.size(), standard.size());
        QCOMPARE(moved[lands].key, standard[0].key);
        // For the short move the neighbour is checked too: the second element has to slide up to
        // the front.
        if (slot == 2)
            QCOMPARE(moved[0].key, standard[1].key);
    }

    // A real drag of a card's grip with the mouse: pressed on the grip, moved over the list,
    // let go between two cards or below the last.
    void mouseDrag_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("lands");
        // The last slot is taken from the length of the standard list, so the row stays right when
        // elements are added. It assumes that the loaded design lists equally many.
        const int count = int(settings::standardSignInElements().size());
        QTest::newRow("first below the last") << count << count - 1;
        QTest::newRow("one place down") << 2 << 1;
    }
    void mouseDrag()
    {
        QFETCH(int, slot);
        QFETCH(int, lands);
        useBasicTheme();
        DesignerRig r;
        r.start();
        D *sections = r.screen->sections();
        company::SignInDesignerState &state = r.screen->state();
        // This copy keeps the old order. Cards are looked up through it, and the design is
        // compared with it during the drag.
        const QList<settings::SignInPageElement> before = state.design().elements;
        const QString first = before[0].key;
        auto *handle = require<QWidget>(sections, QString::fromLatin1(D::kHandlePrefix) + first);
        // The cards are direct children of the list, so the parent of the first card is the widget
        // whose coordinates the geometries below use.
        QWidget *list = require<QWidget>(sections, QString::fromLatin1(D::kElementPrefix) + first)->parentWidget();
        const auto card = [&](int index) {
            return require<QWidget>(list, QString::fromLatin1(D::kElementPrefix) + before[index].key)->geometry();
        };
        // For a slot inside the list the target is one pixel above the card at that index: slot 2
        // aims just above the third card. For the slot after the last, the target lies just below
        // the bottom of the last card.
        const int y = slot < before.size() ? card(slot).top() - 1 : card(int(before.size()) - 1).bottom() + 2;
        // Simulated mouse events take positions relative to the widget that receives them. The
        // whole drag is sent to the grip, so the target is converted from list to grip
        // coordinates, with x kept at the centre of the grip.
        const QPoint target = handle->mapFrom(list, QPoint(handle->mapTo(list, handle->rect().center()).x(), y));
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
        // A short move comes first, so that the drag is under way before the pointer jumps to its
        // target.
        QTest::mouseMove(handle, handle->rect().center() + QPoint(0, 6));
        QTest::mouseMove(handle, target);
        QCOMPARE(state.design().elements, before);  // nothing moves before the mouse lets go
        QTest::mouseRelease(handle, Qt::LeftButton, {}, target);
        QCOMPARE(state.design().elements.size(), before.size());
        QCOMPARE(state.design().elements[lands].key, first);
        // The list was rebuilt in the new order, the moved card's grip under its new index.
        QTRY_COMPARE(require<QWidget>(sections, QString::fromLatin1(D::kElementPrefix) + first)->property("elementIndex").toInt(), lands);
    }

    void texts()
    {
        DesignTexts texts{{"ms", {{"title", "Selamat datang"}}}, {"en", {{"title", "Welcome"}}}};
        // A text of spaces alone counts as no text and its entry is removed, but the map of the
        // language stays behind, empty.
        texts = company::withDesignText(texts, "ms", "title", "   ");
        // This must be checked before texts["ms"] is used, because the non-const operator[]
        // inserts a missing key and would make the check true by itself.
        QVERIFY(texts.contains("ms"));
        QVERIFY(texts["ms"].isEmpty());
        settings::SignInPageDesign design;
        design.texts = texts;
        // Malay readers get the English title.
        QCOMPARE(settings::authDesignText(design, "ms", "title"), std::optional<QString>("Welcome"));
        // A language that was not in the map yet is added. Text that is not blank is stored as
        // typed, with its outer spaces.
        texts = company::withDesignText(texts, "zh", "welcome", " hi ");
        QCOMPARE(texts["zh"]["welcome"], QStringLiteral(" hi "));
    }

    void controls()
    {
        useBasicTheme();
        DesignerRig r;
        r.start();
        D *sections = r.screen->sections();
        company::SignInDesignerState &state = r.screen->state();
        // The reset switch cannot be turned off; hiding legal drops its drop-downs.
        QVERIFY(!require<QWidget>(sections, "auth_design_show_reset")->isEnabled());
        QVERIFY(findOrNull<QWidget>(sections, "auth_design_style_legal"));
        click(require<QWidget>(sections, "auth_design_show_legal"));
        // The sections are rebuilt after the click has been handled, hence the wait. Once the
        // style drop-down is gone, the position one can be checked directly.
        QTRY_VERIFY(!findOrNull<QWidget>(sections, "auth_design_style_legal"));
        QVERIFY(!findOrNull<QWidget>(sections, "auth_design_position_legal"));
        // Hiding Google while two members sign in only with it warns with the number.
        QVERIFY(!isShown(sections, D::kGoogleWarning));
        click(require<QWidget>(sections, "auth_design_show_google"));
        QTRY_VERIFY(isShown(sections, D::kGoogleWarning));
        // The number comes from the loaded reply, which reports 2 members who use nothing but
        // Google.
        QVERIFY(require<QLabel>(sections, D::kGoogleWarning)->text().startsWith(QStringLiteral("2 members sign in only with Google.")));
        // The keyboard moves an element like a drop.
        const QString first = state.design().elements[0].key;
        // Passing the list size as the slot means the gap below the last element, so the first one
        // ends up last.
        sections->dropElement(0, int(state.design().elements.size()));
        QCOMPARE(state.design().elements.last().key, first);
        // The background note follows the layout.
        settings::SignInPageDesignChanges picture;
        picture.backgroundImage = std::optional<QString>(QStringLiteral("0123456789abcdef0123456789abcdef"));
        picture.layout = settings::SignInLayout::Centered;
        // copyWith() changes the fields set in the change object and leaves the others as they
        // are, so the earlier edits of this test remain in the design.
        state.updateDesign(state.design().copyWith(picture));
        // The design has a background picture but the Centered layout does not show it, so the
        // note appears. Split does show it, and the note goes away.
        QVERIFY(isShown(sections, D::kBackgroundUnused));
        click(require<QWidget>(sections, "auth_design_layout_split"));
        QVERIFY(!isShown(sections, D::kBackgroundUnused));
        // Removing the logo hides the logo size and keeps its value.
        settings::SignInPageDesignChanges logo;
        logo.logo = std::optional<QString>(QStringLiteral("fedcba9876543210fedcba9876543210"));
        logo.logoSize = QStringLiteral("large");
        state.updateDesign(state.design().copyWith(logo));
        QVERIFY(isShown(sections, D::kLogoSize));
        click(require<QWidget>(sections, "auth_design_remove_logo"));
        QVERIFY(!isShown(sections, D::kLogoSize));
        // Keeping the size means that a logo uploaded later appears as large as the one before.
        QCOMPARE(state.design().logoSize, QStringLiteral("large"));
        // A colour as the card's makes the text hard to read.
        sections->setRoleColor("card", QColor("#224466"));
        sections->setRoleColor("text", QColor("#224466"));
        QVERIFY(require<QLabel>(sections, D::kContrast)->text().startsWith(QStringLiteral("Hard to read: text")));
        // Another language shows its own fields.
        state.setTextLanguage("ms");
        auto *title = require<QLineEdit>(sections, "auth_design_text_ms_title");
        QCOMPARE(title->text(), QStringLiteral("Meja Dagangan Acme"));
        QVERIFY(!findOrNull<QLineEdit>(sections, "auth_design_text_en_title"));
        // Selecting everything makes the typed spaces replace the old title instead of being added
        // to it. A blank title removes the entry, as in texts() above.
        title->selectAll();
        QTest::keyClicks(title, QStringLiteral("  "));
        QVERIFY(state.design().texts.value("ms").isEmpty());
        // Needed besides the line before, since value() also returns an empty map for a language
        // that is missing.
        QVERIFY(state.design().texts.contains("ms"));
    }
};

QV_TEST_CLASS(DesignerSectionsTest)

class DesignerPreviewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One row for each of the five sample pages. The second column names the screenshot.
    void pages_data()
    {
        QTest::addColumn<company::PreviewPage>("page");
        QTest::addColumn<QString>("name");
        QTest::newRow("sign in") << company::PreviewPage::SignIn << QStringLiteral("sign_in");
        QTest::newRow("register") << company::PreviewPage::Register << QStringLiteral("register");
        QTest::newRow("reset") << company::PreviewPage::Reset << QStringLiteral("reset");
        QTest::newRow("verify") << company::PreviewPage::Verify << QStringLiteral("verify");
        QTest::newRow("join") << company::PreviewPage::Join << QStringLiteral("join");
    }
    void pages()
    {
        QFETCH(company::PreviewPage, page);
        QFETCH(QString, name);
        useBasicTheme();
        DesignerRig r;
        r.start();
        company::SignInDesignerState &state = r.screen->state();
        state.setPreviewPage(page);
        company::DesignerPreview *preview = r.screen->preview();
        // Renders at once instead of waiting for the delayed rendering that the state change asks
        // for, so the frame read next belongs to the chosen page.
        preview->renderNow();
        auth::SignInPageFrame *frame = preview->frame();
        QVERIFY(isShown(preview, QStringLiteral("auth_design_preview")));
        // The sign-in page is where the others lead back to, so it is the one page without a back
        // button.
        QCOMPARE(findOrNull<QWidget>(frame, auth::SignInPageFrame::kBackButton) != nullptr, page != company::PreviewPage::SignIn);
        // These four elements belong to the sign-in page and must be absent from the others,
        // whatever the design says about them.
        for (const char *key : {"remember", "google", "reset", "register"})
            QCOMPARE(findOrNull<QWidget>(frame, QStringLiteral("auth_element_") + key) != nullptr, page == company::PreviewPage::SignIn);
        pump(50);
        saveScreenshot(preview, QStringLiteral("sign_in_preview_") + name);
    }

    void widthsAndTexts()
    {
        useBasicTheme();
        DesignerRig r;
        r.start();
        company::SignInDesignerState &state = r.screen->state();
        company::DesignerPreview *preview = r.screen->preview();
        // Split: the side panel at Desktop, the band at Tablet and Phone.
        for (double width : {company::kPreviewDesktopWidth, company::kPreviewTabletWidth, company::kPreviewPhoneWidth}) {
            state.setPreviewWidth(width);
            preview->renderNow();
            QCOMPARE(preview->frame()->width(), int(width));
            // The loaded design uses the Split layout, which changes at a width of 900: from there
            // on it has a side panel, below it a band. The two exclude each other.
            QCOMPARE(preview->frame()->geometry().panel, width >= 900);
            QCOMPARE(preview->frame()->geometry().band, width < 900);
            QCOMPARE(preview->shot().size(), QSize(int(width), company::kPreviewHeight));
        }
        // Without a title text or a company name: "ABC Insights".
        settings::CompanySiteSettings emptySite;
        company::SignInDesignerState fresh;
        company::DesignerPreview bare(fresh, emptySite);
        bare.renderNow();
        QCOMPARE(require<QLabel>(bare.frame(), auth::SignInPageFrame::kTitle)->text(), QStringLiteral("ABC Insights"));
        // Edits arriving together render once.
        const int before = preview->renders();
        for (int radius : {4, 6, 8})
            state.updateDesign(state.design().copyWith({.radius = double(radius)}));
        QTRY_COMPARE(preview->renders(), before + 1);
        // The wait above ends as soon as the first render has happened. This pause would let a
        // second one show itself.
        pump(50);
        QCOMPARE(preview->renders(), before + 1);
    }

    // An edit that keeps the page's structure updates the shown frame in place; whichever way it
    // goes, the page looks exactly like a frame built afresh with the edited design.
    void inPlaceEditLooksLikeAFreshBuild_data()
    {
        // The last column tells whether the frame may keep its widgets. Colours, radius, mode,
        // button style, overlay and changed wording do not touch the structure; a new subtitle, a
        // card colour and another layout do, and lead to a rebuild.
        QTest::addColumn<settings::SignInPageDesignChanges>("edit");
        QTest::addColumn<DesignTexts>("texts");
        QTest::addColumn<bool>("inPlace");
        using C = settings::SignInPageDesignChanges;
        // Has no card colour on purpose, since setting one forces a rebuild and is tested in a row
        // of its own.
        const QList<std::pair<QString, QColor>> strong{{"primary", QColor("#8E24AA")}, {"heading", QColor("#1B5E20")},
                                                       {"link", QColor("#E65100")}, {"text", QColor("#263238")}};
        const DesignTexts none;
        QTest::newRow("radius") << C{.radius = 26.0} << none << true;
        QTest::newRow("colours") << C{.colors = strong} << none << true;
        QTest::newRow("dark mode") << C{.mode = QStringLiteral("dark")} << none << true;
        QTest::newRow("button style") << C{.buttonStyle = QStringLiteral("outline")} << none << true;
        QTest::newRow("overlay") << C{.overlay = 70} << none << true;
        QTest::newRow("title text") << C{} << DesignTexts{{"en", {{"title", "Acme Desk"}}}} << true;
        // The starting design has no subtitle, so there is no label whose text could simply be
        // changed. The row's texts also replace the old ones as a whole, so the title "Welcome" is
        // dropped with them.
        QTest::newRow("a first subtitle") << C{} << DesignTexts{{"en", {{"subtitle", "Members only"}}}}
                                          << false;
        QTest::newRow("a card colour") << C{.colors = QList<std::pair<QString, QColor>>{{"card", QColor("#ECEFF1")}}} << none << false;
        QTest::newRow("layout") << C{.layout = settings::SignInLayout::Centered} << none << false;
    }
    void inPlaceEditLooksLikeAFreshBuild()
    {
        QFETCH(settings::SignInPageDesignChanges, edit);
        QFETCH(DesignTexts, texts);
        QFETCH(bool, inPlace);
        useBasicTheme();
        settings::CompanySiteSettings site;
        settings::SignInPageDesign start;
        start.layout = settings::SignInLayout::Split;
        start.backgroundImage = QStringLiteral("0123456789abcdef0123456789abcdef");
        start.texts = {{"en", {{"title", "Welcome"}}}};
        settings::SignInPageDesign edited = start.copyWith(edit);
        // Texts travel in their own column and replace the whole map instead of being merged; an
        // empty map means that the row leaves them alone.
        if (!texts.isEmpty())
            edited.texts = texts;
        // Builds a complete frame in one fixed way, so that the edited and the fresh frame can
        // differ only through their design. Each call creates new form widgets, because a widget
        // can have just one parent.
        const auto frameOf = [&site](const settings::SignInPageDesign &design) {
            auto *form = new QWidget;
            auto *column = new QVBoxLayout(form);
            column->addWidget(new QLineEdit);
            auto *main = new auth::SignInMainButton;
            main->setText(QStringLiteral("Login"));
            column->addWidget(main);
            auth::SignInElementBuilders builders;
            builders.insert(QStringLiteral("support"), [](settings::SignInElementStyle style) -> QWidget * {
                return auth::buildSignInActionElement(style, QStringLiteral("Contact Us"), [] {});
            });
            auto frame = std::make_unique<auth::SignInPageFrame>(site, QStringLiteral("Acme"), form, builders, design, true);
            // The frame is laid out and painted like a shown one, but no window appears on the
            // desktop.
            frame->setAttribute(Qt::WA_DontShowOnScreen);
            frame->resize(1200, 800);
            frame->show();
            // The width's layout is built after the resize.
            const auth::SignInFrameGeometry wanted = auth::signInFrameGeometry(design, 1200);
            auth::SignInPageFrame *shown = frame.get();
            QTest::qWaitFor([shown, wanted] { return shown->geometry() == wanted; }, 10000);
            // Delivers events that are still queued, such as pending layout requests, before
            // anyone takes a picture.
            QCoreApplication::sendPostedEvents();
            return frame;
        };
        const auto edits = frameOf(start);
        // The number of builds before the edit. If it is unchanged right after setDesign(), the
        // edit was applied in place.
        const int builds = edits->builds();
        edits->setDesign(edited);
        QCOMPARE(edits->builds() == builds, inPlace);
        const auto fresh = frameOf(edited);
        // The edited frame may still have layout work queued from setDesign(); it is done here so
        // that both frames are compared at rest.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(edits->geometry(), fresh->geometry());
        const QImage shown = edits->grab().toImage();
        const QImage built = fresh->grab().toImage();
        // The pictures are saved before the check, because a failing QVERIFY leaves the test at
        // once and they would be lost.
        if (shown != built) {
            saveScreenshot(edits.get(), QStringLiteral("sign_in_in_place_shown"));
            saveScreenshot(fresh.get(), QStringLiteral("sign_in_in_place_built"));
        }
        // Compares every pixel with no tolerance, so even a small leftover of the old design fails
        // the row.
        QVERIFY(shown == built);
    }

    // The preview lays the design over a scheme of the application's primary colour in the chosen
    // brightness: a design that follows the device turns dark, and so do the sample chips.
    void brightnessOfThePreview()
    {
        useBasicTheme(ui::ThemeMode::Light);
        DesignerRig r;
        r.start();
        company::SignInDesignerState &state = r.screen->state();
        // A precondition of the test: the design does not fix a brightness itself, so the one
        // chosen for the preview decides.
        QCOMPARE(state.design().mode, QStringLiteral("system"));
        company::DesignerPreview *preview = r.screen->preview();
        state.setPreviewBrightness(ui::Brightness::Dark);
        preview->renderNow();
        const ui::Theme dark = company::previewBaseTheme(ui::theme().current(), ui::Brightness::Dark);
        auth::SignInPageFrame *frame = preview->frame();
        QCOMPARE(frame->look().colors.brightness, ui::Brightness::Dark);
        QCOMPARE(frame->look().colors.onSurface, dark.colors.onSurface);
        auto *chip = require<ui::InfoChip>(frame, "auth_element_language");
        QCOMPARE(chip->color(), dark.colors.primary);
        // Makes the check on the chip meaningful: if both schemes had the same primary colour, a
        // chip using the application's own would pass as well.
        QVERIFY(dark.colors.primary != ui::theme().colors().primary);
        // Back to light: the application's own scheme again.
        state.setPreviewBrightness(ui::Brightness::Light);
        preview->renderNow();
        QCOMPARE(preview->frame()->look().colors.brightness, ui::Brightness::Light);
    }

    // The sample chips draw their labels in the preview's colours: a light preview inside a dark
    // application keeps dark text on its pale pills, and a text colour edited in place follows.
    void sampleChipsTakeThePreviewColours()
    {
        useBasicTheme(ui::ThemeMode::Dark);
        // Puts the light theme back for later tests, even when a failed check leaves this one
        // early. It is declared before the rig and therefore runs after the rig is gone.
        const auto light = qScopeGuard([] { useBasicTheme(ui::ThemeMode::Light); });
        DesignerRig r;
        r.start();
        company::SignInDesignerState &state = r.screen->state();
        state.setPreviewBrightness(ui::Brightness::Light);
        company::DesignerPreview *preview = r.screen->preview();
        preview->renderNow();
        auth::SignInPageFrame *frame = preview->frame();
        const settings::AuthDesignTheme &look = frame->look();
        QCOMPARE(look.colors.brightness, ui::Brightness::Light);
        // The design's own text colour wins where it has one; otherwise the labels use the ink
        // that belongs to the surface.
        const QColor ink = look.textColor.value_or(look.colors.onSurface);
        // The two inks must differ, or the check below could not tell the preview's colours from
        // the application's.
        QVERIFY(ink != ui::theme().colors().onSurface);
        for (const char *key : {"auth_element_language", "auth_element_server"})
            QCOMPARE(require<ui::InfoChip>(frame, key)->textPart()->effectiveColor(), ink);
        pump(30);
        saveScreenshot(preview, QStringLiteral("sign_in_preview_light_in_dark"));
        settings::SignInPageDesign design = state.design();
        design.colors.append({QStringLiteral("text"), QColor(0x33, 0x11, 0x66)});
        state.updateDesign(design);
        preview->renderNow();
        // The chip is looked up again rather than kept from before, because the render may have
        // replaced the widgets.
        QCOMPARE(require<ui::InfoChip>(preview->frame(), "auth_element_language")->textPart()->effectiveColor(),
                 QColor(0x33, 0x11, 0x66));
    }

    // A logo that arrives after the frame was built is drawn centred in the picture taken next,
    // not at the place it had while it had no width.
    void arrivingLogoIsCentred()
    {
        useBasicTheme();
        DesignerRig r;
        r.start();
        const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
        // Plain red, twice as wide as high, so that its edges are easy to find in the rendered
        // preview.
        QImage picture(QSize(200, 100), QImage::Format_ARGB32);
        picture.fill(QColor(0xFF, 0x00, 0x00));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        FakeResponse image = FakeResponse::text(200, png, "image/png");
        // The delay lets the frame be built before the picture arrives, which is the case under
        // test: the logo has no width at first and must be placed anew.
        image.delayMs = 50;
        r.backend().on("GET", QStringLiteral("/public/auth-design-images/") + id, image);
        company::SignInDesignerState &state = r.screen->state();
        state.setPreviewWidth(company::kPreviewDesktopWidth);
        settings::SignInPageDesignChanges changes;
        changes.layout = settings::SignInLayout::Centered;
        changes.logo = std::optional<QString>(id);
        state.updateDesign(state.design().copyWith(changes));
        company::DesignerPreview *preview = r.screen->preview();
        preview->renderNow();
        // Having the picture is not enough: the shot may still be from before it arrived. A second
        // wait below therefore looks for red in the shot itself.
        QTRY_VERIFY(require<auth::SignInLogo>(preview->frame(), auth::SignInPageFrame::kLogo)->hasPicture());
        // Returns the first and last pixel column that contains red, or -1 for both when there is
        // none. The limits are loose enough to accept edges softened by scaling, and one matching
        // pixel settles a column, so the inner loop stops there.
        const auto redColumns = [preview] {
            const QImage shot = preview->shot().toImage();
            int first = -1, last = -1;
            for (int x = 0; x < shot.width(); ++x)
                for (int y = 0; y < shot.height(); ++y) {
                    const QColor c = shot.pixelColor(x, y);
                    if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
                        if (first < 0)
                            first = x;
                        last = x;
                        break;
                    }
                }
            return std::make_pair(first, last);
        };
        QTRY_VERIFY(redColumns().first >= 0);
        // Lets a render that is still due finish, and then measures again, so the result belongs
        // to the settled picture.
        pump(30);
        const auto [first, last] = redColumns();
        auth::SignInPageFrame *frame = preview->frame();
        auto *logo = require<auth::SignInLogo>(frame, auth::SignInPageFrame::kLogo);
        const QRect placed(logo->mapTo(frame, QPoint(0, 0)), logo->size());
        // The shot is measured in device pixels and the widget in logical ones. At a ratio of 2,
        // for example, column 400 of the shot corresponds to 200 in the frame.
        const qreal ratio = preview->shot().devicePixelRatio();
        // Compares where the logo was drawn with where its widget stands now, with 2 pixels of
        // tolerance on either side. A picture drawn at the old place fails here.
        QVERIFY2(qAbs(first / ratio - placed.left()) <= 2 && qAbs(last / ratio - placed.right()) <= 2,
                 qPrintable(QStringLiteral("drawn %1..%2, placed %3..%4").arg(first).arg(last).arg(placed.left()).arg(placed.right())));
        // Checks the widget itself: its middle must match the middle of its parent, both in frame
        // coordinates.
        QVERIFY(qAbs((placed.left() + placed.right()) / 2.0 - logo->parentWidget()->mapTo(frame, logo->parentWidget()->rect().center()).x()) <= 2);
    }

    void applicationLanguage()
    {
        useBasicTheme();
        DesignerRig r;
        r.start();
        l10n::CurrentCatalogue::instance().setLocale(u"ms");
        // Sets English again however the test ends, since the catalogue is shared by the whole
        // program and later tests expect English texts.
        const auto english = qScopeGuard([] { l10n::CurrentCatalogue::instance().setLocale(u"en"); });
        company::SignInDesignerState &state = r.screen->state();
        // The language being edited differs from that of the application on purpose. The preview
        // must follow the application, so the Malay title appears and not a Chinese one.
        state.setTextLanguage("zh");
        company::DesignerPreview *preview = r.screen->preview();
        QTRY_COMPARE(require<QLabel>(preview->frame(), auth::SignInPageFrame::kTitle)->text(), QStringLiteral("Meja Dagangan Acme"));
        // The Malay subtitle is empty: the English one shows.
        QCOMPARE(require<QLabel>(preview->frame(), auth::SignInPageFrame::kSubtitle)->text(), QStringLiteral("Members only"));
    }
};

QV_TEST_CLASS(DesignerPreviewTest)
#include "sign_in_designer_test.moc"
