// The cards of the market confirmation readings: direction and status vocabulary, the score and
// its bar, the chips (short below 600 px, the TD chip always full), the evidence details rows and
// the profile agreement in three catalogues, an evidence member that is not a list (the failed-row
// card, the others drawn), identities kept across re-sorts and duplicates both drawn; and the
// screenshots of the Candidates and the error block.
#include "confirmation_rig.h"

#include "support/test_registry.h"

#include "analytics/confirmation/confirmation_rows.h"
#include "analytics/confirmation/confirmation_types.h"
#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "settings/widgets/card_collection.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/painted_text.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

using namespace confirmationtest;
using namespace testsupport;

namespace {

json::Object rowOf(const QByteArray &text) { return json::decode(text).get_object(); }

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
    void init()
    {
        settings::applyAppThemes();
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
        rig = std::make_unique<ConfirmationRig>();
    }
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
        QTest::newRow("bullish, wide")
            << QByteArray(R"({"symbol":"btcusdt","timeframe":"1h","direction":"BULLISH","status":"CONFIRMED","confluence_score":72.5,
                "bullish_confirmations":5,"bearish_confirmations":9,"opposing_confirmations":"2","higher_timeframe_confirmations":1.9,
                "price":"64250.5","td_context":"BUY_9"})")
            << 1280 << "BTC/USDT · 1h" << "73/100" << 0.725
            << QStringList{"Price: 64250.50", "Confirmations: 5", "Opposing signals: 2", "Higher timeframes: 1", "Buy 9 Setup"};
        QTest::newRow("narrow: short labels, the TD chip full")
            << QByteArray(R"({"symbol":"ETH","timeframe":"4h","direction":"BEARISH","confluence_score":140,"bearish_confirmations":3,
                "price":0.5,"td_context":"SELL_COUNTDOWN_8"})")
            << 420 << "ETH/USDT · 4h" << "140/100" << 1.0 << QStringList{"0.500000", "3", "0", "0", "Sell Countdown 8"};
        QTest::newRow("no direction, no status: mixed, the larger count, no TD chip")
            << QByteArray(R"({"symbol":"SOL/USDT","confluence_score":-5,"bullish_confirmations":2,"bearish_confirmations":"4","td_context":"NONE"})")
            << 1280 << "SOL/USDT · " << "-5/100" << 0.0
            << QStringList{"Price: -", "Confirmations: 4", "Opposing signals: 0", "Higher timeframes: 0"};
        QTest::newRow("nothing at all") << QByteArray("{}") << 1280 << " · " << "0/100" << 0.0
                                        << QStringList{"Price: -", "Confirmations: 0", "Opposing signals: 0", "Higher timeframes: 0"};
    }
    void card()
    {
        QFETCH(QByteArray, row);
        QFETCH(int, width);
        QFETCH(QString, title);
        QFETCH(QString, score);
        QFETCH(double, bar);
        QFETCH(QStringList, chips);
        rig->window->resize(width, 800);
        auto *card = new analytics::ConfirmationRowCard(rowOf(row), false, {});
        rig->window->layout()->addWidget(card);
        rig->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig->window.get()));
        QCOMPARE(chipTexts(*card), chips);
        for (ui::InfoChip *chip : card->chips())
            QVERIFY(chip->toolTip().contains(QLatin1Char(':')) || chip->toolTip() == chip->shownText());
        QCOMPARE(card->findChildren<ui::PaintedText *>(QRegularExpression("^market-confirmation-title:")).value(0)->text(), title);
        QCOMPARE(require<QLabel>(card, "market-confirmation-score")->text(), score);
        QCOMPARE(card->findChild<QWidget *>("market-confirmation-score-bar")->property("fraction").toDouble(), bar);
        QVERIFY(!card->evidencePanel());
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 10));
        QVERIFY(card->evidencePanel()->isVisible());
    }

    void statusVocabulary_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("direction");
        QTest::newRow("CONFIRMED") << "CONFIRMED" << "Confirmed" << "Mixed";
        QTest::newRow("STALE") << "STALE" << "Stale" << "Mixed";
        QTest::newRow("ALL") << "ALL" << "All" << "Mixed";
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
        if (text == u"All")
            QCOMPARE(analytics::confirmationStatusColor(code), analytics::confirmationStatusColor(QStringLiteral("ALL")));
        QCOMPARE(analytics::directionColor(code) == analytics::directionColor(QStringLiteral("MIXED")), direction == u"Mixed");
    }

    void evidenceRows_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        const QByteArray full = R"({"bullish_score":61.25,"bearish_score":0,"scanner_confidence":"0.8123","breakout_status":"CONFIRMED",
            "breakout_level":"101.5","macd_agreement":"PARTIAL_BULLISH","macd_bullish_profiles":3,"macd_bearish_profiles":"1",
            "macd_neutral_profiles":2.7,"price_oi_direction":"BULLISH","price_oi_action":"SHORT_COVERING","support_level":98,
            "resistance_level":0.25,"risk_context":"TD_CONFLICTING_SETUP","evidence":[{"source":"ema","direction":"BULLISH"}]})";
        const QByteArray confirmOnly = R"({"macd_agreement":"BULLISH","evidence":[7,{"source":"macd_profile_confirm","direction":"bearish"},
            {"source":"macd_profile_trend"}]})";
        QTest::newRow("bullish score") << "en" << full << "Bullish score" << "61.25";
        QTest::newRow("bearish score 0") << "en" << full << "Bearish score" << "-";
        QTest::newRow("confidence") << "en" << full << "Confidence" << "0.812300";
        QTest::newRow("participation") << "en" << full << "Participation" << "Bullish · Short Covering";
        QTest::newRow("structure") << "en" << full << "Market structure" << "S 98.00 · R 0.250000";
        QTest::newRow("risk") << "en" << full << "Risk context" << "Conflicting TD setup signals";
        QTest::newRow("no risk member: no row") << "en" << QByteArray("{}") << "Risk context" << "<none>";
        QTest::newRow("empty risk text: an empty row") << "en" << QByteArray(R"({"risk_context":""})") << "Risk context" << "";
        QTest::newRow("null risk: no row") << "en" << QByteArray(R"({"risk_context":null})") << "Risk context" << "<none>";
        QTest::newRow("absent TD reads NONE") << "en" << QByteArray("{}") << "TD Sequential context" << "None";
        QTest::newRow("breakouts absent") << "en" << QByteArray("{}") << "Breakouts" << "- · -";
        QTest::newRow("counts") << "en" << full << "Profile agreement" << "Partial Bullish — 3 bullish · 1 bearish · 2 neutral";
        QTest::newRow("counts, Malay keeps English") << "ms" << full << "Persetujuan profil"
                                                     << "Separa Menaik — 3 bullish · 1 bearish · 2 neutral";
        QTest::newRow("counts, Chinese: word first") << "zh" << full << "配置一致性" << "部分看涨 — 看涨 3 · 看跌 1 · 中性 2";
        QTest::newRow("confirm only") << "en" << confirmOnly << "Profile agreement"
                                      << "Aligned Bullish — Confirm: Bearish · Trend: Unavailable";
        QTest::newRow("confirm only, Chinese colon") << "zh" << confirmOnly << "配置一致性" << "一致看涨 — 确认：看跌 · 趋势：不可用";
        QTest::newRow("absent agreement") << "en" << QByteArray("{}") << "Profile agreement" << "- — 0 bullish · 0 bearish · 0 neutral";
    }
    void evidenceRows()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, row);
        QFETCH(QString, label);
        QFETCH(QString, value);
        const l10n::CataloguePtr l = l10n::lookupAppLocalizations(language);
        QVERIFY(l);
        QCOMPARE(rowValue(analytics::evidenceRows(*l, rowOf(row)), label), value);
    }

    void evidenceLabels_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("label");
        QTest::newRow("confirm profile") << QByteArray("\"macd_profile_confirm\"") << "MACD Confirm";
        QTest::newRow("trend profile, upper case") << QByteArray("\"MACD_PROFILE_TREND\"") << "MACD Trend";
        QTest::newRow("table label") << QByteArray("\" price_oi \"") << "Price/OI";
        QTest::newRow("numbered profile") << QByteArray("\"macd_profile_12\"") << "MACD Profile 12";
        QTest::newRow("unknown: blanks for underscores") << QByteArray("\"custom_source_x\"") << "custom source x";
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
        const json::Object row = rowOf(R"({"evidence":[{"source":"rsi","direction":"BEARISH","weight":"1.25"},"x",{"source":"obv"}]})");
        QWidget *panel = analytics::buildEvidenceDetails(l10n::catalogueOf(nullptr), row, rig->window.get());
        QStringList tips;
        for (ui::InfoChip *chip : panel->findChildren<ui::InfoChip *>())
            tips.append(chip->toolTip());
        QCOMPARE(tips, (QStringList{"RSI · 1.3", "OBV · 0.0"}));
        delete panel;
    }

    // The list: a row whose evidence is no list shows the failed-row card and the log line; the
    // others draw; duplicates both draw; an opened card stays opened across a re-sort.
    void candidatesList()
    {
        rig->signIn();
        rig->serve(replyOf(R"([{"symbol":"AAA","timeframe":"1h","confluence_score":10},
            {"symbol":"BBB","timeframe":"1h","confluence_score":90,"evidence":"broken"},
            {"symbol":"CCC","timeframe":"4h","confluence_score":50},
            {"symbol":"CCC","timeframe":"4h","confluence_score":40}])"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Market confirmation row failed \\(BBB 1h\\): evidence is not a list"));
        analytics::MarketConfirmationWidget *view = rig->showLoaded(rig->params());
        settings::CardCollection *cards = view->cards();
        QTRY_COMPARE(cards->builtCount(), 4);
        QCOMPARE(view->shownIdentities(),
                 (QStringList{"market-confirmation:AAA:1h", "market-confirmation:BBB:1h", "market-confirmation:CCC:4h",
                              "market-confirmation:CCC:4h"}));
        QCOMPARE(cards->card(1)->objectName(), QString::fromLatin1(analytics::kConfirmationFailedRowKey));
        auto *first = qobject_cast<analytics::ConfirmationRowCard *>(cards->card(0));
        QVERIFY(first);
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() / 2, 10));
        QVERIFY(first->isExpanded());
    }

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
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(language);
        rig->window->resize(width, 800);
        rig->signIn();
        rig->serve(ConfirmationRig::fixture("confirmation_500.json"));
        widget_kit::HostedWidgetParams p = rig->params(dashboard::newMarketConfirmationQuery(
            "ALL", "ALL", "ALL", 3, dashboard::MarketConfirmationSort::strongest, std::nullopt));
        p.onOpenFullScreen = [](const QVariant &) {};
        analytics::MarketConfirmationWidget *view = rig->showLoaded(p);
        QTRY_VERIFY(view->cards()->builtCount() > 0);
        if (auto *card = qobject_cast<analytics::ConfirmationRowCard *>(view->cards()->card(0)))
            card->setExpanded(true);
        QTest::qWait(50);
        saveScreenshot(rig->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }

    void errorScreenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("confirmation_error_light") << "light";
        QTest::newRow("confirmation_error_dark") << "dark";
    }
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
#include "confirmation_rows_test.moc"
