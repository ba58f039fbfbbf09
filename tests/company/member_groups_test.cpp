/*
 * Drives the member groups screen and its editor dialog against a fake backend, from reading the
 * groups document to saving and removing a group. A test registers the document and opens the
 * screen through openWith, then taps a card to open the editor, which lives in a modal dialog
 * outside the screen. Saves and removals are judged by the recorded request, the cards left after
 * the reply and the messages shown. Refusals must leave the dialog open and the cards as they
 * were. The reader's type rules are checked directly on raw JSON.
 */
#include "company_access_rig.h"
#include "support/test_registry.h"

#include "company/groups/member_groups_screen.h"
#include "company/groups/member_groups_types.h"
#include "core/json.h"
#include "ui/widgets/form_field.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace testsupport;
using GroupsScreen = company::MemberGroupsScreen;
using GroupEditor = company::MemberGroupEditor;

namespace {

const QString kGroups = QStringLiteral("/company/groups");

// Empty labels are left out, so a comparison with this list covers the texts a user could read and
// does not depend on unused labels.
QStringList labelTexts(QWidget *w)
{
    QStringList texts;
    for (QLabel *label : w->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts;
}

} // namespace

class MemberGroupsTest : public QObject {
    Q_OBJECT
    CompanyAccessRig r;
    // Set by openWith and valid until cleanup, which clears it before the rig is reset.
    GroupsScreen *screen = nullptr;

    // The reply must be registered before the screen opens, as opening starts the load. On return
    // the cards can be looked up.
    void openWith(const QByteArray &document)
    {
        r.backend().onJson("GET", kGroups, 200, document);
        screen = r.open(new GroupsScreen(company::MemberGroupsServices{r.session(), r.client()}), QStringLiteral("groups"));
        QTRY_VERIFY(!screen->loading());
    }
    // Returns null when there is no such card, so tests can also check that a card is gone. A
    // group without an id is found under "null".
    QWidget *card(const QString &id) { return findOrNull(screen, QString::fromLatin1(GroupsScreen::kCardPrefix) + id); }
    // Opens the editor of a card and waits for it.
    QWidget *openEditor(const QString &id)
    {
        click(card(id));
        // Uses qWaitFor because the QTRY macros leave with a plain return, which does not compile
        // in a function that returns a pointer. Callers must check the result for null.
        if (!QTest::qWaitFor([] { return isShown(nullptr, QString::fromLatin1(GroupEditor::kSave)); }))
            return nullptr;
        return ui::currentModal(r.window());
    }
    // Looks in all windows, since the editor's fields are not children of the screen. The editor
    // must be open.
    QLineEdit *input(const char *key) { return require<QLineEdit>(nullptr, QString::fromLatin1(key)); }

private Q_SLOTS:
    // Runs before each test and each data row, so the tests here start as an owner without
    // preparing the rig themselves.
    void init() { r.prepare(QStringLiteral("OWNER")); }
    void cleanup()
    {
        screen = nullptr;
        r.f.reset();
    }

    // The reader's null and type rules: an id, a coin limit and a member count count only as
    // numbers; other entries of the lists are skipped or shown in their text form.
    void groupsReader_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("group");  // id|name|standard|coinLimit|members, "-" for none
        QTest::addColumn<QString>("rest");   // maxCoinLimit|timeframes
        // 30.0 counts as a whole number and reads as 30. The 60 among the timeframes is kept as
        // the text "60".
        QTest::newRow("numbers") << QByteArray(R"({"groups":[{"id":7,"name":"Gold","kind":"STANDARD","coin_limit":30.0,"members":3}],
                                    "max_coin_limit":50,"timeframes":["15m",60]})")
                                 << "7|Gold|1|30|3" << "50|15m,60";
        // The texts "7", "30" and "50" are not converted, so the id and both limits are missing
        // and the members are 0. The name goes the other way: the number 5 becomes "5". Without a
        // kind the group is not a standard one.
        QTest::newRow("texts for numbers") << QByteArray(R"({"groups":[{"id":"7","name":5,"coin_limit":"30","members":"3"}],
                                              "max_coin_limit":"50","timeframes":"15m"})")
                                           << "-|5|0|-|0" << "-|";
        // The stray 1 is skipped, but the map full of nulls still counts as a group, with an empty
        // name. A null timeframe is dropped, leaving "1h" alone.
        QTest::newRow("nulls and a stray entry") << QByteArray(R"({"groups":[1,{"id":null,"name":null,"coin_limit":null,"members":null}],
                                                    "timeframes":[null,"1h"]})")
                                                 << "-||0|-|0" << "-|1h";
    }
    void groupsReader()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, group);
        QFETCH(QString, rest);
        const company::MemberGroupsDocument doc = company::readMemberGroups(json::decode(document).as_object());
        // Each row holds exactly one usable group. Checking the size first also makes front()
        // valid below.
        QCOMPARE(doc.groups.size(), 1);
        const company::MemberGroup &g = doc.groups.front();
        // Writes a missing value as "-", so it cannot be confused with a real 0.
        const auto or_ = [](const std::optional<qint64> &v) { return v ? QString::number(*v) : QStringLiteral("-"); };
        QCOMPARE(QStringList({or_(g.id), g.name, QString::number(int(g.standard)), or_(g.coinLimit), QString::number(g.members)})
                     .join(u'|'),
                 group);
        QCOMPARE(or_(doc.maxCoinLimit) + u'|' + doc.timeframes.join(u','), rest);
    }

    void cardsInDocumentOrder()
    {
        openWith(FakeBackend::fixture(QStringLiteral("company/member_groups.json")));
        QCOMPARE(labelTexts(card(QStringLiteral("1"))), (QStringList{"Standard", "10 coins · from 1h"}));
        // The member line appears for a group that has members; the cards of the other groups end
        // after the limits. The tags in the name must come out as typed.
        QCOMPARE(labelTexts(card(QStringLiteral("7"))), (QStringList{"Gold <i>tier</i>", "30 coins · from 15m\n3 members"}));
        QCOMPARE(labelTexts(card(QStringLiteral("9"))), (QStringList{"Trial", "5 coins · from 2d"}));
        // A group without a coin limit shows a dash for it.
        QCOMPARE(labelTexts(card(QStringLiteral("null"))), (QStringList{"Draft", "– coins · from 4h"}));
        // QLabel guesses the format by default and would draw a name such as "Gold <i>tier</i>" as
        // rich text. Plain text is therefore required of each label that shows something.
        for (QLabel *label : screen->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                QCOMPARE(label->textFormat(), Qt::PlainText);
        // The Standard group has no edit icon and takes no tap.
        QVERIFY(!findOrNull(screen, QString::fromLatin1(GroupsScreen::kEditPrefix) + QStringLiteral("1")));
        QVERIFY(findOrNull(screen, QString::fromLatin1(GroupsScreen::kEditPrefix) + QStringLiteral("7")));
        click(card(QStringLiteral("1")));
        // Gives a dialog opened by mistake time to appear, as its absence right after the click
        // would prove nothing.
        pump(50);
        QVERIFY(!ui::currentModal(r.window()));
        pump(20);
        saveScreenshotAndMalay(r.window(), QStringLiteral("member_groups"));
    }

    void documentWithoutGroups()
    {
        // A reply without the groups key is still a valid document. It must give an empty list,
        // not a missing document.
        openWith("{\"max_coin_limit\": 50}");
        QVERIFY(screen->document());
        QVERIFY(screen->document()->groups.isEmpty());
        QVERIFY(!card(QStringLiteral("1")));
    }

    // What the editor offers and what Save sends.
    void editorSaves_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("typedName");   // appended to the name; empty: unchanged
        QTest::addColumn<QString>("coins");       // typed into the coin field; "=" keeps it
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("removeOffered");

        // Nothing is changed in the editor, so the body repeats the loaded values. The group has 3
        // members, and removal is not offered while members hold it.
        QTest::newRow("a group with members: PUT, no Remove")
            << "7" << "" << "=" << QByteArray("PUT") << "/company/groups/7"
            << QByteArray("{\"name\":\"Gold <i>tier</i>\",\"coin_limit\":30,\"min_timeframe\":\"15m\"}") << false;
        // The group's 2d is not among the offered timeframes, so the box falls back to its first
        // entry, 5m, and that is sent. The text "lots" goes out as 0 and is left for the server to
        // judge.
        QTest::newRow("min timeframe not offered: the first one; not a number: 0")
            << "9" << "" << "lots" << QByteArray("PUT") << "/company/groups/9"
            << QByteArray("{\"name\":\"Trial\",\"coin_limit\":0,\"min_timeframe\":\"5m\"}") << true;
        // Two spaces are added to "Draft" and must be trimmed off again. The group has no coin
        // limit, so the field starts at the document's maximum of 50, and without an id there is
        // nothing to remove.
        QTest::newRow("without an id: POST, no Remove; coin limit from the maximum")
            << "null" << "  " << "=" << QByteArray("POST") << "/company/groups"
            << QByteArray("{\"name\":\"Draft\",\"coin_limit\":50,\"min_timeframe\":\"4h\"}") << false;
    }
    void editorSaves()
    {
        QFETCH(QString, card);
        QFETCH(QString, typedName);
        QFETCH(QString, coins);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        openWith(FakeBackend::fixture(QStringLiteral("company/member_groups.json")));
        // The answer has a single group, with id 3, which none of the edited groups has. Its card
        // can therefore come from this reply alone.
        r.backend().onJson(method, path, 200, "{\"groups\":[{\"id\":3,\"name\":\"Saved\",\"coin_limit\":4,\"min_timeframe\":\"1h\"}]}");
        QWidget *editor = openEditor(card);
        QVERIFY(editor);
        // The button must be missing when removal is not offered, so this looks for the widget
        // itself and not for a disabled state.
        QTEST(findOrNull(nullptr, QString::fromLatin1(GroupEditor::kDelete)) != nullptr, "removeOffered");
        // The 50 in the hint is the document's max_coin_limit.
        QVERIFY(labelTexts(editor).contains(QStringLiteral("1 to 50 coins")));
        QCOMPARE(require<QComboBox>(nullptr, QString::fromLatin1(GroupEditor::kTimeframe))->count(), 5);
        if (!typedName.isEmpty())
            input(GroupEditor::kName)->setText(input(GroupEditor::kName)->text() + typedName);
        // "=" stands for an untouched field, because an empty text could itself be something
        // typed.
        if (coins != QLatin1String("="))
            input(GroupEditor::kCoins)->setText(coins);
        if (card == QLatin1String("7"))
            saveScreenshotAndMalay(editor->window(), QStringLiteral("group_editor"));
        click(require<QPushButton>(nullptr, QString::fromLatin1(GroupEditor::kSave)));
        // Counted by method as well as path: a POST goes to the same path as the GET that loaded
        // the document.
        QTRY_COMPARE(r.countOf(method, path), 1);
        // For the POST row the path also holds the earlier GET, so the last request is the one to
        // compare.
        QCOMPARE(r.bodyOf(r.backend().requestsTo(path).last()), json::decode(body).as_object());
        // The reply replaces the document.
        QTRY_VERIFY(findOrNull(screen, QString::fromLatin1(GroupsScreen::kCardPrefix) + QStringLiteral("3")));
        QVERIFY(!findOrNull(screen, QString::fromLatin1(GroupsScreen::kCardPrefix) + QStringLiteral("7")));
        QCOMPARE(r.messages(), QStringList{"Group saved."});
    }

    void nameStopsAtForty()
    {
        openWith(FakeBackend::fixture(QStringLiteral("company/member_groups.json")));
        QVERIFY(openEditor(QStringLiteral("9")));
        QLineEdit *name = input(GroupEditor::kName);
        // Emptied first, as the characters of the old name would use up part of the 40.
        name->clear();
        // Sends 41 key presses; the last one must be ignored.
        QTest::keyClicks(name, QString(41, QLatin1Char('a')));
        QCOMPARE(name->text().size(), 40);
        click(require<QPushButton>(nullptr, QString::fromLatin1(GroupEditor::kCancel)));
        QTRY_VERIFY(!ui::currentModal(r.window()));
        // Leaves time for a stray request to arrive before checking that Cancel sent nothing.
        pump(50);
        QCOMPARE(r.countOf("PUT", QStringLiteral("/company/groups/9")), 0);
    }

    // The editor sends and stays open, busy, while the removal runs (Escape does not dismiss it);
    // a refusal stays in the editor with the code's text and the document unchanged; a removal
    // closes it.
    void removeAndRefusals_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("in use") << QByteArray("company_group_in_use")
                                << "Members still hold this group. Move them to another group first.";
        QTest::newRow("standard fixed") << QByteArray("company_group_standard_fixed")
                                        << "The Standard group uses the standard limits and cannot be changed or removed.";
        QTest::newRow("not found") << QByteArray("company_group_not_found") << "Group not found.";
        // The empty code marks the one row in which the removal succeeds; its text is the message
        // shown afterwards.
        QTest::newRow("removed") << QByteArray() << "Group removed.";
    }
    void removeAndRefusals()
    {
        QFETCH(QByteArray, code);
        QFETCH(QString, text);
        openWith(FakeBackend::fixture(QStringLiteral("company/member_groups.json")));
        // Success answers with an empty group list, so the card must vanish. A refusal answers 409
        // with the row's code, from which the editor picks its text.
        FakeResponse reply = code.isEmpty() ? FakeResponse::json(200, "{\"groups\":[]}")
                                            : FakeResponse::json(409, "{\"error\":{\"code\":\"" + code + "\"}}");
        // The gate holds the reply back until open() is called. The busy state can then be checked
        // without relying on timing.
        auto gate = std::make_shared<ResponseGate>();
        reply.gate = gate;
        r.backend().on("DELETE", QStringLiteral("/company/groups/9"), reply);
        QWidget *modal = openEditor(QStringLiteral("9"));
        QVERIFY(modal);
        auto *editor = modal->findChild<GroupEditor *>();
        auto *remove = require<QPushButton>(modal, QString::fromLatin1(GroupEditor::kDelete));
        click(remove);
        // Waits until the request has reached the backend; from here until the gate opens the
        // editor must be busy.
        QTRY_COMPARE(r.countOf("DELETE", QStringLiteral("/company/groups/9")), 1);
        QVERIFY(editor->saving());
        QVERIFY(!remove->isEnabled());
        QVERIFY(!require<QPushButton>(modal, QString::fromLatin1(GroupEditor::kSave))->isEnabled());
        QTest::keyClick(modal, Qt::Key_Escape);
        pump(20);
        // It must be the same dialog as before Escape, not just any dialog.
        QCOMPARE(ui::currentModal(r.window()), modal);
        gate->open();
        if (code.isEmpty()) {
            QTRY_VERIFY(!ui::currentModal(r.window()));
            QTRY_COMPARE(r.messages(), QStringList{text});
            QVERIFY(!card(QStringLiteral("9")));
            return;
        }
        // If the dialog were closed, the editor could be deleted during the wait. The QPointer
        // then turns null and the test stops at the next check instead of calling saving() on a
        // deleted object.
        QPointer<GroupEditor> open(editor);
        QTRY_VERIFY(!open || !editor->saving());
        QVERIFY2(open, "the refusal closed the editor");
        QCOMPARE(ui::currentModal(r.window()), modal);
        QCOMPARE(require<QLabel>(modal, QString::fromLatin1(GroupEditor::kMessage))->text(), text);
        QVERIFY(remove->isEnabled());
        // The refusal is told inside the editor and nowhere else, so the message list stays empty.
        QCOMPARE(r.messages(), QStringList());
        QVERIFY(card(QStringLiteral("9")));
    }

    // A refused save keeps what was typed; a refusal that names the name shows under it.
    void refusedSaveKeepsWhatWasTyped()
    {
        openWith(FakeBackend::fixture(QStringLiteral("company/member_groups.json")));
        // The reply names the field and its bounds. The editor uses the field to choose where the
        // error goes and the bounds, 2 and 40, to build its text.
        r.backend().onJson("PUT", QStringLiteral("/company/groups/9"), 400,
                           "{\"error\":{\"code\":\"field_length_invalid\",\"params\":{\"field\":\"name\",\"minimum\":2,\"maximum\":40}}}");
        QWidget *modal = openEditor(QStringLiteral("9"));
        QVERIFY(modal);
        // One character is below the minimum of 2. The editor does not stop it, so the refusal has
        // to come from the server.
        input(GroupEditor::kName)->setText(QStringLiteral("Q"));
        input(GroupEditor::kCoins)->setText(QStringLiteral("12"));
        click(require<QPushButton>(modal, QString::fromLatin1(GroupEditor::kSave)));
        QTRY_COMPARE(r.countOf("PUT", QStringLiteral("/company/groups/9")), 1);
        QPointer<QWidget> open(modal);
        // The null check must come first, since modal may no longer exist if the save closed it.
        QTRY_VERIFY(!open || !modal->findChild<GroupEditor *>()->saving());
        QVERIFY2(open, "the refused save closed the editor");
        QCOMPARE(ui::currentModal(r.window()), modal);
        QCOMPARE(input(GroupEditor::kName)->text(), QStringLiteral("Q"));
        QCOMPARE(input(GroupEditor::kCoins)->text(), QStringLiteral("12"));
        // The error belongs to the form field around the line edit, so it is reached through the
        // input's parent.
        auto *name = qobject_cast<ui::FormField *>(input(GroupEditor::kName)->parentWidget());
        QCOMPARE(name->error(), QStringLiteral("Name must be between 2 and 40 characters."));
        pump(20);
        saveScreenshot(modal, QStringLiteral("group_editor_refused"));
        QCOMPARE(r.messages(), QStringList());
    }
};

// The .moc include stays last, because it needs the complete Q_OBJECT class above it.
QV_TEST_CLASS(MemberGroupsTest)
#include "member_groups_test.moc"
