// The cards of the market confirmation readings: direction and status vocabulary, the score and
// its bar, the chips (short below 600 px, the TD chip always full), the evidence details rows and
// the profile agreement in three catalogues, an evidence member that is not a list (the failed-row
// card, the others drawn), identities kept across re-sorts and duplicates both drawn; and the
// screenshots of the Candidates and the error block.
//
// The Summary's grouping over a small fixture: both sides, bearish only, neither, one group for two
// forms of a symbol, the Confirmed best over a higher Developing score, a full tie on both sides,
// ties by timeframes then symbol; the top limit of the reply (read against the Market Brief's own
// reading of the same key) and the market order of timeframes.
#include "confirmation_rig.h"

#include "support/fake_backend.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "analytics/confirmation/confirmation_rows.h"
#include "analytics/confirmation/confirmation_summary.h"
#include "analytics/confirmation/confirmation_types.h"
#include "core/json_coercion.h"
#include "dashboard/market_brief_model.h"
#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/legend_toggle.h"
#include "settings/widgets/summary_top_limit.h"
#include "signal_vocabulary/column_values.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "widget_kit/preference_scope.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/painted_text.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

using namespace confirmationtest;
using namespace testsupport;

namespace {

// A reading as the state holds it: the JSON read through the reply reader.
analytics::ConfirmationRow rowOf(const QByteArray &text) { return analytics::readConfirmationRow(json::decode(text).get_object()); }

// Reads the texts in the card's own chip order, so comparing the list checks wording and order
// together, and a chip that is not drawn shows up as a shorter list.
QStringList chipTexts(const analytics::ConfirmationRowCard &card)
{
    QStringList out;
    for (ui::InfoChip *chip : card.chips())
        out.append(chip->shownText());
    return out;
}

QString rowValue(const std::vector<analytics::EvidenceRow> &rows, const QString &label)
{
    for (const analytics::EvidenceRow &r : rows) {
        if (r.label == label)
            return r.value;
    }
    return QStringLiteral("<none>");
}

} // namespace

class ConfirmationRowsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ConfirmationRig> rig;

private Q_SLOTS:
    // Qt Test runs this before each data row. Theme mode and locale are process-wide and the
    // screenshot tests change them, so both are set back here, before the rig is created and a
    // widget can read them.
    void init()
    {
        settings::applyAppThemes();
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
        rig = std::make_unique<ConfirmationRig>();
    }
    // Runs after each data row, also after a failed one. The rig goes first, so its widgets no
    // longer exist when the locale changes under them.
    void cleanup()
    {
        rig.reset();
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    void card_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("score");
        QTest::addColumn<double>("bar");
        QTest::addColumn<QStringList>("chips");
        // The score text rounds 72.5 to 73 while the bar keeps the exact 0.725. BULLISH picks the
        // 5 bullish confirmations over the larger 9 bearish ones. Counts may come as text ("2") or
        // with a fraction, which is cut off: 1.9 gives 1. The lower-case symbol without a slash
        // becomes BTC/USDT.
        QTest::newRow("bullish, wide")
            << QByteArray(R"({"symbol":"btcusdt","timeframe":"1h","direction":"BULLISH","status":"CONFIRMED","confluence_score":72.5,
                "bullish_confirmations":5,"bearish_confirmations":9,"opposing_confirmations":"2","higher_timeframe_confirmations":1.9,
                "price":"64250.5","td_context":"BUY_9"})")
            << 1280 << "BTC/USDT · 1h" << "73/100" << 0.725
            << QStringList{"Price: 64250.50", "Confirmations: 5", "Opposing signals: 2", "Higher timeframes: 1", "Buy 9 Setup"};
        // The score text shows 140 as it came, but the bar stops at 1.0. A bare ETH gets the USDT
        // quote, and a price below one is written with six decimals. The two absent counts read 0
        // and still have their chips.
        QTest::newRow("narrow: short labels, the TD chip full")
            << QByteArray(R"({"symbol":"ETH","timeframe":"4h","direction":"BEARISH","confluence_score":140,"bearish_confirmations":3,
                "price":0.5,"td_context":"SELL_COUNTDOWN_8"})")
            << 420 << "ETH/USDT · 4h" << "140/100" << 1.0 << QStringList{"0.500000", "3", "0", "0", "Sell Countdown 8"};
        // The other end of the bar: -5 stays in the text while the fraction stops at 0.0. Without
        // a direction the larger count wins, here the text "4" over the number 2. The absent
        // timeframe leaves the title ending in its separator and a blank.
        QTest::newRow("no direction, no status: mixed, the larger count, no TD chip")
            << QByteArray(R"({"symbol":"SOL/USDT","confluence_score":-5,"bullish_confirmations":2,"bearish_confirmations":"4","td_context":"NONE"})")
            << 1280 << "SOL/USDT · " << "-5/100" << 0.0
            << QStringList{"Price: -", "Confirmations: 4", "Opposing signals: 0", "Higher timeframes: 0"};
        // An empty object still gives a complete card: the price falls back to a dash, the counts
        // and the score to 0, and the title is the bare separator.
        QTest::newRow("nothing at all") << QByteArray("{}") << 1280 << " · " << "0/100" << 0.0
                                        << QStringList{"Price: -", "Confirmations: 0", "Opposing signals: 0", "Higher timeframes: 0"};
    }
    // Draws one card by itself in the rig's window, without the view or a reply. Adding it to the
    // window's layout makes the window its parent, so it goes away with the rig.
    void card()
    {
        QFETCH(QByteArray, row);
        QFETCH(int, width);
        QFETCH(QString, title);
        QFETCH(QString, score);
        QFETCH(double, bar);
        QFETCH(QStringList, chips);
        // The width is set before the card is created and shown, because the chips choose short or
        // full labels by it.
        rig->window->resize(width, 800);
        auto *card = new analytics::ConfirmationRowCard(rowOf(row), false, {});
        rig->window->layout()->addWidget(card);
        rig->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig->window.get()));
        QCOMPARE(chipTexts(*card), chips);
        // A chip shortened to its bare value must still explain itself in the tooltip, recognised
        // by the colon after its label. The TD chip has no such label, so for it a tooltip equal
        // to the shown text is accepted.
        for (ui::InfoChip *chip : card->chips())
            QVERIFY(testsupport::shownToolTip(chip->toolTip()).contains(QLatin1Char(':')) || testsupport::shownToolTip(chip->toolTip()) == chip->shownText());
        // The title's object name goes on after the colon, so it is found by its prefix.
        QCOMPARE(card->findChildren<ui::PaintedText *>(QRegularExpression("^market-confirmation-title:")).value(0)->text(), title);
        QCOMPARE(require<QLabel>(card, "market-confirmation-score")->text(), score);
        QCOMPARE(card->findChild<QWidget *>("market-confirmation-score-bar")->property("fraction").toDouble(), bar);
        // The evidence panel does not exist until the card is opened: the pointer is null here and
        // set after the click. The visibility check at the end also needs the window to be on
        // screen, which the wait above ensures.
        QVERIFY(!card->evidencePanel());
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 10));
        QVERIFY(card->evidencePanel()->isVisible());
    }

    // Every code goes through both the status and the direction reader. A code that one of them
    // does not know falls back there: BULLISH is no status and reads "All", CONFIRMED is no
    // direction and reads "Mixed".
    void statusVocabulary_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("direction");
        QTest::newRow("CONFIRMED") << "CONFIRMED" << "Confirmed" << "Mixed";
        QTest::newRow("STALE") << "STALE" << "Stale" << "Mixed";
        QTest::newRow("ALL") << "ALL" << "All" << "Mixed";
        // Status codes are matched with their case; a lower-case code gets the fallback text and
        // not "Confirmed".
        QTest::newRow("lower case is another code") << "confirmed" << "All" << "Mixed";
        QTest::newRow("BULLISH") << "BULLISH" << "All" << "Bullish";
    }
    void statusVocabulary()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(QString, direction);
        const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
        QCOMPARE(analytics::confirmationStatusText(l, code), text);
        QCOMPARE(analytics::confirmationDirectionText(l, code), direction);
        // A code that falls back to the text "All" must fall back to that colour too, so an
        // unknown status cannot read "All" in the colour of another one.
        if (text == u"All")
            QCOMPARE(analytics::confirmationStatusColor(code), analytics::confirmationStatusColor(QStringLiteral("ALL")));
        // Comparing two booleans checks both ways: a code that reads "Mixed" has the mixed colour,
        // and BULLISH must have a different one.
        QCOMPARE(analytics::directionColor(code) == analytics::directionColor(QStringLiteral("MIXED")), direction == u"Mixed");
    }

    void evidenceRows_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        // Mixes the forms a reply may use: numbers, numbers as text and a count with a fraction.
        // Its one evidence element is no MACD profile, so the agreement row is written from the
        // three counts.
        const QByteArray full = R"({"bullish_score":61.25,"bearish_score":0,"scanner_confidence":"0.8123","breakout_status":"CONFIRMED",
            "breakout_level":"101.5","macd_agreement":"PARTIAL_BULLISH","macd_bullish_profiles":3,"macd_bearish_profiles":"1",
            "macd_neutral_profiles":2.7,"price_oi_direction":"BULLISH","price_oi_action":"SHORT_COVERING","support_level":98,
            "resistance_level":0.25,"risk_context":"TD_CONFLICTING_SETUP","evidence":[{"source":"ema","direction":"BULLISH"}]})";
        // Has no counts, but evidence from the confirm and trend profiles, which switches the
        // agreement row to naming those two. The element 7 is no object and is passed over, the
        // lower-case "bearish" is still understood, and the trend profile without a direction
        // reads as unavailable.
        const QByteArray confirmOnly = R"({"macd_agreement":"BULLISH","evidence":[7,{"source":"macd_profile_confirm","direction":"bearish"},
            {"source":"macd_profile_trend"}]})";
        QTest::newRow("bullish score") << "en" << full << "Bullish score" << "61.25";
        // A score of exactly 0 is shown like a missing one, as a dash and not as 0.00.
        QTest::newRow("bearish score 0") << "en" << full << "Bearish score" << "-";
        // The text "0.8123" is read as a number and, being below one, padded to six decimals. The
        // structure row shows both formats side by side: 98 becomes 98.00 and 0.25 becomes
        // 0.250000.
        QTest::newRow("confidence") << "en" << full << "Confidence" << "0.812300";
        // The row joins two members, price_oi_direction and price_oi_action, and the action code
        // is turned into words.
        QTest::newRow("participation") << "en" << full << "Participation" << "Bullish · Short Covering";
        QTest::newRow("structure") << "en" << full << "Market structure" << "S 98.00 · R 0.250000";
        QTest::newRow("risk") << "en" << full << "Risk context" << "Conflicting TD setup signals";
        // This row and the next two pin three states of one member: absent and null give no row,
        // while an empty text gives a row with an empty value.
        QTest::newRow("no risk member: no row") << "en" << QByteArray("{}") << "Risk context" << "<none>";
        QTest::newRow("empty risk text: an empty row") << "en" << QByteArray(R"({"risk_context":""})") << "Risk context" << "";
        QTest::newRow("null risk: no row") << "en" << QByteArray(R"({"risk_context":null})") << "Risk context" << "<none>";
        // Unlike the risk context, the TD row is there even when its member is absent, and reads
        // as if the code were NONE.
        QTest::newRow("absent TD reads NONE") << "en" << QByteArray("{}") << "TD Sequential context" << "None";
        // Status and level fall back separately, so both halves show their own dash around the
        // separator.
        QTest::newRow("breakouts absent") << "en" << QByteArray("{}") << "Breakouts" << "- · -";
        // The counts are whole numbers whatever form they came in: 3 stays, the text "1" becomes 1
        // and 2.7 is cut to 2, not rounded to 3.
        QTest::newRow("counts") << "en" << full << "Profile agreement" << "Partial Bullish — 3 bullish · 1 bearish · 2 neutral";
        QTest::newRow("counts in Malay") << "ms" << full << "Persetujuan profil" << "Separa Menaik — 3 menaik · 1 menurun · 2 neutral";
        // Chinese puts the word before the count where English and Malay put it after, so the
        // order has to come from the catalogue and cannot be fixed in the row builder.
        QTest::newRow("counts, Chinese: word first") << "zh" << full << "配置一致性" << "部分看涨 — 看涨 3 · 看跌 1 · 中性 2";
        QTest::newRow("confirm only") << "en" << confirmOnly << "Profile agreement"
                                      << "Aligned Bullish — Confirm: Bearish · Trend: Unavailable";
        QTest::newRow("confirm only, Chinese colon") << "zh" << confirmOnly << "配置一致性" << "一致看涨 — 确认：看跌 · 趋势：不可用";
        // With neither counts nor profile evidence the counts form is used, with zeros, and the
        // missing agreement itself is the dash in front.
        QTest::newRow("absent agreement") << "en" << QByteArray("{}") << "Profile agreement" << "- — 0 bullish · 0 bearish · 0 neutral";
    }
    void evidenceRows()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, row);
        QFETCH(QString, label);
        QFETCH(QString, value);
        // The catalogue is looked up by language and handed to evidenceRows(), so the process-wide
        // locale stays as init() set it. The check that follows guards the dereference of the
        // pointer.
        const l10n::CataloguePtr l = l10n::lookupAppLocalizations(language);
        QVERIFY(l);
        QCOMPARE(rowValue(analytics::evidenceRows(*l, rowOf(row)), label), value);
    }

    // The source column holds JSON text with its quotes, so the label function gets a decoded
    // value as it would from a reply.
    void evidenceLabels_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("label");
        QTest::newRow("confirm profile") << QByteArray("\"macd_profile_confirm\"") << "MACD Confirm";
        QTest::newRow("trend profile, upper case") << QByteArray("\"MACD_PROFILE_TREND\"") << "MACD Trend";
        // Blanks around the source are ignored when it is looked up; the row above shows the same
        // for upper case.
        QTest::newRow("table label") << QByteArray("\" price_oi \"") << "Price/OI";
        QTest::newRow("numbered profile") << QByteArray("\"macd_profile_12\"") << "MACD Profile 12";
        // A source without a label of its own is still shown, under its own name with blanks in
        // place of the underscores.
        QTest::newRow("unknown: blanks for underscores") << QByteArray("\"custom_source_x\"") << "custom source x";
        // A source made of blanks gives an empty label and not a row of spaces.
        QTest::newRow("empty") << QByteArray("\"  \"") << "";
    }
    void evidenceLabels()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, label);
        const json::Value v = json::decode(source);
        QCOMPARE(analytics::evidenceSourceLabel(l10n::catalogueOf(nullptr), &v), label);
    }

    // An evidence chip without a weight: "label · 0.0"; an element that is no object: no chip.
    void evidenceChips()
    {
        // The weight is text and must be read as a number; 1.25 shown with one decimal also pins
        // the rounding of the half, up to 1.3. The second element is a plain string and gets no
        // chip, so two chips come from three elements.
        const analytics::ConfirmationRow row = rowOf(R"({"evidence":[{"source":"rsi","direction":"BEARISH","weight":"1.25"},"x",{"source":"obv"}]})");
        QWidget *panel = analytics::buildEvidenceDetails(l10n::catalogueOf(nullptr), row, rig->window.get());
        QStringList tips;
        for (ui::InfoChip *chip : panel->findChildren<ui::InfoChip *>())
            tips.append(testsupport::shownToolTip(chip->toolTip()));
        // The tooltips must come in the order of the evidence list. The parentheses around the
        // QStringList keep the commas in its braces from being taken as separate macro arguments.
        QCOMPARE(tips, (QStringList{"RSI · 1.3", "OBV · 0.0"}));
        delete panel;
    }

    // The list: a row whose evidence is no list shows the failed-row card and the log line; the
    // others draw; duplicates both draw; an opened card stays opened across a re-sort.
    void candidatesList()
    {
        // Sign-in and the reply come before showLoaded(), because the view loads as it is shown
        // and must find both in place.
        rig->signIn();
        rig->serve(replyOf(R"([{"symbol":"AAA","timeframe":"1h","confluence_score":10},
            {"symbol":"BBB","timeframe":"1h","confluence_score":90,"evidence":"broken"},
            {"symbol":"CCC","timeframe":"4h","confluence_score":50},
            {"symbol":"CCC","timeframe":"4h","confluence_score":40}])"));
        // Has to stand before the load that writes the line. It does more than silence it: Qt Test
        // fails the function if the expected message does not arrive.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Market confirmation row failed \\(BBB 1h\\): evidence is not a list"));
        analytics::MarketConfirmationWidget *view = rig->showLoaded(rig->candidatesParams());
        settings::CardCollection *cards = view->cards();
        // Cards may be built after the load has finished, so the count is polled. The lookups by
        // index below rely on all four being there.
        QTRY_COMPARE(cards->builtCount(), 4);
        // The expected order is that of the reply: the score of 10 stands before 90. The two CCC
        // readings share one identity and still appear twice, so an identity must not be taken as
        // a unique key.
        QCOMPARE(view->shownIdentities(),
                 (QStringList{"market-confirmation:AAA:1h", "market-confirmation:BBB:1h", "market-confirmation:CCC:4h",
                              "market-confirmation:CCC:4h"}));
        // The failed reading keeps its place and its identity in the list; what changes is the
        // card drawn at index 1.
        QCOMPARE(cards->card(1)->objectName(), QString::fromLatin1(analytics::kConfirmationFailedRowKey));
        // A collection can hold failed-row cards as well, so the type is checked before the card
        // is used as a reading's card.
        auto *first = qobject_cast<analytics::ConfirmationRowCard *>(cards->card(0));
        QVERIFY(first);
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() / 2, 10));
        QVERIFY(first->isExpanded());
    }

    // The header's legend button hides and shows the status header's legend and saves the flag;
    // in a narrow window the full-screen and refresh buttons are drawn compact.
    void headerControls_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 420;
    }
    // Follows the legend flag from the click through the view's state and the button to the legend
    // and the stored preference, then checks the button sizes on both sides of the narrow
    // breakpoint.
    void headerControls()
    {
        QFETCH(int, width);
        rig->window->resize(width, 800);
        rig->signIn();
        rig->serve(replyOf(R"([{"symbol":"AAA","timeframe":"1h","direction":"BULLISH"}])"));
        widget_kit::HostedWidgetParams p = rig->params();
        // An empty handler is enough here: the test measures the full-screen button and does not
        // click it.
        p.onOpenFullScreen = [](const QVariant &) {};
        analytics::MarketConfirmationWidget *view = rig->showLoaded(p);
        auto *toggle = view->findChild<settings::LegendToggleButton *>(analytics::kConfirmationLegendToggleKey);
        auto *legend = view->findChild<QWidget *>(analytics::kConfirmationLegendKey);
        QVERIFY(toggle && legend);
        QTRY_VERIFY(legend->isVisible());
        QVERIFY(toggle->legendsShown());
        // The state and the button change within the click and are checked at once; the legend's
        // visibility and the stored value are polled, as they may follow later.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!view->state().showLegend());
        QVERIFY(!toggle->legendsShown());
        QTRY_VERIFY(!legend->isVisible());
        // Comparing with an optional that holds false tells "false was saved" from "nothing was
        // saved". The key belongs to the user of the session, which is why the test signs in
        // first.
        QTRY_COMPARE(rig->doubles.preferences->getBool(
                         widget_kit::userScopedPrefKey(rig->session, "dashboard_market_confirmation_show_legend")),
                     std::optional<bool>(false));
        // A second click brings the legend back, so the button switches both ways.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_VERIFY(legend->isVisible());

        auto *full = view->findChild<QToolButton *>(analytics::kConfirmationFullScreenKey);
        auto *refresh = view->findChild<QToolButton *>(analytics::kConfirmationRefreshKey);
        QVERIFY(full && refresh);
        QCOMPARE(full->size(), refresh->size());
        // The side of a full-size button: the small icon with a spacing on either side. A compact
        // button is recognised by being narrower than this.
        const int wideSide = ui::kSmallIconSize + 2 * ui::kSpacingS;
        // Both sides of the comparison are conditions: at 1280 neither holds, at 420 both must.
        // Buttons that are compact in a wide window fail as surely as full ones in a narrow
        // window.
        QCOMPARE(full->width() < wideSide, width < analytics::kConfirmationNarrowWidth);
        // The window crossing the breakpoint redraws the buttons.
        rig->window->resize(width < analytics::kConfirmationNarrowWidth ? 1280 : 420, 800);
        // The window has just moved to the other side of the breakpoint, so the expected result is
        // the reverse of the one above.
        QTRY_COMPARE(refresh->width() < wideSide, width >= analytics::kConfirmationNarrowWidth);
    }

    // Two widths, two themes and two languages give eight pictures. The row's tag doubles as the
    // name of the saved picture, so a changed tag changes that name too.
    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        for (const int width : {1280, 420}) {
            for (const char *theme : {"light", "dark"}) {
                for (const char *language : {"en", "ms"}) {
                    QTest::newRow(qPrintable(QStringLiteral("confirmation_candidates_%1_%2_%3")
                                                 .arg(width)
                                                 .arg(QLatin1String(theme), QLatin1String(language))))
                        << width << QString::fromLatin1(theme) << QString::fromLatin1(language);
                }
            }
        }
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(QString, theme);
        QFETCH(QString, language);
        // Theme, locale and width are set before the view is created, so that it is built with
        // them from the start.
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(language);
        rig->window->resize(width, 800);
        rig->signIn();
        rig->serve(ConfirmationRig::fixture("confirmation_500.json"));
        widget_kit::HostedWidgetParams p = rig->params(widget_kit::newMarketConfirmationQuery(
            "ALL", "ALL", "ALL", 3, widget_kit::MarketConfirmationSort::strongest, widget_kit::MarketConfirmationView::candidates));
        p.onOpenFullScreen = [](const QVariant &) {};
        analytics::MarketConfirmationWidget *view = rig->showLoaded(p);
        // One built card is enough to go on, since the picture needs the first card opened and not
        // the whole list drawn.
        QTRY_VERIFY(view->cards()->builtCount() > 0);
        // The cast leaves the card alone if the first one is not a reading's card; the picture is
        // then taken without an opened card.
        if (auto *card = qobject_cast<analytics::ConfirmationRowCard *>(view->cards()->card(0)))
            card->setExpanded(true);
        // Gives the event loop time to lay out and paint the opened card before the window is
        // saved.
        QTest::qWait(50);
        saveScreenshot(rig->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }

    void errorScreenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("confirmation_error_light") << "light";
        QTest::newRow("confirmation_error_dark") << "dark";
    }
    // The backend answers with status 503. The error text is checked before the picture is saved,
    // so a view that loaded normally cannot pass for the error block.
    void errorScreenshots()
    {
        QFETCH(QString, theme);
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        rig->signIn();
        rig->serve("{\"message\":\"Service unavailable\"}", 0, 503);
        analytics::MarketConfirmationWidget *view = rig->showLoaded(rig->params());
        QVERIFY(view->state().errorText());
        QTest::qWait(30);
        saveScreenshot(rig->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }
};

QV_TEST_CLASS(ConfirmationRowsTest)

namespace {

// Decodes the fixture afresh on every call and returns an object of its own, so topLimit() can
// remove and replace members without touching what the other tests read.
json::Object fixtureReply()
{
    return json::decode(testsupport::FakeBackend::fixture(QStringLiteral("analytics/confirmation_summary.json"))).get_object();
}

// Keeps the order of the groups, so comparing the list checks the ranking as well as the
// membership.
QStringList summarySymbols(const std::vector<analytics::ConfirmationSummaryGroup> &groups)
{
    QStringList out;
    for (const analytics::ConfirmationSummaryGroup &g : groups)
        out << g.symbol;
    return out;
}

// The pointer leads into the caller's vector and is valid as long as that vector stays alive and
// unchanged. Null means no such group, which groupFigures() also uses to check that a group is
// absent.
const analytics::ConfirmationSummaryGroup *summaryGroupOf(const std::vector<analytics::ConfirmationSummaryGroup> &groups,
                                                   const QString &symbol)
{
    for (const analytics::ConfirmationSummaryGroup &g : groups)
        if (g.symbol == symbol)
            return &g;
    return nullptr;
}

} // namespace

// Needs no window, rig or sign-in: the tests call the grouping and ordering functions directly on
// a decoded reply or on small readings.
class ConfirmationSummaryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sidesRankedAndDominant_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QStringList>("symbols");
        // XRP/USDT is listed here and under bearish because its sides tie completely; the other
        // symbols appear on one side. The five bullish groups are also the number that topLimit()
        // counts on.
        QTest::newRow("bullish") << "BULLISH"
                                 << QStringList{"BTC/USDT", "DOGE/USDT", "AVAX/USDT", "BNB/USDT", "XRP/USDT"};
        QTest::newRow("bearish") << "BEARISH" << QStringList{"ADA/USDT", "XRP/USDT", "ETH/USDT"};
        // A side that is neither bullish nor bearish gives an empty list and no error.
        QTest::newRow("other side") << "MIXED" << QStringList{};
    }
    void sidesRankedAndDominant()
    {
        QFETCH(QString, side);
        QFETCH(QStringList, symbols);
        const analytics::ConfirmationReply reply = analytics::readConfirmationReply(fixtureReply());
        QCOMPARE(summarySymbols(analytics::groupConfirmationsBySide(&reply, side)), symbols);
    }

    void groupFigures_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("bestTimeframe");
        QTest::addColumn<QStringList>("timeframes");
        QTest::addColumn<int>("opposing");
        // Two forms of one coin in one group; the Confirmed 4h reading beats the Developing 90.
        QTest::newRow("btc") << "BULLISH" << "BTC/USDT" << "4h" << QStringList{"15m", "1h", "4h"} << 1;
        QTest::newRow("eth bearish only") << "BEARISH" << "ETH/USDT" << "1h" << QStringList{"1h"} << 0;
        // In a full tie each side forms its own group with its own best reading, 1h here and 4h on
        // the bearish side, and each counts the other's reading as one opposing.
        QTest::newRow("xrp tie bullish") << "BULLISH" << "XRP/USDT" << "1h" << QStringList{"1h"} << 1;
        QTest::newRow("xrp tie bearish") << "BEARISH" << "XRP/USDT" << "4h" << QStringList{"4h"} << 1;
        // Equal counts, more Confirmed on the bearish side: bearish only, with a higher Watch score opposing.
        QTest::newRow("ada") << "BEARISH" << "ADA/USDT" << "15m" << QStringList{"15m"} << 1;
    }
    void groupFigures()
    {
        QFETCH(QString, side);
        QFETCH(QString, symbol);
        QFETCH(QString, bestTimeframe);
        QFETCH(QStringList, timeframes);
        QFETCH(int, opposing);
        const analytics::ConfirmationReply reply = analytics::readConfirmationReply(fixtureReply());
        const auto groups = analytics::groupConfirmationsBySide(&reply, side);
        const analytics::ConfirmationSummaryGroup *g = summaryGroupOf(groups, symbol);
        // These two checks stop the test before the pointers are followed, so a missing group is
        // reported as a failure and not as a crash.
        QVERIFY(g);
        QVERIFY(g->best);
        QCOMPARE(g->best->timeframe.text(), bestTimeframe);
        QCOMPARE(g->timeframes, timeframes);
        QCOMPARE(g->opposing, opposing);
        // Neither SOL (no kept reading on a side) nor readings without a symbol form groups.
        QVERIFY(!summaryGroupOf(groups, QStringLiteral("SOL/USDT")));
        QVERIFY(!summaryGroupOf(groups, QString()));
    }

    void topLimit_data()
    {
        QTest::addColumn<QByteArray>("limit"); // the member's JSON text; empty: absent
        QTest::addColumn<int>("summary");
        QTest::addColumn<int>("brief");
        // A limit that is not positive falls back to 10 in both readers, for 0 as for -1.
        QTest::newRow("0") << QByteArray("0") << 10 << 10;
        QTest::newRow("-1") << QByteArray("-1") << 10 << 10;
        // The row where the two readers differ: the summary wants a real number and falls back to
        // 10, while the Market Brief reads the text as 25. Bringing them into line would change
        // one of the two results.
        QTest::newRow("text 25") << QByteArray("\"25\"") << 10 << 25;
        QTest::newRow("25.9") << QByteArray("25.9") << 25 << 25;
        // The fraction is cut before the lower bound is tested: 25.9 gives 25, but 0.5 becomes 0
        // and so falls back to 10.
        QTest::newRow("0.5") << QByteArray("0.5") << 10 << 10;
        QTest::newRow("2") << QByteArray("2") << 2 << 2;
        QTest::newRow("absent") << QByteArray() << 10 << 10;
    }
    void topLimit()
    {
        QFETCH(QByteArray, limit);
        QFETCH(int, summary);
        QFETCH(int, brief);
        json::Object reply = fixtureReply();
        // The fixture's own limit is removed first, so that the "absent" row really runs without
        // the member.
        reply.erase("summary_top_limit");
        if (!limit.isEmpty())
            reply["summary_top_limit"] = json::decode(limit);
        QCOMPARE(settings::summaryTopLimit(&reply), summary);
        QCOMPARE(dashboard::briefTopLimit(dashboard::readBriefStatusReply(reply)), brief);
        const analytics::ConfirmationReply read = analytics::readConfirmationReply(reply);
        // The limit read straight from the JSON and the one kept in the decoded reply must agree,
        // because the grouping below works from the decoded reply.
        QCOMPARE(read.summaryTopLimit, summary);
        const auto bullish = analytics::groupConfirmationsBySide(&read, QStringLiteral("BULLISH"));
        // The fixture has five bullish groups, so limits of 10 and 25 leave five and a limit of 2
        // leaves two. The size is cast because QCOMPARE wants the same type on both sides.
        QCOMPARE(int(bullish.size()), std::min(summary, 5));
        // The cut is made after the ranking: the two best groups stay and the tail goes.
        if (summary == 2)
            QCOMPARE(summarySymbols(bullish), (QStringList{"BTC/USDT", "DOGE/USDT"}));
    }

    // The second 4h, the empty text and the null drop out. The order is that of the known market
    // timeframes and not of duration: 3d, which is not among them, comes after 1w although it is
    // shorter.
    void timeframesInMarketOrder()
    {
        json::Array values;
        values.emplace_back("4h");
        values.emplace_back("15m");
        values.emplace_back("");
        values.emplace_back(nullptr);
        values.emplace_back("3d");
        values.emplace_back("4h");
        values.emplace_back("1w");
        const json::Value list(std::move(values));
        QCOMPARE(sig::orderTimeframes(json::textList(&list)), (QStringList{"15m", "4h", "1w", "3d"}));
    }

    void statusRankAndReadingOrder()
    {
        // The ranks order the statuses for the comparison below; an unknown code, a lower-case one
        // included, gets 0 and stands behind the known ones.
        QCOMPARE(analytics::confirmationStatusRank(QStringLiteral("CONFIRMED")), 3);
        QCOMPARE(analytics::confirmationStatusRank(QStringLiteral("DEVELOPING")), 2);
        QCOMPARE(analytics::confirmationStatusRank(QStringLiteral("WATCH")), 1);
        QCOMPARE(analytics::confirmationStatusRank(QStringLiteral("confirmed")), 0);
        const analytics::ConfirmationRow confirmed = rowOf(R"({"status":"CONFIRMED","confluence_score":10})");
        const analytics::ConfirmationRow developing = rowOf(R"({"status":"DEVELOPING","confluence_score":"95"})");
        const analytics::ConfirmationRow developingLow = rowOf(R"({"status":"DEVELOPING","confluence_score":5})");
        // Status decides before the score: Confirmed with 10 comes before Developing with 95. The
        // score counts between equal statuses, as in 95 before 5, and may be text.
        QVERIFY(analytics::compareConfirmationReadings(confirmed, developing));
        QVERIFY(!analytics::compareConfirmationReadings(developing, confirmed));
        QVERIFY(analytics::compareConfirmationReadings(developing, developingLow));
        // A reading must not come before itself. A sort's comparison has to be strict like this,
        // or equal readings would break the sort.
        QVERIFY(!analytics::compareConfirmationReadings(developing, developing));
    }
};

QV_TEST_CLASS(ConfirmationSummaryTest)
#include "confirmation_rows_test.moc"
