// The figure texts of a shadow book: R multiples and their tone, lateness, the timing against the
// control book, the entry funnel and its blocker labels, and the guard split, in the four languages.
#include "support/test_registry.h"

#include "core/json.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "signals/shadow_books/shadow_statistic_texts.h"

#include <QTest>

#include <optional>

namespace {

// Feeds small JSON texts through the readers and formatters of the shadow statistics and compares
// the finished strings. A table row takes one path: valueOf decodes its text, ptr turns a missing
// value into a null pointer, a read function builds the figure or record, and a format or describe
// function writes it, with the catalogue picked here where words are needed. One row therefore
// checks both how odd input is read and how the result is worded. The last test skips the JSON and
// hands blocker codes straight to the label function. Apart from the catalogues, which are looked
// up once, the tests share no state and need no order.
const l10n::AppLocalizations &statisticCatalogue(const QString &language)
{
    // Static, so that the catalogue behind the returned reference stays alive after the call and
    // is looked up only once.
    static const l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
    static const l10n::CataloguePtr ms = l10n::lookupAppLocalizations(u"ms");
    static const l10n::CataloguePtr zh = l10n::lookupAppLocalizations(u"zh");
    static const l10n::CataloguePtr hant = l10n::lookupAppLocalizations(u"zh_Hant");
    if (language == QLatin1String("ms"))
        return *ms;
    if (language == QLatin1String("zh"))
        return *zh;
    if (language == QLatin1String("zh_Hant"))
        return *hant;
    // A language name that matches none of the three above ends here too, so a misspelt one in a
    // table shows up as English text in the comparison.
    return *en;
}

// A JSON text as a value; the empty text is no value at all.
std::optional<json::Value> valueOf(const QString &text)
{
    // Absent and JSON null are different inputs: "" gives no value and so a null pointer, while
    // "null" gives a value that holds null. The tables test both.
    if (text.isEmpty())
        return std::nullopt;
    return json::decode(text.toUtf8());
}

// The pointer looks into the optional, so the optional has to outlive it. That is why the tests
// keep valueOf's result in a named variable instead of passing it on directly.
const json::Value *ptr(const std::optional<json::Value> &v) { return v ? &*v : nullptr; }

} // namespace

// Lets the enum be a column of a QTest table and be fetched again by QFETCH. The macro has to
// stand outside any namespace and before the first use of the type in a table.
Q_DECLARE_METATYPE(sig::RTone)

class ShadowStatisticTextsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signedR_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<sig::RTone>("tone");
        QTest::newRow("gain") << "1.5" << "+1.50R" << sig::RTone::Rising;
        QTest::newRow("loss") << "-0.25" << "-0.25R" << sig::RTone::Falling;
        QTest::newRow("zero: no sign, no colour") << "0" << "0.00R" << sig::RTone::Plain;
        QTest::newRow("number as text") << "\"1.2\"" << "+1.20R" << sig::RTone::Rising;
        // Sign and tone follow the value, not the rounded text: -0.004 rounds to 0.00 at two
        // decimals but still counts as a loss.
        QTest::newRow("tiny loss keeps its sign") << "-0.004" << "-0.00R" << sig::RTone::Falling;
        // 0.125 is exact in binary, so this is a true tie. Rounding half to even would give 0.12;
        // the expected 0.13 pins rounding away from zero.
        QTest::newRow("half rounds away from zero") << "0.125" << "+0.13R" << sig::RTone::Rising;
        // A text that is no number reads as zero, whereas null and absent below read as no figure
        // and show the dash.
        QTest::newRow("unreadable text") << "\"n/a\"" << "0.00R" << sig::RTone::Plain;
        QTest::newRow("null") << "null" << "—" << sig::RTone::Plain;
        QTest::newRow("absent") << "" << "—" << sig::RTone::Plain;
    }
    void signedR()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QFETCH(sig::RTone, tone);
        const std::optional<json::Value> v = valueOf(json);
        // The figure is read afresh for the text and for the tone, so both are tested on the same
        // input independently of each other.
        QCOMPARE(sig::formatSignedR(sig::readShadowFigure(ptr(v))), expected);
        QCOMPARE(sig::rValueTone(sig::readShadowFigure(ptr(v))), tone);
    }

    void lateness_data()
    {
        QTest::addColumn<QString>("atr");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both") << "0.4" << "12.5" << "0.40 ATR (12.50%)";
        // The two parts are not treated alike: a missing ATR leaves a dash in front of the
        // percentage, while a missing percentage drops its brackets altogether.
        QTest::newRow("percent only") << "" << "3" << "— (3.00%)";
        QTest::newRow("atr only") << "1" << "" << "1.00 ATR";
        QTest::newRow("neither") << "" << "" << "—";
        // Figures given as texts round by the rules of signedR: 0.125 becomes 0.13, and -0.004
        // keeps its minus as -0.00.
        QTest::newRow("texts") << "\"0.125\"" << "\"-0.004\"" << "0.13 ATR (-0.00%)";
    }
    void lateness()
    {
        QFETCH(QString, atr);
        QFETCH(QString, percent);
        QFETCH(QString, expected);
        const std::optional<json::Value> a = valueOf(atr);
        const std::optional<json::Value> p = valueOf(percent);
        QCOMPARE(sig::formatLateness(sig::readShadowFigure(ptr(a)), sig::readShadowFigure(ptr(p))), expected);
    }

    void sentences_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("kind");  // lead, funnel, guard or blocker
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        // Has no median_lead_minutes, so the sentences built from it show a dash where the minutes
        // would stand.
        const QString pairs5 = R"({"pairs":5,"entered_first":3})";
        // Mixes the accepted forms: opened is a number in a text, one code is in lower case, and
        // the other carries a measured value after a colon.
        const QString funnel =
            R"({"candidates":12,"opened":"3","blockers":[{"code":"no_trigger","count":6},{"code":"MARKET_CHOP: 0.31","count":3}]})";
        // One side holds plain numbers and the other the same fields as texts; both must read
        // alike.
        const QString guard = R"({"would_block":{"trades":4,"avg_r":-0.8},"would_allow":{"trades":"9","avg_r":"0.35"}})";
        // The pair count decides alone: with 0 pairs the other two fields are ignored, even though
        // they are filled.
        QTest::newRow("lead: no shared moves whatever else is set")
            << "en" << "lead" << R"({"pairs":0,"entered_first":4,"median_lead_minutes":3})" << "no shared moves yet";
        QTest::newRow("lead: absent") << "en" << "lead" << "" << "no shared moves yet";
        QTest::newRow("lead: no lead") << "en" << "lead" << pairs5 << "entered first 3 of 5 · median lead — min";
        // Rounds to whole minutes: -2.4 gives -2.
        QTest::newRow("lead: -2.4 minutes") << "en" << "lead" << R"({"pairs":5,"entered_first":3,"median_lead_minutes":-2.4})"
                                            << "entered first 3 of 5 · median lead -2 min";
        // A tie again goes away from zero, 2.5 to +3, where half to even would give 2. The pair
        // count arrives as a text here.
        QTest::newRow("lead: 2.5 minutes") << "en" << "lead" << R"({"pairs":"5","entered_first":3,"median_lead_minutes":2.5})"
                                           << "entered first 3 of 5 · median lead +3 min";
        QTest::newRow("lead: 0 without a sign") << "en" << "lead" << R"({"pairs":5,"entered_first":3,"median_lead_minutes":0})"
                                                << "entered first 3 of 5 · median lead 0 min";
        QTest::newRow("ms lead") << "ms" << "lead" << pairs5 << "masuk dahulu 3 daripada 5 · pendahuluan median — min";
        QTest::newRow("ms none") << "ms" << "lead" << "{}" << "belum ada pergerakan dikongsi";
        // The Chinese sentence names the pairs before the first entries, the reverse of the
        // English order. A mix-up of the two numbers would show as 3 and 5 swapped.
        QTest::newRow("zh lead: pairs first") << "zh" << "lead" << R"({"pairs":5,"entered_first":3,"median_lead_minutes":2.5})"
                                              << "5 次中先入场 3 次 · 中位领先 +3 分钟";
        QTest::newRow("zh_Hant lead") << "zh_Hant" << "lead" << pairs5 << "5 次中先進場 3 次 · 中位領先 — 分鐘";
        QTest::newRow("zh_Hant none") << "zh_Hant" << "lead" << "{}" << "尚無共同行情";

        QTest::newRow("funnel: blockers in their order")
            << "en" << "funnel" << funnel
            << "3 of 12 triggers opened · Blocked by: No confirmed trigger 6 · Market too choppy 3";
        // CONFIDENCE and LOW_CONFIDENCE share one label, yet their counts are not added up: each
        // blocker keeps its own entry. The second has no count and reads as 0.
        QTest::newRow("funnel: equal labels stay two entries")
            << "en" << "funnel"
            << R"({"candidates":9,"opened":1,"blockers":[{"code":"CONFIDENCE","count":2},{"code":"LOW_CONFIDENCE: 0.3"}]})"
            << "1 of 9 triggers opened · Blocked by: Confidence below minimum 2 · Confidence below minimum 0";
        QTest::newRow("funnel: no blockers") << "en" << "funnel" << R"({"candidates":4,"opened":4})" << "4 of 4 triggers opened";
        // A bare string and a number are no blocker records, so both drop out. With nothing left,
        // the "Blocked by" part goes as well, as it does for a reply without blockers.
        QTest::newRow("funnel: only entries that are not objects")
            << "en" << "funnel" << R"({"candidates":4,"opened":0,"blockers":["NO_TRIGGER",3]})" << "0 of 4 triggers opened";
        // Unlike the lead sentence, an absent funnel has no wording of its own and reads as zero
        // counts.
        QTest::newRow("funnel: absent") << "en" << "funnel" << "" << "0 of 0 triggers opened";
        QTest::newRow("ms funnel") << "ms" << "funnel" << funnel
                                   << "3 daripada 12 pencetus dibuka · Disekat oleh: Tiada pencetus yang disahkan 6"
                                      " · Pasaran terlalu tidak menentu 3";
        QTest::newRow("zh funnel") << "zh" << "funnel" << funnel
                                   << "12 次触发中开仓 3 次 · 拦截原因: 无已确认的触发信号 6 · 市场震荡过强 3";
        QTest::newRow("zh_Hant funnel") << "zh_Hant" << "funnel" << funnel
                                        << "12 次觸發中開倉 3 次 · 攔截原因: 無已確認的觸發訊號 6 · 市場震盪過強 3";

        QTest::newRow("guard") << "en" << "guard" << guard
                               << "Guard would block: 4 · Avg R -0.80R  |  Guard would allow: 9 · Avg R +0.35R";
        QTest::newRow("guard: empty") << "en" << "guard" << "{}"
                                      << "Guard would block: 0 · Avg R —  |  Guard would allow: 0 · Avg R —";
        // A list or a text in place of a side counts as an empty side: 0 trades and no average,
        // the same as the {} row.
        QTest::newRow("guard: sides that are not objects")
            << "en" << "guard" << R"({"would_block":[1],"would_allow":"x"})"
            << "Guard would block: 0 · Avg R —  |  Guard would allow: 0 · Avg R —";
        QTest::newRow("ms guard") << "ms" << "guard" << guard
                                  << "Pengawal akan sekat: 4 · Purata R -0.80R  |  Pengawal akan benarkan: 9 · Purata R +0.35R";
        QTest::newRow("zh guard") << "zh" << "guard" << guard << "保护会拦截: 4 · 平均 R -0.80R  |  保护会放行: 9 · 平均 R +0.35R";
        QTest::newRow("zh_Hant guard") << "zh_Hant" << "guard" << guard
                                       << "保護會攔截: 4 · 平均 R -0.80R  |  保護會放行: 9 · 平均 R +0.35R";

        // Only the head of the text, up to the colon, is looked up, and its case does not matter.
        QTest::newRow("blocker: threshold after a colon") << "en" << "blocker" << "\"confidence: 0.41 < 0.55\""
                                                           << "Confidence below minimum";
        QTest::newRow("blocker: blanks around") << "en" << "blocker" << "\" no_trigger \"" << "No confirmed trigger";
        // The bracket ends the head as well. An unknown head is shown in upper case inside the
        // fallback text, so new_rule(4h) becomes NEW_RULE without its timeframe.
        QTest::newRow("blocker: unknown head") << "en" << "blocker" << "\"new_rule(4h)\"" << "Other entry condition (NEW_RULE)";
        // Nothing stands before the bracket, so there is no head to show and the text for an
        // unknown condition is used instead of the fallback with a name.
        QTest::newRow("blocker: details only") << "en" << "blocker" << "\"(4h)\"" << "Unknown entry condition";
        QTest::newRow("blocker: timeframe after a blank") << "en" << "blocker" << "\"market_chop (4h)\"" << "Market too choppy";
        // The doubled backslash leaves \t in the JSON text, which decodes to a real tab; the label
        // function then sees the tab and not two characters.
        QTest::newRow("blocker: tab ends the head") << "en" << "blocker" << "\"INSUFFICIENT_RR\\t1.2\""
                                                    << "Insufficient risk/reward ratio";
        QTest::newRow("blocker: direction") << "en" << "blocker" << "\"MARKET_DIRECTION\""
                                            << "Entry conflicts with market direction";
        // The head is matched whole. A match by prefix would give this code the label of
        // MARKET_DIRECTION from the row above.
        QTest::newRow("blocker: direction unavailable is its own code")
            << "en" << "blocker" << "\"MARKET_DIRECTION_UNAVAILABLE\"" << "Market direction unavailable";
        QTest::newRow("blocker: UNKNOWN") << "en" << "blocker" << "\"unknown\"" << "Unknown entry condition";
        QTest::newRow("blocker: absent") << "en" << "blocker" << "" << "Unknown entry condition";
        QTest::newRow("ms blocker other") << "ms" << "blocker" << "\"new_rule(4h)\"" << "Syarat kemasukan lain (NEW_RULE)";
        // The brackets belong to the catalogue's text: Chinese uses full-width ones with no blank
        // in front, unlike English and Malay.
        QTest::newRow("zh blocker other: full-width") << "zh" << "blocker" << "\"new_rule(4h)\"" << "其他入场条件（NEW_RULE）";
        QTest::newRow("zh_Hant blocker other: full-width") << "zh_Hant" << "blocker" << "\"new_rule\"" << "其他入場條件（NEW_RULE）";
        QTest::newRow("zh_Hant blocker") << "zh_Hant" << "blocker" << "\"TREND_CONTEXT_REBOUND_DIVERGENCE_SHORT_BLOCKED\""
                                         << "反彈背離保護禁止做空";
        QTest::newRow("zh unknown") << "zh" << "blocker" << "\"\"" << "未知入场条件";
        QTest::newRow("ms unknown") << "ms" << "blocker" << "\"(x)\"" << "Syarat kemasukan tidak diketahui";
    }
    void sentences()
    {
        QFETCH(QString, language);
        QFETCH(QString, kind);
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const std::optional<json::Value> v = valueOf(json);
        const l10n::AppLocalizations &l = statisticCatalogue(language);
        QString text;
        // Picks the reader and its formatter by the row's kind. Any kind but the first three is
        // taken as a blocker, so a new kind needs a branch here before its rows mean anything.
        if (kind == QLatin1String("lead"))
            text = sig::describeLeadLag(sig::readShadowLeadLag(ptr(v)), l);
        else if (kind == QLatin1String("funnel"))
            text = sig::describeEntryFunnel(sig::readShadowEntryFunnel(ptr(v)), l);
        else if (kind == QLatin1String("guard"))
            text = sig::describeGuardSplit(sig::readShadowGuardSplit(ptr(v)), l);
        else
            text = sig::shadowBlockerLabel(json::textOf(ptr(v)).value_or(QString()), l);
        QCOMPARE(text, expected);
    }

    // Every code of the vocabulary has its own text in every language (never the fallback).
    void everyBlockerCodeIsNamed_data()
    {
        QTest::addColumn<QString>("language");
        // The language doubles as the row's name, so a failure report says which catalogue lacks a
        // text.
        for (const char *language : {"en", "ms", "zh", "zh_Hant"})
            QTest::newRow(language) << language;
    }
    void everyBlockerCodeIsNamed()
    {
        QFETCH(QString, language);
        const l10n::AppLocalizations &l = statisticCatalogue(language);
        const QStringList codes = {
            "TIMEFRAME_NOT_PLACEABLE", "NO_TRIGGER", "LIVE_DIRECTION_MISMATCH", "CANDLE_PROGRESS", "CONFIDENCE",
            "LOW_CONFIDENCE", "SCORE_DIFF", "CHECKLIST", "INTRADAY_ENTRY_DIRECTION_CONFLICT",
            "INTRADAY_ENTRY_NEUTRAL_GUARD", "MACD_PROFILE_CONFIRMATION_QUORUM_MISSING",
            "MACD_PROFILE_CONFIRMATION_EXIT_CONFLICT", "MACD_PROFILE_CONFIRMATION_DIRECTION_CONFLICT",
            "MARKET_COLLAPSE_LONG_BLOCKED", "REBOUND_DIVERGENCE_SHORT_BLOCKED",
            "TREND_CONTEXT_REBOUND_DIVERGENCE_SHORT_BLOCKED", "AUTOMATED_DIRECTION_NOT_ALLOWED",
            "AUTOMATED_PRIMARY_TREND_INVALID_DIRECTION", "SCANNER_CONFIRMATION_INVALID_DIRECTION",
            "AUTOMATED_PRIMARY_TREND_MISMATCH", "SHORT_HTF_SLOPE_UNAVAILABLE", "SHORT_HTF_SLOPE_NOT_DOWN",
            "TREND_CONTEXT_NEUTRAL_PRIMARY_MISMATCH", "LIVE_ENTRY_TREND_CONTEXT_NEUTRAL_PRIMARY_MISMATCH",
            "TREND_CONTEXT_CONFLICT", "TREND_CONTEXT_BEARISH_DIVERGENCE_LONG_BLOCKED",
            "LIVE_ENTRY_TREND_CONTEXT_REQUIRED", "LIVE_ENTRY_TREND_CONTEXT_MISMATCH",
            "SHORT_ENTRY_WEAK_CONTEXT_TREND_CONFIRMATION_MISSING", "SHORT_ENTRY_DUAL_MACD_CONFIRMATION_MISSING",
            "HTF_CONFLICT", "SCANNER_CONFIRMATION_UNAVAILABLE", "SCANNER_CONFIRMATION_STALE",
            "SCANNER_DIRECTION_CONFLICT", "SCANNER_CONFIRMATION_NOT_ALIGNED", "VOLUME_BELOW_FILTER",
            "MARKET_TREND_UNAVAILABLE", "MARKET_CHOP", "MARKET_DIRECTION_UNAVAILABLE", "MARKET_DIRECTION",
            "BEAR_DIVERGENCE_UNAVAILABLE", "TAKER_BEAR_DIVERGENCE", "TREND_SPLIT_LONG_CONFIRMED",
            "TREND_SPLIT_LONG_CONTEXT", "TREND_SPLIT_SHORT_CONTEXT", "DAY_LOSS_STOP", "DAY_STOP_UNAVAILABLE",
            "BOOK_HOLDS_SAME_DIRECTION", "MARKET_REGIME_NOT_ALLOWED", "INVALID_RISK", "INSUFFICIENT_RR",
            "PULLBACK_PENDING", "PULLBACK_EXPIRED", "PULLBACK_MISSED_TARGET", "PULLBACK_BEYOND_STOP", "OPEN_REFUSED",
            "TARGET_NOT_AHEAD", "STOP_NOT_BEHIND", "TARGET_TOO_SMALL", "ENTRY_NOT_PERSISTED", "LIMIT_EXPIRED",
            "LIMIT_REPLACED"};
        // Ties the list to a known size: adding or removing a code means changing this number and
        // checking the count of distinct labels below.
        QCOMPARE(codes.size(), 62);
        QSet<QString> labels;
        for (const QString &code : codes) {
            const QString label = sig::shadowBlockerLabel(code, l);
            // The fallback is built from the same code, so a code without a label of its own
            // equals it and fails here. The message names that code.
            QVERIFY2(label != l.shadowBlockerOther(code) && !label.isEmpty(), qPrintable(code));
            labels.insert(label);
        }
        // 62 codes share 58 texts, so four codes repeat the label of another; CONFIDENCE and
        // LOW_CONFIDENCE are one such pair. A code that wrongly takes over another's text lowers
        // the count.
        QCOMPARE(labels.size(), 58);
    }
};

// A Q_OBJECT class defined in a .cpp needs its generated .moc included in that same file after the
// class, hence the last line.
QV_TEST_CLASS(ShadowStatisticTextsTest)
#include "shadow_statistic_texts_test.moc"
