// The market-wide sections of Scanner Intelligence: the Opportunity Funnel's counts (events from
// the market or the filter coin, coins always from funnel_by_symbol), its post-breakout chips,
// its grid and a stage card opening the Summary of that stage.
#include "scanner_intelligence_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "settings/app_theme.h"
#include "signals/intelligence/scanner_funnel_view.h"
#include "signals/intelligence/scanner_intelligence_page.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "ui/theme.h"

#include <QTest>

using namespace testsupport;
using namespace intelligencetest;

namespace section_views_test_parts {

const sig::FunnelStage &stage(const char *code)
{
    for (const sig::FunnelStage &s : sig::kFunnelStages)
        if (QLatin1String(s.code) == QLatin1String(code))
            return s;
    return sig::kFunnelStages.front();
}

} // namespace section_views_test_parts

using namespace section_views_test_parts;

class ScannerSectionViewsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerIntelligenceRig> rig;

private Q_SLOTS:
    void init()
    {
        settings::applyAppThemes();
        rig = std::make_unique<ScannerIntelligenceRig>();
        rig->signIn();
    }
    void cleanup()
    {
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Dark);
    }

    void funnelCounts_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("longCount");
        QTest::addColumn<qint64>("shortCount");
        QTest::addColumn<int>("coins");
        QTest::newRow("all, early") << "ALL" << "EARLY" << qint64(7) << qint64(4) << 2;
        QTest::newRow("all, breakouts 3 and 2") << "ALL" << "BREAKOUT" << qint64(3) << qint64(2) << 1;
        QTest::newRow("all, confirmed") << "ALL" << "CONFIRMED" << qint64(2) << qint64(1) << 0;
        QTest::newRow("BTCUSDT, early") << "BTCUSDT" << "EARLY" << qint64(2) << qint64(0) << 1;
        QTest::newRow("BTCUSDT, failed as text") << "BTCUSDT" << "FAILED" << qint64(0) << qint64(1) << 1;
        QTest::newRow("BTCUSDT, watch") << "BTCUSDT" << "WATCH" << qint64(0) << qint64(0) << 0;
        QTest::newRow("a coin without a funnel") << "ADAUSDT" << "EARLY" << qint64(0) << qint64(0) << 0;
        QTest::newRow("a funnel that is a list") << "XRPUSDT" << "EARLY" << qint64(0) << qint64(0) << 0;
    }
    void funnelCounts()
    {
        QFETCH(QString, filter);
        QFETCH(QString, code);
        QFETCH(qint64, longCount);
        QFETCH(qint64, shortCount);
        QFETCH(int, coins);
        const json::Object reply = objectOf(fixture(QStringLiteral("funnel")));
        sig::ScannerRowFilters filters;
        filters.rotationSymbolFilter = filter;
        const sig::FunnelStage &s = stage(code.toLatin1().constData());
        const auto counts = sig::funnelStageCounts(sig::funnelData(reply, filters), s);
        QCOMPARE(counts.first, longCount);
        QCOMPARE(counts.second, shortCount);
        QCOMPARE(sig::countFunnelStageSymbols(reply, filter, s), coins);
    }

    void postBreakoutChips()
    {
        const json::Object funnel = *json::object(json::decode(fixture(QStringLiteral("funnel"))), QStringLiteral("funnel"));
        QCOMPARE(sig::postBreakoutChipText(funnel, 15), QStringLiteral("15m  62%  0.40%"));
        QCOMPARE(sig::postBreakoutChipText(funnel, 30), QStringLiteral("30m  0%  0.00%"));
        QCOMPARE(sig::postBreakoutChipText(funnel, 60), QStringLiteral("60m  —  "));
        QCOMPARE(sig::postBreakoutChipText(json::Object(), 15), QStringLiteral("15m  —  "));
    }

    void gridColumns()
    {
        QCOMPARE(sig::sectionGridColumns(1200), 3);
        QCOMPARE(sig::sectionGridColumns(1100), 3);
        QCOMPARE(sig::sectionGridColumns(1099), 2);
        QCOMPARE(sig::sectionGridColumns(700), 2);
        QCOMPARE(sig::sectionGridColumns(650), 1);
    }

    void stageCardOpensTheSummary()
    {
        rig->serve(fixture(QStringLiteral("funnel")));
        sig::ScannerIntelligenceServices services;
        services.api = &rig->api;
        services.session = &rig->session;
        auto *page = new sig::ScannerIntelligencePage(services, {}, rig->window.get());
        rig->window->layout()->addWidget(page);
        QTRY_VERIFY(!page->state().loading());
        page->state().selectView(sig::IntelligenceView::funnel);
        QTRY_COMPARE(rig->requests().size(), 2);
        QTRY_VERIFY(!page->state().loading());
        QTRY_VERIFY(findOrNull<QWidget>(page, sig::ScannerFunnelView::stageKey(QStringLiteral("FAILED"))));
        QTRY_VERIFY(isShown(page, sig::ScannerFunnelView::stageKey(QStringLiteral("FAILED"))));
        rig->backend.clearRequests();
        rig->serve(fixture(QStringLiteral("leaders")));
        click(require<QWidget>(page, sig::ScannerFunnelView::stageKey(QStringLiteral("FAILED"))));
        const sig::ScannerIntelligenceState &s = page->state();
        QCOMPARE(s.view(), sig::IntelligenceView::leaders);
        QCOMPARE(s.leaderboardSettings(), (sig::ScannerLeaderboardSettings{QStringLiteral("ALL"), QStringLiteral("FAILED"), 0,
                                                                           QStringLiteral("opportunity"), 9999}));
        QTRY_COMPARE(rig->requests().size(), 1);
        QCOMPARE(rig->requests().first().query.queryItemValue(QStringLiteral("view")), QStringLiteral("leaders"));
        const json::Value stored = json::decode(rig->storedRecord().toUtf8());
        QCOMPARE(json::string(stored, QStringLiteral("event")), std::optional<QString>(QStringLiteral("FAILED")));
        QCOMPARE(json::integer(stored, QStringLiteral("leader_limit")), std::optional<qint64>(9999));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        for (bool dark : {false, true})
            for (int width : {1280, 420})
                QTest::newRow(qPrintable(QStringLiteral("funnel_%1_%2").arg(dark ? "dark" : "light").arg(width)))
                    << "funnel" << dark << width;
    }
    void screenshots()
    {
        QFETCH(QString, section);
        QFETCH(bool, dark);
        QFETCH(int, width);
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        rig.reset();
        rig = std::make_unique<ScannerIntelligenceRig>(QSize(width, 800));
        rig->signIn();
        rig->serve(fixture(section));
        sig::ScannerIntelligenceServices services;
        services.api = &rig->api;
        services.session = &rig->session;
        sig::ScannerIntelligencePreferences prefs;
        prefs.view = *sig::intelligenceViewFromName(section);
        platform::preferences().setString(QString::fromLatin1(widget_kit::pref::kScannerIntelligencePreferences),
                                          sig::writeScannerIntelligencePreferences(prefs));
        auto *page = new sig::ScannerIntelligencePage(services, {}, rig->window.get());
        page->state().applyPreferences(prefs);
        rig->window->layout()->addWidget(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().loading(), 10000);
        pump(300);
        saveScreenshot(rig->window.get(), QStringLiteral("scanner_%1_%2_%3").arg(section, dark ? "dark" : "light").arg(width));
    }
};

QV_TEST_CLASS(ScannerSectionViewsTest)
#include "scanner_section_views_test.moc"
