// The coins family over replies of 20,000 rows (member coins, the coin requests made): only the
// rows in view are built, the end of each list can be scrolled to, and a row's action acts on that
// row, by mouse and by keyboard (Up to the row above, then Enter).
#include "company_access_rig.h"
#include "support/long_lists.h"
#include "support/test_registry.h"
#include "support/virtual_list_checks.h"

#include "company/coins/coin_request_screen.h"
#include "company/coins/company_coins_screen.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace testsupport;

namespace {

constexpr int kCoinLongList = 20000;

} // namespace

class CoinLongListsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void memberCoinsOfALongList()
    {
        using S = company::CompanyCoinsScreen;
        CompanyAccessRig r;
        r.prepare(QStringLiteral("OWNER"));
        r.backend().onJson("GET", QStringLiteral("/company/coins"), 200, long_lists::companyCoins(kCoinLongList));
        r.backend().onJson("GET", QStringLiteral("/company/default-coins"), 200, long_lists::defaultCoins(kCoinLongList));
        r.backend().onJson("PUT", QStringLiteral("/company/coins/*"), 200, long_lists::companyCoins(kCoinLongList));
        auto *screen = r.open(new S({r.session(), r.client()}), QStringLiteral("member-coins"));
        QTRY_VERIFY(!screen->loading());
        ui::VirtualList *rows = screen->coinRows();
        QCOMPARE(rows->count(), kCoinLongList);
        QTRY_VERIFY(rows->builtCount() > 0);
        QTRY_VERIFY(onlyRowsInView(rows));
        QVERIFY(scrollToListEnd(rows));
        QTRY_VERIFY(onlyRowsInView(rows));
        // Mouse: the last row's eye is the last coin's.
        click(require<QToolButton>(rows->rowWidget(kCoinLongList - 1), QString::fromLatin1(S::kEyePrefix) + QStringLiteral("C19999")));
        QTRY_COMPARE(r.countOf("PUT", QStringLiteral("/company/coins/C19999/enabled")), 1);
        QTRY_VERIFY(!screen->pendingSymbol());
        // Keyboard: Up from that eye reaches the eye of the row above; Enter changes that coin.
        QVERIFY(activateWindowOf(screen));
        QVERIFY(scrollToListEnd(rows));
        QVERIFY(rows->focusRow(kCoinLongList - 1, 1));
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(S::kEyePrefix) + QStringLiteral("C19999"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(S::kEyePrefix) + QStringLiteral("C19998"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(r.countOf("PUT", QStringLiteral("/company/coins/C19998/enabled")), 1);
        QCOMPARE(r.countOf("PUT", QStringLiteral("/company/coins/C19999/enabled")), 1);
        // The search narrows the rows to those it matches.
        typeText(require<QLineEdit>(screen, S::kSearch), QStringLiteral("C1999"));
        QTRY_COMPARE(rows->count(), 11);
    }

    void coinRequestsOfALongList()
    {
        using S = company::RequestCoinScreen;
        CompanyAccessRig r;
        r.prepare(QStringLiteral("MEMBER"));
        r.backend().onJson("GET", QStringLiteral("/company/coin-requests"), 200, long_lists::coinRequests(kCoinLongList));
        auto *screen = r.open(new S({r.session(), r.client()}), QStringLiteral("request-coin"));
        QTRY_VERIFY(!screen->loading());
        ui::VirtualList *rows = screen->requestRows();
        QCOMPARE(rows->count(), kCoinLongList);
        QTRY_VERIFY(rows->builtCount() > 0);
        QTRY_VERIFY(onlyRowsInView(rows));
        // Typing a note does not build the rows again.
        QWidget *first = rows->rowWidget(0);
        typeText(require<QLineEdit>(screen, S::kNote), QStringLiteral("why"));
        QCOMPARE(rows->rowWidget(0), first);
        QVERIFY(scrollToListEnd(rows));
        QTRY_VERIFY(onlyRowsInView(rows));
        QCOMPARE(rows->rowWidget(kCoinLongList - 1)->objectName(), QString::fromLatin1(S::kRowPrefix) + QStringLiteral("20000"));
    }
};

QV_TEST_CLASS(CoinLongListsTest)
#include "coin_long_lists_test.moc"
