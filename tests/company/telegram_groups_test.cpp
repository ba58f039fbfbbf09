/*
 * Checks how a Telegram groups reply is read, then drives the screen that edits those groups
 * against a fake backend. A screen case calls start() on its Rig to open the screen and wait for
 * the load, registers the replies to its changes, then clicks and compares what the cards show,
 * which messages came up and what the backend received. A change is answered with the whole set of
 * groups, so one reply also refreshes the other cards. A reply must be registered before the click
 * that asks for it.
 */
#include "company_access_rig.h"
#include "debug_log_capture.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "company/setup/public_telegram_link_card.h"
#include "company/telegram/telegram_groups_screen.h"
#include "company/telegram/telegram_types.h"
#include "ui/widgets/info_chip.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace testsupport;

namespace {

const QString kGroupsPath = QStringLiteral("/company/telegram-groups");

// The tail brings its own slash: "trend_summaries" with "/interval" gives
// /company/telegram-groups/trend_summaries/interval. Without a tail it is the path of the group
// itself, used for both saving and removing.
QString groupPath(const QString &service, const QString &tail = {})
{
    return kGroupsPath + u'/' + service + tail;
}

} // namespace

// Qt Test runs each private slot as a case, and a slot ending in _data supplies the rows for the
// slot of the same name without it. Rename the two together, or the case loses its rows and QFETCH
// fails.
class TelegramGroupsTest : public QObject {
    Q_OBJECT
    using S = company::TelegramGroupsScreen;

    // The screen pointer is null until start() has run, so start() comes before any lookup. The
    // lookups search by key at each call and so give the widget that is there now, also after a
    // reply has changed which controls a card has.
    struct Rig : CompanyAccessRig {
        S *screen = nullptr;
        // The default is a successful load of the fixture. A case for a failed load passes its own
        // error body together with the status.
        void start(const QByteArray &reply = FakeBackend::fixture(QStringLiteral("company/telegram_groups.json")), int status = 200)
        {
            prepare(QStringLiteral("OWNER"), QSize(1280, 2400));
            // Both replies must be registered before the screen is made, because nothing later in
            // start() triggers the load; it only waits for its end.
            backend().onJson("GET", kGroupsPath, status, reply);
            backend().onJson("GET", QStringLiteral("/company/public-info"), 200, FakeBackend::fixture(QStringLiteral("company/public_info.json")));
            screen = open(new S({session(), client(), &f->context->siteSettings}), QStringLiteral("telegram-groups"));
            // Events are processed during the wait, which ends as soon as loading() turns false
            // and lasts 10 seconds at most.
            QTest::qWaitFor([this] { return !screen->loading(); }, 10000);
        }
        QString chip(const QString &s) { return require<ui::InfoChip>(screen, S::chipKey(s))->label(); }
        QLineEdit *token(const QString &s) { return require<QLineEdit>(screen, S::tokenKey(s)); }
        QLineEdit *chat(const QString &s) { return require<QLineEdit>(screen, S::chatKey(s)); }
        QPushButton *button(const QString &key) { return require<QPushButton>(screen, key); }
        bool shown(const QString &key) { return isShown(screen, key); }
    };

private Q_SLOTS:
    // A group is set up only for a JSON true and its status counts only as a string; its
    // audience is everyone unless false, its ids whole numbers once each and in order; its
    // interval 15 unless a number says otherwise; a member group's id a whole number or nothing.
    void groupsReader_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // The status travels as an int in the rows and in the comparison, so a failure prints the
        // enum's number.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<bool>("audienceAll");
        QTest::addColumn<QString>("audienceIds");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("memberIds");  // "-" for none
        // The ids 3, 1 and 3.9 come out as 1,3: sorted, and 3.9 adds no entry of its own. A
        // numeric chat_id becomes the text -1001, and the member group id "3" counts as the number
        // 3 although it came as a string.
        QTest::newRow("full") << QByteArray(R"({"groups":{"trend_summaries":{"configured":true,"status":"NEEDS_RIGHTS",
            "chat_id":-1001,"audience_all":false,"audience_group_ids":[3,1,3.9],"summary_interval_minutes":60}},
            "member_groups":[{"id":1,"name":"VIP"},{"id":"3","name":7}]})")
                              << int(company::TelegramGroupStatus::NeedsRights) << "-1001" << false << "1,3" << 60 << "1,3";
        // A member group whose id is null stays in the list without an id, hence "-". That differs
        // from the row below, where member_groups is no array and the list is empty.
        QTest::newRow("nulls") << QByteArray(R"({"groups":{"trend_summaries":{"configured":null,"status":null,"chat_id":null,
            "audience_all":null,"audience_group_ids":null,"summary_interval_minutes":null}},"member_groups":[{"id":null}]})")
                               << int(company::TelegramGroupStatus::NotSetUp) << "" << true << "" << 15 << "-";
        // A configured group with an unusable status counts as a failed check, not as one that is
        // not set up. The string "false" is not a JSON false, so the audience stays everyone,
        // while a chat_id given as text is kept as it is.
        QTest::newRow("wrong types") << QByteArray(R"({"groups":{"trend_summaries":{"configured":true,"status":7,"chat_id":"@acme",
            "audience_all":"false","audience_group_ids":"1","summary_interval_minutes":"x"}},"member_groups":{"id":1}})")
                                     << int(company::TelegramGroupStatus::CheckFailed) << "@acme" << true << "" << 15 << "";
    }
    // Both id lists are joined with commas into one text, so that a single comparison covers
    // order, duplicates and missing ids.
    void groupsReader()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QString, chatId);
        QFETCH(bool, audienceAll);
        QFETCH(QString, audienceIds);
        QFETCH(int, interval);
        QFETCH(QString, memberIds);
        const company::TelegramGroups read = company::readTelegramGroupsReply(json::decode(reply).as_object());
        // The replies name one service only, yet the result must hold an entry for each known one.
        // Without this check a missing entry could pass unnoticed, as value() gives a default
        // group for an absent key.
        QCOMPARE(read.groups.size(), company::telegramServiceKeys().size());
        const company::TelegramGroup group = read.groups.value(QStringLiteral("trend_summaries"));
        QCOMPARE(int(group.status), status);
        QCOMPARE(group.chatId, chatId);
        QCOMPARE(group.audienceAll, audienceAll);
        QStringList ids;
        for (qint64 id : group.audienceIds)
            ids << QString::number(id);
        QCOMPARE(ids.join(u','), audienceIds);
        QCOMPARE(group.summaryInterval, interval);
        QStringList members;
        // The id is optional and is dereferenced only when it is there.
        for (const company::TelegramMemberGroup &member : read.memberGroups)
            members << (member.id ? QString::number(*member.id) : QStringLiteral("-"));
        QCOMPARE(members.join(u','), memberIds);
    }

    void cardsShowTheBackendsVerdict()
    {
        useBasicTheme();
        Rig r;
        r.start();
        // The fixture puts these services in different states, so each of the chip texts is seen
        // once.
        QCOMPARE(r.chip("trend_summaries"), QStringLiteral("Ready"));
        QCOMPARE(r.chip("trend_status"), QStringLiteral("Needs admin rights"));
        QCOMPARE(r.chip("my_strategies"), QStringLiteral("Check failed"));
        QCOMPARE(r.chip("smc_setups"), QStringLiteral("Not set up"));
        QCOMPARE(require<QLabel>(r.screen, S::detailsKey("trend_summaries"))->text(), QStringLiteral("Acme Trends · @acme_bot"));
        QCOMPARE(require<QLabel>(r.screen, S::errorKey("my_strategies"))->text(), QStringLiteral("Chat not found."));
        QCOMPARE(r.chat("trend_summaries")->text(), QStringLiteral("-1001234567890"));
        // The note depends on whether a token is stored. Its promise that an empty field keeps the
        // token is what the null bot_token in saveAndCheckBody stands for.
        QCOMPARE(require<QLabel>(r.screen, S::tokenNoteKey("trend_summaries"))->text(),
                 QStringLiteral("Saved and encrypted. Leave empty to keep it."));
        QCOMPARE(require<QLabel>(r.screen, S::tokenNoteKey("smc_setups"))->text(), QStringLiteral("From @BotFather, e.g. 123456:ABC..."));
        // The token: masked, with the hints for sensitive text, never filled.
        QLineEdit *token = r.token("trend_summaries");
        QVERIFY(token->text().isEmpty());
        QCOMPARE(token->echoMode(), QLineEdit::Password);
        // Password mode alone does not fix the mask character. The style supplies it, so the
        // field's own style is asked, with the field passed in.
        QCOMPARE(QChar(token->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, token)), QChar(u'\u2022'));
        // The hints ask an on-screen keyboard neither to remember the token nor to offer it as a
        // suggestion.
        QVERIFY(token->inputMethodHints().testFlag(Qt::ImhSensitiveData));
        QVERIFY(token->inputMethodHints().testFlag(Qt::ImhNoPredictiveText));
        // A group that still lacks rights is set up all the same and can be removed; one that is
        // not set up offers no removal.
        QVERIFY(r.shown(S::removeKey("trend_status")));
        QVERIFY(!r.shown(S::removeKey("smc_setups")));
        // The interval only on the configured Trend Summary card; audiences on configured cards.
        QVERIFY(require<QToolButton>(r.screen, S::intervalKey(60))->isChecked());
        // The selected interval cannot be pressed again, which is why audienceAndInterval clicks
        // 240 and not 60.
        QVERIFY(!require<QToolButton>(r.screen, S::intervalKey(60))->isEnabled());
        // The key holds the minutes but no service, so finding exactly one such button shows that
        // a single card carries the interval row.
        QCOMPARE(r.screen->findChildren<QToolButton *>(S::intervalKey(15)).size(), 1);
        // A failed check does not take the audience away, as the group is still configured. On a
        // card that is not set up the controls do not exist at all, rather than being hidden.
        QVERIFY(r.shown(S::audienceSaveKey("my_strategies")));
        QVERIFY(!findOrNull<QWidget>(r.screen, S::audienceSaveKey("smc_setups")));
        QVERIFY(require<QCheckBox>(r.screen, S::audienceKey("trend_summaries", 3))->isChecked());
        // Group 3 is ticked but locked here because All is ticked on this card. On trend_status
        // the single boxes count: 12 is let in and 3 is not.
        QVERIFY(!require<QCheckBox>(r.screen, S::audienceKey("trend_summaries", 3))->isEnabled());
        QVERIFY(require<QCheckBox>(r.screen, S::audienceKey("trend_status", 12))->isChecked());
        QVERIFY(!require<QCheckBox>(r.screen, S::audienceKey("trend_status", 3))->isChecked());
        // The list ends with the public link card.
        QWidget *link = require<QWidget>(r.screen, company::PublicTelegramLinkCard::kCard);
        // The two widgets may have different parents, so both top left corners are mapped to the
        // screen before they are compared; the larger y is further down.
        QVERIFY(link->mapTo(r.screen, QPoint()).y() > require<QWidget>(r.screen, S::cardKey("smc_setups"))->mapTo(r.screen, QPoint()).y());
        pump(50);
        saveScreenshot(r.window(), QStringLiteral("telegram_groups"));
    }

    void saveAndCheckBody_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // Three spaces are trimmed to nothing, and nothing goes out as null instead of an empty
        // string.
        QTest::newRow("empty token keeps the stored one") << "   " << "VERIFIED"
            << QByteArray("{\"bot_token\":null,\"chat_id\":\"-100777\"}") << "The group is ready. Members can subscribe now.";
        // The spaces around the token are cut before sending. The request succeeds with status 200
        // in both rows; the status inside the reply picks the message.
        QTest::newRow("new token, not ready") << " 123456:SECRET-abc " << "NEEDS_RIGHTS"
            << QByteArray("{\"bot_token\":\"123456:SECRET-abc\",\"chat_id\":\"-100777\"}")
            << "Saved, but the group is not ready yet - see the message on the card.";
    }
    void saveAndCheckBody()
    {
        QFETCH(QString, token);
        QFETCH(QString, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        // The capture starts before the screen exists, so that opening, typing, saving and the
        // reply all fall within it. The word SECRET in the typed tokens is the mark searched for
        // at the end.
        DebugLogCapture log;
        Rig r;
        r.start();
        QTest::keyClicks(r.token("smc_setups"), token);
        r.chat("smc_setups")->setText(QStringLiteral("  -100777 "));
        // An unsaved edit on another card is replaced by the stored value after the reply.
        r.chat("trend_status")->setText(QStringLiteral("-1"));
        QTest::keyClicks(r.token("trend_status"), QStringLiteral("other-SECRET"));
        QByteArray reply = FakeBackend::fixture(QStringLiteral("company/telegram_groups.json"));
        // The fixture has a plain string in place of the smc_setups object, and it is swapped for
        // a configured group. If that text changed in the fixture, replace() would do nothing and
        // the chip would stay at "Not set up", failing the check below.
        reply.replace("\"not an object\"", "{\"configured\":true,\"status\":\"" + status.toUtf8() + "\",\"chat_id\":\"-100777\"}");
        r.backend().onJson("PUT", groupPath("smc_setups"), 200, reply);
        click(r.button(S::saveKey("smc_setups")));
        // The message marks the end of the save. The checks after it do not wait, so the cards
        // must be up to date by the time it appears.
        QTRY_COMPARE(r.messages(), QStringList{message});
        // Comparing decoded values makes the order of the keys and the spacing irrelevant.
        QCOMPARE(json::Value(CompanyAccessRig::bodyOf(r.backend().requestsTo(groupPath("smc_setups")).last())), json::decode(body));
        // A successful save empties the token fields of all cards, including the one on
        // trend_status that was typed into but not saved.
        for (const QString &service : company::telegramServiceKeys())
            QVERIFY(r.token(service)->text().isEmpty());
        QCOMPARE(r.chat("trend_status")->text(), QStringLiteral("-1009876543210"));
        QCOMPARE(r.chip("smc_setups"), status == QLatin1String("VERIFIED") ? QStringLiteral("Ready") : QStringLiteral("Needs admin rights"));
        // An empty result means that no captured line held the mark; otherwise the failure prints
        // the line.
        QCOMPARE(log.lineHoldingAny({QStringLiteral("SECRET")}), QString());
    }

    // The counterpart of a successful save: after an error reply the typed token stays for
    // correction, and the card keeps the state it had. The message is chosen by the error code in
    // the body.
    void failedRequestKeepsWhatWasTyped()
    {
        DebugLogCapture log;
        Rig r;
        r.start();
        QTest::keyClicks(r.token("trend_status"), QStringLiteral("bad-SECRET"));
        r.backend().onJson("PUT", groupPath("trend_status"), 400, "{\"error\":{\"code\":\"company_telegram_token_invalid\"}}");
        click(r.button(S::saveKey("trend_status")));
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("Enter the bot token from @BotFather.")});
        QCOMPARE(r.token("trend_status")->text(), QStringLiteral("bad-SECRET"));
        QCOMPARE(r.chip("trend_status"), QStringLiteral("Needs admin rights"));
        // A service left busy here would block the next attempt, as oneRequestAtATime shows.
        QVERIFY(!r.screen->busyService());
        QCOMPARE(log.lineHoldingAny({QStringLiteral("SECRET")}), QString());
    }

    // While one request runs, every action of every card does nothing.
    void oneRequestAtATime()
    {
        Rig r;
        r.start();
        // The test and the held reply share this gate. Until open() is called the request stays
        // unanswered, which gives the case a stretch in which the screen is busy.
        auto gate = std::make_shared<ResponseGate>();
        FakeResponse held = FakeResponse::json(200, FakeBackend::fixture(QStringLiteral("company/telegram_groups.json")));
        held.gate = gate;
        r.backend().on("PUT", groupPath("trend_status"), held);
        click(r.button(S::saveKey("trend_status")));
        QVERIFY(r.backend().waitForRequest(groupPath("trend_status")));
        QTRY_VERIFY(!r.button(S::saveKey("trend_status"))->isEnabled());
        // Save buttons of other cards stay enabled during the request, so the click below must be
        // ignored by the screen itself. The audience and interval controls are disabled instead.
        QVERIFY(r.button(S::saveKey("trend_summaries"))->isEnabled());
        click(r.button(S::saveKey("trend_summaries")));
        QVERIFY(!r.button(S::audienceSaveKey("my_strategies"))->isEnabled());
        QVERIFY(!require<QCheckBox>(r.screen, S::audienceAllKey("my_strategies"))->isEnabled());
        QVERIFY(!require<QToolButton>(r.screen, S::intervalKey(15))->isEnabled());
        // A disabled chip cannot be clicked, so the method is called directly to show that it too
        // refuses while a request runs.
        r.screen->saveInterval(QStringLiteral("trend_summaries"), 15);
        // Gives a request sent by mistake time to arrive before the counts are read.
        pump(50);
        gate->open();
        QTRY_VERIFY(!r.screen->busyService());
        QCOMPARE(r.backend().countOf(groupPath("trend_summaries")), 0);
        QCOMPARE(r.backend().countOf(groupPath("trend_summaries", QStringLiteral("/interval"))), 0);
        QVERIFY(r.button(S::saveKey("trend_status"))->isEnabled());
    }

    void removalAsksFirst()
    {
        Rig r;
        r.start();
        QByteArray after = FakeBackend::fixture(QStringLiteral("company/telegram_groups.json"));
        // Only configured changes; the status stays NEEDS_RIGHTS. The chip must still turn to "Not
        // set up", since a status means nothing for a group that is not configured.
        after.replace("\"configured\": true, \"status\": \"NEEDS_RIGHTS\"", "\"configured\": false, \"status\": \"NEEDS_RIGHTS\"");
        r.backend().onJson("DELETE", groupPath("trend_status"), 200, after);
        // The first pass cancels and the second confirms on the same screen, so a cancelled
        // removal must also leave the button usable.
        for (bool confirm : {false, true}) {
            click(r.button(S::removeKey("trend_status")));
            QWidget *dialog = nullptr;
            // The inner parentheses hold an assignment: each retry looks the dialog up again, and
            // the one found is kept for the steps below.
            QTRY_VERIFY((dialog = shownTopLevel(QString::fromLatin1(S::kRemoveDialog))));
            if (confirm) {
                click(require<QPushButton>(dialog, S::removeConfirmKey("trend_status")));
            } else {
                QTest::keyClick(dialog, Qt::Key_Escape);
                // The dialog must be gone before the next pass, which could otherwise pick up the
                // old one.
                QTRY_VERIFY(!shownTopLevel(QString::fromLatin1(S::kRemoveDialog)));
                pump(50);
                QCOMPARE(r.backend().countOf(groupPath("trend_status")), 0);
            }
        }
        QTRY_COMPARE(r.chip("trend_status"), QStringLiteral("Not set up"));
        QCOMPARE(r.backend().countOf(groupPath("trend_status")), 1);
        // A removal that worked says nothing; the changed card is the only sign of it.
        QVERIFY(r.messages().isEmpty());
        QVERIFY(!findOrNull<QWidget>(r.screen, S::audienceSaveKey("trend_status")));
    }

    void audienceAndInterval()
    {
        Rig r;
        r.start();
        const QByteArray reply = FakeBackend::fixture(QStringLiteral("company/telegram_groups.json"));
        // The replies repeat the fixture unchanged, so the proof of each save lies in the request
        // body and not in what the cards show afterwards. The messages add up over the case, hence
        // the sizes 2, 3 and 4 further down.
        r.backend().onJson("PUT", groupPath("trend_summaries", QStringLiteral("/audience")), 200, reply);
        r.backend().onJson("PUT", groupPath("my_strategies", QStringLiteral("/audience")), 200, reply);
        r.backend().onJson("PUT", groupPath("trend_summaries", QStringLiteral("/interval")), 200, reply);
        // All ticked: the ticked groups still go, ascending.
        click(r.button(S::audienceSaveKey("trend_summaries")));
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("Saved who can join.")});
        QCOMPARE(json::Value(CompanyAccessRig::bodyOf(r.backend().requestsTo(groupPath("trend_summaries", QStringLiteral("/audience"))).last())),
                 json::decode("{\"all\":true,\"group_ids\":[3,12]}"));
        // All cleared and nothing ticked: refused on the device.
        click(require<QCheckBox>(r.screen, S::audienceAllKey("my_strategies")));
        // Clearing All unlocks the single boxes. Group 12 is unticked at this point, so saving now
        // would let nobody in.
        QTRY_VERIFY(require<QCheckBox>(r.screen, S::audienceKey("my_strategies", 12))->isEnabled());
        QVERIFY(!require<QCheckBox>(r.screen, S::audienceKey("my_strategies", 12))->isChecked());
        click(r.button(S::audienceSaveKey("my_strategies")));
        QTRY_COMPARE(r.messages().size(), 2);
        QCOMPARE(r.messages().last(), QStringLiteral("Tick All or at least one member group."));
        // The path has a reply registered, so a request sent in spite of the refusal would have
        // been counted.
        QCOMPARE(r.backend().countOf(groupPath("my_strategies", QStringLiteral("/audience"))), 0);
        click(require<QCheckBox>(r.screen, S::audienceKey("my_strategies", 3)));
        click(r.button(S::audienceSaveKey("my_strategies")));
        QTRY_COMPARE(r.messages().size(), 3);
        QCOMPARE(json::Value(CompanyAccessRig::bodyOf(r.backend().requestsTo(groupPath("my_strategies", QStringLiteral("/audience"))).last())),
                 json::decode("{\"all\":false,\"group_ids\":[3]}"));
        // The interval: a chip other than the selected one.
        click(require<QToolButton>(r.screen, S::intervalKey(240)));
        QTRY_COMPARE(r.messages().size(), 4);
        QCOMPARE(r.messages().last(), QStringLiteral("Summary interval saved."));
        // The service is named by the path only; the body carries just the minutes.
        QCOMPARE(json::Value(CompanyAccessRig::bodyOf(r.backend().requestsTo(groupPath("trend_summaries", QStringLiteral("/interval"))).last())),
                 json::decode("{\"minutes\":240}"));
    }

    // Without a readable reply the screen still lists the known services, each as not set up. The
    // controls that need a configured group, audience and interval, are not created.
    void failedLoadLeavesEveryCardNotSetUp()
    {
        Rig r;
        r.start("{\"error\":{\"code\":\"company_telegram_unreachable\"}}", 502);
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("Telegram could not be reached. Please try again.")});
        // The loop takes its services from the program's own list, as an error reply names none.
        for (const QString &service : company::telegramServiceKeys()) {
            QCOMPARE(r.chip(service), QStringLiteral("Not set up"));
            QVERIFY(!findOrNull<QWidget>(r.screen, S::audienceSaveKey(service)));
        }
        QVERIFY(!findOrNull<QWidget>(r.screen, S::intervalKey(15)));
    }
};

// The moc output is included below because the Q_OBJECT class stands in a .cpp. It holds the
// meta-object through which Qt Test finds the slots.
QV_TEST_CLASS(TelegramGroupsTest)
#include "telegram_groups_test.moc"
