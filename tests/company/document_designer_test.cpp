/*
 * Tests a company's document design, a JSON object, at three levels: the functions that read and
 * edit it, the designer screen that loads, saves, previews and publishes it, and the painted
 * preview. The screen tests share DocumentRig, which registers the design reply before it opens
 * the screen; a test then registers replies for its own requests, clicks, waits for the recorded
 * request and checks the body, the messages and the screen's state. The other two classes call the
 * code directly and use no backend. Locale and theme outlive a single test, so a test that sets
 * another language or the dark theme puts them back through a scope guard.
 */
#include "company_access_rig.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "company/common/designer_kit.h"
#include "core/json_coercion.h"
#include "company/documents/document_design_types.h"
#include "company/documents/document_designer_screen.h"
#include "company/documents/document_preview_view.h"
#include "l10n/catalogue.h"
#include "platform/services.h"
#include "platform/test_doubles.h"
#include "ui/dialogs.h"
#include "ui/widgets/segmented_choice.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

// The fake backend finds replies and recorded requests by these paths, so a test registers and
// counts with the same constant. The restore path is built from the history path: history +
// "/37/restore".
const QString kDocDesignPath = QStringLiteral("/company/document-design");
const QString kDocDraftPath = QStringLiteral("/company/document-design/draft");
const QString kDocPublishPath = QStringLiteral("/company/document-design/publish");
const QString kDocHistoryPath = QStringLiteral("/company/document-design/history");
const QString kDocPreviewPath = QStringLiteral("/company/document-design/preview");

// The body of the save in editAndSaveKeepsUnknownKeys: the fixture's draft with the edits, every
// other key where it was.
const char kSavedBody[] = "{\"design\":{"
                          "\"template\":\"classic\",\"x_top\":1,"
                          "\"logo\":{\"position\":\"right\",\"x_logo\":{\"deep\":[1,2],\"x_deeper\":{\"k\":\"v\"}},\"size\":\"large\"},"
                          "\"colors\":{\"accent\":\"#0b5394\",\"heading\":\"#111111\"},"
                          "\"show\":{\"stamp\":true,\"signature\":true},"
                          "\"text\":{\"en\":{\"x_text\":\"kept\"},\"ms\":{\"invoice_title\":\"Bil\"}},"
                          "\"x_tail\":{\"a\":null}}}";

// %1 is the template and %2 the logo position, filled in by DocumentPreviewTest::screenshots.
// Another % followed by a digit in this text would be taken for a marker too. The footer's \\n
// reaches the JSON as an escape and becomes a line break only when decoded.
const char kPreviewDesign[] = "{\"template\":\"%1\",\"logo\":{\"position\":\"%2\"},"
                              "\"colors\":{\"accent\":\"#0B5394\",\"panel\":\"#EEF3F8\"},"
                              "\"show\":{\"registration\":true,\"address\":true,\"email\":true,\"stamp\":true,"
                              "\"bill_to_email\":true,\"signature\":true},"
                              "\"text\":{\"en\":{\"footer_note\":\"Bank: Maybank 5140 1234 5678\\nPayment within 14 days\\nThank you\"},"
                              "\"zh_Hant\":{\"footer_note\":\"銀行：Maybank\\n十四天內付款\"}}}";

// The text must hold a JSON object, as the result is read with as_object() without a check. It
// ends at the first NUL, like any C string.
json::Object docObject(const char *text) { return json::decode(QByteArray(text)).as_object(); }

} // namespace

// The document designer on a signed-in company workspace and the fake backend's replies.
struct DocumentRig : CompanyAccessRig {
    using S = company::DocumentDesignerScreen;
    // Not owned by the rig: popping the navigator destroys the screen, and this pointer then has
    // to be set again before use, as ownTextsSurviveSaveAndReopen does.
    S *screen = nullptr;
    QTemporaryDir dir;

    // Opens the designer and returns once its first load has ended, well or badly. The defaults
    // give an owner with a token and the standard fixture; a test passes another status or reply
    // to see a failed load or other data.
    void start(QSize size = QSize(1280, 800), bool token = true, int status = 200,
               QByteArray reply = FakeBackend::fixture(QStringLiteral("company/document_design.json")))
    {
        // The session, the client and the window used below are set up here, so this comes first;
        // the token can be cleared only afterwards.
        prepare(QStringLiteral("OWNER"), size);
        if (!token)
            session().setToken(QString());
        // Registered before the screen opens, because opening it sends the request for the design.
        backend().onJson("GET", kDocDesignPath, status, reply);
        screen = open(new S({session(), client()}), QStringLiteral("documents"));
        // Without a token the screen stays in its loading state, so waiting for the end of loading
        // would use up the full 10 seconds.
        if (token)
            QTest::qWaitFor([this] { return !screen->state().loading(); }, 10000);
    }
    // Finds the button by its object name, taking the first that is visible to the screen. The
    // actions can sit in the title bar or in the bottom bar, so a name alone may not tell which
    // button a user can reach. Gives nullptr when none is visible; callers that use the result at
    // once rely on the button being there.
    QPushButton *button(const char *key) const
    {
        for (QPushButton *b : screen->findChildren<QPushButton *>(QString::fromLatin1(key)))
            if (b->isVisibleTo(screen))
                return b;
        return nullptr;
    }
    // Answers the confirmation dialog: waits for it to open, clicks one of its two buttons and
    // waits until it has closed, so that the caller's next click does not meet a dialog still on
    // top.
    void answer(bool confirm)
    {
        QTRY_VERIFY(ui::currentModal(window()));
        QWidget *modal = ui::currentModal(window());
        click(require<QPushButton>(modal, confirm ? S::kConfirm : S::kCancel));
        QTRY_VERIFY(!ui::currentModal(window()));
    }
    // Clicks the segment of `value` in the segmented choice `key`.
    void choose(const char *key, const QString &value)
    {
        // Segments are compared by their stored value, not by their label, so the choice works in
        // any application language.
        auto *choice = require<ui::SegmentedChoice>(screen, key);
        for (ui::SegmentButton *segment : choice->findChildren<ui::SegmentButton *>())
            if (segment->value().toString() == value) {
                click(segment);
                return;
            }
        QFAIL("no such segment");
    }
    void chooseLanguage(const QString &code)
    {
        // setCurrentIndex() does not emit activated(), which Qt sends only when a user picks an
        // entry. The signal is emitted by hand so that the screen reacts as it does to a real
        // choice. A code the box does not hold gives index -1 and clears the selection.
        auto *combo = require<QComboBox>(screen, S::kLanguage);
        const int index = combo->findData(code);
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
};

// Checks the functions that read and edit a design, without a screen. The readers answer missing
// or wrongly typed values with a default, and the edit functions return a changed copy: colours()
// edits the same design twice and finds the first edit absent from the second result.
class DocumentDesignTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An empty object is a valid design: each reader supplies its own default, so a company that
    // has stored nothing still gets a complete document.
    void emptyDraftDefaults()
    {
        const json::Object design;
        QCOMPARE(company::documentTemplate(design), QStringLiteral("classic"));
        QCOMPARE(company::documentFont(design), QStringLiteral("noto_sans"));
        QCOMPARE(company::documentPaper(design), QStringLiteral("A4"));
        QCOMPARE(company::documentLogoPosition(design), QStringLiteral("left"));
        QCOMPARE(company::documentLogoSize(design), QStringLiteral("medium"));
        QVERIFY(company::documentShowsName(design));
        for (const QString &role : company::documentColorRoles())
            QCOMPARE(company::documentColor(design, role), QColor("#1F2933"));
        for (const QString &flag : company::documentFlags())
            QVERIFY(!company::documentFlag(design, flag));
        // Only false hides the name; only true shows a flag.
        const json::Object set = docObject(R"({"logo":{"show_name":false},"show":{"signature":"true","stamp":true}})");
        // The signature flag holds the text "true", not the boolean, and so counts as off; the
        // stamp flag holds the boolean and counts as on.
        QVERIFY(!company::documentShowsName(set));
        QVERIFY(!company::documentFlag(set, "signature"));
        QVERIFY(company::documentFlag(set, "stamp"));
        // A reply with a draft that is not an object gives an empty design.
        const company::DocumentDesignReply reply = company::parseDocumentDesignReply(
            docObject(R"({"draft":[1],"has_unpublished_changes":"true"})"));
        // The same strictness holds for the reply: an array is no draft, and "true" as text does
        // not mark the design as having unpublished changes.
        QVERIFY(reply.draft.document.empty());
        QVERIFY(!reply.unpublished);
    }

    // The options' null and type rules: only a number at least 0 limits a text.
    void textLimits_data()
    {
        // Each row is a whole reply, so the parsing of the options is tested along with the lookup
        // of the limit.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("limit");  // of "thanks"; -1 for none
        QTest::newRow("no options") << QByteArray("{}") << -1;
        QTest::newRow("options not an object") << QByteArray(R"({"options":[1]})") << -1;
        QTest::newRow("text fields null") << QByteArray(R"({"options":{"text_fields":null}})") << -1;
        QTest::newRow("integer") << QByteArray(R"({"options":{"text_fields":{"thanks":120}}})") << 120;
        // The fraction is cut off, not rounded: 12.7 gives 12.
        QTest::newRow("real") << QByteArray(R"({"options":{"text_fields":{"thanks":12.7}}})") << 12;
        // Zero is a limit in its own right and differs from having none, which the -1 rows stand
        // for.
        QTest::newRow("zero") << QByteArray(R"({"options":{"text_fields":{"thanks":0}}})") << 0;
        QTest::newRow("negative") << QByteArray(R"({"options":{"text_fields":{"thanks":-1}}})") << -1;
        QTest::newRow("text") << QByteArray(R"({"options":{"text_fields":{"thanks":"120"}}})") << -1;
        // 1e12 does not fit into a 32-bit int, whose largest value is 2147483647; the limit is
        // held at 1000000000 instead of overflowing.
        QTest::newRow("held at a billion") << QByteArray(R"({"options":{"text_fields":{"thanks":1e12}}})") << 1000000000;
    }
    void textLimits()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, limit);
        const company::DocumentDesignReply parsed = company::parseDocumentDesignReply(docObject(reply.constData()));
        // A missing limit is an empty optional and becomes -1 here. That cannot be confused with a
        // real limit, since negative numbers are refused.
        QCOMPARE(company::documentTextLimit(parsed.options, "thanks").value_or(-1), limit);
        // No row gives footer_note a limit, so a limit for one text must not leak to another.
        QVERIFY(!company::documentTextLimit(parsed.options, "footer_note"));
    }

    // The rule behind the rows: once the hashes are gone, exactly six hexadecimal digits must
    // remain, in either case. Five digits, eight digits, other letters or a blank inside give the
    // default #1F2933.
    void colours_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QColor>("read");
        QTest::newRow("lower case") << "#0b5394" << QColor("#0B5394");
        // Every "#" goes before the digits are read: a colour stored without one is that colour.
        QTest::newRow("no hash") << "0B5394" << QColor("#0B5394");
        // Lower case and a missing hash together must still be read, as each is accepted on its
        // own.
        QTest::newRow("no hash, lower case") << "0b5394" << QColor("#0B5394");
        QTest::newRow("two hashes") << "##0B5394" << QColor("#0B5394");
        QTest::newRow("short") << "#12345" << QColor("#1F2933");
        QTest::newRow("short without hash") << "12345" << QColor("#1F2933");
        // QColor would read eight digits as alpha, red, green and blue, giving a half-transparent
        // colour. The design knows opaque colours only, so the text counts as unreadable and the
        // default is used.
        QTest::newRow("with alpha") << "#800B5394" << QColor("#1F2933");
        QTest::newRow("not hexadecimal") << "#GGGGGG" << QColor("#1F2933");
        QTest::newRow("blank inside") << "0B 5394" << QColor("#1F2933");
    }
    // Checks one stored text in three ways: how it is read, how an edit of the same role replaces
    // it, and that an edit of another role leaves it alone.
    void colours()
    {
        QFETCH(QString, stored);
        QFETCH(QColor, read);
        json::Object design;
        design["colors"] = json::Value(json::Object{{"accent", json::str(stored)}});
        const QColor color = company::documentColor(design, "accent");
        QCOMPARE(color, read);
        QCOMPARE(color.alpha(), 255);
        // A colour chosen with transparency is stored opaque, upper-case.
        const json::Object edited = company::withDocumentColor(design, "accent", QColor(0x12, 0xab, 0x56, 0x40));
        // The alpha 0x40 is dropped and the other three parts are written as they are: 0x12, 0xab,
        // 0x56 become #12AB56.
        QCOMPARE(json::compactText(json::find(*json::object(json::find(edited, "colors")), "accent")), QStringLiteral("#12AB56"));
        // Another role's edit leaves the stored text as it was.
        const json::Object other = company::withDocumentColor(design, "heading", QColor(0x10, 0x20, 0x30));
        // This holds for unreadable texts as well: "#GGGGGG" is shown as the default colour but
        // stays "#GGGGGG" in the design until its own role is edited. Reading must not repair what
        // is stored.
        QCOMPARE(json::compactText(json::find(*json::object(json::find(other, "colors")), "accent")), stored);
    }

    // The number 123456 would make a readable colour if it were turned into text first. It is not
    // text, so the default is used.
    void colourThatIsNoText()
    {
        json::Object design;
        design["colors"] = json::Value(json::Object{{"accent", 123456}});
        QCOMPARE(company::documentColor(design, "accent"), QColor("#1F2933"));
    }

    // Only a text made up of blanks counts as empty and removes its key. Blanks around other text
    // are kept, so " Thank you " is stored with both of them.
    void texts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");  // the stored language object
        QTest::newRow("blank removes the key") << "   " << R"({"x_text":"kept","footer_note":"Bank"})";
        QTest::newRow("kept as typed") << " Thank you " << R"({"thanks":" Thank you ","x_text":"kept","footer_note":"Bank"})";
    }
    // Starts from a design with two languages and a key the application does not know, then edits
    // "thanks" in English.
    void texts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        const json::Object design = docObject(R"({"text":{"en":{"thanks":"Thanks","x_text":"kept","footer_note":"Bank"},"ms":{"thanks":"T"}}})");
        const json::Object edited = company::withDocumentText(design, "en", "thanks", typed);
        // The encoded texts are compared, so the order of the keys counts: once "thanks" is
        // removed, "x_text" must still come before "footer_note". A removal that moved the last
        // key into the gap would fail here.
        QCOMPARE(json::encode(json::Value(company::designSection(company::designSection(edited, "text"), "en"))),
                 json::encode(json::decode(expected.toUtf8())));
        // The Malay text has the same key name and must not change with the English one.
        QCOMPARE(company::documentText(edited, "ms", "thanks"), QStringLiteral("T"));
        // A first text creates the language's object.
        const json::Object fresh = company::withDocumentText(json::Object(), "zh_Hant", "thanks", "多謝");
        QCOMPARE(company::documentText(fresh, "zh_Hant", "thanks"), QStringLiteral("多謝"));
    }

    void history()
    {
        // The entry 2 is not an object and is skipped, which leaves two versions. The reply has no
        // limit, so the number of versions read takes its place: 2 again.
        const company::DesignerHistory listed = company::readDesignerHistory(docObject(R"({"versions":[{"id":1},2,{"id":3}]})"));
        QCOMPARE(listed.versions.size(), 2);
        QCOMPARE(listed.limit, 2);
        // A limit that is given wins over the count, here 10 with an empty list.
        QCOMPARE(company::readDesignerHistory(docObject(R"({"versions":[],"limit":10})")).limit, 10);
        // The profit report is the one kind tested here that comes as a workbook, and its name is
        // written with a hyphen. The other kinds are PDFs whose name keeps the underscore of the
        // kind, as in sample-credit_note.pdf. The name and the MIME type below must agree on this
        // split.
        QCOMPARE(company::documentPreviewFileName("pnl_report"), QStringLiteral("sample-pnl-report.xlsx"));
        QCOMPARE(company::documentPreviewFileName("credit_note"), QStringLiteral("sample-credit_note.pdf"));
        QCOMPARE(company::documentPreviewMimeType("pnl_report"),
                 QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
        QCOMPARE(company::documentPreviewMimeType("receipt"), QStringLiteral("application/pdf"));
    }
};

QV_TEST_CLASS(DocumentDesignTest)

class DocumentDesignerTest : public QObject {
    Q_OBJECT
    using S = company::DocumentDesignerScreen;

private Q_SLOTS:
    // With no token the screen sends nothing and keeps loading; the save and history buttons are
    // there but disabled.
    void withoutATokenTheRingStays()
    {
        DocumentRig r;
        r.start(QSize(1280, 800), false);
        // A request that must not happen cannot be waited for, so events run for a while before
        // the requests are counted.
        pump(50);
        QVERIFY(r.screen->state().loading());
        QCOMPARE(r.backend().countOf(kDocDesignPath), 0);
        QVERIFY(!r.button(S::kSave)->isEnabled());
        QVERIFY(!r.button(S::kHistory)->isEnabled());
    }

    // After a failed load there is no design to edit, so the settings, the preview buttons, saving
    // and publishing are all withheld; otherwise an empty design could overwrite the stored draft.
    // The history does not depend on the loaded design and stays available.
    void failedLoadOffersNothingToSend()
    {
        DocumentRig r;
        r.start(QSize(1280, 800), true, 500, R"({"detail":"boom"})");
        QVERIFY(isShown(r.screen, S::kError));
        QVERIFY(!isShown(r.screen, S::kSettings));
        QVERIFY(!isShown(r.screen, QStringLiteral("doc_design_preview_invoice")));
        QVERIFY(r.button(S::kHistory)->isEnabled());
        QVERIFY(!r.button(S::kSave)->isEnabled());
        QVERIFY(!r.button(S::kPublish)->isEnabled());
    }

    // Keys the application does not read, at every depth, go back unchanged and in their order.
    void editAndSaveKeepsUnknownKeys()
    {
        DocumentRig r;
        r.start();
        QVERIFY(r.screen->state().hasUnpublishedChanges());
        QCOMPARE(r.screen->state().textLanguage(), QStringLiteral("en"));
        // The edits up to the typed blank are the ones kSavedBody holds: template, logo size,
        // signature flag and a removed text. A change to one of them has to be made in both
        // places.
        r.choose(S::kTemplate, "classic");
        r.choose(S::kLogoSize, "large");
        click(require<QWidget>(r.screen, QStringLiteral("doc_design_show_signature")));
        auto *thanks = require<QLineEdit>(r.screen, QStringLiteral("doc_design_text_thanks_en"));
        // The whole text is selected first so that the blank replaces it instead of being added at
        // its end. A blank text removes the key, which is why the English object in kSavedBody
        // holds only x_text.
        thanks->selectAll();
        QTest::keyClicks(thanks, QStringLiteral(" "));
        // The options' limit holds the box.
        QCOMPARE(require<QLineEdit>(r.screen, QStringLiteral("doc_design_text_invoice_title_en"))->maxLength(), 12);
        r.backend().onJson("PUT", kDocDraftPath, 200, FakeBackend::fixture(QStringLiteral("company/document_design_saved.json")));
        click(r.button(S::kSave));
        QVERIFY(r.backend().waitForRequest(kDocDraftPath));
        const RecordedRequest put = r.backend().requestsTo(kDocDraftPath).first();
        QCOMPARE(put.method, QByteArray("PUT"));
        QCOMPARE(put.header("Content-Type"), QByteArray("application/json"));
        // Decoding and encoding the literal gives it the encoder's own spacing. The bodies are
        // then compared byte for byte, so a key that is lost, added or moved fails the test.
        const QByteArray expected = json::encode(json::decode(kSavedBody));
        QCOMPARE(put.body, expected);
        QTRY_COMPARE(r.messages().size(), 1);
        QCOMPARE(r.messages().first(), QStringLiteral("Draft saved. Members still see the published design."));
        QVERIFY(!r.screen->state().hasUnpublishedChanges());
        QCOMPARE(company::documentTemplate(r.screen->state().design().document), QStringLiteral("classic"));
    }

    void publishAsksFirst_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("cancelled") << false;
        QTest::newRow("confirmed") << true;
    }
    // The publish button opens a confirmation, and the request is sent only once that is accepted.
    void publishAsksFirst()
    {
        QFETCH(bool, confirm);
        DocumentRig r;
        r.start();
        r.backend().onJson("POST", kDocPublishPath, 200, FakeBackend::fixture(QStringLiteral("company/document_design_saved.json")));
        click(r.button(S::kPublish));
        r.answer(confirm);
        if (!confirm) {
            // Time for a request to go out despite the cancelled dialog, so that a count of zero
            // means something.
            pump(50);
            QCOMPARE(r.backend().countOf(kDocPublishPath), 0);
            return;
        }
        QVERIFY(r.backend().waitForRequest(kDocPublishPath));
        QTRY_COMPARE(r.messages().size(), 1);
        QCOMPARE(r.messages().first(), QStringLiteral("Published. New documents use this design."));
    }

    void languagesKeepTheirTexts()
    {
        l10n::CurrentCatalogue::instance().setLocale(u"ms");
        // Runs on each way out, including the early return of a failed check. It is declared
        // before the rig and so runs after the rig is gone: the language does not change under an
        // open screen.
        const auto english = qScopeGuard([] { l10n::CurrentCatalogue::instance().setLocale(u"en"); });
        DocumentRig r;
        r.start();
        // English at opening, whatever the application's language.
        QCOMPARE(r.screen->state().textLanguage(), QStringLiteral("en"));
        // Finding the English box is the check; the box itself is not used.
        auto *note = require<QWidget>(r.screen, QStringLiteral("doc_design_text_thanks_en"));
        Q_UNUSED(note);
        r.chooseLanguage("ms");
        QCOMPARE(require<QLineEdit>(r.screen, QStringLiteral("doc_design_text_invoice_title_ms"))->text(), QStringLiteral("Bil"));
        // The box of the former language may live on for a moment after the switch, so the test
        // waits for it to go.
        QTRY_VERIFY(!findOrNull<QWidget>(r.screen, QStringLiteral("doc_design_text_thanks_en")));
        auto *thanks = require<QLineEdit>(r.screen, QStringLiteral("doc_design_text_thanks_ms"));
        // The typed text must land under "ms" and leave "en" alone. Both are read from the
        // screen's design, which holds all languages while the form shows one.
        QTest::keyClicks(thanks, QStringLiteral("Terima kasih"));
        QCOMPARE(company::documentText(r.screen->state().design().document, "ms", "thanks"), QStringLiteral("Terima kasih"));
        QCOMPARE(company::documentText(r.screen->state().design().document, "en", "thanks"), QStringLiteral("Thanks!"));
        // The preview follows the language of the texts being edited, not that of the application.
        QCOMPARE(r.screen->preview()->language(), QStringLiteral("ms"));
        r.chooseLanguage("en");
        QCOMPARE(require<QLineEdit>(r.screen, QStringLiteral("doc_design_text_thanks_en"))->text(), QStringLiteral("Thanks!"));
    }

    // A design with texts of its own (longer than the few bytes a JSON text keeps inline) opens
    // with them; a draft saved with texts in two languages comes back, and the designer opens
    // again with both. The text readers once kept a pointer into a copy of the section they had
    // already dropped, and read freed memory here.
    void ownTextsSurviveSaveAndReopen()
    {
        // Shared by the two handlers below and the test: what the PUT handler writes, the next GET
        // answers with.
        const auto stored = std::make_shared<QByteArray>(FakeBackend::fixture(QStringLiteral("company/document_design_texts.json")));
        DocumentRig r;
        r.start(QSize(1280, 800), true, 200, *stored);
        // The fake keeps the saved draft and answers with it, as the backend does.
        r.backend().onHandler("GET", kDocDesignPath, [stored](const RecordedRequest &) { return FakeResponse::json(200, *stored); });
        // Takes the design out of the request and puts it into the reply as the draft. The rest of
        // the stored reply, such as its options, is kept, since the screen reads it again when it
        // reopens.
        r.backend().onHandler("PUT", kDocDraftPath, [stored](const RecordedRequest &request) {
            const json::Value body = json::decode(request.body);
            json::Object reply = json::decode(*stored).as_object();
            reply["draft"] = body.as_object().at("design");
            *stored = json::encode(json::Value(std::move(reply)));
            return FakeResponse::json(200, *stored);
        });
        // Looks for a one-line box first and falls back to the multi-line one, which the footer
        // note uses. It goes through r.screen at each call, so it also works with the screen
        // opened later.
        const auto text = [&r](const QString &key) {
            if (auto *line = findOrNull<QLineEdit>(r.screen, QStringLiteral("doc_design_text_") + key))
                return line->text();
            return require<QPlainTextEdit>(r.screen, QStringLiteral("doc_design_text_") + key)->toPlainText();
        };
        QCOMPARE(text("thanks_en"), QStringLiteral("Thank you for trading with Acme"));
        QCOMPARE(text("footer_note_en"), QStringLiteral("Bank: Maybank 5140 1234 5678\nPayment within 14 days"));
        // The title is upper-cased for the preview only; the stored text keeps its own case, as
        // the last check of this test shows.
        QCOMPARE(company::documentPreviewTitle(r.screen->preview()->design(), "en"), QStringLiteral("TAX INVOICE FOR SERVICES RENDERED"));
        QCOMPARE(company::documentColor(r.screen->state().design().document, "accent"), QColor("#0B5394"));

        r.chooseLanguage("zh_Hant");
        // Typed through the input method, as Chinese text is.
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("感謝您與我們交易，歡迎再次光臨"));
        // sendEvent() delivers the event before it returns, so the design can be checked on the
        // next line without waiting.
        QApplication::sendEvent(require<QLineEdit>(r.screen, QStringLiteral("doc_design_text_thanks_zh_Hant")), &typed);
        QCOMPARE(company::documentText(r.screen->state().design().document, "zh_Hant", "thanks"), QStringLiteral("感謝您與我們交易，歡迎再次光臨"));
        click(r.button(S::kSave));
        QTRY_COMPARE(r.messages().size(), 1);
        QCOMPARE(r.messages().first(), QStringLiteral("Draft saved. Members still see the published design."));
        QCOMPARE(r.backend().countOf(kDocDraftPath), 1);
        // Read again after the save, when the reply has come back, to show that the form still
        // holds the typed text.
        QCOMPARE(text("thanks_zh_Hant"), QStringLiteral("感謝您與我們交易，歡迎再次光臨"));

        // Opened again: both languages' texts are read from the saved draft.
        const QPointer<S> first = r.screen;
        r.navigator->pop();
        // The QPointer becomes null when the screen is really destroyed. Only then is the new one
        // opened, so nothing below can be answered by the old screen.
        QTRY_VERIFY(!first);
        r.screen = r.open(new S({r.session(), r.client()}), QStringLiteral("documents"));
        QTRY_VERIFY(r.screen->state().loaded());
        // One request from the first opening and one from the second: the texts below come from
        // the backend and not from anything the first screen left behind.
        QCOMPARE(r.backend().countOf(kDocDesignPath), 2);
        QCOMPARE(text("thanks_en"), QStringLiteral("Thank you for trading with Acme"));
        r.chooseLanguage("zh_Hant");
        QCOMPARE(text("thanks_zh_Hant"), QStringLiteral("感謝您與我們交易，歡迎再次光臨"));
        QCOMPARE(company::documentText(r.screen->state().design().document, "en", "invoice_title"), QStringLiteral("Tax invoice for services rendered"));
    }

    // "Preview as PDF": the unsaved design and the text language go out; the reply's bytes are
    // saved exactly, a cancelled dialog saves and shows nothing, failures show their message.
    void previewAsPdf_data()
    {
        QTest::addColumn<QString>("kind");
        // The backend's status. It is 200 for a cancelled dialog and for a failed write too, since
        // in both the backend has answered properly and the trouble comes on this side.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome");  // saved, cancelled, write fails, request fails
        QTest::newRow("invoice saved") << "invoice" << 200 << "saved";
        QTest::newRow("workbook saved") << "pnl_report" << 200 << "saved";
        QTest::newRow("cancelled") << "receipt" << 200 << "cancelled";
        QTest::newRow("write fails") << "credit_note" << 200 << "write fails";
        QTest::newRow("request fails") << "invoice" << 500 << "request fails";
    }
    // One click on a preview button is followed through the request, the file dialog and the
    // write. The checks on the request are the same for all rows; what should be on the disk and
    // in the messages depends on the outcome.
    void previewAsPdf()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QString, outcome);
        DocumentRig r;
        r.start();
        r.chooseLanguage("zh");
        // Chosen but not saved: finding LETTER in the posted design proves that the preview uses
        // the form's present state and not the stored draft.
        r.choose(S::kPaper, "LETTER");
        // The length is given because the data holds a NUL, where a QByteArray made from the bare
        // literal would end: 8 characters, 3 special bytes and 7 more characters make 18. Such
        // bytes also reveal any treatment of the reply as text.
        const QByteArray bytes("%PDF-1.7\x00\x01\xff sample", 18);
        r.backend().on("POST", kDocPreviewPath, FakeResponse::text(status, status == 200 ? bytes : QByteArray(R"({"detail":"no"})"),
                                                                    status == 200 ? "application/pdf" : "application/json"));
        const QString target = r.dir.filePath(QStringLiteral("chosen.pdf"));
        if (outcome == u"write fails") {
            // A folder where the file should go: the write fails and the folder stays.
            QVERIFY(QDir().mkpath(target));
        }
        // The fake dialog hands out the queued answers. With nothing queued it acts as a dialog
        // the user cancelled.
        if (outcome != u"cancelled")
            r.f->doubles.fileDialogs->answers.push_back(target);
        click(require<QWidget>(r.screen, QStringLiteral("doc_design_preview_") + kind));
        QVERIFY(r.backend().waitForRequest(kDocPreviewPath));
        const RecordedRequest post = r.backend().requestsTo(kDocPreviewPath).first();
        QCOMPARE(post.query.queryItemValue(QStringLiteral("locale")), QStringLiteral("zh"));
        // The time zone is sent when the session has one, so its absence is accepted only for a
        // session without.
        QVERIFY(post.query.hasQueryItem(QStringLiteral("timezone")) || r.session().timezone().isEmpty());
        const json::Object body = json::decode(post.body).as_object();
        QCOMPARE(json::compactText(json::find(body, "kind")), kind);
        QCOMPARE(company::documentPaper(*json::object(json::find(body, "design"))), QStringLiteral("LETTER"));
        // The screen stays busy until the whole preview is dealt with, so the file is looked at
        // only after that.
        QTRY_VERIFY(!r.screen->state().busy());
        if (outcome == u"saved") {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Compared with the exact bytes sent, for the workbook as well: the contents are not
            // looked into, just written.
            QCOMPARE(file.readAll(), bytes);
            QVERIFY(r.messages().isEmpty());
        } else if (outcome == u"cancelled") {
            // Gives a late write or message time to appear before their absence is checked.
            pump(50);
            QVERIFY(!QFile::exists(target));
            QVERIFY(r.messages().isEmpty());
        } else {
            QTRY_COMPARE(r.messages().size(), 1);
            QVERIFY(!r.messages().first().isEmpty());
            // The failed write must not have removed the folder or put a file in its place.
            if (outcome == u"write fails")
                QVERIFY(QFileInfo(target).isDir());
        }
    }

    void historyAndRestore()
    {
        DocumentRig r;
        r.start();
        r.backend().onJson("GET", kDocHistoryPath, 200, FakeBackend::fixture(QStringLiteral("company/document_design_history.json")));
        // Versions carry both a number and an id. The button and the message use the number, here
        // 2, while the request uses the id, here 37; mixing them up would ask for a path that is
        // not registered.
        r.backend().onJson("POST", kDocHistoryPath + QStringLiteral("/37/restore"), 200,
                           FakeBackend::fixture(QStringLiteral("company/document_design_saved.json")));
        click(r.button(S::kHistory));
        // The list appears once the reply has arrived, so it is waited for.
        QTRY_VERIFY(findOrNull<QWidget>(r.window(), QString::fromLatin1(S::kHistoryList)));
        // The history request does not make the screen busy.
        QVERIFY(!r.screen->state().busy());
        QVERIFY(r.backend().requestsTo(kDocHistoryPath).first().query.isEmpty());
        QVERIFY(r.backend().requestsTo(kDocHistoryPath).first().header("Content-Type") == "application/json");
        QVERIFY(findOrNull<QWidget>(r.window(), QStringLiteral("doc_design_version_3")));
        pump(50);
        saveScreenshot(r.window(), QStringLiteral("document_history"));
        click(require<QWidget>(r.window(), QStringLiteral("doc_design_load_2")));
        // Loading a version replaces the draft, so it is confirmed first, in the same way as
        // publishing.
        r.answer(true);
        QVERIFY(r.backend().waitForRequest(kDocHistoryPath + QStringLiteral("/37/restore")));
        QTRY_COMPARE(r.messages().size(), 1);
        QCOMPARE(r.messages().first(), QStringLiteral("Version 2 is in the draft. Check the preview, then publish."));
    }

    // With no versions the dialog still opens and explains itself instead of staying away.
    void emptyHistory()
    {
        DocumentRig r;
        r.start();
        // The 5 must turn up in the sentence checked below, which shows that the limit of the
        // reply is used and not a fixed number.
        r.backend().onJson("GET", kDocHistoryPath, 200, R"({"versions":[],"limit":5})");
        click(r.button(S::kHistory));
        QTRY_VERIFY(findOrNull<QWidget>(r.window(), QString::fromLatin1(S::kHistoryList)));
        QStringList texts;
        // Labels that exist but are hidden are left out, as a hidden explanation would not help
        // the user.
        for (QLabel *label : r.window()->findChildren<QLabel *>())
            if (label->isVisible())
                texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Nothing has been published yet.")));
        QVERIFY(texts.contains(QStringLiteral(
            "The last 5 published versions are kept. Loading one puts it in the draft; it goes live only when you publish.")));
    }

    void widths_data()
    {
        // The rows sit on both sides of two borders: from 720 px the actions move to the title
        // bar, and from 1000 px the preview stands beside the settings. Moving a border means
        // moving its pair of rows.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("topBar");
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("unsaved");
        QTest::newRow("719") << 719 << false << false << false;
        QTest::newRow("720") << 720 << true << false << false;
        QTest::newRow("999") << 999 << true << false << false;
        QTest::newRow("1000") << 1000 << true << true << false;
        // With unsaved changes their label takes room: the actions stay in the title bar only
        // while the whole title still fits beside them.
        QTest::newRow("800 unsaved: at the bottom") << 800 << false << false << true;
        QTest::newRow("1000 unsaved") << 1000 << true << true << true;
    }
    void widths()
    {
        QFETCH(int, width);
        QFETCH(bool, topBar);
        QFETCH(bool, beside);
        QFETCH(bool, unsaved);
        DocumentRig r;
        QByteArray reply = FakeBackend::fixture(QStringLiteral("company/document_design.json"));
        // Replaces the exact spelling in the fixture, including the blank after the colon. Should
        // the fixture be written differently, nothing is replaced and the check of
        // hasUnpublishedChanges() below fails at once.
        if (!unsaved)
            reply.replace("\"has_unpublished_changes\": true", "\"has_unpublished_changes\": false");
        r.start(QSize(width, 800), true, 200, reply);
        QCOMPARE(r.screen->state().hasUnpublishedChanges(), unsaved);
        // The layout depends on the screen's real width, so the checks wait until it has been
        // reached.
        QTRY_COMPARE(r.screen->width(), width);
        QCOMPARE(r.screen->actionsInTopBar(), topBar);
        // The actions are in one place or the other, so the bottom bar shows exactly when the
        // title bar does not hold them.
        QCOMPARE(isShown(r.screen, QString::fromLatin1(S::kBottomBar)), !topBar);
        QCOMPARE(r.screen->previewBeside(), beside);
        QCOMPARE(isShown(r.screen, QString::fromLatin1(S::kPreviewArea)), beside);
        // Whatever the width, the settings stay visible; it is the preview that gives way.
        QVERIFY(isShown(r.screen, QStringLiteral("doc_design_paper")));
    }

    // With unsaved changes the title bar holds the label too: the whole title still shows, in
    // every language (it was cut to "Docum" at 800 px); History and Reset are icon buttons.
    void titleFits_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        // Three widths and three languages give nine rows, named like "800_ms".
        for (int width : {1280, 800, 720})
            for (const char *language : {"en", "ms", "zh"})
                QTest::addRow("%d_%s", width, language) << width << QString::fromLatin1(language);
    }
    void titleFits()
    {
        QFETCH(int, width);
        QFETCH(QString, language);
        // Set before the rig is built, so that the screen is laid out in this language from the
        // start.
        l10n::CurrentCatalogue::instance().setLocale(language);
        const auto english = qScopeGuard([] { l10n::CurrentCatalogue::instance().setLocale(u"en"); });
        DocumentRig r;
        r.start(QSize(width, 800));
        QTRY_COMPARE(r.screen->width(), width);
        // The fixture must have unpublished changes, or the label that takes room from the title
        // would be missing and the test would prove little.
        QVERIFY(r.screen->state().hasUnpublishedChanges());
        pump(20);
        saveScreenshot(r.window(), QStringLiteral("document_designer_title_%1_%2").arg(width).arg(language));
        auto *title = require<QLabel>(r.screen, S::kTitle);
        QCOMPARE(title->text(), l10n::catalogueOf(r.screen).documentDesigner());
        // A label that is cut off still returns its full text(), so the check above cannot notice
        // it. The text's width in pixels is therefore compared with the room inside the label, and
        // a failure prints both numbers.
        QVERIFY2(title->fontMetrics().horizontalAdvance(title->text()) <= title->contentsRect().width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(title->fontMetrics().horizontalAdvance(title->text())).arg(title->contentsRect().width())));
        // At 1280 px there is room for everything, so the title bar is demanded. At the smaller
        // widths either place is accepted, as the title's length differs by language.
        if (width == 1280)
            QVERIFY(r.screen->actionsInTopBar());
        if (r.screen->actionsInTopBar()) {
            QPushButton *history = r.button(S::kHistory);
            // An icon button without text needs its tooltip to say what it does, so the two are
            // checked together.
            QVERIFY(history && history->text().isEmpty());
            QCOMPARE(history->toolTip(), l10n::catalogueOf(r.screen).authDesignHistory());
        }
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        // Two widths, each in light and dark, give four rows.
        for (int width : {1280, 800})
            for (bool dark : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(width).arg(dark ? "dark" : "light"))) << width << dark;
    }
    // Saves pictures for looking at and compares nothing itself.
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        useBasicTheme(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // Declared before the rig, so the light theme comes back after the window is gone, also
        // when a check fails.
        const auto light = qScopeGuard([] { useBasicTheme(ui::ThemeMode::Light); });
        DocumentRig r;
        r.start(QSize(width, 900));
        pump(50);
        saveScreenshot(r.window(), QStringLiteral("document_designer_%1_%2").arg(width).arg(dark ? "dark" : "light"));
    }
};

QV_TEST_CLASS(DocumentDesignerTest)

class DocumentPreviewTest : public QObject {
    Q_OBJECT

    static QImage paint(company::ApproximateDocumentPreview &preview, const json::Object &design, const QString &language = "en")
    {
        // The design comes first because its paper decides the height: heightForWidth() would
        // otherwise answer for the former design.
        preview.setDesign(design, language);
        preview.resize(460, preview.heightForWidth(460));
        QImage image(preview.size(), QImage::Format_ARGB32_Premultiplied);
        // Starts transparent, so a pixel the preview did not paint differs from the white of the
        // sheet and cannot pass for it.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        preview.render(&painter);
        return image;
    }

private Q_SLOTS:
    // Tells the templates apart by single pixels of the painted sheet. One preview is reused
    // throughout, so its rectangles belong to the design painted last and are read right after
    // that painting.
    void templates()
    {
        useBasicTheme();
        company::ApproximateDocumentPreview preview;
        // Classic: a 6 px bar of the accent across the top.
        const QImage classic = paint(preview, docObject("{\"colors\":{\"accent\":\"#0B5394\"}}"));
        const QRectF sheet = preview.sheetRect();
        const int x = int(sheet.center().x());
        // Rows 0 to 5 of the sheet belong to the bar: row 3 lies in its middle, and row 6, checked
        // next, is the first below it.
        QCOMPARE(classic.pixelColor(x, int(sheet.top()) + 3), QColor("#0B5394"));
        QCOMPARE(classic.pixelColor(x, int(sheet.top()) + 6), QColor(Qt::white));
        // A design without flags has neither block, and the preview reports an empty rectangle for
        // each.
        QVERIFY(preview.signatureRect().isEmpty());
        QVERIFY(preview.stampRect().isEmpty());
        // Modern: the header lies on a band of the accent.
        const QImage modern = paint(preview, docObject("{\"template\":\"modern\",\"colors\":{\"accent\":\"#2E7D32\"}}"));
        // Row 10 lies below the 6 px bar of the classic template, so the accent here can only come
        // from the taller band.
        QCOMPARE(modern.pixelColor(int(sheet.left()) + 4, int(sheet.top()) + 10), QColor("#2E7D32"));
        // Minimal: no bar.
        const QImage minimal = paint(preview, docObject("{\"template\":\"minimal\",\"colors\":{\"accent\":\"#2E7D32\"}}"));
        // The same point that carried the accent in the classic template. The sheet's rectangle
        // can be used again because the paper and the width are the same.
        QCOMPARE(minimal.pixelColor(x, int(sheet.top()) + 3), QColor(Qt::white));
        // The stamp and the signature block when their flags are on.
        const QImage flagged = paint(preview, docObject("{\"show\":{\"stamp\":true,\"signature\":true},\"colors\":{\"text\":\"#123456\"}}"));
        const QRectF stamp = preview.stampRect();
        QVERIFY(!stamp.isEmpty());
        // Two pixels in from the corner, clear of the stamp's outer edge.
        QCOMPARE(flagged.pixelColor(int(stamp.left()) + 2, int(stamp.top()) + 2), QColor(company::kDocumentStampColor));
        const QRectF signature = preview.signatureRect();
        QVERIFY(!signature.isEmpty());
        QCOMPARE(signature.width(), 90.0);
        // The signature line runs along the top of its block and takes the design's text colour,
        // not the accent.
        QCOMPARE(flagged.pixelColor(int(signature.center().x()), int(signature.top())), QColor("#123456"));
        // Letter is wider for its height than A4.
        paint(preview, docObject(R"({"paper":"LETTER"})"));
        // Height divided by width is about 1.41 for A4 (297 / 210) and 1.29 for Letter (11 / 8.5).
        // The rectangle kept from the classic painting is the A4 one, as A4 is the default paper.
        QVERIFY(preview.sheetRect().height() / preview.sheetRect().width() < sheet.height() / sheet.width());
    }

    void texts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("total");
        QTest::newRow("zh unchanged") << "zh" << "发票" << "总计";
        QTest::newRow("ms upper case") << "ms" << "INVOIS" << "Jumlah keseluruhan";
        QTest::newRow("zh_Hant") << "zh_Hant" << "發票" << "總計";
        // An unknown language falls back to the English words, but its title is not upper-cased:
        // "Invoice", where English gives capitals.
        QTest::newRow("a fifth language") << "fr" << "Invoice" << "Total";
    }
    void texts()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, total);
        // An empty design has no title of its own, so the built-in one for the language is used.
        // The upper case applies to titles: the Malay total below keeps its small letters.
        QCOMPARE(company::documentPreviewTitle(json::Object(), language), title);
        QCOMPARE(company::documentSampleText(language, "total"), total);
        // The design's own title, upper-cased only in English and Malay; none for an unknown language.
        const json::Object design = docObject(R"({"text":{"en":{"invoice_title":"Tax invoice"},"fr":{"invoice_title":"Facture"}}})");
        // The design does hold a French title, "Facture", and it must be passed over.
        if (language == u"fr")
            QCOMPARE(company::documentPreviewTitle(design, language), QStringLiteral("Invoice"));
        QCOMPARE(company::documentPreviewTitle(design, "en"), QStringLiteral("TAX INVOICE"));
    }

    // A note takes at most three lines. Four lines are cut to three and the last ends with an
    // ellipsis; exactly three come back unchanged, without one; a blank note gives no lines at
    // all.
    void noteLines()
    {
        const QFont font = company::documentPreviewFont("noto_sans", 7, false);
        const QStringList four = company::documentNoteLines("Bank: Maybank\nAccount 1234\nSwift MBBEMYKL\nTerms: 14 days", font, 400);
        QCOMPARE(four.size(), 3);
        QVERIFY(four.last().endsWith(QChar(0x2026)));
        const QStringList three = company::documentNoteLines("One\nTwo\nThree", font, 400);
        QCOMPARE(three, (QStringList{"One", "Two", "Three"}));
        QVERIFY(company::documentNoteLines("   ", font, 400).isEmpty());
        QVERIFY(company::documentPreviewFont("noto_serif", 7, false).styleHint() == QFont::Serif);
    }

    void screenshots()
    {
        useBasicTheme();
        // Read as UTF-8 because the Chinese footer is not plain ASCII.
        const QString full = QString::fromUtf8(kPreviewDesign);
        // Template, logo position, language and picture name. Together the rows show each template
        // and each logo position at least once, and one Chinese document.
        const QList<std::tuple<QString, QString, QString, QString>> shots{
            {"classic", "left", "en", "document_preview_classic"},
            {"modern", "center", "en", "document_preview_modern"},
            {"minimal", "right", "en", "document_preview_minimal"},
            {"modern", "left", "zh_Hant", "document_preview_zh_Hant"}};
        for (const auto &[templ, position, language, name] : shots) {
            company::ApproximateDocumentPreview preview;
            // Both values are given to one arg() call, so %1 and %2 are replaced in a single pass
            // and text put in for the first is not searched for the second. Decoding comes
            // afterwards, as the markers sit inside JSON strings.
            preview.setDesign(json::decode(full.arg(templ, position).toUtf8()).as_object(), language);
            preview.resize(460, preview.heightForWidth(460));
            saveScreenshot(&preview, name);
        }
    }
};

QV_TEST_CLASS(DocumentPreviewTest)
#include "document_designer_test.moc"
