// The SMC overlay's badge: its text and colour by the reply's standing (tested wins over lost, an
// unsupported timeframe shows the note, "SMC" before any reply), shown only while the overlay is
// on, opened by mouse and keyboard; a save reloads the overlay, a cancel does not; every standing
// on the panel (screenshots).
#include "chart_page_rig.h"
#include "chart_state_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/model/smc_overlay_data.h"
#include "chart/page/price_chart_page.h"
#include "chart/price_panel/price_panel.h"
#include "chart/price_panel/smc_status_badge.h"
#include "chart/state/price_chart_state.h"
#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "settings/color_preferences.h"
#include "ui/theme.h"

#include <QTest>

using namespace chart;
using namespace charttest;

// Checks the badge at two depths. First smcBadgeText and smcBadgeColor are called directly on
// decoded replies, then a whole chart page is run against a fake backend and the SmcStatusBadge
// inside it is inspected. The page tests share one order: start the rig, sign in, register the
// overlay reply and candles, build the window, then wait for the chart payload and first panel
// build before looking up the badge. Locale and theme mode are process-wide, so they are put back
// after each run.
class SmcBadgeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init before each test function and again before each data row, so no row depends
    // on themes left by another.
    void init() { settings::applyAppThemes(); }
    void cleanup()
    {
        // cleanup also runs when a check fails and leaves the test early. Without it the Malay
        // locale set in standing(), or a light row's theme, would leak into the next row.
        l10n::CurrentCatalogue::instance().setLocale(u"en");
        ui::theme().setMode(ui::ThemeMode::Dark);
    }

    // QTest pairs this with standing() by the _data suffix, and runs that function once per row.
    void standing_data()
    {
        QTest::addColumn<QByteArray>("reply");  // empty: no reply yet
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        QTest::newRow("no reply") << QByteArray() << "SMC" << "muted";
        QTest::newRow("tested") << QByteArray("{\"tested\": true}") << "SMC · Experimental" << "up";
        QTest::newRow("tested wins over lost") << QByteArray("{\"tested\": true, \"backtest_status\": \"lost\"}")
                                               << "SMC · Experimental" << "up";
        QTest::newRow("lost") << QByteArray("{\"backtest_status\": \"lost\"}") << "SMC · Lost in backtest" << "down";
        // The string "true" is not the boolean true, so this reply must not count as tested.
        QTest::newRow("neither") << QByteArray("{\"tested\": \"true\"}") << "SMC · Not tested" << "warning";
        // An unsupported timeframe outranks even a tested setup, in both text and colour.
        QTest::newRow("unsupported") << QByteArray("{\"supported\": false, \"tested\": true}")
                                     << "SMC works on 15m, 30m and 1h charts." << "muted";
        // Only a literal false means unsupported; the number 0 does not, so the badge falls
        // through to the untested standing.
        QTest::newRow("supported not false") << QByteArray("{\"supported\": 0}") << "SMC · Not tested" << "warning";
    }
    void standing()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        QFETCH(QString, colour);
        // An empty row stands for no reply and is never decoded; it stays nullopt and reaches the
        // badge functions as a null pointer.
        const std::optional<SmcOverlay> overlay =
            reply.isEmpty() ? std::nullopt : std::optional<SmcOverlay>(readSmcOverlayReply(json::decode(reply).as_object()));
        // Points into the local optional, which must outlive each use of o.
        const SmcOverlay *o = overlay ? &*overlay : nullptr;
        QCOMPARE(smcBadgeText(l10n::catalogueOf(nullptr), o), text);
        // Any word other than up, down or muted falls through to the warning colour, so a mistyped
        // colour in a row would be compared as a warning.
        const QColor expected = colour == QLatin1String("up")     ? settings::resolvedUpColor()
                                : colour == QLatin1String("down") ? settings::resolvedDownColor()
                                : colour == QLatin1String("muted")
                                    ? ui::theme().colors().onSurfaceVariant
                                    : settings::chartRoleColor(settings::ChartColor::Warning, QColor(0xFF, 0x98, 0x00));
        QCOMPARE(smcBadgeColor(o), expected);
        // The catalogue is fetched again after the switch, so the same overlay is worded in the
        // new locale. Only the lost row has its Malay text checked.
        l10n::CurrentCatalogue::instance().setLocale(u"ms");
        if (colour == QLatin1String("down"))
            QCOMPARE(smcBadgeText(l10n::catalogueOf(nullptr), o), QStringLiteral("SMC · Rugi dalam ujian balik"));
    }

    void standingOnThePanel_data()
    {
        QTest::addColumn<QByteArray>("reply");  // empty: the reply never arrives
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dark");
        QTest::newRow("no_reply_dark") << QByteArray() << "SMC" << true;
        QTest::newRow("experimental_light") << QByteArray("{\"tested\": true, \"setups\": []}") << "SMC · Experimental" << false;
        QTest::newRow("lost_dark") << QByteArray("{\"backtest_status\": \"lost\", \"setups\": []}") << "SMC · Lost in backtest"
                                   << true;
        QTest::newRow("not_tested_light") << QByteArray("{\"setups\": []}") << "SMC · Not tested" << false;
        QTest::newRow("unsupported_dark") << QByteArray("{\"supported\": false, \"setups\": []}")
                                          << "SMC works on 15m, 30m and 1h charts." << true;
    }
    // Every standing as the panel shows it (screenshots chart_smc_badge_<standing>_<theme>).
    void standingOnThePanel()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        QFETCH(bool, dark);
        // The mode is set before the window is built, so the panel is created under the row's
        // theme.
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signInAsAdministrator();
        // For the empty row the gate holds the response back for good, so its empty body is never
        // delivered.
        testsupport::FakeResponse response = testsupport::FakeResponse::json(200, reply);
        if (reply.isEmpty())
            response.gate = std::make_shared<testsupport::ResponseGate>();  // never opened
        rig.backend.on("GET", QStringLiteral("/dashboard/smc/overlay"), response);
        serveWalkCandles(rig);
        PageWindow w(rig, QSize(1280, 800), true, {QStringLiteral("smc")});
        QTRY_VERIFY(w.page->state().payload() && w.page->pricePanel()->lastBuild().has_value());
        auto *badge = testsupport::require<SmcStatusBadge>(&w.window, QString::fromLatin1(SmcStatusBadge::kBadge));
        QTRY_VERIFY(badge->isVisible());
        // With the gate shut the overlay can never arrive, so the request count is the only sign
        // that the page has asked. The other rows wait for the overlay itself to reach the state.
        if (reply.isEmpty())
            QTRY_VERIFY(rig.backend.countOf(QStringLiteral("/dashboard/smc/overlay")) >= 1);
        else
            QTRY_VERIFY(w.page->state().smcOverlay());
        QTRY_COMPARE(badge->text(), text);
        const QWidget *plot = w.page->pricePanel()->plot();
        QVERIFY(badge->geometry().right() < plot->width());
        testsupport::pump(20);
        // The row's tag ends the screenshot name, for example lost_dark gives
        // chart_smc_badge_lost_dark, so renaming a row renames its picture.
        testsupport::saveScreenshot(w.page->pricePanel(), QStringLiteral("chart_smc_badge_%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    }

    // On the page: shown while the overlay is on, the standing once the reply is in; Enter, Space
    // and a click open the settings; only a save asks for the overlay again.
    void onThePanel()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signInAsAdministrator();
        rig.backend.onJson("GET", QStringLiteral("/dashboard/smc/overlay"), 200, "{\"tested\": true, \"setups\": []}");
        serveWalkCandles(rig);
        PageWindow w(rig, QSize(1280, 800), true, {QStringLiteral("smc")});
        QTRY_VERIFY(w.page->state().payload() && w.page->pricePanel()->lastBuild().has_value());
        auto *badge = testsupport::require<SmcStatusBadge>(&w.window, QString::fromLatin1(SmcStatusBadge::kBadge));
        QTRY_VERIFY(badge->isVisible());
        QTRY_COMPARE(badge->text(), QStringLiteral("SMC · Experimental"));
        QVERIFY(badge->focusPolicy() & Qt::TabFocus);
        // Top right, inside the plot.
        const QWidget *plot = w.page->pricePanel()->plot();
        QVERIFY(badge->geometry().right() < plot->width());
        QVERIFY(badge->geometry().left() > plot->width() / 2);
        testsupport::pump(20);
        testsupport::saveScreenshot(&w.window, QStringLiteral("chart_smc_badge_dark_1280"));

        int opened = 0;
        bool saved = false;
        // This replacement dialog finishes at once with the value saved holds at that moment:
        // false acts as a cancel, true as a save. Both locals are captured by reference so the
        // test can flip the answer between openings.
        w.page->state().setSmcSettingsDialog([&]() -> QCoro::Task<bool> {
            ++opened;
            co_return saved;
        });
        // The first load must be over before the baseline is taken, or a late request would be
        // mistaken for a reload.
        QTRY_VERIFY(!w.page->state().smcOverlayLoading());
        testsupport::pump(50);
        const int asked = rig.backend.countOf(QStringLiteral("/dashboard/smc/overlay"));
        testsupport::activateWindowOf(badge);
        badge->setFocus();
        QTest::keyClick(badge, Qt::Key_Return);
        QTRY_COMPARE(opened, 1);
        // Nothing can be waited for when no request is expected, so events run for a while before
        // the count is compared.
        testsupport::pump(50);
        QCOMPARE(rig.backend.countOf(QStringLiteral("/dashboard/smc/overlay")), asked);
        saved = true;
        QTest::keyClick(badge, Qt::Key_Space);
        QTRY_COMPARE(opened, 2);
        // One save means one more request: a baseline of 1 must become 2.
        QTRY_COMPARE(rig.backend.countOf(QStringLiteral("/dashboard/smc/overlay")), asked + 1);
        QTRY_VERIFY(!w.page->state().smcOverlayLoading());
        saved = false;
        testsupport::click(badge);
        QTRY_COMPARE(opened, 3);

        w.page->state().toggleChartIndicator(QStringLiteral("smc"), false);
        QTRY_VERIFY(!badge->isVisible());
    }

    // Before any reply the badge reads "SMC"; a member without access sees no badge.
    void beforeAReplyAndWithoutAccess()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        testsupport::FakeResponse never = testsupport::FakeResponse::json(200, "{}");
        // The delay keeps the reply away while the checks below run, so the badge can be seen
        // before it arrives.
        never.delayMs = 5000;
        rig.backend.on("GET", QStringLiteral("/dashboard/smc/overlay"), never);
        serveWalkCandles(rig);
        PageWindow w(rig, QSize(1280, 800), true, {QStringLiteral("smc")});
        QTRY_VERIFY(w.page->state().payload() && w.page->pricePanel()->lastBuild().has_value());
        auto *badge = testsupport::require<SmcStatusBadge>(&w.window, QString::fromLatin1(SmcStatusBadge::kBadge));
        // Gives a wrongly shown badge time to appear before its absence is checked.
        testsupport::pump(50);
        QVERIFY(!badge->isVisible());
        // Copies the current profile and changes only isSubadmin, so access is gained within the
        // same session.
        rig.session.setProfile([&] {
            auth::SessionProfile p = rig.session.profile();
            p.isSubadmin = true;
            return p;
        }());
        // The indicator was already in the window's list, so it goes off first to make switching
        // it on a real change under the new profile.
        w.page->state().toggleChartIndicator(QStringLiteral("smc"), false);
        w.page->state().toggleChartIndicator(QStringLiteral("smc"), true);
        QTRY_VERIFY(badge->isVisible());
        QCOMPARE(badge->text(), QStringLiteral("SMC"));
    }
};

// The Q_OBJECT class lives in a .cpp, so its moc output has to be included here, after the class
// definition.
QV_TEST_CLASS(SmcBadgeTest)
#include "smc_badge_test.moc"
