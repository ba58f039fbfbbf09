// The administrator's live-book chooser against the fake backend that keeps the record: who sees
// the button, the choices and the selection, the change line, the confirmation, and the success
// and failure of a switch.
#include "signals/shadow_books_rig.h"
#include "support/test_registry.h"

#include "signals/shadow_books/shadow_book_dialogs.h"
#include "signals/shadow_books/shadow_book_rows.h"
#include "ui/async.h"
#include "ui/widgets/compact_controls.h"

#include <QLabel>
#include <QPushButton>

using namespace testsupport;
using namespace shadowtest;

namespace live_book_test_parts {

// Fetches a button the test expects to be there. Where a button or label must be absent, the tests
// call findOrNull instead.
QPushButton *button(QWidget *dialog, const char *key) { return require<QPushButton>(dialog, QString::fromLatin1(key)); }

ui::CompactDropdown *choice(QWidget *dialog)
{
    return require<ui::CompactDropdown>(dialog, QString::fromLatin1(sig::kLiveBookChoiceKey));
}

// Keeps only the switches: loading the view as an administrator also sends a request to this path,
// so counting by path alone would mix the two. The order of the record is kept, and callers take
// back() as the latest switch.
QList<RecordedRequest> puts(const ShadowViewRig &rig)
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : rig.backend.requestsTo(kShadowLivePath))
        if (r.method == "PUT")
            out << r;
    return out;
}

// Counts without copying the requests, which suits the QTRY_COMPARE calls that evaluate it again
// and again while they wait. Each comparison adds 0 or 1.
int putCount(const ShadowViewRig &rig)
{
    int n = 0;
    for (const RecordedRequest &r : rig.backend.requestsTo(kShadowLivePath))
        n += r.method == "PUT";
    return n;
}

} // namespace live_book_test_parts

using namespace live_book_test_parts;

// Every test follows the same order: sign in, set the backend's replies, show the view, then open
// the chooser. The tests mostly set the pick through the view's state rather than through the
// dropdown, and then check what the open dialog makes of it.
class LiveBookChooserTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ShadowViewRig> rig;

    // Needs a view shown to an administrator, since the button exists for no one else. Returns
    // null when the dialog has not appeared within 5 seconds, so callers verify the pointer before
    // they use it.
    QWidget *openDialog(sig::MacdShadowBooksView *v)
    {
        click(require<QPushButton>(v, QString::fromLatin1(sig::kShadowLiveBookButtonKey)));
        QWidget *dialog = nullptr;
        // The assignment inside the condition is intended: the lambda captures the pointer by
        // reference, so the poll that ends the wait also leaves the dialog in it.
        QTest::qWaitFor([&] { return (dialog = shownTopLevel(QString::fromLatin1(sig::kLiveBookDialogKey))) != nullptr; }, 5000);
        return dialog;
    }
    // The confirmation over the chooser, once it shows.
    static QWidget *confirmation()
    {
        // Looks the dialog up afresh on each call and returns at once if it already shows. Tests
        // can therefore write QVERIFY(confirmation()) and then call it again for the click. Null
        // after 5 seconds without one.
        QWidget *confirm = nullptr;
        QTest::qWaitFor([&] { return (confirm = shownTopLevel(QString::fromLatin1(sig::kLiveBookConfirmDialogKey))) != nullptr; },
                        5000);
        return confirm;
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so request counts, snack
    // messages and the live-book record start anew every time. cleanup() also runs when a check
    // has made the test return early.
    void init() { rig = std::make_unique<ShadowViewRig>(); }
    void cleanup() { rig.reset(); }

    // Members and sub-administrators neither see the button nor send either live-book request.
    void onlyAdministratorsSeeTheButton_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("subadmin");
        QTest::newRow("member") << false << false;
        QTest::newRow("sub-administrator") << false << true;
        QTest::newRow("administrator") << true << false;
    }
    void onlyAdministratorsSeeTheButton()
    {
        QFETCH(bool, admin);
        QFETCH(bool, subadmin);
        rig->signIn(admin, subadmin);
        rig->serve(standardReply());
        sig::MacdShadowBooksView *v = rig->show();
        // Compared without waiting, so this relies on show() returning only once the first load is
        // through.
        QCOMPARE(isShown(v, QString::fromLatin1(sig::kShadowLiveBookButtonKey)), admin);
        // The administrator's single request comes from loading the view; the chooser has not been
        // opened yet.
        QCOMPARE(rig->backend.countOf(kShadowLivePath), admin ? 1 : 0);
    }

    // Only available choices are offered; the live book is selected; picking it keeps Switch
    // disabled, another pick enables it; a load while the dialog is open clears the pick.
    void choicesAndSelection()
    {
        rig->signIn(true);
        rig->serve(standardReply());
        sig::MacdShadowBooksView *v = rig->show();
        QWidget *dialog = openDialog(v);
        QVERIFY(dialog);
        // The standard record also holds a choice that is not available, the one picked further
        // down, and it must not be counted here.
        QCOMPARE(choice(dialog)->items().size(), 2);
        QCOMPARE(choice(dialog)->value().toString(), QStringLiteral("control"));
        QVERIFY(!button(dialog, sig::kLiveBookSwitchKey)->isEnabled());
        // With the standard record there is no way back to the default on offer;
        // noAvailableChoices() and switchAndReturnToDefault() cover records where there is.
        QVERIFY(!findOrNull<QPushButton>(dialog, QString::fromLatin1(sig::kLiveBookUseDefaultKey)));
        QCOMPARE(require<QLabel>(dialog, QString::fromLatin1(sig::kLiveBookNameKey))->text(), QStringLiteral("Live pair"));

        // The checks after each pick do not wait, so the dialog has to follow a change of the
        // state synchronously.
        v->state().setPendingLiveBookChoice(QStringLiteral("control"));
        QVERIFY(!button(dialog, sig::kLiveBookSwitchKey)->isEnabled());
        v->state().setPendingLiveBookChoice(QStringLiteral("aggressive:cross:relaxed:short"));
        QVERIFY(button(dialog, sig::kLiveBookSwitchKey)->isEnabled());
        // An unavailable pick selects the live book again.
        v->state().setPendingLiveBookChoice(QStringLiteral("balanced_intraday:slope_turn"));
        QCOMPARE(choice(dialog)->value().toString(), QStringLiteral("control"));

        // Sets an available pick again, so that the load has something to clear and the return to
        // "control" can be seen.
        v->state().setPendingLiveBookChoice(QStringLiteral("aggressive:cross:relaxed:short"));
        ui::startDetached(v, v->state().loadShadowBooks(), "load: ");
        // The pick may be cleared before the load has ended, so both are awaited before the
        // dropdown is read.
        QTRY_VERIFY(!v->state().pendingLiveBookChoice().has_value());
        QTRY_VERIFY(!v->state().loading());
        QCOMPARE(choice(dialog)->value().toString(), QStringLiteral("control"));
        QVERIFY(!button(dialog, sig::kLiveBookSwitchKey)->isEnabled());
        pump(50);
    }

    // No available choice: nothing selected and Switch disabled; "Use default" still offered.
    void noAvailableChoices()
    {
        // Must be set before the view is shown, because the first load reads it. The live book "x"
        // is itself unavailable, and the default "control" is not among the choices at all.
        rig->liveBook = shadowJson(R"({"live_book_key":"x","default_book_key":"control","source":"admin",
            "choices":[{"book_key":"x","label":"X","available":false}]})");
        rig->signIn(true);
        rig->serve(standardReply());
        sig::MacdShadowBooksView *v = rig->show();
        QWidget *dialog = openDialog(v);
        QVERIFY(dialog);
        QVERIFY(choice(dialog)->items().isEmpty());
        // An invalid value means nothing is selected: the live key "x" must not appear as a
        // selection that the list does not contain.
        QVERIFY(!choice(dialog)->value().isValid());
        QVERIFY(!button(dialog, sig::kLiveBookSwitchKey)->isEnabled());
        QVERIFY(button(dialog, sig::kLiveBookUseDefaultKey)->isEnabled());
        // The source is "admin", but the record says neither who changed it nor when, so no line
        // is made.
        QVERIFY(!findOrNull<QLabel>(dialog, QString::fromLatin1(sig::kLiveBookChangeLineKey)));
    }

    void changeLine_data()
    {
        QTest::addColumn<QString>("updatedAt");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("zone");
        // Seconds are kept and the fraction .123 is dropped. The zone is passed in by each row, so
        // the result does not depend on the machine's own time zone.
        QTest::newRow("with fraction") << "2025-03-04T05:06:07.123Z" << "Changed by root · 2025-03-04 05:06:07" << "UTC";
        // Kuala Lumpur is eight hours ahead of UTC: 05:06:07 becomes 13:06:07.
        QTest::newRow("Z, Kuala Lumpur") << "2025-03-04T05:06:07Z" << "Changed by root · 2025-03-04 13:06:07"
                                         << "Asia/Kuala_Lumpur";
        // 21:06:07+08:00 is 13:06:07 UTC. New York is still on winter time on 4 March, five hours
        // behind, which gives 08:06:07.
        QTest::newRow("an offset, New York") << "2025-03-04T21:06:07+08:00" << "Changed by root · 2025-03-04 08:06:07"
                                             << "America/New_York";
    }
    void changeLine()
    {
        QFETCH(QString, updatedAt);
        QFETCH(QString, line);
        QFETCH(QString, zone);
        json::Object record = standardLiveBook();
        record["source"] = "admin";
        record["updated_by"] = "root";
        record["updated_at"] = json::str(updatedAt);
        // A missing line turns into an empty string, so it fails as a mismatch that prints the
        // expected text.
        QCOMPARE(sig::liveBookChangeLine(sig::readLiveBookReply(record), shadowEnglish(), zone).value_or(QString()), line);
        // The name and time stay in the record; the source alone decides that there is no line.
        record["source"] = "default";
        QVERIFY(!sig::liveBookChangeLine(sig::readLiveBookReply(record), shadowEnglish(), zone));
    }

    // Cancelling sends nothing and keeps the pick.
    // The record is read once: a missing or null key as none, a numeric key as its text, choices
    // objects only, "available" only when exactly true.
    void readsLiveBookRecord_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("live");     // "-": none
        QTest::addColumn<QString>("fallback"); // "-": none
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("choices"); // key=label, "*" when available
        QTest::newRow("empty") << QByteArray("{}") << QStringLiteral("-") << QStringLiteral("-") << QString() << QStringList{};
        QTest::newRow("nulls") << QByteArray(R"({"live_book_key":null,"default_book_key":null,"source":null,"choices":null})")
                               << QStringLiteral("-") << QStringLiteral("-") << QString() << QStringList{};
        // The key 7 is read as "7". The choices are an object here instead of an array, which
        // gives an empty list rather than an error.
        QTest::newRow("numbers") << QByteArray(R"({"live_book_key":7,"default_book_key":"control","source":"admin","choices":{"a":1}})")
                                 << QStringLiteral("7") << QStringLiteral("control") << QStringLiteral("admin") << QStringList{};
        // The string "x" and the null are skipped, leaving three choices. Only "a" gets the star:
        // the text "true" and the number 1 do not count as available. "c" has no label, so it
        // reads as "c=".
        QTest::newRow("choices")
            << QByteArray(R"({"choices":[{"book_key":"a","label":"A","available":true},"x",null,
                           {"book_key":"b","label":"B","available":"true"},{"book_key":"c","available":1}]})")
            << QStringLiteral("-") << QStringLiteral("-") << QString()
            << QStringList{QStringLiteral("a=A*"), QStringLiteral("b=B"), QStringLiteral("c=")};
    }

    void readsLiveBookRecord()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, live);
        QFETCH(QString, fallback);
        QFETCH(QString, source);
        QFETCH(QStringList, choices);
        const sig::LiveBookRecord read = sig::readLiveBookReply(shadowJson(record));
        // The dash keeps a missing key apart from an empty one, which would compare as an empty
        // string.
        QCOMPARE(read.liveBookKey.value_or(QStringLiteral("-")), live);
        QCOMPARE(read.defaultBookKey.value_or(QStringLiteral("-")), fallback);
        QCOMPARE(read.source, source);
        QStringList seen;
        for (const sig::LiveBookChoice &choice : read.choices)
            seen << choice.bookKey + QLatin1Char('=') + choice.label + (choice.available ? QStringLiteral("*") : QString());
        QCOMPARE(seen, choices);
    }

    void cancelSendsNothing()
    {
        rig->signIn(true);
        rig->serve(standardReply());
        sig::MacdShadowBooksView *v = rig->show();
        QWidget *dialog = openDialog(v);
        QVERIFY(dialog);
        v->state().setPendingLiveBookChoice(QStringLiteral("aggressive:cross:relaxed:short"));
        // Switch only opens the confirmation; the request waits for the confirm button there.
        click(button(dialog, sig::kLiveBookSwitchKey));
        QWidget *confirm = confirmation();
        QVERIFY(confirm);
        pump(50);
        click(button(confirm, sig::kLiveBookCancelKey));
        QTRY_VERIFY(!shownTopLevel(QString::fromLatin1(sig::kLiveBookConfirmDialogKey)));
        // Gives a request sent late by mistake time to arrive, since a count of 0 read at once
        // would prove little.
        pump(100);
        QCOMPARE(putCount(*rig), 0);
        QCOMPARE(v->state().pendingLiveBookChoice().value_or(QString()), QStringLiteral("aggressive:cross:relaxed:short"));
    }

    // Success: the body names the pick, "Live book updated" shows once, one load follows, the
    // pick is cleared and the chooser shows the new record. "Use default" sends null.
    void switchAndReturnToDefault()
    {
        rig->signIn(true);
        rig->serve(standardReply());
        sig::MacdShadowBooksView *v = rig->show();
        QWidget *dialog = openDialog(v);
        QVERIFY(dialog);
        // Taken after the view has loaded, so that the later comparison counts only what the
        // switch causes.
        const int loads = rig->backend.countOf(kShadowBooksPath);
        v->state().setPendingLiveBookChoice(QStringLiteral("aggressive:cross:relaxed:short"));
        click(button(dialog, sig::kLiveBookSwitchKey));
        QVERIFY(confirmation());
        click(button(confirmation(), sig::kLiveBookConfirmKey));
        QTRY_COMPARE(putCount(*rig), 1);
        QTRY_COMPARE(rig->snacks, QStringList{QStringLiteral("Live book updated")});
        // The count rises when the request reaches the backend, before the view has dealt with the
        // reply, hence the further wait for loading() to end.
        QTRY_COMPARE(rig->backend.countOf(kShadowBooksPath), loads + 1);
        QTRY_VERIFY(!v->state().loading());
        const RecordedRequest put = puts(*rig).back();
        QCOMPARE(put.body, QByteArray(R"({"book_key":"aggressive:cross:relaxed:short"})"));
        QVERIFY(!v->state().pendingLiveBookChoice());
        QVERIFY(shownTopLevel(QString::fromLatin1(sig::kLiveBookDialogKey)));
        // A record whose source is "default" gives no such line, so its presence shows that the
        // chooser has taken in the record as changed by the switch.
        QVERIFY(require<QLabel>(dialog, QString::fromLatin1(sig::kLiveBookChangeLineKey)));
        // Leaves time for a second message to turn up before the count is checked again.
        pump(50);
        QCOMPARE(rig->snacks.size(), 1);

        click(button(dialog, sig::kLiveBookUseDefaultKey));
        QWidget *confirm = confirmation();
        QVERIFY(confirm);
        // "Live pair" is the label of "control", the default being returned to. All labels are
        // searched, so the test does not depend on where the confirmation puts the name.
        bool named = false;
        for (QLabel *l : confirm->findChildren<QLabel *>())
            named = named || l->text().contains(QStringLiteral("Live pair"));
        QVERIFY(named);
        click(button(confirm, sig::kLiveBookConfirmKey));
        QTRY_COMPARE(putCount(*rig), 2);
        // The body carries null and not the key "control", although that is the book named in the
        // confirmation.
        QCOMPARE(puts(*rig).back().body, QByteArray(R"({"book_key":null})"));
        QTRY_COMPARE(rig->snacks.size(), 2);
    }

    // A refusal shows the backend's reason as plain text in the open chooser (under the choice
    // when it names the book, else at the card's end), keeps the pick and the record, and
    // enables the controls again; the next switch takes it away.
    void refusalKeepsThePick_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("underTheChoice");
        QTest::addColumn<QString>("reason");
        QTest::newRow("409 naming nothing") << QByteArray(R"({"detail":"The book is not available"})") << false
                                            << "The book is not available";
        // The field "book_key" in the params is the same name the request body uses; it is what
        // places the reason under the choice.
        QTest::newRow("409 naming the book")
            << QByteArray(R"({"error":{"code":"x","message":"Not a live candidate","params":{"field":"book_key"}}})") << true
            << "Not a live candidate";
    }
    void refusalKeepsThePick()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, underTheChoice);
        QFETCH(QString, reason);
        rig->signIn(true);
        rig->serve(standardReply());
        sig::MacdShadowBooksView *v = rig->show();
        QWidget *dialog = openDialog(v);
        QVERIFY(dialog);
        // Replaces the reply for PUT only, so loads of the record are still answered as before.
        rig->backend.onJson("PUT", kShadowLivePath, 409, reply);
        const int loads = rig->backend.countOf(kShadowBooksPath);
        v->state().setPendingLiveBookChoice(QStringLiteral("aggressive:cross:relaxed:short"));
        click(button(dialog, sig::kLiveBookSwitchKey));
        QVERIFY(confirmation());
        click(button(confirmation(), sig::kLiveBookConfirmKey));
        QTRY_VERIFY(findOrNull<QLabel>(dialog, QString::fromLatin1(sig::kLiveBookRefusalKey)));
        auto *line = require<QLabel>(dialog, QString::fromLatin1(sig::kLiveBookRefusalKey));
        QCOMPARE(line->text(), reason);
        // Plain text makes any markup in the backend's message show as typed instead of being
        // rendered.
        QCOMPARE(line->textFormat(), Qt::PlainText);
        QTRY_VERIFY(line->isVisibleTo(dialog));  // a rebuilt card shows once the event loop runs
        // A reason that belongs to the choice is also its accessible description, so assistive
        // technology reads it with the dropdown; otherwise the description stays empty.
        QCOMPARE(choice(dialog)->accessibleDescription(), underTheChoice ? reason : QString());
        QVERIFY(rig->snacks.isEmpty());
        QVERIFY(!v->state().savingLiveBook());
        QCOMPARE(v->state().pendingLiveBookChoice().value_or(QString()), QStringLiteral("aggressive:cross:relaxed:short"));
        QCOMPARE(sig::liveBookKey(*v->state().liveBook()).value_or(QString()), QStringLiteral("control"));
        QVERIFY(button(dialog, sig::kLiveBookSwitchKey)->isEnabled());
        QVERIFY(choice(dialog)->isEnabled());
        // A refusal must not trigger a load, which would clear the pick; the pause gives one time
        // to show up in the count.
        pump(100);
        QCOMPARE(rig->backend.countOf(kShadowBooksPath), loads);
        if (underTheChoice)
            saveScreenshot(dialog, QStringLiteral("live_book_refused"));
        // The next switch goes through: the refusal goes, the snack bar tells the outcome.
        rig->backend.onJson("PUT", kShadowLivePath, 200, json::encode(rig->liveBook));
        // No new pick is set: the one kept after the refusal is enough to switch again.
        click(button(dialog, sig::kLiveBookSwitchKey));
        QVERIFY(confirmation());
        click(button(confirmation(), sig::kLiveBookConfirmKey));
        QTRY_COMPARE(rig->snacks, QStringList{QStringLiteral("Live book updated")});
        QVERIFY(!findOrNull<QLabel>(dialog, QString::fromLatin1(sig::kLiveBookRefusalKey)));
    }

    // The controls are disabled while the switch is in flight; the dialog goes with the view.
    void savingDisablesAndDialogClosesWithTheView()
    {
        rig->signIn(true);
        rig->serve(standardReply());
        sig::MacdShadowBooksView *v = rig->show();
        QWidget *dialog = openDialog(v);
        QVERIFY(dialog);
        FakeResponse slow = FakeResponse::json(200, json::encode(rig->liveBook));
        // Holds the reply back for 400 ms, which leaves a window to check the controls while the
        // request is in flight.
        slow.delayMs = 400;
        rig->backend.on("PUT", kShadowLivePath, slow);
        v->state().setPendingLiveBookChoice(QStringLiteral("aggressive:cross:relaxed:short"));
        click(button(dialog, sig::kLiveBookSwitchKey));
        QVERIFY(confirmation());
        click(button(confirmation(), sig::kLiveBookConfirmKey));
        QTRY_VERIFY(v->state().savingLiveBook());
        QVERIFY(!button(dialog, sig::kLiveBookSwitchKey)->isEnabled());
        QVERIFY(!choice(dialog)->isEnabled());
        // Not dismissible while the switch runs.
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Long enough for Escape to take effect, yet well inside the 400 ms of the pending reply.
        pump(20);
        QVERIFY(shownTopLevel(QString::fromLatin1(sig::kLiveBookDialogKey)));
        // Deletes the view while its request is still unanswered. The dialog goes with it, so the
        // dialog pointer must not be used from here on.
        delete v;
        QTRY_VERIFY(rig->modal() == nullptr);
        // Outlasts the 400 ms delay, so the reply arrives with the view already gone; it must
        // neither reach the deleted view nor show a message.
        pump(600);
        QVERIFY(rig->snacks.isEmpty());
    }
};

// The .moc include has to stay at the end of the file: the class uses Q_OBJECT inside a .cpp, and
// the generated code needs its full definition.
QV_TEST_CLASS(LiveBookChooserTest)
#include "live_book_chooser_test.moc"
