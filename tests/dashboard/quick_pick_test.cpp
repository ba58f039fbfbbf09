/*
 * Drives quick-pick fields, the filter bar, the chart button and the coin picker with clicks and
 * keys in a window, then compares what was picked, linked or opened. Short strings are turned into
 * options by coinSpec(), whose callback appends each pick to a list owned by the test. The two
 * test classes set up the same way: a new fixture for each run, whose linked-coin store and picker
 * opener are provided to the window before a test adds its widgets. Picks and dialogs may arrive
 * late, so the tests wait for what should happen, and let some time pass before checking that
 * something did not.
 */
#include "dashboard_fixture.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "dashboard/coin_picker.h"
#include "dashboard/open_in_my_chart_button.h"
#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "ui/dialogs.h"
#include "ui/scope.h"
#include "ui/theme.h"
#include "ui/widgets/coin_link.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/tappable_row.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace testsupport;
using namespace dashboardtest;

namespace {

using OptText = std::optional<QString>;

// Options from values: "BTCUSDT" is shown as "BTC/USDT", "-ETHUSDT" is a disabled ETH, "ALL" is
// "All coins".
QList<ui::QuickPickOption> coinOptions(const QStringList &values)
{
    QList<ui::QuickPickOption> out;
    for (const QString &v : values) {
        // The dash is only a mark and is cut from the value: "-ETHUSDT" gives the value "ETHUSDT",
        // so row keys are written without it.
        const bool disabled = v.startsWith(QLatin1Char('-'));
        const QString value = disabled ? v.mid(1) : v;
        // The last four characters are taken as the quote: "SOLUSDT" has seven, left(3) is "SOL"
        // and the label "SOL/USDT". A bare "BTC" asks for left(-1), for which QString returns the
        // whole string, hence "BTC/USDT". A bare base of exactly four letters would lose them all,
        // so such a coin has to be written with its quote.
        const QString label = value == QLatin1String("ALL") ? QStringLiteral("All coins")
                                                            : value.left(value.size() - 4) + QStringLiteral("/USDT");
        out << ui::QuickPickOption{value, label, !disabled};
    }
    return out;
}

// `picked` is borrowed by the callback and must outlive the widget that holds the spec. The
// callback only records a pick and doesn't write it back as the selection, which the filter bar
// tests rely on. Without `picked` the spec has no callback.
ui::QuickPickSpec coinSpec(const QStringList &values, const QVariant &selected, QList<QVariant> *picked = nullptr)
{
    ui::QuickPickSpec spec;
    spec.field = QStringLiteral("symbol");
    spec.value = selected;
    spec.options = coinOptions(values);
    spec.label = QStringLiteral("Coin");
    spec.isCoinField = true;
    if (picked)
        spec.onSelected = [picked](const QVariant &v) { picked->append(v); };
    return spec;
}

// 1d is disabled, so that the menu has a row that can't be chosen. The callback does nothing, as
// no test looks at the picked timeframe.
ui::QuickPickSpec timeframeSpec()
{
    ui::QuickPickSpec spec;
    spec.field = QStringLiteral("timeframe");
    spec.value = QStringLiteral("4h");
    spec.options = {{QStringLiteral("1h"), QStringLiteral("1H")}, {QStringLiteral("4h"), QStringLiteral("4H")},
                    {QStringLiteral("1d"), QStringLiteral("1D"), false}};
    spec.label = QStringLiteral("Timeframe");
    spec.onSelected = [](const QVariant &) {};
    return spec;
}

struct OpenedCoin {
    QString pair;
    OptText timeframe;
};

// The pair and the timeframe are taken by value and so live in the coroutine's frame, independent
// of the lambda that calls it. `opened` is only borrowed and must still exist when a request
// arrives.
QCoro::Task<void> recordOpenedCoin(std::vector<OpenedCoin> *opened, QString pair, OptText timeframe)
{
    opened->push_back({pair, timeframe});
    co_return;
}

// From the thirteenth coin on the index goes into the name, which keeps the values distinct: index
// 12 gives "BTC12USDT", index 13 "ETH13USDT". ETH is at index 1, so two coins are enough for a
// search for "eth" to find one.
QStringList manyCoins(int n)
{
    static const QStringList bases{"BTC", "ETH", "SOL", "BNB", "XRP", "ADA", "DOGE", "AVAX", "LINK", "DOT", "TRX", "LTC"};
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << bases.at(i % bases.size()) + (i >= bases.size() ? QString::number(i) : QString()) + QStringLiteral("USDT");
    return out;
}

// The picker may not exist yet when the wait starts, so it is looked up again on each round. If it
// doesn't appear before qWaitFor gives up, the result is null, and callers must check it before
// use; QVERIFY can't be used in here because it returns without a value.
dashboard::CoinPicker *openPicker(QWidget *window)
{
    dashboard::CoinPicker *picker = nullptr;
    const bool open = QTest::qWaitFor([&] {
        picker = window->findChild<dashboard::CoinPicker *>(QString::fromLatin1(dashboard::CoinPicker::kKey));
        return picker && picker->isVisible();
    });
    return open ? picker : nullptr;
}

// The coin picker is shown over `window`.
bool pickerShown(QWidget *window)
{
    // A picker that is gone and one that is merely hidden both count as closed. This looks once
    // and doesn't wait, so tests put it inside QTRY_VERIFY when the closing is still to come.
    auto *picker = window->findChild<dashboard::CoinPicker *>(QString::fromLatin1(dashboard::CoinPicker::kKey));
    return picker && picker->isVisible();
}

// The quick-pick field of `field` that is drawn.
ui::CompactDropdown *shownField(QWidget *root, const QString &field)
{
    // The object name alone doesn't tell whether a field is drawn, so hidden ones are passed over.
    // Null means either no such field or none visible.
    for (auto *d : root->findChildren<ui::CompactDropdown *>(QStringLiteral("quick-pick-") + field))
        if (d->isVisible())
            return d;
    return nullptr;
}

} // namespace

// Covers the fields alone, inside a filter bar and inside a hiding scope, and the button that
// opens a coin in the chart. Widgets are added to the window through column(), become its children
// and go with the fixture in cleanup().
class QuickPickTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DashboardFixture> f;

    // The cast is unchecked: the fixture's window must have a QVBoxLayout.
    QVBoxLayout *column() { return static_cast<QVBoxLayout *>(f->window->layout()); }

private Q_SLOTS:
    void init()
    {
        settings::applyAppThemes();
        ui::theme().setMode(ui::ThemeMode::Light);
        f = std::make_unique<DashboardFixture>();
        // The store and the opener are members of the fixture and are handed over by pointer. They
        // are provided before a test adds a field, so that a field finds them from its window.
        ui::provide<ui::CoinLinkSource>(f->window.get(), &f->linkedCoins);
        ui::provide<ui::CoinPickerOpener>(f->window.get(), &f->coinPicker);
        // Visibility, clicks and focus in the tests need a window that is really on screen. If
        // this fails, QtTest doesn't run the test function.
        QVERIFY(QTest::qWaitForWindowExposed(f->window.get()));
    }
    void cleanup() { f.reset(); }

    void selectedLabel_data()
    {
        QTest::addColumn<QVariant>("selected");
        QTest::addColumn<bool>("withSource");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the option's label") << QVariant("ETHUSDT") << true << "ETH/USDT";
        // The only options are ETHUSDT and SOLUSDT, so this row and the next two have no label to
        // take. The store then helps to form a pair, completing "pepe" to "PEPE/USDT", while "ALL"
        // names no coin and stays as it is.
        QTest::newRow("no option: display pair") << QVariant("BTCUSDT") << true << "BTC/USDT";
        QTest::newRow("no option: bare base") << QVariant("pepe") << true << "PEPE/USDT";
        QTest::newRow("all without an option: itself") << QVariant("ALL") << true << "ALL";
        QTest::newRow("nothing selected") << QVariant() << true << "—";
        QTest::newRow("without a store: itself") << QVariant("BTCUSDT") << false << "BTCUSDT";
    }
    void selectedLabel()
    {
        QFETCH(QVariant, selected);
        QFETCH(bool, withSource);
        const ui::QuickPickSpec spec = coinSpec({"ETHUSDT", "SOLUSDT"}, selected);
        QTEST(ui::selectedLabel(spec, withSource ? &f->linkedCoins : nullptr), "expected");
        auto *field = new ui::QuickPickButton(spec);
        column()->addWidget(field);
        // init() provides the store to the window, so a field in it has one in any case. The label
        // without a store can therefore be checked only through the function above.
        if (withSource)
            QTRY_COMPARE(field->dropdown()->labelText(), ui::selectedLabel(spec, &f->linkedCoins));
    }

    // A coin field shows the link icon while linking is on, is wider than the other fields and
    // opens the coin picker; the others open the menu.
    void coinFieldFollowsTheLinkSwitch()
    {
        QList<QVariant> picked;
        auto *coin = new ui::QuickPickButton(coinSpec({"BTCUSDT", "ETHUSDT"}, QStringLiteral("BTCUSDT"), &picked));
        auto *timeframe = new ui::QuickPickButton(timeframeSpec());
        column()->addWidget(coin);
        column()->addWidget(timeframe);
        pump(10);
        ui::CompactDropdown *coinField = require<ui::CompactDropdown>(f->window.get(), QStringLiteral("quick-pick-symbol"));
        ui::CompactDropdown *tfField = require<ui::CompactDropdown>(f->window.get(), QStringLiteral("quick-pick-timeframe"));
        QCOMPARE(coinField->labelText(), QStringLiteral("BTC/USDT"));
        QCOMPARE(testsupport::shownToolTip(coinField->toolTip()), QStringLiteral("Coin"));
        // This is where the extra width of a coin field comes from: its text may take 120 pixels,
        // that of another field 80.
        QCOMPARE(coinField->labelTextPart()->maximumWidth(), 120);
        QCOMPARE(tfField->labelTextPart()->maximumWidth(), 80);
        QCOMPARE(coinField->minimumSizeHint().height() >= 36, true);
        QCOMPARE(coinField->leadingIcon(), QStringLiteral("link"));
        QVERIFY(tfField->leadingIcon().isEmpty());

        // There is no wait after the switch, so the icon has to change within the call itself, on
        // the field that is already shown.
        f->linkedCoins.setLinkingEnabled(false, std::nullopt);
        QVERIFY(coinField->leadingIcon().isEmpty());
        f->linkedCoins.setLinkingEnabled(true, std::nullopt);
        QCOMPARE(coinField->leadingIcon(), QStringLiteral("link"));

        click(coinField);
        dashboard::CoinPicker *picker = openPicker(f->window.get());
        QVERIFY(picker);
        QVERIFY(!ui::currentAnchoredMenu());
        // Row keys are made of the section and the option's value, not its label. The same coin
        // can be listed under "recent" too, hence the section.
        click(require<ui::TappableRow>(picker, dashboard::CoinPicker::rowKey(QStringLiteral("all"), QStringLiteral("ETHUSDT"))));
        QTRY_COMPARE(picked, QList<QVariant>{QStringLiteral("ETHUSDT")});
        QTRY_VERIFY(!pickerShown(f->window.get()));

        // Dismissing the picker picks nothing.
        click(coinField);
        QVERIFY(openPicker(f->window.get()));
        ui::popDialog(f->window->findChild<dashboard::CoinPicker *>());
        QTRY_VERIFY(!pickerShown(f->window.get()));
        // Gives a late callback time to run; without it the count could be right only because the
        // check came too early.
        pump(10);
        QCOMPARE(picked.size(), 1);

        click(tfField);
        QWidget *menu = nullptr;
        QTRY_VERIFY((menu = ui::currentAnchoredMenu()) != nullptr);
        // A disabled option is still listed in the menu, but its row can't be pressed.
        QVERIFY(!require<ui::TappableRow>(menu, QStringLiteral("quick-pick-timeframe-1d"))->isEnabled());
        click(require<ui::TappableRow>(menu, QStringLiteral("quick-pick-timeframe-1h")));
        QTRY_VERIFY(!ui::currentAnchoredMenu());
    }

    // By keyboard: Enter on the coin field opens the picker, whose search takes the keys; a pick
    // by Enter or Escape closes it and the keyboard is back on the coin field, so Enter opens the
    // picker again.
    void keyboardComesBackToTheCoinField()
    {
        QList<QVariant> picked;
        auto *coin = new ui::QuickPickButton(coinSpec({"BTCUSDT", "ETHUSDT", "SOLUSDT"}, QStringLiteral("BTCUSDT"), &picked));
        auto *timeframe = new ui::QuickPickButton(timeframeSpec());
        column()->addWidget(coin);
        column()->addWidget(timeframe);
        pump(10);
        QWidget *window = f->window.get();
        ui::CompactDropdown *coinField = require<ui::CompactDropdown>(window, QStringLiteral("quick-pick-symbol"));
        // Keyboard focus goes to the active window, so the window is activated before the field is
        // given the focus.
        QVERIFY(activateWindowOf(coinField));
        coinField->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(window->focusWidget(), static_cast<QWidget *>(coinField));

        QTest::keyClick(window->focusWidget(), Qt::Key_Return);
        dashboard::CoinPicker *picker = openPicker(window);
        QVERIFY(picker);
        // The focus has to reach the search before typing starts, or the letters would go to
        // whatever holds it at that moment.
        QTRY_COMPARE(window->focusWidget(), static_cast<QWidget *>(picker->searchField()));
        QTest::keyClicks(window->focusWidget(), QStringLiteral("eth"));
        // "eth" leaves a single enabled match, which is the condition for Enter to pick; see
        // enterPicksOnlyASingleEnabledMatch().
        QTest::keyClick(window->focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(picked, QList<QVariant>{QStringLiteral("ETHUSDT")});
        QTRY_VERIFY(!pickerShown(window));
        QTRY_COMPARE(window->focusWidget(), static_cast<QWidget *>(coinField));

        // Enter opens it again; Escape closes it with the keyboard back on the field.
        QTest::keyClick(window->focusWidget(), Qt::Key_Return);
        dashboard::CoinPicker *again = openPicker(window);
        QVERIFY(again);
        QTRY_COMPARE(window->focusWidget(), static_cast<QWidget *>(again->searchField()));
        QTest::keyClick(window->focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!pickerShown(window));
        QTRY_COMPARE(window->focusWidget(), static_cast<QWidget *>(coinField));
        // Goes one step beyond the focus check: the key must open the picker again after Escape,
        // just as it did after a pick.
        QTest::keyClick(window->focusWidget(), Qt::Key_Return);
        dashboard::CoinPicker *third = openPicker(window);
        QVERIFY(third);
        ui::popDialog(third);
        QTRY_VERIFY(!pickerShown(window));
        // Only the first of the three pickers gave a value; Escape and popDialog() must leave the
        // list as it was.
        QCOMPARE(picked.size(), 1);
    }

    // The label doesn't need an option, since the pair is formed from the selected value. Pressing
    // the field has nothing to offer, so no picker may open; the pause gives one time to appear,
    // as pickerShown() doesn't wait.
    void emptyOptionsCannotBePressed()
    {
        QList<QVariant> picked;
        auto *coin = new ui::QuickPickButton(coinSpec({}, QStringLiteral("BTCUSDT"), &picked));
        column()->addWidget(coin);
        pump(10);
        ui::CompactDropdown *field = require<ui::CompactDropdown>(f->window.get(), QStringLiteral("quick-pick-symbol"));
        QCOMPARE(field->labelText(), QStringLiteral("BTC/USDT"));
        click(field);
        pump(50);
        QVERIFY(!pickerShown(f->window.get()));
        QVERIFY(picked.isEmpty());
    }

    // Inside the hiding scope the button still exists as an object, but reports that it isn't
    // drawn, and no visible dropdown carries the field's name.
    void absentInTheFoldedBarsSheet()
    {
        auto *scope = new ui::QuickPickHiddenScope(new ui::QuickPickButton(coinSpec({"BTCUSDT"}, QStringLiteral("BTCUSDT"))));
        column()->addWidget(scope);
        pump(10);
        auto *button = scope->findChild<ui::QuickPickButton *>();
        QVERIFY(button && !button->isDrawn());
        QVERIFY(!shownField(f->window.get(), QStringLiteral("symbol")));
    }

    // The bar's first coin field follows the linked coin: it picks the first enabled option that
    // carries it, again at most three more times while the selection keeps differing.
    void filterBarFollowsTheLinkedCoin()
    {
        f->linkedCoins.setLinkedCoin(QStringLiteral("BTC"));
        QList<QVariant> picked;
        auto *bar = new ui::CollapsibleFilterBar;
        column()->addWidget(bar);
        // The timeframe field is passed over because it isn't a coin field, and the SOL field
        // because it is the second one. Among the options BTCUSDT carries the linked coin but is
        // disabled, so the choice falls on the next that does, "BTC".
        bar->setQuickItems({timeframeSpec(), coinSpec({"ALL", "-BTCUSDT", "BTC", "ETHUSDT"}, QStringLiteral("ETHUSDT"), &picked),
                            coinSpec({"SOLUSDT"}, QStringLiteral("SOLUSDT"))});
        QTRY_COMPARE(picked, QList<QVariant>{QStringLiteral("BTC")});
        auto *scope = bar->findChild<ui::LinkedCoinScope *>();
        QVERIFY(scope);
        // The callback only records, so the selection stays at ETHUSDT and each call finds it
        // different from the linked coin. The first pick and three repeats make 4; the remaining
        // calls must add nothing, which keeps a selection that never changes from being picked
        // without end.
        for (int i = 0; i < 6; ++i)
            scope->apply();
        QCOMPARE(picked.size(), 4);

        // A newly linked coin is applied afresh.
        f->linkedCoins.setLinkedCoin(QStringLiteral("ETH"));
        pump(10);
        QVERIFY(picked.size() >= 4);  // the selection already is ETH: nothing to do
        f->linkedCoins.setLinkedCoin(QStringLiteral("BTC"));
        // One more than before: the switch to ETH added no pick, and BTC is picked again although
        // its repeats were used up, because the linked coin has changed in between.
        QTRY_COMPARE(picked.size(), 5);

        // Linking off: the bar leaves its coin alone.
        f->linkedCoins.setLinkingEnabled(false, std::nullopt);
        scope->apply();
        QCOMPARE(picked.size(), 5);
    }

    // The selection matches the linked coin at first, so that coin counts as applied without a
    // pick. Choosing "ALL" afterwards is then kept instead of being changed back to BTC.
    void allChosenAfterTheLinkedCoinIsKept()
    {
        f->linkedCoins.setLinkedCoin(QStringLiteral("BTC"));
        QList<QVariant> picked;
        auto *bar = new ui::CollapsibleFilterBar;
        column()->addWidget(bar);
        bar->setQuickItems({coinSpec({"ALL", "BTCUSDT"}, QStringLiteral("BTCUSDT"), &picked)});
        pump(20);
        QVERIFY(picked.isEmpty());  // already on the linked coin
        auto *scope = bar->findChild<ui::LinkedCoinScope *>();
        // The new items go to the same bar, which has to remember that the coin was already
        // applied. The scope found above is used again afterwards, so it must survive the change
        // of items.
        bar->setQuickItems({coinSpec({"ALL", "BTCUSDT"}, QStringLiteral("ALL"), &picked)});
        scope->apply();
        pump(20);
        QVERIFY(picked.isEmpty());
    }

    void allIsLeftAloneWhileSuspended()
    {
        f->linkedCoins.setLinkedCoin(QStringLiteral("BTC"));
        // The fixture's clock is set by hand. The pause starts at 1000 and holds the switch back;
        // at 6000 it is over, without the test having to wait.
        f->now = 1000;
        f->linkedCoins.pauseLinkedCoinSwitch();
        QList<QVariant> picked;
        auto *bar = new ui::CollapsibleFilterBar;
        column()->addWidget(bar);
        bar->setQuickItems({coinSpec({"ALL", "BTCUSDT"}, QStringLiteral("ALL"), &picked)});
        pump(20);
        QVERIFY(picked.isEmpty());
        f->now = 6000;
        auto *scope = bar->findChild<ui::LinkedCoinScope *>();
        // Moving the clock sets nothing off by itself, so the scope is asked again. The linked
        // coin was never applied during the pause, so unlike in the test above "ALL" now gives way
        // to it.
        scope->apply();
        QCOMPARE(picked, QList<QVariant>{QStringLiteral("BTCUSDT")});
        scope->apply();  // applied once: not again while the selection is "ALL"
        QCOMPARE(picked.size(), 1);
    }

    void openInMyChartButton_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<OptText>("timeframe");
        QTest::addColumn<QString>("key");  // empty: the button is absent
        // The button's object name holds the finished pair and the timeframe, so it shows how the
        // symbol was read: "btcusdt" becomes "BTC/USDT", and a missing timeframe leaves the part
        // after the last colon empty.
        QTest::newRow("exchange pair") << "btcusdt" << OptText("4h") << "open-in-my-chart:BTC/USDT:4h";
        QTest::newRow("bare base, no timeframe") << " ETH " << OptText() << "open-in-my-chart:ETH/USDT:";
        // A symbol with a quote of its own keeps it; only a bare base is completed with USDT.
        QTest::newRow("other quote unchanged") << "eth/btc" << OptText("1d") << "open-in-my-chart:ETH/BTC:1d";
        QTest::newRow("all coins") << "ALL" << OptText("4h") << "";
        QTest::newRow("empty") << "  " << OptText() << "";
    }
    void openInMyChartButton()
    {
        QFETCH(QString, symbol);
        QFETCH(OptText, timeframe);
        QFETCH(QString, key);
        std::vector<OpenedCoin> opened;
        QObject owner;
        auto *button = new dashboard::OpenInMyChartButton(f->router, symbol, timeframe, 16);
        column()->addWidget(button);
        pump(10);
        QVERIFY(!button->isVisible());  // no dashboard attached yet
        // The button already exists at this point and has to appear as soon as a dashboard is
        // attached. The handler refers to the local `opened`, and the row that clicks detaches it
        // again before leaving.
        f->router.attachDashboard({&owner, [&opened](QString pair, OptText tf) { return recordOpenedCoin(&opened, pair, tf); }},
                                  f->window.get());
        QCOMPARE(button->isVisible(), !key.isEmpty());
        if (key.isEmpty())
            return;
        QCOMPARE(button->objectName(), key);
        QCOMPARE(button->toolTip(), QStringLiteral("Open in Va Zerud"));
        QCOMPARE(button->width(), 12 + button->iconSize().width());
        click(button);
        QTRY_COMPARE(int(opened.size()), 1);
        QCOMPARE(opened.front().pair, button->pair());
        QCOMPARE(opened.front().timeframe, timeframe);
        f->router.detachDashboard(&owner);
        // Without a dashboard there is nothing to open the coin in, so the button hides at once,
        // with no wait in between.
        QVERIFY(!button->isVisible());
    }

    void screenshot_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ui::ThemeMode::Light);
        QTest::newRow("dark") << int(ui::ThemeMode::Dark);
    }
    void screenshot()
    {
        QFETCH(int, mode);
        ui::theme().setMode(ui::ThemeMode(mode));
        f->window->resize(520, 140);
        auto *bar = new ui::CollapsibleFilterBar;
        bar->setTitle(QStringLiteral("Filter and sort"));
        bar->setSummary(QStringLiteral("BTC/USDT · 4h"));
        bar->setControls(new QWidget);
        column()->addWidget(bar);
        column()->addStretch(1);
        ui::QuickPickSpec direction;
        direction.field = QStringLiteral("direction");
        direction.value = QStringLiteral("LONG");
        direction.options = {{QStringLiteral("ALL"), QStringLiteral("All")}, {QStringLiteral("LONG"), QStringLiteral("Long")}};
        direction.label = QStringLiteral("Direction");
        direction.onSelected = [](const QVariant &) {};
        bar->setQuickItems({coinSpec({"ALL", "BTCUSDT", "ETHUSDT"}, QStringLiteral("BTCUSDT")), timeframeSpec(), direction});
        pump(50);
        // The bar has other modes as well. This makes sure that the picture shows the quick fields
        // at this width before it is saved.
        QCOMPARE(bar->mode(), ui::CollapsibleFilterBar::Mode::QuickRow);
        // The data tag is part of the name, so the light and the dark picture don't overwrite each
        // other.
        saveScreenshot(f->window.get(), QStringLiteral("quick_picks_") + QString::fromLatin1(QTest::currentDataTag()));
    }
};

// listing() and linkSwitch() build a CoinPicker directly and look at its rows and its switch. The
// other tests open it through showCoinPickerSheet(), whose future becomes ready when the sheet
// closes: with the picked value, or with an empty optional when it is dismissed.
class CoinPickerTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DashboardFixture> f;

    // Makes `recent` the recent coins, newest first.
    void setRecent(const QStringList &recent)
    {
        // Each linked coin goes to the front of the recent ones, so the list is fed from its end:
        // for ETH, SOL the store gets SOL first and ETH last. As a side effect the first coin of
        // the list is left as the linked one.
        for (auto it = recent.rbegin(); it != recent.rend(); ++it)
            f->linkedCoins.setLinkedCoin(*it);
    }

private Q_SLOTS:
    void init()
    {
        settings::applyAppThemes();
        ui::theme().setMode(ui::ThemeMode::Light);
        f = std::make_unique<DashboardFixture>();
        ui::provide<ui::CoinLinkSource>(f->window.get(), &f->linkedCoins);
        ui::provide<ui::CoinPickerOpener>(f->window.get(), &f->coinPicker);
        QVERIFY(QTest::qWaitForWindowExposed(f->window.get()));
    }
    void cleanup()
    {
        f.reset();
        // The catalogue outlives the fixture, so the language chosen in screenshot() has to be put
        // back for the tests that follow.
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en"));
    }

    void listing_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("rows");
        const QStringList options{"ALL", "BTCUSDT", "ETHUSDT", "SOLUSDT"};
        const QStringList all{"all:ALL", "all:BTCUSDT", "all:ETHUSDT", "all:SOLUSDT"};
        QTest::newRow("recent first") << options << QStringList{"BTC/USDT", "ETH/USDT"} << ""
                                      << QStringList{"recent:BTCUSDT", "recent:ETHUSDT"} + all;
        // The query is trimmed and its case ignored: " eth " finds ETHUSDT. The coin is listed
        // once although it is a recent one too.
        QTest::newRow("typing hides the recent coins") << options << QStringList{"BTC/USDT", "ETH/USDT"} << " eth "
                                                       << QStringList{"all:ETHUSDT"};
        // The slash occurs only in the labels, so "/usdt" shows that they are searched as well as
        // the values. "All coins" doesn't contain it and drops out.
        QTest::newRow("label or value") << options << QStringList{} << "/usdt" << QStringList{"all:BTCUSDT", "all:ETHUSDT", "all:SOLUSDT"};
        QTest::newRow("nothing matches") << options << QStringList{"BTC/USDT"} << "zzz" << QStringList{};
        // DOGE has no option here, so there would be nothing to pick; SOL stays and is found by
        // its pair, although the option's value is written SOLUSDT.
        QTest::newRow("recent without an option left out") << options << QStringList{"DOGE/USDT", "SOL/USDT"} << ""
                                                           << QStringList{"recent:SOLUSDT"} + all;
        QTest::newRow("no recent coins") << options << QStringList{} << "" << all;
        // "BTC" and "BTCUSDT" both stand for BTC/USDT. The recent section shows one row for the
        // pair, the later option, while the full list keeps both.
        QTest::newRow("a later option with the same pair wins") << QStringList{"BTC", "BTCUSDT"} << QStringList{"BTC/USDT"} << ""
                                                                << QStringList{"recent:BTCUSDT", "all:BTC", "all:BTCUSDT"};
    }
    void listing()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, recent);
        QFETCH(QString, query);
        QFETCH(QStringList, rows);
        setRecent(recent);
        // The picker has a pointer to the fixture's store. As a local it is gone before cleanup()
        // destroys the fixture.
        dashboard::CoinPicker picker(coinSpec(options, QStringLiteral("BTCUSDT")), &f->linkedCoins);
        typeText(picker.searchField(), query);
        QCOMPARE(picker.listedRows(), rows);
        // The headings come as a pair: without recent rows there is nothing to tell apart, so the
        // heading over the full list is missing too.
        const bool withRecent = !rows.isEmpty() && rows.first().startsWith(QLatin1String("recent:"));
        QCOMPARE(findOrNull<QLabel>(&picker, QString::fromLatin1(dashboard::CoinPicker::kRecentHeaderKey)) != nullptr, withRecent);
        QCOMPARE(findOrNull<QLabel>(&picker, QString::fromLatin1(dashboard::CoinPicker::kAllHeaderKey)) != nullptr, withRecent);
        QCOMPARE(findOrNull<QLabel>(&picker, QString::fromLatin1(dashboard::CoinPicker::kNoMatchKey)) != nullptr, rows.isEmpty());
        // listedRows() is only what the picker reports, so each row is also looked up as a widget.
        // The text is split at its first colon into section and value.
        for (const QString &row : rows)
            QVERIFY(findOrNull<ui::TappableRow>(&picker, dashboard::CoinPicker::rowKey(row.section(QLatin1Char(':'), 0, 0),
                                                                                    row.section(QLatin1Char(':'), 1))));
    }

    void enterPicksOnlyASingleEnabledMatch_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QVariant>("picked");
        QTest::newRow("one match") << QStringList{"BTCUSDT", "ETHUSDT"} << "eth" << QVariant("ETHUSDT");
        QTest::newRow("two matches") << QStringList{"ETHUSDT", "ETHFIUSDT"} << "eth" << QVariant();
        QTest::newRow("one disabled match") << QStringList{"BTCUSDT", "-ETHUSDT"} << "eth" << QVariant();
        // Two rows match, but only one can be picked: disabled matches don't count against the
        // single one that Enter needs.
        QTest::newRow("one enabled among two") << QStringList{"ETHUSDT", "-ETHFIUSDT"} << "eth" << QVariant("ETHUSDT");
        QTest::newRow("no match") << QStringList{"BTCUSDT"} << "xrp" << QVariant();
    }
    void enterPicksOnlyASingleEnabledMatch()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, query);
        QFETCH(QVariant, picked);
        ui::Future<std::optional<QVariant>> result = dashboard::showCoinPickerSheet(f->window.get(), coinSpec(options, QVariant()));
        dashboard::CoinPicker *picker = openPicker(f->window.get());
        QVERIFY(picker);
        typeText(picker->searchField(), query);
        QTest::keyClick(picker->searchField(), Qt::Key_Return);
        // An invalid value in the data row means that Enter must pick nothing.
        if (picked.isValid()) {
            QTRY_VERIFY(result.isReady());
            QCOMPARE(result.result(), std::optional<QVariant>(picked));
            return;
        }
        // Leaves time for a wrong pick to arrive before the future is checked. Closing the sheet
        // then completes it with an empty optional, which is how a caller tells a dismissal from a
        // pick.
        pump(30);
        QVERIFY(!result.isReady());
        ui::popDialog(picker);
        QTRY_VERIFY(result.isReady());
        QCOMPARE(result.result(), std::optional<QVariant>());
    }

    // A click on the disabled row must neither pick nor close the sheet. The second click, on an
    // enabled row of the same picker, shows that clicks do arrive and that the sheet is still
    // usable.
    void disabledRowCannotBeTapped()
    {
        ui::Future<std::optional<QVariant>> result =
            dashboard::showCoinPickerSheet(f->window.get(), coinSpec({"BTCUSDT", "-ETHUSDT"}, QStringLiteral("BTCUSDT")));
        dashboard::CoinPicker *picker = openPicker(f->window.get());
        QVERIFY(picker);
        auto *row = require<ui::TappableRow>(picker, dashboard::CoinPicker::rowKey(QStringLiteral("all"), QStringLiteral("ETHUSDT")));
        QVERIFY(!row->isEnabled());
        click(row);
        pump(30);
        QVERIFY(!result.isReady());
        click(require<ui::TappableRow>(picker, dashboard::CoinPicker::rowKey(QStringLiteral("all"), QStringLiteral("BTCUSDT"))));
        QTRY_VERIFY(result.isReady());
        QCOMPARE(result.result(), std::optional<QVariant>(QStringLiteral("BTCUSDT")));
    }

    // The search takes the keyboard as the picker opens, however few the coins: what is typed at
    // once finds the coin.
    void searchTakesTheFocus_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("nine") << 9;
        QTest::newRow("eight") << 8;
        QTest::newRow("two") << 2;
    }
    void searchTakesTheFocus()
    {
        QFETCH(int, count);
        f->window->activateWindow();
        // hasFocus() is true only in the active window, so the test can't start before the window
        // is active.
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
        ui::Future<std::optional<QVariant>> result = dashboard::showCoinPickerSheet(f->window.get(), coinSpec(manyCoins(count), QVariant()));
        dashboard::CoinPicker *picker = openPicker(f->window.get());
        QVERIFY(picker);
        QTRY_VERIFY(picker->searchField()->hasFocus());
        // The keys go to whichever widget has the window's focus, not straight to the search, so
        // the test fails if the focus is elsewhere.
        QTest::keyClicks(f->window->focusWidget(), QStringLiteral("eth"));
        QCOMPARE(picker->searchField()->text(), QStringLiteral("eth"));
        // The content stays within 80 % of the window's height.
        QVERIFY(picker->height() <= f->window->height() * 8 / 10);
        ui::popDialog(picker);
    }

    void tallListIsCapped()
    {
        ui::Future<std::optional<QVariant>> result = dashboard::showCoinPickerSheet(f->window.get(), coinSpec(manyCoins(60), QVariant()));
        dashboard::CoinPicker *picker = openPicker(f->window.get());
        QVERIFY(picker);
        pump(20);
        // Sixty coins would need more room than the window has. The upper limit is 80 % of its
        // height, 480 for a window of 600, and the next check keeps the list from passing by being
        // squeezed to almost nothing.
        QVERIFY2(picker->height() <= f->window->height() * 8 / 10, qPrintable(QString::number(picker->height())));
        QVERIFY(picker->height() > f->window->height() / 2);
        ui::popDialog(picker);
    }

    void linkSwitch_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("linkedAfter");
        QTest::newRow("all keeps the linked coin") << "ALL" << "BTC/USDT";
        QTest::newRow("a coin becomes linked") << "SOLUSDT" << "SOL/USDT";
    }
    void linkSwitch()
    {
        QFETCH(QString, selection);
        QFETCH(QString, linkedAfter);
        // The linked coin is set first and linking switched off after it, so the store starts with
        // BTC remembered but not in use.
        f->linkedCoins.setLinkedCoin(QStringLiteral("BTC"));
        f->linkedCoins.setLinkingEnabled(false, std::nullopt);
        dashboard::CoinPicker picker(coinSpec({"ALL", "BTCUSDT", "SOLUSDT"}, selection), &f->linkedCoins);
        auto *link = require<QCheckBox>(&picker, QString::fromLatin1(dashboard::CoinPicker::kLinkKey));
        QCOMPARE(link->text(), QStringLiteral("Link coin across widgets"));
        QVERIFY(!link->isChecked());
        // Switching on hands the picker's selection to the store. SOLUSDT becomes the linked
        // SOL/USDT, whereas "ALL" names no coin and leaves BTC/USDT in place. The choice is also
        // written to the preferences.
        click(link);
        QVERIFY(f->linkedCoins.linkingEnabled());
        QCOMPARE(f->linkedCoins.linkedSymbol(), OptText(linkedAfter));
        QCOMPARE(f->prefs().getBool(QString::fromLatin1(dashboard::kLinkedCoinEnabledPref)), std::optional<bool>(true));
        // Off again: the linked coin stays, and the switch follows the store.
        click(link);
        QVERIFY(!f->linkedCoins.linkingEnabled());
        QCOMPARE(f->linkedCoins.linkedSymbol(), OptText(linkedAfter));
        // This time the store is changed directly and not through the checkbox, so the picker has
        // to take up the change by itself.
        f->linkedCoins.setLinkingEnabled(true, std::nullopt);
        QVERIFY(link->isChecked());
    }

    void screenshot_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("language");
        QTest::newRow("light_en") << int(ui::ThemeMode::Light) << "en";
        QTest::newRow("dark_en") << int(ui::ThemeMode::Dark) << "en";
        QTest::newRow("light_zh_Hant") << int(ui::ThemeMode::Light) << "zh_Hant";
        QTest::newRow("dark_zh_Hant") << int(ui::ThemeMode::Dark) << "zh_Hant";
    }
    void screenshot()
    {
        QFETCH(int, mode);
        QFETCH(QString, language);
        ui::theme().setMode(ui::ThemeMode(mode));
        // Checked so that a language that can't be loaded fails the test instead of giving a
        // picture in the wrong language.
        QVERIFY(l10n::CurrentCatalogue::instance().setLocale(language));
        setRecent({"ETH/USDT", "SOL/USDT"});
        f->window->resize(640, 720);
        ui::Future<std::optional<QVariant>> result =
            dashboard::showCoinPickerSheet(f->window.get(), coinSpec(manyCoins(12), QStringLiteral("BTCUSDT")));
        dashboard::CoinPicker *picker = openPicker(f->window.get());
        QVERIFY(picker);
        // Both recent coins are among the twelve options, so both are listed, in the order given
        // to setRecent(). The picture is meant to show this section as well as the full list.
        QCOMPARE(picker->listedRows().mid(0, 2), (QStringList{"recent:ETHUSDT", "recent:SOLUSDT"}));
        pump(50);
        saveScreenshot(f->window.get(), QStringLiteral("coin_picker_") + QString::fromLatin1(QTest::currentDataTag()));
        ui::popDialog(picker);
    }
};

QV_TEST_CLASS(QuickPickTest)
QV_TEST_CLASS(CoinPickerTest)
#include "quick_pick_test.moc"
