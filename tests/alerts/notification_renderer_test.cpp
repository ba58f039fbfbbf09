/*
 * Pins the texts that notification records turn into, in English, Malay and both Chinese scripts,
 * down to spacing and punctuation, along with the time label and the reading of whole numbers. A
 * render row names a language, a message code and its params; rendererRecord() builds a record
 * from them that also carries a server message. A row that expects this message therefore shows a
 * case where the renderer gives up on its own text and falls back. The remaining rows show what is
 * translated, trimmed, rounded or passed on as sent.
 */
#include "support/test_registry.h"

#include "alerts/notification_message.h"
#include "core/json.h"
#include "l10n/catalogue.h"
#include "platform/test_doubles.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The tables write JSON with single quotes to stay readable.
json::Value rendererJson(const QString &singleQuoted)
{
    // Replaces all single quotes, so a row's text cannot contain an apostrophe.
    QString text = singleQuoted;
    text.replace(QLatin1Char('\''), QLatin1Char('"'));
    return json::decode(text.toUtf8());
}

// The params may be any JSON value, not just an object, which lets a row pass an array and check
// the fallback.
json::Value rendererRecord(const QString &code, const QString &params)
{
    // The blanks around the text are deliberate: the rows expect "Server text", so the fallback
    // has to trim it.
    json::Value record = rendererJson(QStringLiteral("{'message': ' Server text '}"));
    record.as_object()["message_code"] = json::str(code);
    record.as_object()["message_params"] = rendererJson(params);
    return record;
}

} // namespace

class NotificationRendererTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void render_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("params");
        QTest::addColumn<QString>("expected");
        const QString macd = QStringLiteral("{'symbol': 'BTCUSDT', 'timeframe': '1h', 'role': 'entry', 'direction': 'LONG'}");
        // The expected text of a fallback. It is the same in any language, since the server's
        // message is not translated.
        const QString server = QStringLiteral("Server text");

        // Blanks around a code are ignored, but its case counts: the next row's capitals make it
        // unknown.
        QTest::newRow("code with blanks") << "en" << " macd_crossover " << macd << "MACD crossover (entry): BTCUSDT 1h — Long";
        QTest::newRow("code in capitals") << "en" << "MACD_CROSSOVER" << macd << server;
        QTest::newRow("crossover ms") << "ms" << "macd_crossover" << macd << "Percanggahan MACD (entry): BTCUSDT 1h — Beli";
        // The direction LONG is translated, while the role "entry" is shown as sent in all
        // languages.
        QTest::newRow("crossover zh") << "zh" << "macd_crossover" << macd << "MACD交叉（entry）：BTCUSDT 1h — 做多";
        QTest::newRow("crossover zh_Hant") << "zh_Hant" << "macd_crossover" << macd << "MACD交叉（entry）：BTCUSDT 1h — 做多";
        QTest::newRow("crossover without role") << "en" << "macd_crossover" << "{'symbol': 'BTCUSDT', 'timeframe': '1h'}" << server;
        // Both Chinese scripts write the crossover line alike, so the two rows above cannot tell
        // the catalogues apart; 反轉 in this row is Traditional.
        QTest::newRow("reversal zh_Hant") << "zh_Hant" << "macd_direction_change" << macd << "MACD反轉（entry）：BTCUSDT 1h — 做多";
        QTest::newRow("empty code") << "en" << "" << macd << server;
        QTest::newRow("params not an object") << "en" << "coin_unlisted" << "['BTCUSDT']" << server;

        // Blanks around a param are cut before it goes into the text. A symbol that is present but
        // empty counts as missing, as a row below shows.
        QTest::newRow("unlisted") << "en" << "coin_unlisted" << "{'symbol': ' BTCUSDT '}" << "BTCUSDT was removed from your coins";
        QTest::newRow("unlisted with reason") << "en" << "coin_unlisted" << "{'symbol': 'BTCUSDT', 'reason': 'low volume'}" << "BTCUSDT was removed from your coins: low volume";
        QTest::newRow("unlisted, empty symbol") << "en" << "coin_unlisted" << "{'symbol': ''}" << server;
        // English needs "1 user" but "3 users", so both counts have a row. The Chinese and Malay
        // rows check their own wording with the number filled in.
        QTest::newRow("delisted 1") << "en" << "coin_delisted_binance" << "{'symbol': 'XUSDT', 'count': 1}" << "XUSDT is no longer traded on Binance and was unlisted (1 user told)";
        QTest::newRow("delisted 3") << "en" << "coin_delisted_binance" << "{'symbol': 'XUSDT', 'count': 3}" << "XUSDT is no longer traded on Binance and was unlisted (3 users told)";
        // This count is cut, not rounded: 2.9 gives 2. The MEGA alert below rounds instead, so the
        // two must not share one conversion.
        QTest::newRow("delisted 2.9 drops the fraction") << "en" << "coin_delisted_binance" << "{'symbol': 'XUSDT', 'count': 2.9}" << "XUSDT is no longer traded on Binance and was unlisted (2 users told)";
        QTest::newRow("delisted zh 1") << "zh" << "coin_delisted_binance" << "{'symbol': 'XUSDT', 'count': 1}" << "XUSDT 已不在 Binance 交易，已下架（已通知 1 位用户）";
        QTest::newRow("delisted zh_Hant 3") << "zh_Hant" << "coin_delisted_binance" << "{'symbol': 'XUSDT', 'count': 3}" << "XUSDT 已不在 Binance 交易，已下架（已通知 3 位使用者）";
        QTest::newRow("delisted ms 1") << "ms" << "coin_delisted_binance" << "{'symbol': 'XUSDT', 'count': 1}" << "XUSDT tidak lagi didagangkan di Binance dan telah dinyahsenarai (1 pengguna dimaklumkan)";
        // The count has to be a JSON number here; the text '3' leads to the fallback, although the
        // MEGA alert accepts '7'.
        QTest::newRow("delisted, count as text") << "en" << "coin_delisted_binance" << "{'symbol': 'XUSDT', 'count': '3'}" << server;
        QTest::newRow("requests 1") << "en" << "coin_requests_waiting" << "{'count': 1}" << "1 coin request waits for review";
        QTest::newRow("requests 4 ms") << "ms" << "coin_requests_waiting" << "{'count': 4}" << "4 permintaan syiling menunggu semakan";
        // Zero is a real count and gets its own text; only a missing count falls back, as in the
        // next row.
        QTest::newRow("requests 0 zh_Hant") << "zh_Hant" << "coin_requests_waiting" << "{'count': 0}" << "0 個幣種申請等待審核";
        QTest::newRow("requests, no count") << "en" << "coin_requests_waiting" << "{}" << server;

        // Two rules in one row: a missing direction reads "Not set" instead of causing a fallback,
        // and the count is rounded, so 2.6 gives 3.
        QTest::newRow("mega without direction") << "en" << "strategy_mega_alert" << "{'symbol': 'BTCUSDT', 'count': 2.6}" << "MEGA Not set: BTCUSDT (3 confirmations)";
        QTest::newRow("mega without direction zh") << "zh" << "strategy_mega_alert" << "{'symbol': 'BTCUSDT', 'count': '7'}" << "MEGA 未设置：BTCUSDT（7 个确认）";
        // A direction that is present but blank is not treated like a missing one: it causes the
        // fallback.
        QTest::newRow("mega, blank direction") << "en" << "strategy_mega_alert" << "{'symbol': 'BTCUSDT', 'direction': ' '}" << server;

        // The sentence about the earlier fall is added from -3 downwards. -2.99 stays just above
        // that limit, so the text ends after the forecast warning.
        QTest::newRow("spike -2.99") << "en" << "btc_spike_up_alert" << "{'change': '2.1', 'price': '97000', 'context': -2.99}"
                                    << "EXPERIMENTAL: BTC rose 2.1% in 15 minutes to 97000. A rise is in progress; this is not a forecast.";
        // Exactly -3 is included. The fall is written without its sign and with two decimals, as
        // 3.00%.
        QTest::newRow("spike -3") << "en" << "btc_spike_up_alert" << "{'change': '2.1', 'price': '97000', 'context': -3}"
                                 << "EXPERIMENTAL: BTC rose 2.1% in 15 minutes to 97000. A rise is in progress; this is not a forecast. It had fallen 3.00% from its 6-hour high first; this is not a confirmed reversal.";
        // The context may also come as text; '-3.00' is read as a number and gives the same result
        // as -3.
        QTest::newRow("spike -3.00 text") << "en" << "btc_spike_up_alert" << "{'change': '2.1', 'price': '97000', 'context': '-3.00'}"
                                         << "EXPERIMENTAL: BTC rose 2.1% in 15 minutes to 97000. A rise is in progress; this is not a forecast. It had fallen 3.00% from its 6-hour high first; this is not a confirmed reversal.";
        // An unreadable context only costs the extra sentence; the rest of the alert is still
        // shown.
        QTest::newRow("spike abc") << "en" << "btc_spike_up_alert" << "{'change': '2.1', 'price': '97000', 'context': 'abc'}"
                                  << "EXPERIMENTAL: BTC rose 2.1% in 15 minutes to 97000. A rise is in progress; this is not a forecast.";
        // The optional liquidations sentence is joined with a blank, in Chinese too, and the value
        // is shown as sent with M behind it: '120' becomes 120M.
        QTest::newRow("fast drop zh with liquidations") << "zh" << "btc_fast_drop_alert" << "{'drop': '3.2', 'price': '91000', 'liquidations': '120'}"
                                                       << "实验功能：BTC 在 15 分钟内下跌 3.2%，至 91000。下跌正在进行中；这不是预测。 多头爆仓：120M USDT。";
        // The net move is written with a sign and two decimals, and zero gets a plus: 0 gives
        // +0.00%, and -1.234 in the next row gives -1.23%.
        QTest::newRow("volatile 0") << "en" << "btc_volatile_alert" << "{'change': '4', 'context': 0}"
                                   << "EXPERIMENTAL: BTC moved in a 4% range in 30 minutes (+0.00% net) after a calm hour. Bigger swings are more likely for a while; direction unknown, not a forecast.";
        QTest::newRow("volatile -1.234") << "en" << "btc_volatile_alert" << "{'change': '4', 'context': -1.234}"
                                        << "EXPERIMENTAL: BTC moved in a 4% range in 30 minutes (-1.23% net) after a calm hour. Bigger swings are more likely for a while; direction unknown, not a forecast.";
        // Unlike in the spike alert, the context is part of the main sentence here, so its absence
        // causes the fallback.
        QTest::newRow("volatile, no context") << "en" << "btc_volatile_alert" << "{'change': '4'}" << server;
        // The status is a code matched in capitals and shown through a translated label; the same
        // word in lower case falls back in the next row.
        QTest::newRow("flush partly ms") << "ms" << "btc_leverage_flush_alert" << "{'marks': '2', 'status': 'PARTLY'}"
                                        << "Pembersihan Leveraj BTC: Sebahagian dibersihkan (2 daripada 3 tanda). Pedagang berleveraj sedang menyerah; bukan isyarat beli.";
        QTest::newRow("flush, status in lower case") << "en" << "btc_leverage_flush_alert" << "{'marks': '2', 'status': 'partly'}" << server;

        // The confidence is a JSON number and is shown with one decimal, so 72 becomes 72.0. The
        // condition and the direction are both translated in the zh_Hant row.
        const QString scanner = QStringLiteral("{'symbol': 'ETHUSDT', 'timeframe': '4h', 'direction': 'SHORT', 'condition': 'breakout', 'confidence': 72}");
        QTest::newRow("scanner 72") << "en" << "scanner_intelligence_alert" << scanner << "ETHUSDT 4h breakout Short · confidence 72.0";
        QTest::newRow("scanner zh_Hant") << "zh_Hant" << "scanner_intelligence_alert" << scanner << "ETHUSDT 4h 突破 做空 · 信心度 72.0";
        QTest::newRow("scanner Breakout") << "en" << "scanner_intelligence_alert"
                                         << "{'symbol': 'ETHUSDT', 'timeframe': '4h', 'condition': 'Breakout', 'confidence': 72}" << server;
        QTest::newRow("scanner confidence as text") << "en" << "scanner_intelligence_alert"
                                                   << "{'symbol': 'ETHUSDT', 'timeframe': '4h', 'condition': 'breakout', 'confidence': '72'}" << server;
        QTest::newRow("lifecycle without labels") << "en" << "trend_lifecycle_alert"
                                                 << "{'symbol': 'BTCUSDT', 'previous_lifecycle': 'building', 'lifecycle': 'confirmed'}" << server;

        // The event picks the sentence. EXPIRED has no place for a price, so the one sent is
        // dropped, while SETUP in the next row shows it as the limit.
        QTest::newRow("smc expired ignores price") << "en" << "smc_setup_alert" << "{'symbol': 'BTCUSDT', 'timeframe': '15m', 'direction': 'LONG', 'event': 'EXPIRED', 'price': '1'}"
                                                  << "SMC: BTCUSDT 15m Long expired unfilled";
        QTest::newRow("smc setup zh") << "zh" << "smc_setup_alert" << "{'symbol': 'BTCUSDT', 'timeframe': '15m', 'direction': 'LONG', 'event': 'SETUP', 'price': '100'}"
                                     << "SMC：BTCUSDT 15m 做多 形态，限价 100";
        QTest::newRow("smc entry") << "en" << "smc_setup_alert" << "{'symbol': 'BTCUSDT', 'timeframe': '15m', 'event': 'ENTRY'}" << server;
        // The delay has to be a whole number above zero: 0, -5 and 12.5 all fall back, while 250
        // passes both as a number and as text.
        QTest::newRow("late 0") << "en" << "smc_detection_late_alert" << "{'symbol': 'BTCUSDT', 'timeframe': '5m', 'seconds': '0'}" << server;
        QTest::newRow("late -5") << "en" << "smc_detection_late_alert" << "{'symbol': 'BTCUSDT', 'timeframe': '5m', 'seconds': -5}" << server;
        QTest::newRow("late 12.5") << "en" << "smc_detection_late_alert" << "{'symbol': 'BTCUSDT', 'timeframe': '5m', 'seconds': '12.5'}" << server;
        QTest::newRow("late 250") << "en" << "smc_detection_late_alert" << "{'symbol': 'BTCUSDT', 'timeframe': '5m', 'seconds': 250}"
                                 << "BTCUSDT 5m: an SMC alert came 250 s after the candle closed (limit 180 s). Please check the candle store.";
        // A missing timeframe is not a reason to fall back; its place stays empty, which leaves
        // the blank before the colon.
        QTest::newRow("late, no timeframe") << "en" << "smc_detection_late_alert" << "{'symbol': 'BTCUSDT', 'seconds': '250'}"
                                           << "BTCUSDT : an SMC alert came 250 s after the candle closed (limit 180 s). Please check the candle store.";

        // Service and reason are codes with texts of their own: my_strategies becomes "My
        // Strategies" and gave_up becomes the sentence about the tries.
        QTest::newRow("telegram known") << "en" << "company_telegram_failed_alert" << "{'company': 'Acme', 'service': 'my_strategies', 'reason': 'gave_up'}"
                                       << "Acme: a My Strategies Telegram message could not be sent (no success after 5 tries). Please check the group.";
        // An unknown service is shown as sent, and a missing reason leaves the brackets empty;
        // neither causes the fallback.
        QTest::newRow("telegram unknown, absent") << "en" << "company_telegram_failed_alert" << "{'company': 'Acme', 'service': 'news'}"
                                                 << "Acme: a news Telegram message could not be sent (). Please check the group.";
        QTest::newRow("telegram zh_Hant") << "zh_Hant" << "company_telegram_failed_alert" << "{'company': 'Acme', 'service': 'trend_status', 'reason': 'expired'}"
                                         << "Acme：一則「趨勢狀態」Telegram 訊息未能發送（1小時內未能發送）。請檢查該群組。";
        // The horizon is followed by m, so '60' gives 60m. PROMISING stays untranslated inside the
        // Malay sentence.
        QTest::newRow("forecast ms") << "ms" << "forecast_registry_alert" << "{'symbol': 'SOLUSDT', 'horizon': '60', 'event_type': 'PROMISING_GAINED'}"
                                    << "Ramalan Pasaran SOLUSDT 60m: Menjadi PROMISING";
        // A number in place of the event's text is not converted; it causes the fallback.
        QTest::newRow("forecast, event not a text") << "en" << "forecast_registry_alert" << "{'symbol': 'SOLUSDT', 'horizon': '60', 'event_type': 1}" << server;
        // With both a reason and a status present, the reason wins. Its leading "BTCUSDT 1h:"
        // stays, unlike the prefix without a colon in the localized rows below.
        QTest::newRow("collapse reason") << "en" << "market_collapse_alert" << "{'symbol': 'BTCUSDT', 'timeframe': '1h', 'reason': 'BTCUSDT 1h: breadth collapsing', 'status': 'RISK'}"
                                        << "Market risk alert: BTCUSDT 1h — BTCUSDT 1h: breadth collapsing";
        // The status steps in when there is no reason. With neither of them, nor an action, the
        // next row falls back.
        QTest::newRow("collapse status") << "en" << "market_collapse_alert" << "{'symbol': 'BTCUSDT', 'timeframe': '1h', 'status': 'RISK'}"
                                        << "Market risk alert: BTCUSDT 1h — RISK";
        QTest::newRow("collapse, no detail") << "en" << "market_collapse_alert" << "{'symbol': 'BTCUSDT', 'timeframe': '1h'}" << server;
        // The price may come as text and gets grouping and two decimals: '64000.5' becomes
        // 64,000.50.
        QTest::newRow("manual trade") << "en" << "manual_trade_alert" << "{'symbol': 'BTCUSDT', 'direction': 'LONG', 'entry_price': '64000.5'}"
                                     << "Premium Trade: Long BTCUSDT @ 64,000.50";
        // A very small price keeps eight decimals instead of two, so that it does not turn into
        // zero: 0.000012345 gives 0.00001234.
        QTest::newRow("manual trade zh_Hant") << "zh_Hant" << "manual_trade_alert" << "{'symbol': 'BTCUSDT', 'direction': 'LONG', 'entry_price': 0.000012345}"
                                             << "高級交易：做多 BTCUSDT @ 0.00001234";
        // An unreadable price becomes a dash, and the rest of the sentence is kept.
        QTest::newRow("manual trade, unreadable price") << "en" << "manual_trade_alert" << "{'symbol': 'BTCUSDT', 'direction': 'LONG', 'entry_price': 'soon'}"
                                                       << "Premium Trade: Long BTCUSDT @ -";
        QTest::newRow("member joined zh") << "zh" << "company_member_joined_alert" << "{'account_email': 'a@b.c', 'company_name': 'Acme'}" << "新成员加入 Acme：a@b.c";
        // Rows that read signal values through the vocabulary.
        QTest::newRow("direction, bullish code") << "en" << "price_oi_mtf_alignment" << "{'symbol': 'BTCUSDT', 'direction': 'strong_bullish'}"
                                                << "Price/OI alignment: BTCUSDT — Bullish";
        QTest::newRow("direction, unknown code") << "en" << "price_oi_mtf_alignment" << "{'symbol': 'BTCUSDT', 'direction': ' sideways '}"
                                                << "Price/OI alignment: BTCUSDT — sideways";
        QTest::newRow("mega, direction ms") << "ms" << "strategy_mega_alert" << "{'symbol': 'BTCUSDT', 'direction': 'SHORT', 'count': 4}"
                                           << "MEGA Jual: BTCUSDT (4 pengesahan)";
        // The reason starts with the symbol and timeframe, which the sentence already names, so
        // "btcusdt 15m " is cut off although its case differs from the symbol's.
        const QString collapse = QStringLiteral("{'symbol': 'BTCUSDT', 'timeframe': '15m', 'reason': 'btcusdt 15m drop=-4.2%>=-3%; fast breadth=14/20 (70%); alert-only fast watch'}");
        QTest::newRow("collapse reason localized, prefix stripped") << "en" << "market_collapse_alert" << collapse
            << "Market risk alert: BTCUSDT 15m — drop=-4.2%>=-3%; fast breadth=14/20 (70%); alert-only fast watch";
        // The known words are translated one by one, while the numbers, comparison signs and
        // separators stay as sent.
        QTest::newRow("collapse reason zh") << "zh" << "market_collapse_alert" << collapse
            << "市场风险警报：BTCUSDT 15m — 跌幅=-4.2%>=-3%; 快速广度=14/20 (70%); 仅提醒快速观察";
        // The action is used when there is no reason. The double blank after the first comma must
        // not keep the phrase from being recognised, and the Chinese text has its own punctuation.
        QTest::newRow("collapse action zh_Hant") << "zh_Hant" << "market_collapse_alert"
            << "{'symbol': 'BTCUSDT', 'timeframe': '15m', 'action': 'Block long,  protect open LONG, allow guarded SHORT only'}"
            << "市場風險警報：BTCUSDT 15m — 阻止做多、保護現有多倉，僅允許受控做空";
        // A known status code is shown as its label in the user's language, while RISK above had
        // none and stayed as sent.
        QTest::newRow("collapse status label") << "ms" << "market_collapse_alert" << "{'symbol': 'BTCUSDT', 'timeframe': '15m', 'status': 'fast-drop-watch'}"
            << "Amaran risiko pasaran: BTCUSDT 15m — Pantauan Kejatuhan Pantas";
        QTest::newRow("preset label") << "en" << "macd_profile_alignment"
            << "{'symbol': 'BTCUSDT', 'timeframe': '1h', 'direction': 'LONG', 'preset': 'balanced_intraday'}"
            << "MACD alignment: BTCUSDT 1h — Long (Balanced Intraday)";
        // A preset written with capitals and hyphens still finds its label; one without a label,
        // as in the next row, is shown as sent.
        QTest::newRow("preset label zh") << "zh" << "macd_profile_alignment"
            << "{'symbol': 'BTCUSDT', 'timeframe': '1h', 'direction': 'LONG', 'preset': 'Time-to-Market'}"
            << "MACD 共振：BTCUSDT 1h — 做多（快速入市）";
        QTest::newRow("preset without a label") << "en" << "macd_profile_alignment"
            << "{'symbol': 'BTCUSDT', 'timeframe': '1h', 'direction': 'LONG', 'preset': 'my preset'}"
            << "MACD alignment: BTCUSDT 1h — Long (my preset)";
        const QString lifecycles = QStringLiteral("{'symbol': 'BTCUSDT', 'previous_lifecycle': 'emerging', 'lifecycle': 'confirmed', 'direction': 'LONG'}");
        QTest::newRow("lifecycles") << "en" << "trend_lifecycle_alert" << lifecycles
                                   << "Trend Tracker: BTCUSDT changed from Emerging to Confirmed (Long)";
        QTest::newRow("lifecycles zh") << "zh" << "trend_lifecycle_alert" << lifecycles << "趋势追踪：BTCUSDT 从萌芽变为已确认（做多）";
        QTest::newRow("lifecycles zh_Hant") << "zh_Hant" << "trend_lifecycle_alert" << lifecycles << "趨勢追蹤：BTCUSDT 從萌芽變為已確認（做多）";
        QTest::newRow("lifecycle in capitals") << "en" << "trend_lifecycle_alert"
            << "{'symbol': 'BTCUSDT', 'previous_lifecycle': 'emerging', 'lifecycle': 'Confirmed'}" << server;
        // The case of the market action does not matter: New_Longs finds the same label as a code
        // in one case would.
        QTest::newRow("participation label") << "zh_Hant" << "price_oi_position_build"
            << "{'symbol': 'BTCUSDT', 'timeframe': '1h', 'direction': 'SHORT', 'market_action': 'New_Longs'}"
            << "新增參與（新增多頭）：BTCUSDT 1h — 做空";
        // Blanks do matter here: the leading one makes the action unknown. It then reads Neutral
        // instead of causing the fallback, just as a missing action does in the next row.
        QTest::newRow("participation with a blank is Neutral") << "en" << "price_oi_position_build"
            << "{'symbol': 'BTCUSDT', 'timeframe': '1h', 'direction': 'SHORT', 'market_action': ' NEW_LONGS'}"
            << "New participation (Neutral): BTCUSDT 1h — Short";
        QTest::newRow("position build, no action") << "en" << "price_oi_position_build" << "{'symbol': 'BTCUSDT', 'timeframe': '1h', 'direction': 'LONG'}"
                                                  << "New participation (Neutral): BTCUSDT 1h — Long";
    }
    void render()
    {
        QFETCH(QString, language);
        QFETCH(QString, code);
        QFETCH(QString, params);
        QFETCH(QString, expected);
        const auto catalogue = l10n::lookupAppLocalizations(language);
        QCOMPARE(alerts::renderNotificationMessage(*catalogue, rendererRecord(code, params)), expected);
    }

    void fallsBackToNothingWithoutAMessage()
    {
        const auto en = l10n::lookupAppLocalizations(u"en");
        // An unknown code without a server message leaves nothing to show, so the result is empty
        // rather than the raw code.
        QCOMPARE(alerts::renderNotificationMessage(*en, rendererJson(QStringLiteral("{'message_code': 'nope'}"))), QString());
        // A server message that is a number is still shown, written as text.
        QCOMPARE(alerts::renderNotificationMessage(*en, rendererJson(QStringLiteral("{'message': 42}"))), QStringLiteral("42"));
    }

    void timeText_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("expected");
        // The compact form leaves out the year and the seconds; the full form keeps both.
        QTest::newRow("compact") << "{'timestamp': '2025-01-31 08:05:09'}" << false << "UTC" << "01-31 08:05";
        QTest::newRow("full") << "{'timestamp': '2025-01-31 08:05:09'}" << true << "UTC" << "2025-01-31 08:05:09";
        // The user's time zone, whatever form the backend wrote the time in.
        QTest::newRow("Z, New York") << "{'timestamp': '2025-01-31T13:05:09Z'}" << false << "America/New_York" << "01-31 08:05";
        // 21:05:09 at +08:00 is 13:05:09 UTC, and New York is five hours behind that in January,
        // which gives 08:05:09.
        QTest::newRow("an offset, New York") << "{'timestamp': '2025-01-31T21:05:09+08:00'}" << true << "America/New_York"
                                             << "2025-01-31 08:05:09";
        // Nine hours ahead of 20:05 UTC is 05:05 on the next day, so the row also crosses the end
        // of the month.
        QTest::newRow("no offset is UTC") << "{'timestamp': '2025-01-31 20:05:09'}" << false << "Asia/Tokyo" << "02-01 05:05";
        // A text that is no full date and time is returned trimmed and unshifted, in both forms.
        QTest::newRow("short compact") << "{'timestamp': '08:05'}" << false << "UTC" << "08:05";
        QTest::newRow("short full") << "{'timestamp': ' 08:05 '}" << true << "UTC" << "08:05";
        // A date alone must not be shifted: taken as midnight UTC it would become 30 April in New
        // York.
        QTest::newRow("a date alone") << "{'timestamp': '2024-05-01'}" << false << "America/New_York" << "2024-05-01";
        QTest::newRow("absent") << "{}" << false << "UTC" << "";
    }
    void timeText()
    {
        QFETCH(QString, record);
        QFETCH(bool, full);
        QFETCH(QString, zone);
        QFETCH(QString, expected);
        QTemporaryDir dir;  // zone names are checked through the platform's zone list
        const platform::TestDoubles doubles = platform::installTestDoubles(dir.filePath(QStringLiteral("prefs.json")));
        Q_UNUSED(doubles);
        // A failed QCOMPARE returns early, so the guard is what takes the doubles out again on
        // that path. Being declared last, it runs before doubles and the directory are destroyed.
        const auto uninstall = qScopeGuard([] { platform::uninstallAll(); });
        QCOMPARE(alerts::notificationTimeText(rendererJson(record), full, zone), expected);
    }

    void parseIntOrZero_data()
    {
        QTest::addColumn<QString>("value");  // a JSON value; empty: absent
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << "7" << qint64(7);
        // Halves are rounded away from zero, on both sides: 6.5 gives 7 and -6.5 gives -7.
        QTest::newRow("6.5") << "6.5" << qint64(7);
        QTest::newRow("-6.5") << "-6.5" << qint64(-7);
        QTest::newRow("2.4") << "2.4" << qint64(2);
        QTest::newRow("text with blanks") << "' 12 '" << qint64(12);
        // Text has to be a whole number as written; unlike a JSON number it is not rounded, so
        // '12.0' gives 0.
        QTest::newRow("text 12.0") << "'12.0'" << qint64(0);
        // A JSON true is not read as 1.
        QTest::newRow("true") << "true" << qint64(0);
        QTest::newRow("null") << "null" << qint64(0);
        QTest::newRow("absent") << "" << qint64(0);
    }
    void parseIntOrZero()
    {
        QFETCH(QString, value);
        QFETCH(qint64, expected);
        // An absent value is a null pointer, which is a different case from the JSON null in the
        // row above it; both have to give 0.
        if (value.isEmpty()) {
            QCOMPARE(alerts::parseIntOrZero(nullptr), expected);
            return;
        }
        const json::Value v = rendererJson(value);
        QCOMPARE(alerts::parseIntOrZero(&v), expected);
    }

};

QV_TEST_CLASS(NotificationRendererTest)
#include "notification_renderer_test.moc"
