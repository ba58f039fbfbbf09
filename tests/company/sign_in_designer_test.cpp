#include "company_setup_rig.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/sign_in_page_frame.h"
#include "company/sign_in_designer/designer_preview.h"
#include "company/sign_in_designer/designer_sections.h"
#include "company/sign_in_designer/sign_in_design_api.h"
#include "company/sign_in_designer/sign_in_designer_screen.h"
#include "platform/services.h"
#include "platform/test_doubles.h"
#include "settings/company_site_settings.h"
#include "ui/dialogs.h"
#include "ui/widgets/loading_state.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

const QString kDesignPath = QStringLiteral("/company/auth-design");
const QString kDraftPath = QStringLiteral("/company/auth-design/draft");
const QString kPublishPath = QStringLiteral("/company/auth-design/publish");
const QString kHistoryPath = QStringLiteral("/company/auth-design/history");

} // namespace

// The designer on a signed-in company workspace: its screen, the dialogs it opens, the fake
// backend's replies.
struct DesignerRig : CompanyAccessRig {
    using S = company::SignInDesignerScreen;
    S *screen = nullptr;
    QTemporaryDir dir;

    void start(QSize size = QSize(1280, 800), bool token = true, int status = 200,
               QByteArray reply = FakeBackend::fixture(QStringLiteral("company/auth_design.json")))
    {
        prepare(QStringLiteral("OWNER"), size);
        auth::Workspace workspace;
        workspace.tenantId = 9;
        workspace.tenantName = QStringLiteral("Acme Trading");
        workspace.tenantType = QString::fromLatin1(auth::kCompany);
        workspace.tenantRole = QStringLiteral("OWNER");
        workspace.corpId = QStringLiteral("acme");
        session().setWorkspace(workspace);
        if (!token)
            session().setToken(QString());
        backend().onJson("GET", kDesignPath, status, reply);
        screen = open(new S({session(), client(), site()}), QStringLiteral("designer"));
        if (token)
            QTest::qWaitFor([this] { return !screen->state().loading(); }, 10000);
    }
    settings::CompanySiteSettings &site() const { return f->context->siteSettings; }
    QPushButton *button(const char *key) const
    {
        for (QPushButton *b : screen->findChildren<QPushButton *>(QString::fromLatin1(key)))
            if (b->isVisibleTo(screen))
                return b;
        return nullptr;
    }
    // Answers the dialog that opens next with its Cancel or Confirm button.
    void answer(bool confirm)
    {
        QTRY_VERIFY(ui::currentModal(window()));
        QWidget *modal = ui::currentModal(window());
        click(require<QPushButton>(modal, confirm ? S::kConfirm : S::kCancel));
        QTRY_VERIFY(!ui::currentModal(window()));
    }
    QString file(const QString &name, qsizetype size)
    {
        const QString path = dir.filePath(name);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(QByteArray(size, 'p'));
        return path;
    }
};

class SignInDesignerTest : public QObject {
    Q_OBJECT
    using S = company::SignInDesignerScreen;

private Q_SLOTS:
    void withoutATokenTheRingStays()
    {
        DesignerRig r;
        r.start(QSize(1280, 800), false);
        pump(100);
        QVERIFY(r.screen->state().loading());
        QVERIFY(isShown(r.screen, QString::fromLatin1(S::kLoading)));
        QCOMPARE(r.backend().countOf(kDesignPath), 0);
    }

    void failedLoadOffersNothingToSend()
    {
        DesignerRig r;
        r.start(QSize(1280, 800), true, 500, R"({"detail":"Database unavailable"})");
        QVERIFY(isShown(r.screen, QString::fromLatin1(S::kError)));
        QCOMPARE(require<QLabel>(r.screen, S::kError)->text(), QStringLiteral("Database unavailable"));
        QVERIFY(!r.button(S::kSave)->isEnabled());
        QVERIFY(!r.button(S::kPublish)->isEnabled());
        run(r.screen->saveDesign(false));
        QCOMPARE(r.countOf("PUT", kDraftPath), 0);
    }

    void editSaveAndPublish()
    {
        useBasicTheme();
        DesignerRig r;
        r.start();
        QCOMPARE(r.screen->state().design().layout, settings::SignInLayout::Split);
        QCOMPARE(r.screen->state().googleOnlyMembers(), 2);
        QVERIFY(!isShown(r.screen, QString::fromLatin1(S::kUnpublished)));
        // An edit shows the label at once.
        click(require<QWidget>(r.screen, QStringLiteral("auth_design_layout_minimal")));
        QVERIFY(r.screen->state().hasUnpublishedChanges());
        QVERIFY(isShown(r.screen, QString::fromLatin1(S::kUnpublished)));
        // Saving sends the writer's form and follows the reply.
        r.backend().onJson("PUT", kDraftPath, 200, FakeBackend::fixture(QStringLiteral("company/auth_design.json")));
        const settings::SignInPageDesign edited = r.screen->state().design();
        click(r.button(S::kSave));
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("Draft saved. Members still see the published design.")});
        QCOMPARE(r.backend().requestsTo(kDraftPath).first().body, json::encode(json::Value(company::signInDesignBody(edited))));
        QVERIFY(!isShown(r.screen, QString::fromLatin1(S::kUnpublished)));
        // Publishing answered with Cancel sends nothing.
        click(r.button(S::kPublish));
        r.answer(false);
        pump(50);
        QCOMPARE(r.backend().countOf(kPublishPath), 0);
    }

    void publishFollowsTheSiteOfTheSameCompany_data()
    {
        QTest::addColumn<QString>("siteCorp");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("same company") << QStringLiteral("acme") << true;
        QTest::newRow("another company") << QStringLiteral("globex") << false;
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
        r.site().saveCompanySiteInfo(info);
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
        QCOMPARE(r.screen->state().design().layout, settings::SignInLayout::Minimal);
    }

    void googleOnlyMembersReply_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("count");
        QTest::newRow("a number") << QByteArray("7") << qint64(7);
        QTest::newRow("as text") << QByteArray("\"7\"") << qint64(2);
        QTest::newRow("absent") << QByteArray() << qint64(2);
    }
    void googleOnlyMembersReply()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, count);
        company::SignInDesignerState state;
        state.applySignInDesignReply(json::decode(R"({"google_only_members":2})").as_object());
        const QByteArray reply = value.isEmpty() ? QByteArray("{\"has_unpublished_changes\":\"true\"}")
                                                 : "{\"has_unpublished_changes\":\"true\",\"google_only_members\":" + value + "}";
        state.applySignInDesignReply(json::decode(reply).as_object());
        QCOMPARE(state.googleOnlyMembers(), count);
        QVERIFY(!state.hasUnpublishedChanges());
        QCOMPARE(state.design(), settings::SignInPageDesign());
    }

    void historyAndRestore()
    {
        useBasicTheme();
        DesignerRig r;
        r.start();
        r.backend().onJson("GET", kHistoryPath, 200, FakeBackend::fixture(QStringLiteral("company/auth_design_history.json")));
        click(r.button(S::kHistory));
        QTRY_VERIFY(ui::currentModal(r.window()));
        QWidget *sheet = ui::currentModal(r.window());
        QTRY_VERIFY(findOrNull<QWidget>(sheet, QStringLiteral("auth_design_version_3")));
        // Without "limit" the count of versions is named.
        bool explained = false;
        for (QLabel *label : sheet->findChildren<QLabel *>())
            explained |= label->text().startsWith(QStringLiteral("The last 3 published versions are kept."));
        QVERIFY(explained);
        QVERIFY(require<QWidget>(sheet, "auth_design_version_3")->findChildren<QLabel *>().first()->text().contains(QStringLiteral("Live now")));
        QVERIFY(sheet->height() <= r.window()->height() * 0.8 + 1);
        pump(50);
        saveScreenshot(r.window(), QStringLiteral("sign_in_designer_history"));
        r.backend().onJson("POST", QStringLiteral("/company/auth-design/history/41/restore"), 200,
                           FakeBackend::fixture(QStringLiteral("company/auth_design_published.json")));
        click(require<QPushButton>(sheet, "auth_design_load_3"));
        QTRY_VERIFY(!ui::currentModal(r.window()) || ui::currentModal(r.window()) != sheet);
        r.answer(true);
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("Version 3 is in the draft. Check the preview, then publish.")});
        QCOMPARE(r.backend().countOf(QStringLiteral("/company/auth-design/history/41/restore")), 1);
        QVERIFY(r.backend().requestsTo(kHistoryPath).first().query.isEmpty());
    }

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
        QTRY_COMPARE(r.screen->width(), width);
        QCOMPARE(r.screen->actionsInTopBar(), topBar);
        QCOMPARE(isShown(r.screen, QString::fromLatin1(S::kBottomBar)), !topBar);
        QCOMPARE(r.screen->previewBeside(), beside);
        QCOMPARE(isShown(r.screen, QString::fromLatin1(S::kPreviewArea)), beside);
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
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
        QTRY_VERIFY(!r.screen->preview()->shot().isNull());
        pump(100);
        saveScreenshot(r.window(), QStringLiteral("sign_in_designer_%1_%2").arg(width).arg(dark ? "dark" : "light"));
    }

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
        QTRY_COMPARE(r.messages().size(), 1);
        QCOMPARE(r.messages().first(), sent ? QStringLiteral("Picture uploaded. Save or publish to keep it.")
                                             : QStringLiteral("The picture is too large."));
        QCOMPARE(r.countOf("PUT", path), sent ? 1 : 0);
        const settings::SignInPageDesign &design = r.screen->state().design();
        const std::optional<QString> field = kind == u"logo" ? design.logo : design.backgroundImage;
        QCOMPARE(field.has_value(), sent);
        if (!sent)
            return;
        QCOMPARE(*field, QStringLiteral("0123456789abcdef0123456789abcdef"));
        const RecordedRequest put = r.backend().requestsTo(path).last();
        QVERIFY(put.header("Content-Type").startsWith("multipart/form-data"));
        QVERIFY(put.body.contains("name=\"image\"; filename=\"Acme picture.png\""));
        QVERIFY(put.body.contains("Content-Type: application/octet-stream"));
        QVERIFY(!put.body.contains(r.dir.path().toUtf8()));
        QVERIFY(put.body.contains(QByteArray(size, 'p')));
    }
};

QV_TEST_CLASS(SignInDesignerTest)
#include "sign_in_designer_test.moc"
