// Trend Tracker's filter bar and chip rows inside the widget, against the loopback backend: the
// effective values the controls show, which choices reload (only sort and window, only when they
// changed), the symbol pick and the linked coin, the chip counts under the other filters, the
// chip taps, and the screenshots.
#include "trend_tracker_rig.h"

#include "support/test_registry.h"

#include "analytics/trends/trend_filter_bar.h"
#include "analytics/trends/trend_filter_chips.h"
#include "analytics/trends/trend_coins_view.h"
#include "analytics/trends/trend_tracker_widget.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/theme.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/segmented_choice.h"

#include <QTest>

using namespace testsupport;
using namespace trendtest;
using analytics::TrendTrackerWidget;

namespace {

// Four rows with uneven values, so that each count can be told apart: two strong, one fading and
// one with a status that gets no chip; two confirmed, one emerging and one row without a
// lifecycle. XRP is the odd row: it adds to the lifecycle row's ALL count but to no other chip.
// The expected counts in both test classes' data depend on these exact rows.
const QByteArray kChipRows = R"([
    {"symbol": "BTC", "status": "strong", "lifecycle": "confirmed", "intraday_direction": "LONG"},
    {"symbol": "ETH", "status": "strong", "lifecycle": "emerging", "intraday_direction": "LONG"},
    {"symbol": "SOL", "status": "fading", "lifecycle": "confirmed", "intraday_direction": "SHORT"},
    {"symbol": "XRP", "status": "mystery", "intraday_direction": "SHORT"}])";

// Shared set-up for both test classes. A test first serves a reply and stores its preferences,
// then calls show(), because the widget is built and loaded there.
struct TrendFiltersFixture {
    std::unique_ptr<TrendRig> rig;
    // The widget gets a pointer to this member, so it has to outlive the widget; tearDown() keeps
    // that order by dropping the rig, and the window with it, while this object still exists.
    RecordingLinkedCoin linked;

    // Builds the widget in the coins view and returns once a reply has arrived and loading is
    // over, or after 10 seconds. Callers can then read settled values without polling for the load
    // themselves.
    TrendTrackerWidget *show()
    {
        rig->prefs().setString(rig->scoped(widget_kit::pref::kTrendTrackerView), QStringLiteral("coins"));
        widget_kit::HostedWidgetParams params;
        params.availableHeight = 760;
        params.linkedCoin = &linked;
        auto *w = new TrendTrackerWidget(rig->services(), params);
        // Adding the widget to the layout reparents it to the rig's window, which then owns it;
        // tests keep the returned pointer only while the rig lives.
        rig->window->layout()->addWidget(w);
        QTest::qWaitFor([w] { return w->state().reply() && !w->state().loading(); }, 10000);
        // Runs the events that the reply left queued, so the controls are up to date before the
        // caller checks them.
        QCoreApplication::processEvents();
        return w;
    }
    void setUp()
    {
        rig = std::make_unique<TrendRig>();
        rig->signIn();
        // Clears the coins recorded by the previous test, which would otherwise show up in the
        // setCoins check.
        linked = RecordingLinkedCoin{};
    }
    void tearDown()
    {
        rig.reset();
        // Theme and locale are process-wide, so they are put back here; a dark screenshot or
        // another language would otherwise leak into the next test, and many checks compare
        // English text.
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }
};

// Turns a chip row into short strings for comparing. The key is the object name after the colon
// and the count is the last word of the label, so a selected chip named
// "trend-tracker-status:strong" whose label ends in " 2" gives "strong=2*". The lists are compared
// in order, so the order of the chips is checked too.
QStringList trendChipTexts(QWidget *row)
{
    QStringList out;
    for (auto *chip : row->findChildren<analytics::TrendFilterChip *>(QString(), Qt::FindChildrenRecursively))
        out << chip->objectName().section(QLatin1Char(':'), 1) + QLatin1Char('=') + chip->labelText().section(QLatin1Char(' '), -1)
                   + (chip->isSelected() ? QStringLiteral("*") : QString());
    return out;
}

} // namespace

// Qt Test calls init() and cleanup() around every test function and every data row, so each row
// starts with a new rig and its own request and save counts.
class TrendFilterBarTest : public QObject, TrendFiltersFixture {
    Q_OBJECT
private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void effectiveValues_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("sortShown");
        // With 6 stored and only 1 and 24 offered, the control shows 1. No sort is stored here,
        // and the control shows "symbol", the first one offered.
        QTest::newRow("a stored window the reply does not offer")
            << QByteArray(R"({"window_choices": [1, 24], "sort_choices": ["symbol", "attention"]})") << 6 << 1
            << QStringLiteral("symbol");
        // An empty list does not count as a list of offers: the stored 6 is kept and the sort
        // reads time_to_market.
        QTest::newRow("empty choice lists fall back to the defaults")
            << QByteArray(R"({"window_choices": [], "sort_choices": []})") << 6 << 6 << QStringLiteral("time_to_market");
    }
    void effectiveValues()
    {
        QFETCH(QByteArray, extra);
        QFETCH(int, stored);
        QFETCH(int, shown);
        QFETCH(QString, sortShown);
        json::Object reply = trendObject(replyWithRows(kChipRows));
        // Lays the row's choice lists over the common reply, replacing members of the same name
        // and leaving the coin rows as they are.
        for (const auto &member : trendObject(extra))
            reply[member.key()] = member.value();
        rig->serve(json::encode(json::Value(reply)));
        rig->prefs().setInt(rig->scoped(widget_kit::pref::kTrendTrackerWindow), stored);
        rig->prefs().setString(rig->scoped(widget_kit::pref::kTrendTrackerSymbol), QStringLiteral("DOGE"));
        TrendTrackerWidget *w = show();
        analytics::TrendFilterBar *bar = w->filterBar();
        QCOMPARE(bar->windowChoice()->selected().toInt(), shown);
        QCOMPARE(bar->sortDropdown()->value().toString(), sortShown);
        // A stored symbol no row carries reads All, and the summary says the stored window.
        QCOMPARE(bar->symbolPicker()->spec().value.toString(), QStringLiteral("ALL"));
        QCOMPARE(bar->bar()->summary(), QStringLiteral("All · All directions · %1h").arg(stored));
        // Showing All does not overwrite the stored symbol: the state still holds DOGE, so the
        // pick is not lost when a reply lacks that coin.
        QCOMPARE(w->state().filters().symbol, QStringLiteral("DOGE"));
        // One request in all: showing a fallback value in a control must not itself start a
        // reload.
        QCOMPARE(int(rig->requests().size()), 1);
    }

    // Only sort and window reload, and only when changed; device-side choices save only.
    void reloads()
    {
        rig->serve(replyWithRows(kChipRows));
        TrendTrackerWidget *w = show();
        analytics::TrendTrackerState &s = w->state();
        namespace p = widget_kit::pref;
        // Each change gives the requests and the preference saves it made.
        const auto after = [&](const std::function<void()> &change) {
            const int saves = rig->saves;
            change();
            QTest::qWaitFor([&s] { return !s.loading(); }, 10000);
            return std::pair{int(rig->requests().size()), rig->saves - saves};
        };
        using Made = std::pair<int, int>;
        QCOMPARE(after([&] { s.selectWindow(s.windowHours()); }), Made(1, 0));
        QCOMPARE(after([&] { s.selectSort(s.sort()); }), Made(1, 0));
        // With no stored direction the effective value is already ALL, so choosing ALL must save
        // nothing and leave the preference absent. The removal happens outside after(), so it
        // cannot add to the counted saves.
        rig->prefs().remove(rig->scoped(p::kTrendTrackerDirection));
        QCOMPARE(after([&] { s.changeTrendDirection(QStringLiteral("ALL")); }), Made(1, 0));
        QVERIFY(!rig->prefs().getString(rig->scoped(p::kTrendTrackerDirection)));
        QCOMPARE(after([&] { s.changeTrendDirection(QStringLiteral("SHORT")); }), Made(1, 1));
        QCOMPARE(rig->prefs().getString(rig->scoped(p::kTrendTrackerDirection)), std::optional<QString>(QStringLiteral("SHORT")));
        QCOMPARE(after([&] { s.changeTrendDirection(QStringLiteral("SHORT")); }), Made(1, 0));
        QCOMPARE(after([&] { s.changeChangedWithin(15); }), Made(1, 1));
        QCOMPARE(after([&] { s.changeChangedWithin(15); }), Made(1, 0));
        QCOMPARE(after([&] { s.selectSort(QStringLiteral("symbol")); }), Made(2, 1));
        QCOMPARE(rig->lastQuery("sort"), QStringLiteral("symbol"));
        QCOMPARE(after([&] { s.selectWindow(24); }), Made(3, 1));
        QCOMPARE(rig->lastQuery("window_hours"), QStringLiteral("24"));
        // A picked coin becomes the linked one; All leaves the linked coin as it was.
        QCOMPARE(after([&] { s.changeTrendSymbol(QStringLiteral("ETH")); }), Made(3, 1));
        QCOMPARE(after([&] { s.changeTrendSymbol(QStringLiteral("ETH")); }), Made(3, 0));
        QCOMPARE(after([&] { s.changeTrendSymbol(QStringLiteral("ALL")); }), Made(3, 1));
        // ETH appears once: neither the repeated pick nor the change to ALL reached the linked
        // coin.
        QCOMPARE(linked.setCoins, QStringList{"ETH"});
    }

    // The folded bar's coin field follows the linked coin; a linked coin outside the rows reads All.
    void linkedCoinOutsideTheRows()
    {
        rig->serve(replyWithRows(kChipRows));
        // Set before show(), so the widget starts with a linked pair whose coin is in none of the
        // four rows.
        linked.coin = QStringLiteral("DOGE/USDT");
        rig->window->resize(400, 800);
        TrendTrackerWidget *w = show();
        // The narrow window makes the bar leave its inline mode, but perhaps only after a later
        // layout pass, hence the polling.
        QTRY_VERIFY_WITH_TIMEOUT(w->filterBar()->bar()->mode() != ui::CollapsibleFilterBar::Mode::Inline, 10000);
        QCOMPARE(w->filterBar()->symbolPicker()->spec().value.toString(), QStringLiteral("ALL"));
        // Unlike a stored symbol, which stays in the state while the control reads All, a linked
        // coin outside the rows leaves the state itself at ALL.
        QCOMPARE(w->state().filters().symbol, QStringLiteral("ALL"));
    }

    void sortLabels()
    {
        const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
        QCOMPARE(analytics::trendSortLabel(l, QStringLiteral("strongest_down")), QStringLiteral("Strongest down"));
        // An unknown sort key gets a usable label instead of an empty one or the raw key.
        QCOMPARE(analytics::trendSortLabel(l, QStringLiteral("whatever")), QStringLiteral("Needs attention first"));
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        // The row names double as the image names, so renaming a row renames its screenshot.
        QTest::newRow("trend_tracker_filters_inline") << 1280;
        QTest::newRow("trend_tracker_filters_folded") << 400;
    }
    void screenshots()
    {
        QFETCH(int, width);
        rig->serve(replyFixture());
        rig->window->resize(width, 800);
        TrendTrackerWidget *w = show();
        saveScreenshot(rig->window.get(), QString::fromLatin1(QTest::currentDataTag()));
        if (width < 600) {
            // The sheet is opened without waiting for the call to finish; the test polls
            // openSheet() instead, then gives the sheet 400 ms to settle before the capture.
            ui::startDetached(w, w->filterBar()->bar()->openFilterSheet(), "sheet: ");
            QTRY_VERIFY_WITH_TIMEOUT(w->filterBar()->bar()->openSheet(), 10000);
            QTest::qWait(400);
            saveScreenshot(rig->window.get(), QStringLiteral("trend_tracker_filters_sheet"));
        }
    }
};

class TrendChipsTest : public QObject, TrendFiltersFixture {
    Q_OBJECT
private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void counts_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("lifecycle");
        QTest::addColumn<QStringList>("statusChips");
        QTest::addColumn<QStringList>("lifecycleChips");
        // The status chips add up to 3 while ALL reads 4, because the row with the unknown status
        // has no chip of its own.
        QTest::newRow("no filter") << "ALL" << "ALL" << QStringList{"fading=1", "strong=2"}
                                   << QStringList{"ALL=4*", "emerging=1", "confirmed=2"};
        // The status counts follow the lifecycle filter, not the status filter; and the reverse.
        QTest::newRow("lifecycle confirmed") << "ALL" << "confirmed" << QStringList{"fading=1", "strong=1"}
                                             << QStringList{"ALL=4", "emerging=1", "confirmed=2*"};
        QTest::newRow("status strong") << "strong" << "ALL" << QStringList{"fading=1", "strong=2*"}
                                       << QStringList{"ALL=2*", "emerging=1", "confirmed=1"};
        // Only ETH is emerging and it is strong, so fading drops to 0; only SOL is fading and it
        // is confirmed, so emerging drops to 0. Both chips stay because they are selected, which
        // leaves the user a way to clear them.
        QTest::newRow("a selected status at 0 keeps its chip")
            << "fading" << "emerging" << QStringList{"fading=0*", "strong=1"} << QStringList{"ALL=1", "emerging=0*", "confirmed=1"};
    }
    void counts()
    {
        QFETCH(QString, status);
        QFETCH(QString, lifecycle);
        QFETCH(QStringList, statusChips);
        QFETCH(QStringList, lifecycleChips);
        rig->serve(replyWithRows(kChipRows));
        // Both filters are stored before show(), so this checks the counts and the selection as
        // restored from preferences, without any tap.
        rig->prefs().setString(rig->scoped(widget_kit::pref::kTrendTrackerStatus), status);
        rig->prefs().setString(rig->scoped(widget_kit::pref::kTrendTrackerLifecycle), lifecycle);
        TrendTrackerWidget *w = show();
        QCOMPARE(trendChipTexts(w->statusChips()), statusChips);
        QCOMPARE(trendChipTexts(w->lifecycleChips()), lifecycleChips);
    }

    void taps()
    {
        rig->serve(replyWithRows(kChipRows));
        TrendTrackerWidget *w = show();
        const int requests = int(rig->requests().size());
        // Finds the chip by its exact object name and clicks the visible match, so the tap goes
        // through the real mouse handling and not through the state's methods.
        const auto tap = [w](const QString &key) {
            analytics::TrendFilterChip *chip = nullptr;
            for (auto *c : w->findChildren<analytics::TrendFilterChip *>(key))
                if (c->isVisible())
                    chip = c;
            QVERIFY(chip);
            QTest::mouseClick(chip, Qt::LeftButton);
            QCoreApplication::processEvents();
        };
        // Taken after show(), so preference writes made while setting up are left out of the
        // count.
        const int saves = rig->saves;
        tap(QStringLiteral("trend-tracker-status:strong"));
        QCOMPARE(rig->saves - saves, 1);
        QCOMPARE(w->state().filters().status, QStringLiteral("strong"));
        QCOMPARE(rig->prefs().getString(rig->scoped(widget_kit::pref::kTrendTrackerStatus)),
                 std::optional<QString>(QStringLiteral("strong")));
        // BTC and ETH are the two strong rows, so the tap filters the table as well as the stored
        // value.
        QCOMPARE(w->coinsView()->rowCount(), 2);
        // A second tap on the selected chip clears the filter back to ALL.
        tap(QStringLiteral("trend-tracker-status:strong"));
        QCOMPARE(w->state().filters().status, QStringLiteral("ALL"));
        // The filter is already at ALL and stays there, yet this tap is one of the four that the
        // save total below expects.
        tap(QStringLiteral("trend-tracker-lifecycle:ALL"));
        QCOMPARE(w->state().filters().lifecycle, QStringLiteral("ALL"));
        tap(QStringLiteral("trend-tracker-lifecycle:confirmed"));
        QCOMPARE(w->state().filters().lifecycle, QStringLiteral("confirmed"));
        // Four taps, four saves; no request.
        QCOMPARE(rig->saves - saves, 4);
        QCOMPARE(int(rig->requests().size()), requests);
    }

    // Before the first reply neither row takes room.
    void noReply()
    {
        // This test builds the widget itself, since show() would wait until the reply is there,
        // and the state under test is the one before it.
        rig->serve("{}", 2000);
        rig->prefs().setString(rig->scoped(widget_kit::pref::kTrendTrackerView), QStringLiteral("coins"));
        widget_kit::HostedWidgetParams params;
        auto *w = new TrendTrackerWidget(rig->services(), params);
        rig->window->layout()->addWidget(w);
        QTRY_VERIFY_WITH_TIMEOUT(w->state().loading(), 10000);
        QVERIFY(w->statusChips());
        QCOMPARE(w->statusChips()->size(), QSize(0, 0));
        QCOMPARE(w->lifecycleChips()->size(), QSize(0, 0));
        // The window control has its three segments even before a reply has named any choices.
        QCOMPARE(w->filterBar()->windowChoice()->segments().size(), 3);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("trend_tracker_chips_light") << QStringLiteral("light");
        QTest::newRow("trend_tracker_chips_dark") << QStringLiteral("dark");
    }
    void screenshots()
    {
        QFETCH(QString, theme);
        // The theme is set before show(), so the widget is built in the mode being captured; the
        // stored status puts a selected chip in the picture.
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        rig->serve(replyFixture());
        rig->prefs().setString(rig->scoped(widget_kit::pref::kTrendTrackerStatus), QStringLiteral("strong"));
        show();
        saveScreenshot(rig->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }
};

// The .moc include has to come after both classes: they are declared in this source file with
// Q_OBJECT, and the generated code needs their full definitions.
QV_TEST_CLASS(TrendFilterBarTest)
QV_TEST_CLASS(TrendChipsTest)
#include "trend_filters_test.moc"
