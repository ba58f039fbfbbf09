/*
 * Drives the two add-coin dialogs through their widgets, found by object name, against a fake
 * backend and coin list. Some tests put a dialog straight into the fixture window with chosen
 * limits; others open the my-coins screen and press its add button, so that the listing, the
 * catalog request and the adds run as well. There, what the list allows is set before
 * openScreen(), and the dialog's widgets are looked up with nullptr in place of window(). Since
 * loading, searching and saving finish later, results that depend on them are awaited with the
 * QTRY macros.
 */
#include "support/fake_coin_list.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/establish_session.h"
#include "auth/session_state.h"
#include "dashboard/my_coins_api.h"
#include "dashboard/my_coins_dialogs.h"
#include "dashboard/my_coins_screen.h"
#include "dashboard/my_coins_state.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using dashboard::CoinCatalogPicker;
using dashboard::CustomCoinDialog;

namespace {

// Already in alphabetical order, which tests rely on when Select All takes as many coins as fit:
// ADA, AVAX, then BNB.
QStringList tenCoins()
{
    return {"ADA", "AVAX", "BNB", "BTC", "DOGE", "DOT", "ETC", "ETH", "LINK", "SOL"};
}

} // namespace

class AddCoinDialogsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    std::unique_ptr<FakeCoinList> list;
    shell::AppRoot *root = nullptr;
    std::optional<QString> requested;
    QWidget *window() { return f->window.get(); }

    // Builds the picker without a screen or a request. freeSlots and limit are given separately
    // and must be made to agree by the caller: 2 free of 5 stands for three coins held. The layout
    // reparents the widget to the window, which then owns it.
    CoinCatalogPicker *picker(int freeSlots, int limit, QStringList catalog = tenCoins(), bool manage = false)
    {
        dashboard::CatalogPickerSetup setup;
        setup.catalog = dashboard::normalizedCatalog(catalog);
        setup.freeSlots = freeSlots;
        setup.coinLimit = limit;
        setup.manageCompanyCoins = manage;
        setup.hasToken = true;
        auto *p = new CoinCatalogPicker(setup);
        window()->layout()->addWidget(p);
        p->show();
        return p;
    }
    QCheckBox *row(const QString &symbol)
    {
        return require<QCheckBox>(window(), QString::fromLatin1(CoinCatalogPicker::kRowPrefix) + symbol);
    }
    QString countText() { return require<QLabel>(window(), QString::fromLatin1(CoinCatalogPicker::kCount))->text(); }
    QCheckBox *selectAll() { return require<QCheckBox>(window(), QString::fromLatin1(CoinCatalogPicker::kSelectAll)); }
    bool noticeShown() { return isShown(window(), QString::fromLatin1(CoinCatalogPicker::kLimitNotice)); }

    dashboard::MyCoinsScreen *openScreen()
    {
        auto *screen = new dashboard::MyCoinsScreen(dashboard::MyCoinsScreenSetup{
            f->context->session, f->context->backend, {},
            [this](QWidget *, const std::optional<QString> &symbol) { requested = symbol.value_or(QStringLiteral("<none>")); },
            {}});
        root->navigator()->push(screen, QStringLiteral("my-coins"));
        // Returns once the first listing load has been made and has settled, or after 5 s. Exactly
        // one load is expected, so this fits a list not loaded before; tests then count a reload
        // as the second.
        QTest::qWaitFor([&] { return list->listingLoads() == 1 && !screen->state().loading(); }, 5000);
        return screen;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        list = std::make_unique<FakeCoinList>(f->backend);
        root = &f->showRoot();
        requested.reset();
        auth::SessionStart start;
        start.token = QStringLiteral("tk");
        start.email = QStringLiteral("ann@example.com");
        run(auth::establishSession(f->context->session, start));
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("home"));
    }
    void cleanup()
    {
        // root came from the fixture and must not be used after this until init sets it again.
        // list goes after the backend it was built on, so its destructor must not need that
        // backend.
        f.reset();
        list.reset();
    }

    void selectAllCycle()
    {
        CoinCatalogPicker *p = picker(2, 5);  // limit 5, three coins held
        QCOMPARE(countText(), QStringLiteral("0 selected · 2 remaining"));
        QVERIFY(!noticeShown());
        // Two places for ten coins: ticking stops at the second, so the box ends partly ticked and
        // the notice tells that the limit cut it short.
        click(selectAll());
        QCOMPARE(p->ticked(), (QSet<QString>{"ADA", "AVAX"}));  // the first two of the sorted catalog
        QCOMPARE(countText(), QStringLiteral("2 selected · 0 remaining"));
        QVERIFY(noticeShown());
        QCOMPARE(selectAll()->checkState(), Qt::PartiallyChecked);
        // With no place left, unticked rows are disabled, but ticked ones stay enabled so that a
        // place can be freed.
        QVERIFY(!row(QStringLiteral("BTC"))->isEnabled());
        QVERIFY(row(QStringLiteral("ADA"))->isEnabled());
        click(selectAll());  // partly ticked asks for empty
        QVERIFY(p->ticked().isEmpty());
        QVERIFY(!noticeShown());
        QCOMPARE(selectAll()->checkState(), Qt::Unchecked);
    }

    void selectAllOfAFullyTickedCatalogTicksNothingMore()
    {
        CoinCatalogPicker *p = picker(5, 5, {"BTC", "ETH"});
        click(selectAll());
        QCOMPARE(p->ticked().size(), 2);
        QCOMPARE(selectAll()->checkState(), Qt::Checked);
        QVERIFY(!noticeShown());
        click(selectAll());  // ticked asks for partly ticked: nothing left to tick
        QCOMPARE(p->ticked().size(), 2);
        QCOMPARE(selectAll()->checkState(), Qt::Checked);
        click(selectAll());
        QCOMPARE(p->ticked().size(), 2);
    }

    void noPlaceLeft()
    {
        CoinCatalogPicker *p = picker(0, 5);
        QVERIFY(noticeShown());
        QCOMPARE(countText(), QStringLiteral("0 selected · 0 remaining"));
        QVERIFY(!selectAll()->isEnabled());
        QVERIFY(!row(QStringLiteral("BTC"))->isEnabled());
        // The row is disabled, so a click would do nothing; calling toggleSymbol directly shows
        // that it refuses by itself.
        p->toggleSymbol(QStringLiteral("BTC"), true);
        QVERIFY(p->ticked().isEmpty());
        QVERIFY(!require<QPushButton>(window(), QString::fromLatin1(CoinCatalogPicker::kAddSelected))->isEnabled());
    }

    void tickingUpToTheFreePlaces()
    {
        CoinCatalogPicker *p = picker(1, 5);
        // Filling the last place is not yet a refusal, so there is no notice; it comes when a coin
        // is turned away.
        click(row(QStringLiteral("ETH")));
        QCOMPARE(p->ticked(), QSet<QString>{"ETH"});
        QVERIFY(!noticeShown());
        p->toggleSymbol(QStringLiteral("SOL"), true);  // no place: stays unticked, the notice shows
        QCOMPARE(p->ticked(), QSet<QString>{"ETH"});
        QVERIFY(noticeShown());
        click(row(QStringLiteral("ETH")));
        QVERIFY(p->ticked().isEmpty());
        QVERIFY(!noticeShown());
        QCOMPARE(require<QPushButton>(window(), QString::fromLatin1(CoinCatalogPicker::kAddSelected))->text(),
                 QStringLiteral("Add selected (0)"));
    }

    void searchNarrowsTheRowsButNotSelectAll()
    {
        CoinCatalogPicker *p = picker(3, 5);
        auto *search = require<QLineEdit>(window(), QString::fromLatin1(CoinCatalogPicker::kSearch));
        typeText(search, QStringLiteral("et"));
        QCOMPARE(search->text(), QStringLiteral("ET"));  // capitals while typing
        QTRY_VERIFY(isShown(window(), QStringLiteral("my-coins-catalog:ETH")));
        QVERIFY(isShown(window(), QStringLiteral("my-coins-catalog:ETC")));
        QVERIFY(!findOrNull(window(), QStringLiteral("my-coins-catalog:BTC")));
        // Works on the whole catalog, not on the rows in view: ETC and ETH are shown, yet the
        // first three of all ten are ticked.
        click(selectAll());
        QCOMPARE(p->ticked(), (QSet<QString>{"ADA", "AVAX", "BNB"}));
        typeText(search, QStringLiteral("zz"));
        QTRY_VERIFY(isShown(window(), QString::fromLatin1(CoinCatalogPicker::kNoData)));
    }

    void pickerFromTheScreen()
    {
        // With custom coins not allowed, the add button opens the catalog picker; a manager also
        // gets the request button.
        list->allowCustomCoin = false;
        list->manageCompanyCoins = true;
        list->coinLimit = 5;
        list->fill(3);
        list->catalog = {"SOL", "ADA", "SOL", "XRP"};
        dashboard::MyCoinsScreen *screen = openScreen();
        click(require<QToolButton>(window(), QString::fromLatin1(dashboard::MyCoinsScreen::kAddCoin)));
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(CoinCatalogPicker::kPicker)));
        const RecordedRequest asked = f->backend.requestsTo(QStringLiteral("/user-coins/catalog-search")).first();
        QCOMPARE(asked.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("1000"));
        QVERIFY(asked.query.hasQueryItem(QStringLiteral("search")));
        auto *content = require<CoinCatalogPicker>(nullptr, QString::fromLatin1(CoinCatalogPicker::kPicker) + QStringLiteral("-content"));
        QCOMPARE(content->findChildren<QCheckBox *>().size(), 4);  // ADA, SOL once, XRP and Select All
        QCOMPARE(require<QLabel>(nullptr, QString::fromLatin1(CoinCatalogPicker::kCount))->text(),
                 QStringLiteral("0 selected · 2 remaining"));
        auto *search = require<QLineEdit>(nullptr, QString::fromLatin1(CoinCatalogPicker::kSearch));
        // The text in the search field becomes the requested symbol, trimmed and in capitals; the
        // picker closes on the request.
        typeText(search, QStringLiteral(" sol "));
        click(require<QPushButton>(nullptr, QString::fromLatin1(CoinCatalogPicker::kRequestCoin)));
        QTRY_VERIFY(!findOrNull(nullptr, QString::fromLatin1(CoinCatalogPicker::kPicker)));
        QCOMPARE(requested, std::optional<QString>(QStringLiteral("SOL")));
        Q_UNUSED(screen);
    }

    void addFromThePickerAndItsLimitScreenshot()
    {
        // A private watchlist leads to the catalog picker too, though allowCustomCoin is not
        // switched off here.
        list->privateWatchlist = true;
        list->coinLimit = 5;
        list->fill(3);
        list->catalog = tenCoins();
        dashboard::MyCoinsScreen *screen = openScreen();
        click(require<QToolButton>(window(), QString::fromLatin1(dashboard::MyCoinsScreen::kAddCoin)));
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(CoinCatalogPicker::kPicker)));
        QVERIFY(!findOrNull(nullptr, QString::fromLatin1(CoinCatalogPicker::kRequestCoin)));  // not a manager
        click(require<QCheckBox>(nullptr, QString::fromLatin1(CoinCatalogPicker::kSelectAll)));
        pump(30);
        saveScreenshot(ui::currentModal(window()), QStringLiteral("coin_catalog_limit"));
        click(require<QPushButton>(nullptr, QString::fromLatin1(CoinCatalogPicker::kAddSelected)));
        QTRY_VERIFY(!findOrNull(nullptr, QString::fromLatin1(CoinCatalogPicker::kPicker)));
        // ticked() gives a set without order, so the adds must follow the catalog's order for this
        // to hold.
        QCOMPARE(list->addedSymbols(), (QStringList{"ADA", "AVAX"}));
        // The second load is the reload after the adds, which brings the total from 3 to 5.
        QTRY_COMPARE(list->listingLoads(), 2);
        QTRY_COMPARE(screen->state().total(), 5);
    }

    // A refused add keeps the picker open with the coins not yet added still ticked; the ones
    // added before the refusal leave the ticks and take their places.
    void refusedAddKeepsThePickerOpen()
    {
        list->allowCustomCoin = false;
        list->coinLimit = 5;
        list->fill(1);
        list->catalog = {"ADA", "SOL", "XRP"};
        list->refusedSymbols = {"SOL"};
        dashboard::MyCoinsScreen *screen = openScreen();
        click(require<QToolButton>(window(), QString::fromLatin1(dashboard::MyCoinsScreen::kAddCoin)));
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(CoinCatalogPicker::kPicker)));
        auto *picker = require<CoinCatalogPicker>(nullptr, QString::fromLatin1(CoinCatalogPicker::kPicker) + QStringLiteral("-content"));
        for (const char *symbol : {"ADA", "SOL", "XRP"})
            picker->toggleSymbol(QString::fromLatin1(symbol), true);
        // One of five places is held, which leaves four; three ticks leave one.
        QCOMPARE(picker->placesLeft(), 1);
        click(require<QPushButton>(nullptr, QString::fromLatin1(CoinCatalogPicker::kAddSelected)));
        QTRY_VERIFY(!picker->refusal().isEmpty());
        QVERIFY(!picker->saving());
        QVERIFY(isShown(nullptr, QString::fromLatin1(CoinCatalogPicker::kPicker)));
        QVERIFY(isShown(nullptr, QString::fromLatin1(CoinCatalogPicker::kRefusal)));
        QCOMPARE(list->addedSymbols(), (QStringList{"ADA", "SOL"}));  // asked for, in order; SOL refused, XRP not tried
        QCOMPARE(picker->ticked(), (QSet<QString>{"SOL", "XRP"}));
        // ADA now counts as held: two held and two ticked of five still leave one.
        QCOMPARE(picker->placesLeft(), 1);
        QVERIFY(!root->messenger()->isShowing());
        // The list behind the open picker is loaded again too: the one coin filled in plus ADA.
        QTRY_COMPARE(screen->state().total(), 2);
    }

    void pickerWithoutACatalog_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // No catalog is set up in this test, so a good answer has nothing to offer and this text
        // takes the rows' place.
        QTest::newRow("all added") << true << 200 << "All available coins have already been added.";
        QTest::newRow("load failed") << true << 400 << "Request failed with status 400";
        QTest::newRow("no token") << false << 200 << "No token found";
    }
    void pickerWithoutACatalog()
    {
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        list->allowCustomCoin = false;
        if (status != 200)
            f->backend.onJson("GET", QStringLiteral("/user-coins/catalog-search"), status, "{}");
        dashboard::MyCoinsScreen *screen = openScreen();
        // Signing out comes after openScreen, so the listing is loaded with a token and only the
        // picker misses it.
        if (!signedIn)
            run(f->context->session.signOut());
        // Not awaited here: the test has to go on while the dialog is open to read its message.
        ui::startDetached(screen, screen->openCoinCatalogPicker(), "test: ");
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(CoinCatalogPicker::kMessage)));
        QTEST(require<QLabel>(nullptr, QString::fromLatin1(CoinCatalogPicker::kMessage))->text(), "message");
        QVERIFY(!findOrNull(nullptr, QString::fromLatin1(CoinCatalogPicker::kAddSelected)));
    }

    void suggestionsAfterTheLastKey()
    {
        list->catalog = {"BTC", "BTCDOM", "ETH"};
        // The dialog gets its search as a function, here the real catalog search on the fake
        // backend, so requests can be counted. The window takes ownership through the layout
        // below.
        auto *dialog = new CustomCoinDialog(
            [this](QString text) { return dashboard::searchCoinCatalog(f->context->backend, std::move(text)); }, true);
        window()->layout()->addWidget(dialog);
        dialog->show();
        auto *field = require<QLineEdit>(window(), QString::fromLatin1(CustomCoinDialog::kField));
        field->setFocus();
        typeText(field, QStringLiteral("btc"));
        QCOMPARE(field->text(), QStringLiteral("BTC"));
        QTRY_COMPARE(dialog->suggestions(), (QStringList{"BTC", "BTCDOM"}));
        const QList<RecordedRequest> searches = f->backend.requestsTo(QStringLiteral("/user-coins/catalog-search"));
        // Three keys but a single request, with the full text: the search waits until typing has
        // paused.
        QCOMPARE(searches.size(), 1);
        QCOMPARE(searches.first().query.queryItemValue(QStringLiteral("search")), QStringLiteral("BTC"));
        QCOMPARE(searches.first().query.queryItemValue(QStringLiteral("limit")), QStringLiteral("20"));

        // Enter picks the highlighted suggestion and does not save.
        QSignalSpy saves(dialog, &CustomCoinDialog::saveRequested);
        // BTC is highlighted to begin with, so one step down reaches BTCDOM. The spy is in place
        // before Enter, so a save would be seen.
        QTest::keyClick(field, Qt::Key_Down);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->text(), QStringLiteral("BTCDOM"));
        QCOMPARE(dialog->symbolText(), QStringLiteral("BTCDOM"));
        QVERIFY(saves.isEmpty());
        QVERIFY(dialog->suggestions().isEmpty());

        // Upper-casing keeps the cursor where it was.
        field->setCursorPosition(3);
        // The key gives a small x, so the field's text is rewritten in capitals. setText alone
        // would move the cursor to the end, 7; it has to be put back at 4.
        QTest::keyClick(field, Qt::Key_X);
        QCOMPARE(field->text(), QStringLiteral("BTCXDOM"));
        QCOMPARE(field->cursorPosition(), 4);
        click(require<QPushButton>(window(), QString::fromLatin1(CustomCoinDialog::kSave)));
        QCOMPARE(saves.size(), 1);
        QCOMPARE(saves.first().first().toString(), QStringLiteral("BTCXDOM"));
    }

    void customDialogFromTheScreen()
    {
        list->catalog = {"ETH", "ETHFI"};
        f->backend.onJson("GET", QStringLiteral("/user-coin-validate"), 200, "{\"valid\":true,\"symbol\":\"ETH\"}");
        dashboard::MyCoinsScreen *screen = openScreen();
        click(require<QToolButton>(window(), QString::fromLatin1(dashboard::MyCoinsScreen::kAddCoin)));
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(CustomCoinDialog::kDialog)));
        auto *field = require<QLineEdit>(nullptr, QString::fromLatin1(CustomCoinDialog::kField));
        // Polls until the field has the focus; each time it has not, activateWindowOf is tried on
        // it.
        QTRY_VERIFY(field->hasFocus() || testsupport::activateWindowOf(field));
        typeText(field, QStringLiteral("eth"));
        auto *dialog = require<CustomCoinDialog>(nullptr, QString::fromLatin1(CustomCoinDialog::kDialog) + QStringLiteral("-content"));
        QTRY_COMPARE(dialog->suggestions(), (QStringList{"ETH", "ETHFI"}));
        pump(20);
        // The dark theme comes last and stays on for the rest of the test, the refusal screenshot
        // included.
        for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
            f->context->themeMode.setThemeMode(mode);
            pump(30);
            saveScreenshot(ui::currentModal(window()), QStringLiteral("custom_coin_suggestions_") +
                                                            (mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark")));
        }
        // A failed save keeps the dialog open with its text and says why in the dialog.
        f->backend.onJson("POST", QStringLiteral("/user-coins"), 400, "{\"error\":{\"code\":\"coin_already_exists\",\"params\":{\"symbol\":\"ETH\"}}}");
        // The message is built from the error's code and its symbol parameter, as the answer
        // carries no readable text.
        click(require<QPushButton>(nullptr, QString::fromLatin1(CustomCoinDialog::kSave)));
        QTRY_COMPARE(dialog->refusal(), QStringLiteral("ETH coin already exists!"));
        QTRY_VERIFY(!dialog->saving());
        QVERIFY(isShown(nullptr, QString::fromLatin1(CustomCoinDialog::kDialog)));
        QVERIFY(isShown(nullptr, QString::fromLatin1(CustomCoinDialog::kRefusal)));
        // The refusal is shown in the dialog, so the messenger must stay silent and the typed text
        // must survive for another try.
        QCOMPARE(field->text(), QStringLiteral("ETH"));
        QVERIFY(!root->messenger()->isShowing());
        pump(20);
        saveScreenshot(ui::currentModal(window()), QStringLiteral("custom_coin_refused"));
        // A successful one closes it and loads page 1.
        list = std::make_unique<FakeCoinList>(f->backend);
        // The new fake takes over from the old one on the same backend, so that the add succeeds
        // in place of the 400, and its records start empty. The validation answer is set again
        // after it.
        f->backend.onJson("GET", QStringLiteral("/user-coin-validate"), 200, "{\"valid\":true,\"symbol\":\"ETH\"}");
        click(require<QPushButton>(nullptr, QString::fromLatin1(CustomCoinDialog::kSave)));
        QTRY_VERIFY(!findOrNull(nullptr, QString::fromLatin1(CustomCoinDialog::kDialog)));
        QCOMPARE(list->addedSymbols(), QStringList{"ETH"});
        QTRY_COMPARE(screen->state().coins().size(), 1);
    }
};

QV_TEST_CLASS(AddCoinDialogsTest)
#include "add_coin_dialogs_test.moc"
