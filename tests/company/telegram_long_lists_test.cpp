// The Telegram groups over a reply of 20,000 member groups: each configured card's audience boxes
// flow in lines of which only those in view are built; the end of the lines can be scrolled to;
// a box ticks its own group, by mouse and by keyboard (Up to the line above, then Space), and the
// save sends the ticked groups.
#include "company_access_rig.h"
#include "support/long_lists.h"
#include "support/test_registry.h"
#include "support/virtual_list_checks.h"

#include "company/telegram/telegram_groups_screen.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

using namespace testsupport;

class TelegramLongListsTest : public QObject {
    Q_OBJECT
    using S = company::TelegramGroupsScreen;

private Q_SLOTS:
    void audiencesOfManyMemberGroups()
    {
        CompanyAccessRig r;
        r.prepare(QStringLiteral("OWNER"));
        const QByteArray reply = long_lists::telegramGroups(20000);
        r.backend().onJson("GET", QStringLiteral("/company/telegram-groups"), 200, reply);
        r.backend().onJson("PUT", QStringLiteral("/company/telegram-groups/trend_summaries/audience"), 200, reply);
        r.backend().onJson("GET", QStringLiteral("/company/public-info"), 200, "{}");
        auto *screen = r.open(new S({r.session(), r.client(), &r.f->context->siteSettings}), QStringLiteral("telegram-groups"));
        QTRY_VERIFY(!screen->loading());
        const QString service = QStringLiteral("trend_summaries");
        ui::VirtualList *lines = nullptr;
        QTRY_VERIFY((lines = screen->audienceRows(service)) && lines->builtCount() > 0);
        // Thousands of lines; only those in view are built, in every card.
        QVERIFY(lines->count() > 1000);
        for (const char *other : {"trend_summaries", "trend_status", "my_strategies", "smc_setups"})
            QTRY_VERIFY(onlyRowsInView(screen->audienceRows(QString::fromLatin1(other))));
        QVERIFY(scrollToListEnd(lines));
        QTRY_VERIFY(onlyRowsInView(lines));
        // Mouse: the last box is the last group's.
        QCheckBox *last = require<QCheckBox>(lines->rowWidget(lines->count() - 1), S::audienceKey(service, 20000));
        QCOMPARE(last->text(), QStringLiteral("Group 19999"));
        QVERIFY(!last->isChecked());
        click(last);
        QTRY_VERIFY(require<QCheckBox>(screen, S::audienceKey(service, 20000))->isChecked());
        // Keyboard: Up from that box reaches a box of the line above; Space ticks that group.
        lines = screen->audienceRows(service);
        QVERIFY(activateWindowOf(screen));
        QVERIFY(scrollToListEnd(lines));
        QCheckBox *again = require<QCheckBox>(lines->rowWidget(lines->count() - 1), S::audienceKey(service, 20000));
        again->setFocus(Qt::TabFocusReason);
        QTest::keyClick(again, Qt::Key_Up);
        const QString above = QApplication::focusWidget()->objectName();
        QVERIFY2(above.startsWith(S::audienceKey(service, 0).chopped(1)) && above != S::audienceKey(service, 20000), qPrintable(above));
        const qint64 aboveId = above.section(u'_', -1).toLongLong();
        QVERIFY(aboveId > 19000 && aboveId < 20000);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(require<QCheckBox>(screen, S::audienceKey(service, aboveId))->isChecked());
        // The save sends the group the reply had and the two ticked, ascending.
        click(require<QPushButton>(screen, S::audienceSaveKey(service)));
        const QString path = QStringLiteral("/company/telegram-groups/trend_summaries/audience");
        QTRY_COMPARE(r.countOf("PUT", path), 1);
        QCOMPARE(json::Value(CompanyAccessRig::bodyOf(r.backend().requestsTo(path).last())),
                 json::decode("{\"all\":false,\"group_ids\":[1," + QByteArray::number(aboveId) + ",20000]}"));
    }
};

QV_TEST_CLASS(TelegramLongListsTest)
#include "telegram_long_lists_test.moc"
