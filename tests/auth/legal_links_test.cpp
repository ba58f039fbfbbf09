/*
 * Drives the link buttons of the sign-in window against saved site settings and a launcher double
 * that records what it is asked to open. Each test saves company site info, waits for the matching
 * button to appear, clicks it and compares the recorded addresses. For links that must not open,
 * it also checks the message shown to the user. A fresh fixture per test keeps the recorded list
 * from carrying over, so the sizes below count from zero.
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/legal_links.h"
#include "auth/sign_in_screen.h"
#include "settings/company_site_settings.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "ui/messenger.h"

#include <QPushButton>
#include <QTest>

using namespace testsupport;
using auth::LegalLinksBar;
using auth::SignInScreen;

class LegalLinksTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    // Points at what the current fixture returned. It is stale once cleanup() resets the fixture,
    // until the next init() sets it again.
    shell::AppRoot *root = nullptr;
    QWidget *window() { return f->window.get(); }
    settings::CompanySiteSettings &site() { return f->context->siteSettings; }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        root = &f->showRoot();
    }
    void cleanup() { f.reset(); }

    void entriesFollowTheSiteSettings()
    {
        QVERIFY(!findOrNull<QPushButton>(window(), LegalLinksBar::kTerms));
        site().saveCompanySiteInfo(json::Object{{"terms_url", "https://example.com/terms"}});
        QTRY_VERIFY(findOrNull<QPushButton>(window(), LegalLinksBar::kTerms));
        QVERIFY(!findOrNull<QPushButton>(window(), LegalLinksBar::kPrivacy));
        QVERIFY(!findOrNull<QPushButton>(window(), LegalLinksBar::kAccountDeletion));
        click(require<QPushButton>(window(), LegalLinksBar::kTerms));
        QCOMPARE(f->doubles.launcher->opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/terms"))});
        // This object has no terms_url, and the Terms button must go: a save replaces the former
        // info instead of being merged into it.
        site().saveCompanySiteInfo(json::Object{{"privacy_url", "https://example.com/p"}});
        QTRY_VERIFY(findOrNull<QPushButton>(window(), LegalLinksBar::kPrivacy));
        QVERIFY(!findOrNull<QPushButton>(window(), LegalLinksBar::kTerms));
    }

    void unsafeOrRefusedLinks_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("systemSucceeds");
        QTest::addColumn<bool>("handedOn");
        QTest::newRow("plain http is not handed on") << "http://example.com/p" << true << false;
        QTest::newRow("file is not handed on") << "file:///etc/passwd" << true << false;
        QTest::newRow("javascript is not handed on") << "javascript:alert(1)" << true << false;
        // Unlike the rows above, this address passes the scheme check and is recorded by the
        // launcher, which then reports failure. The user gets the same message either way.
        QTest::newRow("refused by the system") << "https://example.com/p" << false << true;
    }
    void unsafeOrRefusedLinks()
    {
        QFETCH(QString, address);
        QFETCH(bool, systemSucceeds);
        QFETCH(bool, handedOn);
        f->doubles.launcher->succeed = systemSucceeds;
        site().saveCompanySiteInfo(json::Object{{"privacy_url", json::str(address)}});
        // The button shows even for an address that will be turned down, because the scheme is
        // checked on the click and not when the entry is laid out.
        QTRY_VERIFY(findOrNull<QPushButton>(window(), LegalLinksBar::kPrivacy));
        click(require<QPushButton>(window(), LegalLinksBar::kPrivacy));
        QCOMPARE(f->doubles.launcher->opened.size(), handedOn ? 1 : 0);
        QCOMPARE(root->messenger()->currentText(), QStringLiteral("Unable to open this link."));
    }

    void supportAndTelegram()
    {
        site().saveCompanySiteInfo(json::Object{{"support_email", "help@example.com"}, {"telegram_url", "tg://resolve?domain=x"}});
        // Both are hidden in the standard design; the design shows them at the bottom.
        site().saveCompanySiteInfo(json::Object{
            {"support_email", "help@example.com"},
            {"telegram_url", "tg://resolve?domain=x"},
            {"auth_design", "{\"elements\":[{\"key\":\"support\",\"visible\":true,\"position\":\"footer\"},{\"key\":\"telegram\",\"visible\":true,\"position\":\"footer\"}]}"}});
        QTRY_VERIFY(findOrNull<QPushButton>(window(), SignInScreen::kSupport));
        click(require<QPushButton>(window(), SignInScreen::kSupport));
        QCOMPARE(f->doubles.launcher->opened.size(), 1);
        QCOMPARE(f->doubles.launcher->opened.first().scheme(), QStringLiteral("mailto"));
        QCOMPARE(f->doubles.launcher->opened.first().path(), QStringLiteral("help@example.com"));
        click(require<QPushButton>(window(), SignInScreen::kTelegram));
        QCOMPARE(f->doubles.launcher->opened.size(), 2);
        QCOMPARE(f->doubles.launcher->opened.last().scheme(), QStringLiteral("tg"));
    }
};

QV_TEST_CLASS(LegalLinksTest)
#include "legal_links_test.moc"
