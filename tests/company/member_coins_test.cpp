/*
 * Drives the company coins screen against a fake backend, checking what it requests, shows and
 * sends. A typical test prepares a role, registers replies, opens the screen and waits for loading
 * to end, then clicks widgets found by prefix plus symbol and compares screen state, recorded
 * requests and messages. That order matters, because opening the screen already sends the loads.
 * The rig and the screen pointer are shared by the tests and reset after each one. The two reply
 * readers are also tested directly on raw JSON, without a screen.
 */
#include "company_access_rig.h"
#include "support/test_registry.h"

#include "company/coins/company_coins_screen.h"
#include "company/coins/company_coins_types.h"
#include "shell/kinds/feature_kinds.h"
#include "shell/kinds/kind_pages.h"
#include "widget_kit/widget_kinds.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace testsupport;
using CoinsScreen = company::CompanyCoinsScreen;

namespace {

const QString kCompanyCoinsPath = QStringLiteral("/company/coins");
const QString kDefaults = QStringLiteral("/company/default-coins");

} // namespace

class MemberCoinsTest : public QObject {
    Q_OBJECT
    CompanyAccessRig r;
    // Set by openScreen and valid until cleanup; tests that never open the screen leave it null.
    CoinsScreen *screen = nullptr;

    // Registers both replies whatever the role. For an administrator the default coins reply is
    // there but must stay unused, so the zero request count shows that the screen did not ask.
    void serve()
    {
        r.backend().onJson("GET", kCompanyCoinsPath, 200, FakeBackend::fixture(QStringLiteral("company/company_coins.json")));
        r.backend().onJson("GET", kDefaults, 200, FakeBackend::fixture(QStringLiteral("company/default_coins.json")));
    }
    // Call it after prepare and serve. It returns once loading has ended, so the tests can read
    // the lists and counts straight away.
    void openScreen()
    {
        screen = r.open(new CoinsScreen(company::CompanyCoinsServices{r.session(), r.client()}), QStringLiteral("coins"));
        QTRY_VERIFY(!screen->loading());
    }
    QString text(const char *key) { return require<QLabel>(screen, QString::fromLatin1(key))->text(); }
    // Widgets are looked up by object name, a prefix followed by the full symbol. A symbol with a
    // slash, such as PEPE/USDT, goes into the name unchanged.
    QCheckBox *tick(const QString &symbol) { return require<QCheckBox>(screen, QString::fromLatin1(CoinsScreen::kTickPrefix) + symbol); }
    QToolButton *eye(const QString &symbol) { return require<QToolButton>(screen, QString::fromLatin1(CoinsScreen::kEyePrefix) + symbol); }
    QToolButton *removeButton(const QString &symbol)
    {
        return require<QToolButton>(screen, QString::fromLatin1(CoinsScreen::kRemovePrefix) + symbol);
    }

private Q_SLOTS:
    // Qt Test runs this after each test function and after each data row, so no row sees the
    // requests or messages of the one before.
    void cleanup()
    {
        screen = nullptr;
        r.f.reset();
    }

    // The owner loads both; an administrator only the coins and sees no default-coin controls.
    void ownerAndAdministrator_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("defaultRequests");
        QTest::addColumn<QStringList>("coins");
        QTest::addColumn<QString>("shownCount");
        // DOGE is in the owner's list alone, as the owner also loads the default coins. One coin,
        // ETH, is hidden in both rows, which gives 6 - 1 = 5 shown for the owner and 5 - 1 = 4 for
        // the administrator.
        QTest::newRow("owner") << "OWNER" << 1 << QStringList{"BTC", "ETH", "SOL", "ETHFI", "PEPE/USDT", "DOGE"}
                               << "5 of 6 coins shown to members";
        QTest::newRow("administrator") << "ADMIN" << 0 << QStringList{"BTC", "ETH", "SOL", "ETHFI", "PEPE/USDT"}
                                       << "4 of 5 coins shown to members";
    }
    // The coins replies' readers: a coin's symbol in upper case, shown to members unless it says
    // false, its member count only from a number; entries that are no map skipped; the default
    // coins' texts ("null" for a null entry) and their limit only from a number.
    void coinsReplyReaders_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("coins");     // symbol:enabled:members of each coin
        QTest::addColumn<QString>("defaults");  // catalog|symbols|max ("none")
        // The number 3.7 is cut to 3, not rounded to 4, and the stray "x" adds no coin.
        QTest::newRow("full") << QByteArray(R"({"coins":[{"symbol":"btc","member_enabled":false,"members":3.7},"x"],
            "catalog":["BTC","ETH"],"symbols":["BTC"],"max_coins":5})")
                              << "BTC:0:3" << "BTC,ETH|BTC|5";
        // A null symbol becomes an empty text but its entry stays, so the result is ":1:0": no
        // symbol, shown, no members. A null symbols list gives an empty list, while a null inside
        // catalog gives the text "null".
        QTest::newRow("nulls") << QByteArray(R"({"coins":[{"symbol":null,"member_enabled":null,"members":null}],
            "catalog":[null],"symbols":null,"max_coins":null})")
                               << ":1:0" << "null||none";
        // A map where a list is expected yields no coins, and a plain text is not taken as a list
        // of one. The number 7 inside a list does become the text "7".
        QTest::newRow("wrong types") << QByteArray(R"({"coins":{"symbol":"BTC"},"catalog":"BTC",
            "symbols":[7],"max_coins":"5"})")
                                     << "" << "|7|none";
        // The text "false" is not the boolean false, so the coin stays shown (1). The text "4" is
        // not a number, so the member count is 0.
        QTest::newRow("texts for flags and counts") << QByteArray(R"({"coins":[{"symbol":"eth","member_enabled":"false",
            "members":"4"}]})")
                                                    << "ETH:1:0" << "||none";
    }
    void coinsReplyReaders()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, coins);
        QFETCH(QString, defaults);
        // One object goes to both readers. They read different keys, so a row can check both and a
        // missing key shows up as an empty part of the expected text.
        const json::Object object = json::decode(reply).as_object();
        QStringList coinTexts;
        for (const company::CompanyCoin &coin : company::readCompanyCoinsReply(object).coins)
            coinTexts << QStringLiteral("%1:%2:%3").arg(coin.symbol).arg(int(coin.memberEnabled)).arg(coin.members);
        QCOMPARE(coinTexts.join(u','), coins);
        const company::DefaultCoins read = company::readDefaultCoinsReply(object);
        // The limit is optional. "none" keeps a missing limit apart from a limit of 0.
        const QString max = read.maxCoins ? QString::number(*read.maxCoins) : QStringLiteral("none");
        QCOMPARE(read.catalog.join(u',') + u'|' + read.symbols.join(u',') + u'|' + max, defaults);
    }

    void ownerAndAdministrator()
    {
        QFETCH(QString, role);
        QFETCH(int, defaultRequests);
        // The role comes first, because the session handed to the screen decides whether the
        // default coins are requested at all.
        r.prepare(role);
        serve();
        openScreen();
        QCOMPARE(r.backend().countOf(kCompanyCoinsPath), 1);
        QCOMPARE(r.backend().countOf(kDefaults), defaultRequests);
        // QTEST compares with the named column of the current row, which is why coins and
        // shownCount are not fetched above.
        QTEST(screen->companyCoins(), "coins");
        // A coin without member_enabled, or with anything but false, or missing from the reply, is shown.
        QTEST(text(CoinsScreen::kShownCount), "shownCount");
        // ETH is hidden and ETHFI is not, so a coin must be matched by its whole symbol and not by
        // its beginning.
        QVERIFY(!screen->isShown(QStringLiteral("ETH")));
        QVERIFY(screen->isShown(QStringLiteral("ETHFI")));
        const bool owner = role == QLatin1String("OWNER");
        QCOMPARE(isShown(screen, QString::fromLatin1(CoinsScreen::kSave)), owner);
        QCOMPARE(isShown(screen, QString::fromLatin1(CoinsScreen::kChosenCount)), owner);
        // Ticks and chips must be absent for an administrator, not just hidden, so the lookup is
        // the one that may return null.
        QCOMPARE(findOrNull(screen, QString::fromLatin1(CoinsScreen::kTickPrefix) + QStringLiteral("BTC")) != nullptr, owner);
        QCOMPARE(findOrNull(screen, QString::fromLatin1(CoinsScreen::kChipPrefix) + QStringLiteral("BTC")) != nullptr, owner);
        if (owner)
            QCOMPARE(text(CoinsScreen::kChosenCount), QStringLiteral("Chosen: 2 of 3"));
        // The tooltip gives the present state and then what a tap does, so the two texts must swap
        // together with the coin's state.
        QCOMPARE(eye(QStringLiteral("ETH"))->toolTip(), QStringLiteral("Hidden from members and Telegram - tap to show"));
        QCOMPARE(eye(QStringLiteral("BTC"))->toolTip(), QStringLiteral("Shown to members and on Telegram - tap to hide"));
        pump(20);
        saveScreenshotAndMalay(r.window(), QStringLiteral("member_coins_") + (owner ? QStringLiteral("owner") : QStringLiteral("administrator")));
    }

    void limitSearchAndSave()
    {
        r.prepare(QStringLiteral("OWNER"));
        serve();
        // Takes the place of the reply registered by serve, and leaves out max_coins on purpose.
        // The reader then returns no limit and the screen falls back to 5.
        r.backend().onJson("GET", kDefaults, 200, "{\"catalog\":[\"BTC\",\"ETH\",\"SOL\",\"ETHFI\"],\"symbols\":[\"BTC\"]}");
        openScreen();
        QCOMPARE(screen->maxDefaultCoins(), 5);  // no max_coins
        r.backend().onJson("GET", kDefaults, 200, FakeBackend::fixture(QStringLiteral("company/default_coins.json")));
        // Loads the coins and the default coins again. The new reply has a limit of 3 and BTC and
        // ETH chosen, and both must replace what the first load left.
        run(screen->loadCompanyCoins());
        QCOMPARE(screen->maxDefaultCoins(), 3);
        // Ticking a chosen coin again adds nothing; the third reaches the limit.
        screen->toggleDefaultCoin(QStringLiteral("BTC"), true);
        QCOMPARE(screen->defaultCoins(), (QStringList{"BTC", "ETH"}));
        click(tick(QStringLiteral("SOL")));
        QCOMPARE(screen->defaultCoins(), (QStringList{"BTC", "ETH", "SOL"}));
        // At 3 of 3 the coins not chosen are locked, but chosen ones stay enabled; otherwise
        // nothing could be unticked to free a place.
        QVERIFY(!tick(QStringLiteral("ETHFI"))->isEnabled());
        QVERIFY(tick(QStringLiteral("BTC"))->isEnabled());
        bool limitShown = false;
        // The limit label is found by its text. Visibility is checked too, since a hidden label
        // with the same text would not tell the user anything.
        for (QLabel *label : screen->findChildren<QLabel *>())
            limitShown |= label->isVisible() && label->text() == QLatin1String("3 coins chosen. Remove one to choose another.");
        QVERIFY(limitShown);
        // Removing a chip frees a place at once.
        click(require<QToolButton>(screen, QString::fromLatin1(CoinsScreen::kChipPrefix) + QStringLiteral("ETH")));
        QTRY_VERIFY(tick(QStringLiteral("ETHFI"))->isEnabled());
        // The search: trimmed and upper-cased, contained anywhere.
        require<QLineEdit>(screen, QString::fromLatin1(CoinsScreen::kSearch))->setText(QStringLiteral("  eth "));
        // "  eth " becomes "ETH", which is contained in ETH and ETHFI but not in BTC or SOL.
        QCOMPARE(screen->filteredCoins(), (QStringList{"ETH", "ETHFI"}));
        QTRY_VERIFY(!findOrNull(screen, QString::fromLatin1(CoinsScreen::kRowPrefix) + QStringLiteral("BTC")));
        // The reply lists SOL before BTC, the reverse of what is sent. The screen must end up with
        // the reply's order, which shows that it takes over the server's answer instead of keeping
        // its own list.
        r.backend().onJson("PUT", kDefaults, 200, "{\"catalog\":[\"BTC\",\"SOL\"],\"symbols\":[\"SOL\",\"BTC\"],\"max_coins\":3}");
        click(require<QPushButton>(screen, QString::fromLatin1(CoinsScreen::kSave)));
        // Three requests: the load on opening, the second load and the PUT. The count does not
        // separate methods.
        QTRY_COMPARE(r.backend().countOf(kDefaults), 3);
        QTRY_VERIFY(!screen->saving());
        // ETH left with its chip and SOL was added, so BTC and SOL are sent. The search text is
        // still set and matches neither of them, so the filter must not narrow what is saved.
        QCOMPARE(r.bodyOf(r.backend().requestsTo(kDefaults).last()), json::decode("{\"symbols\":[\"BTC\",\"SOL\"]}").as_object());
        QCOMPARE(screen->defaultCoins(), (QStringList{"SOL", "BTC"}));
        QCOMPARE(r.messages(), QStringList{"Member coins saved."});
    }

    // The eye and the removal: one at a time, the symbol one encoded segment, the count texts.
    void eyeAndRemoval()
    {
        r.prepare(QStringLiteral("OWNER"));
        serve();
        openScreen();
        FakeResponse hidden = FakeResponse::json(200, "{\"coins\":[{\"symbol\":\"PEPE/USDT\",\"member_enabled\":false}]}");
        // The delay keeps the request running long enough for the checks below to see the pending
        // state.
        hidden.delayMs = 200;
        // One path segment: the fake backend records it decoded (api.ApiClientTest holds the encoding).
        const QString enabledPath = QStringLiteral("/company/coins/PEPE/USDT/enabled");
        r.backend().on("PUT", enabledPath, hidden);
        click(eye(QStringLiteral("PEPE/USDT")));
        QTRY_VERIFY(screen->pendingSymbol());
        // While one coin is pending, the buttons of the other coins are locked too, so a second
        // change cannot start before the first reply.
        QVERIFY(!eye(QStringLiteral("BTC"))->isEnabled());
        QVERIFY(!removeButton(QStringLiteral("BTC"))->isEnabled());
        QTRY_VERIFY(!screen->pendingSymbol());
        QCOMPARE(r.backend().countOf(enabledPath), 1);
        QCOMPARE(r.bodyOf(r.backend().requestsTo(enabledPath).first()), json::decode("{\"enabled\":false}").as_object());
        QVERIFY(!screen->isShown(QStringLiteral("PEPE/USDT")));
        QCOMPARE(r.messages(), QStringList{"PEPE/USDT is now hidden from members."});

        // Removal of a chosen default coin: the dialog's count text, the chip gone, no save.
        r.backend().onJson("GET", kCompanyCoinsPath, 200, FakeBackend::fixture(QStringLiteral("company/company_coins.json")));
        // The PUT reply listed PEPE/USDT alone. The full list is loaded again so that ETH has its
        // member count for the dialog below.
        run(screen->loadCompanyCoins());
        r.backend().onJson("DELETE", QStringLiteral("/company/coins/ETH"), 200,
                           "{\"coins\":[{\"symbol\":\"BTC\",\"members\":12}],\"notified\":1}");
        click(removeButton(QStringLiteral("ETH")));
        // The dialog is not inside the screen's widget tree, so its buttons are looked up with a
        // null parent.
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(CoinsScreen::kRemoveConfirm)));
        QStringList dialogTexts;
        for (QLabel *label : ui::currentModal(r.window())->findChildren<QLabel *>())
            dialogTexts << label->text();
        QVERIFY(dialogTexts.contains(QStringLiteral("Remove ETH from your company?")));
        // No DELETE has been sent yet, so the "1 member" here comes from the loaded list. The
        // closing message takes its number from the reply's notified.
        QVERIFY(dialogTexts.contains(QStringLiteral("It leaves your company's coin list, every member's own list and the new member "
                                                    "coins. 1 member has it and will be told. You can add it again later.")));
        pump(20);
        saveScreenshotAndMalay(ui::currentModal(r.window())->window(), QStringLiteral("coin_remove_dialog"));
        click(require<QPushButton>(nullptr, QString::fromLatin1(CoinsScreen::kRemoveConfirm)));
        QTRY_VERIFY(!screen->companyCoins().contains(QStringLiteral("ETH")));
        QTRY_VERIFY(!screen->pendingSymbol());
        // The chosen coins were BTC and ETH. Removing ETH from the company also drops it from the
        // choice on the screen, without a PUT.
        QCOMPARE(screen->defaultCoins(), QStringList{"BTC"});
        QVERIFY(!findOrNull(screen, QString::fromLatin1(CoinsScreen::kChipPrefix) + QStringLiteral("ETH")));
        QCOMPARE(r.messages().last(), QStringLiteral("ETH removed. 1 member was told."));
        QCOMPARE(r.backend().countOf(kDefaults), 2);  // the two loads; nothing saved

        // Dismissing the dialog removes nothing; a reply without notified says nobody had it.
        click(removeButton(QStringLiteral("SOL")));
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(CoinsScreen::kRemoveCancel)));
        // Closes the dialog without pressing either button, which must count as a refusal.
        ui::popDialog(ui::currentModal(r.window()));
        QTRY_VERIFY(!ui::currentModal(r.window()));
        // Gives a request sent by mistake time to reach the backend before the zero count is
        // checked.
        pump(30);
        QCOMPARE(r.backend().countOf(QStringLiteral("/company/coins/SOL")), 0);
        r.backend().onJson("DELETE", QStringLiteral("/company/coins/SOL"), 200, "{\"coins\":[]}");
        click(removeButton(QStringLiteral("SOL")));
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(CoinsScreen::kRemoveConfirm)));
        click(require<QPushButton>(nullptr, QString::fromLatin1(CoinsScreen::kRemoveConfirm)));
        QTRY_COMPARE(r.messages().last(), QStringLiteral("SOL removed. No members had it."));
    }

    // The registry's page, as the hub and My Coins open it.
    void openedFromTheRegistry()
    {
        r.prepare(QStringLiteral("ADMIN"));
        serve();
        // The kinds must be registered before makeKindPage can build a page for them.
        shell::registerCompanyFeatureKinds(*r.f->context);
        QWidget *page = shell::makeKindPage(*r.f->context, widget_kit::kind::kCompanyCoins);
        QVERIFY(qobject_cast<CoinsScreen *>(page));
        QWidget *request = shell::makeKindPage(*r.f->context, widget_kit::kind::kRequestCoin, QStringLiteral("ETH"));
        // This page is recognised by its object name, as its class is not included here.
        QCOMPARE(request->objectName(), QStringLiteral("RequestCoinScreen"));
        // Both pages were created without a parent in this test, so they are deleted by hand,
        // before cleanup resets the rig they were built from.
        delete request;
        delete page;
    }
};

// The class has Q_OBJECT inside a .cpp file, so the .moc include has to stay below the class
// definition.
QV_TEST_CLASS(MemberCoinsTest)
#include "member_coins_test.moc"
