/*
 * Puts a Systems hub on a navigator in a test window and checks which rows each role gets, what a
 * session change does to them and which page each row opens. The session is the shared state: a
 * test sets its role flags, builds the hub on it, pushes the hub and pumps events before reading
 * the rows. Pages come from factories handed to the hub, so a blank widget known by its object
 * name can take the place of a real screen. A click is then judged by the object name of the
 * navigator's current page.
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "analytics/forecasts/forecast_registry_page.h"
#include "analytics/price_oi/price_oi_thresholds_page.h"
#include "auth/session_state.h"
#include "shell/admin_hubs.h"
#include "shell/app_context.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTest>
#include <QWindow>

using namespace testsupport;
using shell::HubScreen;
using shell::SystemsHub;

namespace {
// The order counts: the tests compare the whole list with rowTitles().
const QStringList kAdminRows{"API Servers",       "Application Releases", "Audit Trail", "MACD Settings",
                             "Dashboard display", "Reporting",            "Forecast registry", "Price / OI"};
// Both titles are in kAdminRows as well, so a user with both flags must get them once, not twice.
const QStringList kSubadminRows{"Forecast registry", "Price / OI"};

// A page the root hands the hubs, known by its object name.
std::function<QWidget *()> namedPage(const char *name)
{
    // The lambda keeps the pointer and not a copy of the text, so the name must outlive the
    // factory; the string literals passed in this file do. Each call makes a new page without a
    // parent, for the caller to take over.
    return [name] {
        auto *page = new QWidget;
        page->setObjectName(QString::fromLatin1(name));
        return page;
    };
}

// What the root hands the hubs for the workspace's Alert Controls page.
QWidget *alertControlsPage() { return namedPage("AlertControlsScreen")(); }
} // namespace

// Qt Test calls init() before and cleanup() after each test function, and again for each row of a
// data table, so no flag set on one session reaches the next run.
class AdminHubsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    // Belongs to the window once init() has put it in the layout, so it goes with the fixture and
    // is never deleted here.
    ui::Navigator *navigator = nullptr;

    QWidget *window() { return f->window.get(); }
    auth::SessionState &session() { return f->context->session; }
    // Gives null when the page on top is of another type, so the callers check its object name
    // first.
    template<typename Hub>
    Hub *currentHub() { return qobject_cast<Hub *>(navigator->currentPage()); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        navigator = new ui::Navigator;
        window()->layout()->addWidget(navigator);
        // Keeps a page below the hub, so the hub is never the bottom of the stack.
        navigator->push(new QWidget, QStringLiteral("home"));
    }
    // Destroys the window with the navigator and its pages; the raw pointer must not be used until
    // the next init() sets it again.
    void cleanup() { f.reset(); }

    // Qt Test pairs this table with the function of the same name without the suffix and runs that
    // once per row.
    void systemsRowsPerRole_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("subadmin");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("member") << false << false << QStringList();
        QTest::newRow("sub-administrator") << false << true << kSubadminRows;
        QTest::newRow("administrator") << true << false << kAdminRows;
        // The administrator flag wins: the list is the full one, with nothing added for the second
        // flag.
        QTest::newRow("both") << true << true << kAdminRows;
    }
    void systemsRowsPerRole()
    {
        QFETCH(bool, admin);
        QFETCH(bool, subadmin);
        QFETCH(QStringList, rows);
        session().setIsAdmin(admin);
        session().setIsSubadmin(subadmin);
        // Built after the flags are set, so this test covers the first build of the rows and not
        // their update.
        auto *hub = new SystemsHub(session(), alertControlsPage);
        navigator->push(hub);
        pump(20);
        QCOMPARE(hub->rowTitles(), rows);
        // The notice takes the place of the rows: it is shown exactly when the list is empty.
        QCOMPARE(isShown(hub, HubScreen::kNoAccess), rows.isEmpty());
        if (rows.isEmpty())
            QCOMPARE(require<QLabel>(hub, HubScreen::kNoAccess)->text(), QStringLiteral("Administrator access required"));
        // Either flag opens these two rows, while the dashboard row needs the administrator flag.
        // A sub-administrator alone therefore sees the first two and not the third.
        QCOMPARE(isShown(hub, SystemsHub::kForecastRegistry), !rows.isEmpty());
        QCOMPARE(isShown(hub, SystemsHub::kPriceOi), !rows.isEmpty());
        QCOMPARE(isShown(hub, SystemsHub::kDashboardDisplay), admin);
        if (admin && subadmin) {
            saveScreenshot(window(), QStringLiteral("systems_hub"));
        }
    }

    // The hub stays open throughout and goes from eight rows to none, then to two, without being
    // pushed again.
    void losingTheFlagsWhileOpenHidesTheRows()
    {
        session().setIsAdmin(true);
        auto *hub = new SystemsHub(session(), alertControlsPage);
        navigator->push(hub);
        pump(20);
        QCOMPARE(hub->rowTitles(), kAdminRows);
        session().setIsAdmin(false);
        pump(20);
        QVERIFY(hub->rowTitles().isEmpty());
        QVERIFY(isShown(hub, HubScreen::kNoAccess));
        session().setIsSubadmin(true);
        pump(20);
        QCOMPARE(hub->rowTitles(), kSubadminRows);
    }

    // A change of the session that leaves the role as it was, between a row's press and its
    // release, keeps the row and so the click.
    void rowClickAcrossASessionChange()
    {
        session().setIsSubadmin(true);
        shell::AdminPageFactories pages;
        pages.priceOiThresholds = namedPage("PriceOiThresholdsScreen");
        auto *hub = new SystemsHub(session(), alertControlsPage, pages);
        navigator->push(hub);
        pump(20);
        // The mouse events go to the native window, so Qt itself finds the widget under the point,
        // as with a real mouse.
        QWindow *handle = window()->windowHandle();
        QVERIFY(handle);
        // Turns null if the row is destroyed, which a plain pointer could not show.
        const QPointer<QWidget> row = require<QWidget>(hub, SystemsHub::kPriceOi);
        // Worked out once in window coordinates, so press and release hit the same spot.
        const QPoint at = row->mapTo(window(), row->rect().center());
        QTest::mousePress(handle, Qt::LeftButton, {}, at);
        // Sends the notice without touching a flag, so the role stays sub-administrator.
        Q_EMIT session().changed();
        // Carries out pending deleteLater() calls now; a row marked for deletion would otherwise
        // still look alive in the check below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pump(20);
        QVERIFY2(row, "the row was made again between its press and its release");
        QTest::mouseRelease(handle, Qt::LeftButton, {}, at);
        QTRY_COMPARE(navigator->currentPage()->objectName(), QStringLiteral("PriceOiThresholdsScreen"));
    }

    // Each row opens its screen; the nested hubs open theirs.
    void rowsOpenTheirScreens()
    {
        session().setIsAdmin(true);
        shell::AdminPageFactories pages;
        // These two are the real screens, so their title labels can be checked too; the other
        // factories give blank pages.
        pages.forecastRegistry = [this] { return new analytics::ForecastRegistryScreen(session(), f->context->backend); };
        pages.priceOiThresholds = [this] { return new analytics::PriceOiThresholdsScreen(session(), f->context->backend); };
        pages.summaryRankings = namedPage("SummaryRankingsScreen");
        pages.deviceInstallations = namedPage("UserDevicesReportScreen");
        pages.macdPresets = namedPage("MacdPresetsScreen");
        navigator->push(new SystemsHub(session(), alertControlsPage, pages));
        pump(20);
        click(require<QWidget>(navigator->currentPage(), SystemsHub::kForecastRegistry));
        QTRY_COMPARE(navigator->currentPage()->objectName(), QStringLiteral("ForecastRegistryScreen"));
        QCOMPARE(require<QLabel>(navigator->currentPage(), analytics::ForecastRegistryScreen::kTitle)->text(),
                 QStringLiteral("Forecast registry"));
        navigator->pop();
        click(require<QWidget>(navigator->currentPage(), SystemsHub::kPriceOi));
        QTRY_COMPARE(navigator->currentPage()->objectName(), QStringLiteral("PriceOiThresholdsScreen"));
        QCOMPARE(require<QLabel>(navigator->currentPage(), analytics::PriceOiThresholdsScreen::kTitle)->text(), QStringLiteral("Price / OI"));
        navigator->pop();
        click(require<QWidget>(navigator->currentPage(), SystemsHub::kDashboardDisplay));
        QTRY_COMPARE(navigator->currentPage()->objectName(), QStringLiteral("SummaryRankingsScreen"));
        navigator->pop();

        // The rows without keys: find them by their place in the list.
        const auto clickRow = [this](const QString &title) {
            // The title labels share one object name, so the text tells them apart. The click goes
            // to the label's parent, and a title that matches no label clicks nothing.
            for (QLabel *label : navigator->currentPage()->findChildren<QLabel *>(QString::fromLatin1(HubScreen::kRowTitle)))
                if (label->text() == title)
                    click(label->parentWidget());
        };
        // A row whose page the root did not hand in opens nothing.
        clickRow(QStringLiteral("API Servers"));
        // Gives a wrongly opened page time to appear; a retrying check would pass at once, because
        // the hub is already on top.
        pump(20);
        QCOMPARE(navigator->currentPage()->objectName(), QStringLiteral("SystemsHub"));
        clickRow(QStringLiteral("Reporting"));
        QTRY_COMPARE(navigator->currentPage()->objectName(), QStringLiteral("ReportingHub"));
        QCOMPARE(currentHub<HubScreen>()->rowTitles(), QStringList{QStringLiteral("User Devices")});
        clickRow(QStringLiteral("User Devices"));
        QTRY_COMPARE(navigator->currentPage()->objectName(), QStringLiteral("UserDevicesReportScreen"));
        // Two pops: the first leaves the devices page, the second the Reporting hub, which brings
        // the Systems hub back for the next row.
        navigator->pop();
        navigator->pop();
        clickRow(QStringLiteral("MACD Settings"));
        QTRY_COMPARE(navigator->currentPage()->objectName(), QStringLiteral("MacdSettingsHub"));
        // The page behind the first row comes from the hub's second constructor argument, the one
        // behind the other from pages.macdPresets.
        QCOMPARE(currentHub<HubScreen>()->rowTitles(), (QStringList{"Alert Controls", "Profile Presets"}));
        clickRow(QStringLiteral("Profile Presets"));
        QTRY_COMPARE(navigator->currentPage()->objectName(), QStringLiteral("MacdPresetsScreen"));
        // One pop only: the next row is in the nested hub, not in the Systems hub.
        navigator->pop();
        clickRow(QStringLiteral("Alert Controls"));
        QTRY_COMPARE(navigator->currentPage()->objectName(), QStringLiteral("AlertControlsScreen"));
    }
};

QV_TEST_CLASS(AdminHubsTest)
#include "admin_hubs_test.moc"
