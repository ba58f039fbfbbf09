// The Price/OI thresholds against the loopback backend: the value texts, the check on Save and the
// input filter as tables; the first load (with and without a token, a failed or empty reply), the
// fields and lines of each timeframe, the recorded bodies of Save and Reset, a refused save, a
// page closed during a save, the read-only form, and the screenshots.
#include "support/admin_page_rig.h"
#include "support/test_registry.h"

#include "analytics/price_oi/price_oi_thresholds_page.h"
#include "analytics/price_oi/price_oi_thresholds_rules.h"
#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "ui/async.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/form_field.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace analytics;
using namespace testsupport;

namespace {

// GET and PUT share this one path, so the backend's list of requests to it mixes loads with saves,
// and anything that counts or reads saves has to filter by method.
const QString kThresholdsPath = QStringLiteral("/settings/price-oi/thresholds");

QByteArray thresholdsFixture() { return FakeBackend::fixture(QStringLiteral("analytics/price_oi_thresholds.json")); }

// Decodes the fixture anew on each call, so one test's edits can't reach another. The fixture's
// root has to be a JSON object, and `change` edits it before it is encoded again.
QByteArray withChanges(const std::function<void(json::Object &)> &change)
{
    json::Object reply = json::decode(thresholdsFixture()).as_object();
    change(reply);
    return json::encode(reply);
}

// Finds a field by the key the page gives it. An empty `timeframe` names the row that came without
// one. Tests call this again after a reply instead of keeping the pointer, because a reply can
// rebuild the form.
QLineEdit *input(QWidget *page, const char *timeframe, bool price)
{
    return require<QLineEdit>(page, PriceOiThresholdsScreen::fieldKey(QString::fromUtf8(timeframe), price));
}

// Climbs from the field to the nearest FormField around it, which holds the error text. Gives
// nullptr when there is none; the callers use the result at once, so the input has to sit in a
// FormField.
ui::FormField *fieldOf(QLineEdit *input)
{
    for (QWidget *w = input->parentWidget(); w; w = w->parentWidget())
        if (auto *field = qobject_cast<ui::FormField *>(w))
            return field;
    return nullptr;
}

} // namespace

// Qt Test runs init and cleanup around each data row, so every row has its own rig, backend and
// request log, and no count carries over from one row to the next.
class PriceOiThresholdsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AdminPageRig> rig;

    // Returns whatever catalogue is current, which is English only while the locale is "en". The
    // messages compared here rely on cleanup putting that locale back after the "ms" rows.
    const l10n::AppLocalizations &en() const { return l10n::CurrentCatalogue::instance().catalogue(); }

    // The time zone is put in the session before the page is made, since the first request carries
    // it; an empty one leaves the `timezone` item out of the query. The page is returned without
    // waiting for its load, and popping the navigator destroys it.
    PriceOiThresholdsScreen *open(const QString &timezone = QStringLiteral("Asia/Kuala_Lumpur"))
    {
        auth::SessionProfile profile = rig->f->context->session.profile();
        profile.timezone = timezone;
        rig->f->context->session.setProfile(profile);
        auto *page = new PriceOiThresholdsScreen(rig->f->context->session, rig->f->context->backend);
        rig->push(page);
        return page;
    }
    // The reply is registered before the page opens, so the first request already finds its
    // answer. A load that takes over 10 s only gives a warning, and the page comes back still
    // loading for the caller's own checks to catch.
    PriceOiThresholdsScreen *openLoaded(const QByteArray &body = thresholdsFixture())
    {
        rig->backend().onJson("GET", kThresholdsPath, 200, body);
        PriceOiThresholdsScreen *page = open();
        if (!QTest::qWaitFor([page] { return !page->loading(); }, 10000))
            qWarning("the thresholds did not load");
        pump(20);  // the rebuilt form shows
        return page;
    }
    // Walks the log from its end, so after a Save and a Reset it gives the Reset's body. Without
    // any PUT it gives JSON null, which never equals the object a test expects.
    json::Value lastPutBody() const
    {
        const auto requests = rig->backend().requestsTo(kThresholdsPath);
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->method == "PUT")
                return json::decode(it->body);
        return json::Value(nullptr);
    }
    // Counts saves alone: after one load and one Save the log holds two requests, but this gives
    // 1.
    int putCount() const
    {
        int n = 0;
        for (const RecordedRequest &r : rig->backend().requestsTo(kThresholdsPath))
            n += r.method == "PUT" ? 1 : 0;
        return n;
    }

private slots:
    // Theme and mode are set before the rig builds its window, so the first paint is already
    // light. The fixed size keeps the screenshots comparable.
    void init()
    {
        settings::applyAppThemes();
        ui::theme().setMode(ui::ThemeMode::Light);
        rig = std::make_unique<AdminPageRig>();
        rig->f->window->resize(900, 1000);
    }
    // The rig goes first, so that nothing it holds is still alive when the mode and the locale
    // change. The locale goes back to English for whatever runs next.
    void cleanup()
    {
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Dark);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    void valueTexts_data()
    {
        // The values are raw JSON, so a row can tell the number 0.25 from a text such as "0.0100";
        // both forms have to give a trimmed text.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("quarter") << QByteArray("0.25") << "0.25";
        QTest::newRow("one") << QByteArray("1") << "1";
        QTest::newRow("padded text") << QByteArray("\"0.0100\"") << "0.01";
        QTest::newRow("text of four decimals") << QByteArray("\"0.3000\"") << "0.3";
        QTest::newRow("twelve and a half") << QByteArray("12.5") << "12.5";
        QTest::newRow("a tenth") << QByteArray("0.1") << "0.1";
        // Four decimals are kept, and the fifth digit here is a 5: rounding away from zero gives
        // 0.0013, where rounding to the even digit would give 0.0012.
        QTest::newRow("tie rounds away") << QByteArray("0.00125") << "0.0013";
        // Rounds to 0.0000, and trimming takes the zeros and the point, leaving "0" and not "0."
        // or an empty text.
        QTest::newRow("below the fourth decimal") << QByteArray("0.00004") << "0";
        QTest::newRow("not a number") << QByteArray("\"abc\"") << "-";
        // A boolean is not read as 1 or 0; it gets the same dash as text that is not a number.
        QTest::newRow("boolean") << QByteArray("true") << "-";
        QTest::newRow("null") << QByteArray("null") << "-";
    }
    void valueTexts()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        const json::Value parsed = json::decode(value);
        QCOMPARE(formatThresholdPct(&parsed), text);
        // A null pointer stands for an absent member and gives the same dash as a JSON null, so
        // callers can hand on a lookup that found nothing.
        QCOMPARE(formatThresholdPct(nullptr), QStringLiteral("-"));
    }

    // Inclusive at both ends; 0.01 and 5 without a range in the reply.
    void validation_data()
    {
        // Each row is a typed text, a reply that may carry its own range, and the message
        // expected; an empty message means the text is accepted.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        const QString defaults = QStringLiteral("Enter a value between 0.01% and 5%");
        QTest::newRow("0.005") << "0.005" << QByteArray("{}") << defaults;
        // One step of the fourth decimal above 5, the smallest excess a field can hold, is already
        // refused.
        QTest::newRow("5.0001") << "5.0001" << QByteArray("{}") << defaults;
        QTest::newRow("lowest") << "0.01" << QByteArray("{}") << QString();
        QTest::newRow("highest") << "5" << QByteArray("{}") << QString();
        // An empty field is an error like any other and does not mean "leave this threshold as it
        // is".
        QTest::newRow("empty") << "" << QByteArray("{}") << defaults;
        QTest::newRow("letters") << "abc" << QByteArray("{}") << defaults;
        // Each end falls back by itself: "x" is no number, so the lower end stays 0.01, while 2.25
        // is taken as the upper end. 2.5 is then too high, and the message names the mixed range.
        QTest::newRow("reply's range") << "2.5" << QByteArray(R"({"min_pct": "x", "max_pct": 2.25})")
                                       << QStringLiteral("Enter a value between 0.01% and 2.25%");
        // Only the lower end is sent, so the range is 0.05 to 5 and the text equal to the new end
        // passes.
        QTest::newRow("reply's lower end") << "0.05" << QByteArray(R"({"min_pct": 0.05})") << QString();
    }
    void validation()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        const PriceOiThresholds parsed = readPriceOiThresholds(json::decode(reply).as_object());
        // The check gives no value for an accepted text; that becomes an empty string here, so
        // accepted and refused rows share one comparison.
        QCOMPARE(validateThreshold(text, &parsed, en()).value_or(QString()), message);
    }

    // The reply's null and type rules: each row as "timeframe sent defaults-sent changed guidance".
    void readRules_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("read");
        // The text "true" is not the boolean true, so editing stays off, and an object in place of
        // the list gives no rows instead of one.
        QTest::newRow("can_edit only true, timeframes a list only")
            << QByteArray(R"({"can_edit": "true", "timeframes": {"timeframe": "5m"}})") << "edit=0 rows=";
        // The entry 1 is skipped. The number 15 is read as the text 15 and kept as the bytes 15. A
        // null timeframe gives an empty text, shown as '', and null to send. The default "0.30"
        // keeps its quotes and its last zero.
        QTest::newRow("objects only, the timeframe's text and what goes back as it came")
            << QByteArray(R"({"can_edit": true, "timeframes": [1, {"timeframe": 15}, {"timeframe": null, "default_oi_threshold_pct": "0.30"}]})")
            << R"(edit=1 rows=15 15 null/null 0 0;'' null null/"0.30" 0 0)";
        // Row a has texts where a boolean and a number are needed, so neither counts. Row b has 2
        // samples, so it has guidance, though its "x" turns into a dash. Row c's guidance is a
        // list and is ignored.
        QTest::newRow("customised only true, guidance an object with samples above 0")
            << QByteArray(R"({"timeframes": [{"timeframe": "a", "customised": "true", "guidance": {"samples": "5"}},
                {"timeframe": "b", "customised": true, "guidance": {"samples": 2, "oi_p80_pct": "x"}}, {"timeframe": "c", "guidance": [1]}]})")
            << R"(edit=0 rows=a "a" null/null 0 0;b "b" null/null 1 1:-;c "c" null/null 0 0)";
    }
    void readRules()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, read);
        const PriceOiThresholds r = readPriceOiThresholds(json::decode(reply).as_object());
        QStringList rows;
        // Flattens each row to one line so that a single comparison covers every member. The
        // guidance text is added only when there is guidance, which is why b ends in "1:-" and the
        // others in "0".
        for (const PriceOiThresholdRow &row : r.rows)
            rows << QStringList{row.timeframe.isEmpty() ? QStringLiteral("''") : row.timeframe, QString::fromUtf8(row.timeframeSent),
                                QString::fromUtf8(row.defaultPriceSent + '/' + row.defaultOiSent), QString::number(int(row.customised)),
                                QString::number(int(row.hasGuidance)) + (row.hasGuidance ? QLatin1Char(':') + row.oiP80 : QString())}
                        .join(QLatin1Char(' '));
        QCOMPARE(QStringLiteral("edit=%1 rows=").arg(int(r.canEdit)) + rows.join(QLatin1Char(';')), read);
    }

    void inputFilter_data()
    {
        // A paste and single keys can end differently. A paste is cut at its first bad character,
        // while a bad key is refused alone and the keys after it still count.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("keyed");  // typed key by key: each key's result is filtered in turn
        QTest::newRow("five decimals") << "1.23456" << "1.2345" << "1.2345";
        QTest::newRow("letters") << "abc" << "" << "";
        // Pasted, the match ends at the second point and leaves 1.2. Typed, only that second point
        // is refused, so the 3 still lands and the field holds 1.23.
        QTest::newRow("two points") << "1.2.3" << "1.2" << "1.23";
        QTest::newRow("leading point") << ".5" << ".5" << ".5";
        QTest::newRow("letter inside") << "12a3" << "12" << "123";
        // Pasted, nothing matches from the start, so the whole text is lost. Typed, the sign is
        // dropped and the 1 is accepted into an empty field.
        QTest::newRow("sign") << "-1" << "" << "1";
        // These are digits in Unicode but not 0 to 9, and the filter refuses them. The null string
        // in the last column leaves out the typing step.
        QTest::newRow("other digits") << QString::fromUtf8("\u0661\u0662") << "" << QString();
    }
    // The filter, and a field keeping the leading match of what is pasted or typed.
    void inputFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, keyed);
        QCOMPARE(filterThresholdInput(typed), kept);
        PriceOiThresholdsScreen *page = openLoaded();
        QLineEdit *price = input(page, "5m", true);
        // The loaded field already holds 0.1. Without clearing it, the pasted text would be joined
        // to that and filtered as one string.
        price->clear();
        price->insert(typed);  // a paste
        QCOMPARE(price->text(), kept);
        // A null string means there is no typing step, whereas the "" of the letters row means the
        // field has to end up empty.
        if (keyed.isNull())
            return;
        price->clear();
        QTest::keyClicks(price, typed);
        QCOMPARE(price->text(), keyed);
    }

    // The first load: the time zone sent, the fields, chips, defaults and guidance of each
    // timeframe object (the one that is not an object is left out), backend texts as typed.
    void loadsAndShows()
    {
        // Runs through what one good reply puts on the page: the request first, then the fields,
        // then the lines of each card.
        PriceOiThresholdsScreen *page = openLoaded();
        const auto requests = rig->backend().requestsTo(kThresholdsPath);
        QCOMPARE(requests.size(), 1);
        // Fully decoded, so the comparison holds whether the slash was sent as it is or
        // percent-encoded.
        QCOMPARE(requests.first().query.queryItemValue(QStringLiteral("timezone"), QUrl::FullyDecoded),
                 QStringLiteral("Asia/Kuala_Lumpur"));
        QCOMPARE(input(page, "5m", true)->text(), QStringLiteral("0.1"));
        QCOMPARE(input(page, "5m", false)->text(), QStringLiteral("0.3"));
        QCOMPARE(input(page, "1h", false)->text(), QStringLiteral("1"));
        // A timeframe that looks like markup is used unchanged in the field's key, as it is in the
        // card's name below.
        QCOMPARE(input(page, "<b>4h</b>", true)->text(), QStringLiteral("1.25"));
        QVERIFY(input(page, "5m", true)->isEnabled());
        QCOMPARE(page->findChildren<ui::Card *>().size(), 3);
        QWidget *fiveMinutes = require<QWidget>(page, QStringLiteral("price-oi-thresholds-card-5m"));
        QWidget *hour = require<QWidget>(page, QStringLiteral("price-oi-thresholds-card-1h"));
        QVERIFY(isShown(fiveMinutes, QString::fromLatin1(PriceOiThresholdsScreen::kChanged)));
        // The chip is missing from the card, not just hidden, when the timeframe is not
        // customised.
        QVERIFY(!findOrNull<QWidget>(hour, QString::fromLatin1(PriceOiThresholdsScreen::kChanged)));
        QCOMPARE(require<QLabel>(fiveMinutes, PriceOiThresholdsScreen::kDefaults)->text(),
                 QString::fromUtf8("Default: price 0.15% · OI 0.3%"));
        // Values in these lines are trimmed like those in the fields, with up to four decimals:
        // 0.1375 is shown in full.
        QCOMPARE(require<QLabel>(fiveMinutes, PriceOiThresholdsScreen::kGuidance)->text(),
                 QString::fromUtf8("Last 2 days - price: median 0.08%, top 20% from 0.21% · OI: median 0.05%, top 20% from 0.1375%"));
        QVERIFY(!findOrNull<QLabel>(hour, QString::fromLatin1(PriceOiThresholdsScreen::kGuidance)));  // samples 0
        QWidget *odd = require<QWidget>(page, QStringLiteral("price-oi-thresholds-card-<b>4h</b>"));
        QVERIFY(!findOrNull<QLabel>(odd, QString::fromLatin1(PriceOiThresholdsScreen::kGuidance)));  // not an object
        // The text alone proves nothing: a QLabel in its default automatic format would return the
        // same string from text() and still draw it in bold. So the format has to be plain as
        // well.
        bool plain = false;
        for (QLabel *label : odd->findChildren<QLabel *>())
            plain = plain || (label->text() == u"<b>4h</b>" && label->textFormat() == Qt::PlainText);
        QVERIFY(plain);
        QVERIFY(!findOrNull<QWidget>(page, QString::fromLatin1(PriceOiThresholdsScreen::kReadOnly)));
        QVERIFY(require<QPushButton>(page, PriceOiThresholdsScreen::kSave)->isEnabled());
        QVERIFY(rig->snackTexts().isEmpty());
    }

    // Save sends the fields' numbers in the reply's order and applies the reply it gets back;
    // Reset sends the defaults as they came, whatever the fields hold.
    void savedAndResetBodies()
    {
        PriceOiThresholdsScreen *page = openLoaded();
        // The reply to Save differs from the fixture in its first row, with the new price and no
        // longer customised, so a page that ignored the reply would keep its chip.
        const QByteArray saved = withChanges([](json::Object &r) {
            json::Object &first = r["timeframes"].as_array()[0].as_object();
            first["price_threshold_pct"] = 0.2;
            first["customised"] = false;
        });
        rig->backend().onJson("PUT", kThresholdsPath, 200, saved);
        input(page, "5m", true)->setText(QStringLiteral("0.2"));
        click(require<QPushButton>(page, PriceOiThresholdsScreen::kSave));
        QTRY_COMPARE(rig->snackTexts(), QStringList{"Thresholds saved"});
        // `saving` is waited for as well as the snack bar, since the checks that follow read the
        // page once the save is over.
        QTRY_VERIFY(!page->saving());
        // Save sends numbers read from the fields, which are doubles. Doubles and integers are
        // encoded differently, as in 3E0 against 2, so the expected whole numbers are written 1.0
        // and 2.0.
        const json::Value expected = json::decode(R"({"thresholds":[
            {"timeframe":"5m","price_threshold_pct":0.2,"oi_threshold_pct":0.3},
            {"timeframe":"1h","price_threshold_pct":0.5,"oi_threshold_pct":1.0},
            {"timeframe":"<b>4h</b>","price_threshold_pct":1.25,"oi_threshold_pct":2.0}]})");  // the fields' numbers
        QCOMPARE(json::encode(lastPutBody()), json::encode(expected));
        QCOMPARE(rig->backend().requestsTo(kThresholdsPath).last().query.queryItemValue(QStringLiteral("timezone"), QUrl::FullyDecoded),
                 QStringLiteral("Asia/Kuala_Lumpur"));
        // The chip follows the returned reply.
        QTRY_VERIFY(!findOrNull<QWidget>(require<QWidget>(page, QStringLiteral("price-oi-thresholds-card-5m")),
                                         QString::fromLatin1(PriceOiThresholdsScreen::kChanged)));
        QCOMPARE(input(page, "5m", true)->text(), QStringLiteral("0.2"));

        input(page, "1h", true)->setText(QString());  // would fail a Save; Reset does not check
        click(require<QPushButton>(page, PriceOiThresholdsScreen::kReset));
        // The request log still holds the Save, so the Reset is the second PUT.
        QTRY_COMPARE(putCount(), 2);
        // Here the defaults keep the type they came with: "0.3000" stays a text and 1 and 2 stay
        // integers, unlike in the Save above.
        const json::Value defaults = json::decode(R"({"thresholds":[
            {"timeframe":"5m","price_threshold_pct":0.15,"oi_threshold_pct":"0.3000"},
            {"timeframe":"1h","price_threshold_pct":0.5,"oi_threshold_pct":1},
            {"timeframe":"<b>4h</b>","price_threshold_pct":1,"oi_threshold_pct":2}]})");
        QCOMPARE(json::encode(lastPutBody()), json::encode(defaults));
        // Lets the reply arrive and be handled before cleanup takes the rig away.
        QTRY_VERIFY(!page->saving());
    }

    // The exact bytes of Save (every field edited) and of Reset, for a reply with members this
    // version does not read (top level, rows, guidance), a timeframe that is a number or absent and
    // defaults of odd types: timeframes and defaults go back as they came, nothing else is sent.
    void sentBytesKeepWhatCame()
    {
        // The three rows have a text, a number and no timeframe at all, with members the page does
        // not use at each level, so a copied row would show up in the bytes.
        PriceOiThresholdsScreen *page = openLoaded(R"({"can_edit": true, "x_top": {"a": [1]}, "timeframes": [
            {"timeframe": "5m", "price_threshold_pct": 0.1, "oi_threshold_pct": "0.3000", "default_price_threshold_pct": 0.15,
             "default_oi_threshold_pct": "0.3000", "x_row": true, "guidance": {"samples": 3, "x_g": null, "price_median_pct": 0.08}},
            {"timeframe": 15, "price_threshold_pct": 0.5, "oi_threshold_pct": 1, "default_price_threshold_pct": null,
             "default_oi_threshold_pct": 12345678901234, "x_row": [1, {"b": 2}]},
            {"price_threshold_pct": 1, "oi_threshold_pct": 2, "default_price_threshold_pct": {"odd": [1.5]}}]})");
        rig->backend().onJson("PUT", kThresholdsPath, 200, thresholdsFixture());
        // The fields are addressed by the timeframe's text, so the number 15 is reached as "15"
        // and the row without a timeframe as "". Each value differs from the loaded one.
        const struct {
            const char *timeframe;
            const char *price;
            const char *oi;
        } typed[] = {{"5m", "0.2", "0.25"}, {"15", "1.5", "2.5"}, {"", "3", "4.0001"}};
        for (const auto &t : typed) {
            input(page, t.timeframe, true)->setText(QString::fromLatin1(t.price));
            input(page, t.timeframe, false)->setText(QString::fromLatin1(t.oi));
        }
        click(require<QPushButton>(page, PriceOiThresholdsScreen::kSave));
        QTRY_COMPARE(putCount(), 1);
        QTRY_VERIFY(!page->saving());
        // Compared as bytes, since decoding would hide a change of form. The typed 0.2 goes out as
        // the double 2E-1, the timeframe 15 is still an integer, and the absent timeframe goes out
        // as null.
        QCOMPARE(rig->backend().requestsTo(kThresholdsPath).last().body,
                 QByteArray(R"({"thresholds":[{"timeframe":"5m","price_threshold_pct":2E-1,"oi_threshold_pct":2.5E-1},)"
                            R"({"timeframe":15,"price_threshold_pct":1.5E0,"oi_threshold_pct":2.5E0},)"
                            R"({"timeframe":null,"price_threshold_pct":3E0,"oi_threshold_pct":4.0001E0}]})"));

        // A second page on the same rig, so the log goes on and the Reset will be PUT number 2.
        // These rows have no current thresholds, only defaults, and that is enough for a Reset.
        PriceOiThresholdsScreen *second = openLoaded(R"({"can_edit": true, "x_top": {"a": [1]}, "timeframes": [
            {"timeframe": "5m", "default_price_threshold_pct": 0.15, "default_oi_threshold_pct": "0.3000", "x_row": true},
            {"timeframe": 15, "default_price_threshold_pct": null, "default_oi_threshold_pct": 12345678901234},
            {"default_price_threshold_pct": {"odd": [1.5]}, "guidance": {"x_g": 1}}]})");
        click(require<QPushButton>(second, PriceOiThresholdsScreen::kReset));
        QTRY_COMPARE(putCount(), 2);
        // The last row's odd default goes back as the object it was, with 1.5 encoded as 1.5E0,
        // and its missing OI default goes out as null. The default 12345678901234 keeps all its
        // digits.
        QCOMPARE(rig->backend().requestsTo(kThresholdsPath).last().body,
                 QByteArray(R"({"thresholds":[{"timeframe":"5m","price_threshold_pct":1.5E-1,"oi_threshold_pct":"0.3000"},)"
                            R"({"timeframe":15,"price_threshold_pct":null,"oi_threshold_pct":12345678901234},)"
                            R"({"timeframe":null,"price_threshold_pct":{"odd":[1.5E0]},"oi_threshold_pct":null}]})"));
    }

    // An out-of-range or empty field stops Save with the range message on that field.
    void saveChecksFirst()
    {
        PriceOiThresholdsScreen *page = openLoaded();
        // Two bad fields in different cards, one out of range and one empty, to show that the
        // check does not stop at the first.
        input(page, "5m", true)->setText(QStringLiteral("0.005"));
        input(page, "1h", false)->setText(QString());
        click(require<QPushButton>(page, PriceOiThresholdsScreen::kSave));
        // Gives a request that should not be sent time to reach the backend; a count read straight
        // after the click would be 0 in either case.
        pump(50);
        QCOMPARE(putCount(), 0);
        QCOMPARE(fieldOf(input(page, "5m", true))->error(), QStringLiteral("Enter a value between 0.01% and 5%"));
        QCOMPARE(fieldOf(input(page, "1h", false))->error(), QStringLiteral("Enter a value between 0.01% and 5%"));
        // The good field next to the empty one in the same card has no message, so errors belong
        // to fields and not to cards.
        QCOMPARE(fieldOf(input(page, "1h", true))->error(), QString());
        // The refused text stays in the field for the user to correct.
        QCOMPARE(input(page, "5m", true)->text(), QStringLiteral("0.005"));
        saveScreenshot(rig->f->window.get(), QStringLiteral("price_oi_thresholds_editable_light"));
    }

    // A refused save (a member the backend turns away) shows the error and keeps what was typed.
    void refusedSaveKeepsTheFields()
    {
        PriceOiThresholdsScreen *page = openLoaded();
        // The reply's `detail` is what the page has to show, with "Error: " before it.
        rig->backend().onJson("PUT", kThresholdsPath, 403, R"({"detail":"Administrator access required"})");
        input(page, "5m", true)->setText(QStringLiteral("0.4"));
        click(require<QPushButton>(page, PriceOiThresholdsScreen::kSave));
        QTRY_VERIFY(!page->saving());
        // On the page, above the buttons; no snack bar.
        QTRY_VERIFY(isShown(page, QString::fromLatin1(PriceOiThresholdsScreen::kRefusal)));
        QCOMPARE(require<QLabel>(page, PriceOiThresholdsScreen::kRefusal)->text(), QStringLiteral("Error: Administrator access required"));
        QCOMPARE(rig->snackTexts(), QStringList{});
        QCOMPARE(input(page, "5m", true)->text(), QStringLiteral("0.4"));
        // The form has to be usable again after the refusal, so that the user can try once more
        // without opening the page again.
        QVERIFY(input(page, "5m", true)->isEnabled());
        QVERIFY(require<QPushButton>(page, PriceOiThresholdsScreen::kSave)->isEnabled());
        // The next save that goes through takes it away.
        rig->backend().onJson("PUT", kThresholdsPath, 200, thresholdsFixture());
        // The fields are left alone: 0.4 is still in the first one and within the range, so this
        // save passes the check and reaches the backend.
        click(require<QPushButton>(page, PriceOiThresholdsScreen::kSave));
        QTRY_VERIFY(!findOrNull<QLabel>(page, QString::fromLatin1(PriceOiThresholdsScreen::kRefusal)));
    }

    // While a save runs the fields and buttons are disabled; closing the page then shows nothing.
    void closedDuringASave()
    {
        PriceOiThresholdsScreen *page = openLoaded();
        // The gate holds the reply back until it is opened. Without it the save could finish
        // before the disabled state is looked at or the page is closed.
        auto gate = std::make_shared<ResponseGate>();
        FakeResponse held = FakeResponse::json(200, thresholdsFixture());
        held.gate = gate;
        rig->backend().on("PUT", kThresholdsPath, held);
        click(require<QPushButton>(page, PriceOiThresholdsScreen::kSave));
        QTRY_VERIFY(page->saving());
        // Waits until the backend has the request as well, so that the page is closed with a reply
        // truly outstanding.
        QTRY_COMPARE(putCount(), 1);
        QVERIFY(!input(page, "5m", true)->isEnabled());
        QVERIFY(!require<QPushButton>(page, PriceOiThresholdsScreen::kReset)->isEnabled());
        // A QPointer turns null when its object is destroyed, so the test can wait for the page's
        // end without touching freed memory.
        QPointer<PriceOiThresholdsScreen> watched(page);
        rig->navigator->pop();
        QTRY_VERIFY(!watched);
        // Opened only once the page is gone, so the reply comes back with no page left to receive
        // it.
        gate->open();
        // Time for the late reply to be handled; the check after it is for something that must not
        // happen.
        pump(200);
        QVERIFY(rig->snackTexts().isEmpty());
    }

    // `can_edit` false: the note, disabled fields and no buttons, even for an administrator.
    void readOnly_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        // The row names double as the screenshots' names, so they have to stay unique, and
        // renaming a row renames its picture.
        QTest::newRow("price_oi_thresholds_read_only_light") << "light" << "en";
        QTest::newRow("price_oi_thresholds_read_only_dark") << "dark" << "en";
        QTest::newRow("price_oi_thresholds_read_only_light_ms") << "light" << "ms";
    }
    void readOnly()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        // Mode and language are set before the page is built, so every text and colour is made
        // with them from the start.
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        QVERIFY(l10n::CurrentCatalogue::instance().setLocale(language));
        // Sends the text "true" and not false: anything but the boolean true has to leave the form
        // read-only.
        PriceOiThresholdsScreen *page = openLoaded(withChanges([](json::Object &r) { r["can_edit"] = "true"; }));
        QVERIFY(isShown(page, QString::fromLatin1(PriceOiThresholdsScreen::kReadOnly)));
        QVERIFY(!input(page, "5m", true)->isEnabled());
        QVERIFY(!input(page, "1h", false)->isEnabled());
        // The buttons are absent, not disabled as they are during a save. All these checks go by
        // key and not by text, so they hold in both languages.
        QVERIFY(!findOrNull<QPushButton>(page, QString::fromLatin1(PriceOiThresholdsScreen::kSave)));
        QVERIFY(!findOrNull<QPushButton>(page, QString::fromLatin1(PriceOiThresholdsScreen::kReset)));
        pump(20);
        saveScreenshot(rig->f->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }

    // A failed or empty first reply: the error for 4 s; heading, explanation and note without
    // cards or buttons.
    void failedFirstLoad_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("snack");
        QTest::newRow("500") << 500 << QByteArray(R"({"detail":"Thresholds are unavailable"})")
                             << QStringLiteral("Error: Thresholds are unavailable");
        // No `detail` comes with this reply, so the expected text is left empty and only the form
        // of the message is checked.
        QTest::newRow("204") << 204 << QByteArray() << QString();
        QTest::newRow("list") << 200 << QByteArray("[]") << QString();
    }
    void failedFirstLoad()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, snack);
        rig->backend().on("GET", kThresholdsPath, FakeResponse::json(status, body));
        // The empty time zone also tests that the query then has no `timezone` item, instead of
        // one with an empty value.
        PriceOiThresholdsScreen *page = open(QString());
        QTRY_VERIFY(!page->loading());
        pump(20);
        QVERIFY(!rig->backend().requestsTo(kThresholdsPath).first().query.hasQueryItem(QStringLiteral("timezone")));
        QTRY_COMPARE(rig->snackTexts().size(), 1);
        const QString shown = rig->snackTexts().first();
        // "Error: " is 7 characters long, so a size above 7 means that some reason follows it.
        QVERIFY2(shown.startsWith(u"Error: ") && shown.size() > 7, qPrintable(shown));
        if (!snack.isEmpty())
            QCOMPARE(shown, snack);
        QVERIFY(isShown(page, QString::fromLatin1(PriceOiThresholdsScreen::kHeading)));
        QVERIFY(isShown(page, QString::fromLatin1(PriceOiThresholdsScreen::kExplanation)));
        // With no reply read, there is no leave to edit, so the note shows just as it does for a
        // read-only reply.
        QVERIFY(isShown(page, QString::fromLatin1(PriceOiThresholdsScreen::kReadOnly)));
        QVERIFY(page->findChildren<ui::Card *>().isEmpty());
        QVERIFY(!findOrNull<QPushButton>(page, QString::fromLatin1(PriceOiThresholdsScreen::kSave)));
        if (status == 500)
            saveScreenshot(rig->f->window.get(), QStringLiteral("price_oi_thresholds_failed_light"));
    }

    // Without a token the ring stays and nothing is sent.
    void noToken()
    {
        // The token is taken away before the page is made, as the load begins with the page.
        rig->f->context->session.setToken(QString());
        // A good reply is ready, so if a request were sent the load would end and the ring would
        // go; a ring that stays can't be put down to a failing backend.
        rig->backend().onJson("GET", kThresholdsPath, 200, thresholdsFixture());
        PriceOiThresholdsScreen *page = open();
        pump(100);
        QVERIFY(page->loading());
        QVERIFY(isShown(page, QString::fromLatin1(PriceOiThresholdsScreen::kLoading)));
        // Looks at the whole log and not just this path: without a token no request of any kind
        // goes out.
        QVERIFY(rig->backend().requests().empty());
    }

    // Fields of a timeframe that a later reply omits stay with their texts.
    void omittedTimeframesKeepTheirFields()
    {
        PriceOiThresholdsScreen *page = openLoaded();
        // The reply to Save leaves out the second entry, which is 1h.
        rig->backend().onJson("PUT", kThresholdsPath, 200, withChanges([](json::Object &r) {
                                  json::Array &rows = r["timeframes"].as_array();
                                  rows.erase(rows.begin() + 1);
                              }));
        // The typed 0.75 differs from the loaded 0.5, so finding it later proves that the typed
        // text was kept and not read again from a reply.
        input(page, "1h", true)->setText(QStringLiteral("0.75"));
        click(require<QPushButton>(page, PriceOiThresholdsScreen::kSave));
        QTRY_COMPARE(rig->snackTexts(), QStringList{"Thresholds saved"});
        QTRY_VERIFY(!findOrNull<QWidget>(page, QStringLiteral("price-oi-thresholds-card-1h")));
        // The card is gone, so the text is read from the page's own store by timeframe; the texts
        // there outlive the widgets.
        QCOMPARE(page->fieldsByTimeframe().value(QStringLiteral("1h")).price, QStringLiteral("0.75"));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        QTest::newRow("price_oi_thresholds_editable_dark") << "dark" << "en";
        QTest::newRow("price_oi_thresholds_editable_light_ms") << "light" << "ms";
    }
    // The editable form with a validation message.
    void screenshots()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        QVERIFY(l10n::CurrentCatalogue::instance().setLocale(language));
        PriceOiThresholdsScreen *page = openLoaded();
        // 9 is above the upper end of 5, so Save stops at the check and the field shows its
        // message for the picture.
        input(page, "5m", true)->setText(QStringLiteral("9"));
        click(require<QPushButton>(page, PriceOiThresholdsScreen::kSave));
        // Asks only whether there is an error, since the message's words depend on the language of
        // the row.
        QTRY_VERIFY(fieldOf(input(page, "5m", true))->hasError());
        pump(20);
        saveScreenshot(rig->f->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }
};

// Adds the class to the test run. The moc include after it is needed because a class with Q_OBJECT
// is defined in this source file and not in a header.
QV_TEST_CLASS(PriceOiThresholdsTest)
#include "price_oi_thresholds_test.moc"
