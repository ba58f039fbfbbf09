#include "company_access_rig.h"
#include "support/test_registry.h"

#include "company/groups/company_dashboard_settings_screen.h"
#include "dashboard/widget_access_policy.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace testsupport;
using SettingsScreen = company::CompanyDashboardSettingsScreen;

namespace {

const QString kSettings = QStringLiteral("/company/dashboard-settings");
const QString kMemberDashboard = QStringLiteral("/company/dashboard");

} // namespace

class DashboardSettingsTest : public QObject {
    Q_OBJECT
    CompanyAccessRig r;
    SettingsScreen *screen = nullptr;
    QStringList events;  // what happened around a save, in order
    int testNumber = 0;

    void openWith(const QByteArray &document, int status = 200)
    {
        r.backend().onJson("GET", kSettings, status, document);
        // Not a coroutine lambda: a refresh still running when its screen closes resumes after the
        // screen's copy of the lambda is gone, and a lambda's captures die with it.
        auto refresh = [this] { return refreshRestriction(); };
        screen = r.open(new SettingsScreen(company::CompanyDashboardSettingsServices{r.session(), r.client(), refresh}),
                        QStringLiteral("dashboard-settings"));
        QTRY_VERIFY(!screen->loading());
    }
    QCoro::Task<void> refreshRestriction()
    {
        const int test = testNumber;
        events << QStringLiteral("refresh");
        co_await r.f->context->widgetAccess.refreshDashboardRestriction(
            r.client(), true, dashboard::widgetAccessKey(r.session().tenantId(), r.session().workspaceRevision()));
        if (test == testNumber)  // an earlier test's refresh may answer late
            events << QStringLiteral("refreshed");
    }
    QCheckBox *section(const QString &key) { return findChild<QCheckBox>(QString::fromLatin1(SettingsScreen::kSectionPrefix) + key); }
    QCheckBox *tab(const QString &sectionKey, const QString &tabKey)
    {
        return findChild<QCheckBox>(QString::fromLatin1(SettingsScreen::kTabPrefix) + sectionKey + QLatin1Char('_') + tabKey);
    }
    // Rebuilt rows leave the screen at once, so whatever is found is current (it may not be shown
    // yet: a layout shows a new child on the next turn).
    template <typename T> T *findChild(const QString &key) { return screen->findChild<T *>(key); }
    void chip(const QString &id) { click(findChild<QToolButton>(QString::fromLatin1(SettingsScreen::kGroupPrefix) + id)); }

private Q_SLOTS:
    void init()
    {
        r.prepare(QStringLiteral("ADMIN"));
        events.clear();
        ++testNumber;
    }
    void cleanup()
    {
        screen = nullptr;
        r.f.reset();
        ui::theme().setMode(ui::ThemeMode::Dark);
    }

    // The rows of the first group: the always-on rules, titles, the single-tab section, a key
    // without a title shown bare.
    void rowsAndAlwaysOn()
    {
        openWith(FakeBackend::fixture(QStringLiteral("company/dashboard_settings.json")));
        QCOMPARE(screen->selectedGroupId(), std::optional<QString>(QStringLiteral("3")));
        QCOMPARE(section(QStringLiteral("overview"))->text(), QStringLiteral("Market Brief"));
        QVERIFY(section(QStringLiteral("overview"))->isChecked());
        QVERIFY(!section(QStringLiteral("overview"))->isEnabled());
        QCOMPARE(section(QStringLiteral("mystery_section"))->text(), QStringLiteral("mystery_section"));
        // Always on: on, fixed, its always-on tab checked and fixed, its other tab free.
        QCheckBox *confirmation = section(QStringLiteral("market_confirmation"));
        QVERIFY(confirmation->isChecked() && !confirmation->isEnabled());
        QVERIFY(tab(QStringLiteral("market_confirmation"), QStringLiteral("confirmation"))->isChecked());
        QVERIFY(!tab(QStringLiteral("market_confirmation"), QStringLiteral("confirmation"))->isEnabled());
        QCOMPARE(tab(QStringLiteral("market_confirmation"), QStringLiteral("sources"))->text(), QStringLiteral("Source Agreement"));
        QVERIFY(!tab(QStringLiteral("market_confirmation"), QStringLiteral("sources"))->isChecked());
        QVERIFY(tab(QStringLiteral("market_confirmation"), QStringLiteral("sources"))->isEnabled());
        // A section with one tab shows no tab rows; an off section shows none either.
        QVERIFY(!tab(QStringLiteral("trend_tracker"), QStringLiteral("tracker")));
        QVERIFY(!tab(QStringLiteral("scanner_intelligence"), QStringLiteral("signals")));
        QCOMPARE(tab(QStringLiteral("market_pulse"), QStringLiteral("macd"))->text(), QStringLiteral("VIRE Dozazo Rizevazo"));
        QVERIFY(findChild<QCheckBox>(QString::fromLatin1(SettingsScreen::kShowLocked))->isChecked());
        for (const char *theme : {"light", "dark"}) {
            ui::theme().setMode(QLatin1String(theme) == QLatin1String("light") ? ui::ThemeMode::Light : ui::ThemeMode::Dark);
            pump(20);
            saveScreenshotAndMalay(r.window(), QStringLiteral("company_dashboard_settings_") + QLatin1String(theme));
        }
    }

    // Turning a section on checks every tab; unchecking the last turns it off; two chips edited,
    // then one PUT with every group; the forced refresh is seen before the message.
    void editTwoGroupsThenOneSave()
    {
        openWith(FakeBackend::fixture(QStringLiteral("company/dashboard_settings.json")));
        click(section(QStringLiteral("scanner_intelligence")));
        for (const char *t : {"intelligence", "signals", "insights"})
            QVERIFY(tab(QStringLiteral("scanner_intelligence"), QLatin1String(t))->isChecked());
        click(tab(QStringLiteral("market_pulse"), QStringLiteral("pulse")));
        QVERIFY(!section(QStringLiteral("market_pulse"))->isChecked());
        QVERIFY(!tab(QStringLiteral("market_pulse"), QStringLiteral("pulse")));
        click(tab(QStringLiteral("market_confirmation"), QStringLiteral("sources")));

        chip(QStringLiteral("8"));
        QCOMPARE(screen->selectedGroupId(), std::optional<QString>(QStringLiteral("8")));
        QVERIFY(tab(QStringLiteral("scanner_intelligence"), QStringLiteral("signals"))->isChecked());
        QVERIFY(!tab(QStringLiteral("scanner_intelligence"), QStringLiteral("insights"))->isChecked());
        click(section(QStringLiteral("trend_tracker")));
        chip(QStringLiteral("3"));
        QVERIFY(section(QStringLiteral("scanner_intelligence"))->isChecked());  // kept across chips

        r.backend().onHandler("GET", kMemberDashboard, [this](const RecordedRequest &) {
            events << QStringLiteral("GET /company/dashboard");
            return FakeResponse::json(200, "{\"restricted\":false}");
        });
        r.backend().onJson("PUT", kSettings, 200, FakeBackend::fixture(QStringLiteral("company/dashboard_settings.json")));
        QObject::connect(r.messenger, &ui::Messenger::snackBarShown, this, [this](const QString &text) { events << text; });
        click(findChild<QPushButton>(QString::fromLatin1(SettingsScreen::kSaveButton)));
        QTRY_VERIFY(events.contains(QStringLiteral("Dashboard saved.")));
        QTRY_VERIFY(!screen->saving());
        QCOMPARE(events, (QStringList{"refresh", "GET /company/dashboard", "refreshed", "Dashboard saved."}));
        const json::Object body = r.bodyOf(r.backend().requestsTo(kSettings).last());
        QCOMPARE(body, json::decode(R"({"groups":{
            "3":{"market_confirmation":["sources"],"scanner_intelligence":["intelligence","signals","insights"]},
            "8":{"scanner_intelligence":["intelligence","signals"],"trend_tracker":["tracker"]},
            "11":{}},
            "show_locked":true})").as_object());
        // The chosen chip survives the document the save returned.
        QCOMPARE(screen->selectedGroupId(), std::optional<QString>(QStringLiteral("3")));
    }

    // What a save sends, byte for byte, from a reply with members the screen does not know, ids
    // spelt as a real, a text and an integer, and a tab that is a number: every group and its
    // tabs come back, unknown members do not, and each id is sent as the text it was read as.
    void saveSendsTheDocumentAsRead()
    {
        openWith(R"({"catalog":{"market_pulse":["pulse","macd"],"trend_tracker":["tracker"],"extra":{"x":1}},
            "always_on":{"overview":[]},"version":"5.0",
            "groups":[{"id":5.0,"name":"Five","sections":{"market_pulse":["macd",12,"pulse"]},"colour":"red"},
                      {"id":"7","name":"Seven","sections":{"trend_tracker":[]}},
                      {"id":9,"sections":{"unknown_section":["z","a"]}}],
            "show_locked":false})");
        chip(QStringLiteral("7"));
        click(section(QStringLiteral("trend_tracker")));
        click(findChild<QCheckBox>(QString::fromLatin1(SettingsScreen::kShowLocked)));
        r.backend().onJson("GET", kMemberDashboard, 200, "{\"restricted\":false}");
        r.backend().onJson("PUT", kSettings, 200, "{}");
        click(findChild<QPushButton>(QString::fromLatin1(SettingsScreen::kSaveButton)));
        QTRY_COMPARE(r.backend().requestsTo(kSettings).size(), 2);
        QCOMPARE(r.backend().requestsTo(kSettings).last().body,
                 QByteArray(R"({"groups":{"5":{"market_pulse":["pulse","macd","12"]},"7":{},"9":{"unknown_section":["a","z"]}},)"
                            R"("show_locked":true})"));
    }

    // A failed refresh after the save still confirms it.
    void saveConfirmedWhenTheRefreshFails()
    {
        openWith(FakeBackend::fixture(QStringLiteral("company/dashboard_settings.json")));
        r.backend().onJson("GET", kMemberDashboard, 500, "{\"detail\":\"down\"}");
        r.backend().onJson("PUT", kSettings, 200, "{\"groups\":[]}");
        click(findChild<QToolButton>(QString::fromLatin1(SettingsScreen::kSave)));
        QTRY_COMPARE(r.messages(), QStringList{"Dashboard saved."});
        QCOMPARE(r.backend().countOf(kMemberDashboard), 1);
        // With no groups nothing is chosen after a fresh load and saving sends an empty object.
        QVERIFY(!section(QStringLiteral("overview")));
    }

    void failedLoadDisablesSaving()
    {
        openWith("{\"error\":{\"code\":\"company_owner_access_required\"}}", 403);
        QLabel *error = findChild<QLabel>(QString::fromLatin1(SettingsScreen::kError));
        QVERIFY(error);
        QTRY_VERIFY(error->isVisible());
        QVERIFY(!error->text().isEmpty());
        QVERIFY(!findChild<QPushButton>(QString::fromLatin1(SettingsScreen::kSaveButton))->isVisible());
        QVERIFY(!findChild<QPushButton>(QString::fromLatin1(SettingsScreen::kSaveButton))->isEnabled());
        QVERIFY(!require<QToolButton>(screen, QString::fromLatin1(SettingsScreen::kSave))->isEnabled());
        run(screen->saveDashboardSettings());
        QCOMPARE(r.countOf("PUT", kSettings), 0);
    }
};

QV_TEST_CLASS(DashboardSettingsTest)
#include "dashboard_settings_test.moc"
