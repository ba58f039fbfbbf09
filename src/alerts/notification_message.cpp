/*
 * Turns one notification record, held as JSON, into the sentence and the time text shown to the
 * user. renderNotificationMessage looks up the record's message_code in a table of templates built
 * on first use, then hands the chosen template a context made of the localization object and a
 * typed reader over message_params. A template returns the finished sentence, or no value when a
 * parameter it insists on is missing or a code is unknown to it. In that case, as with an unknown
 * or empty message_code, the record's own message text is shown instead. Nothing is kept between
 * calls except the template table.
 */
#include "alerts/notification_message.h"

#include "core/json_coercion.h"
#include "core/number_text.h"
#include "l10n/app_localizations.h"
#include "signal_vocabulary/column_tables.h"
#include "signal_vocabulary/column_values.h"
#include "signal_vocabulary/label_formatters.h"
#include "widget_kit/candle_times.h"

#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>

namespace alerts {

// ---- value readers ----

qint64 parseIntOrZero(const json::Value *value)
{
    if (value && value->is_int64())
        return value->get_int64();
    // An unsigned value above the signed range is clamped to 9223372036854775807, since a plain
    // cast could turn it negative. Oversized doubles are treated differently below: they give 0.
    if (value && value->is_uint64())
        return value->get_uint64() > quint64(std::numeric_limits<qint64>::max())
                   ? std::numeric_limits<qint64>::max() : qint64(value->get_uint64());
    if (value && value->is_double()) {
        const double rounded = std::round(value->get_double()); // halves away from zero
        // The bound lies just under 2^63 (about 9.223e18), so the cast that follows stays in
        // range; casting a larger double to qint64 is undefined behaviour. The finite test is
        // needed as well, because a NaN compares false with the bound. Examples: 2.5 gives 3, -2.5
        // gives -3, 1e19 gives 0.
        if (!std::isfinite(rounded) || std::fabs(rounded) >= 9.2e18)
            return 0;
        return qint64(rounded);
    }
    if (value && (value->is_string() || value->is_bool()))
    {
        // Text must be a plain base-10 integer once trimmed: " 12 " gives 12, while "12.5" fails
        // to parse and gives 0, unlike the JSON number 12.5, which rounds to 13.
        const QString text = json::textOf(value).value_or(QString()).trimmed();
        bool ok = false;
        const qint64 parsed = text.toLongLong(&ok);
        return ok ? parsed : 0;
    }
    // Reached by a null pointer and by the remaining JSON kinds: null, arrays and objects.
    return 0;
}

namespace {

// The parameters of one record, read the ways the templates need.
class NotifParams {
public:
    // A null pointer is accepted and makes every parameter read as missing, so a record without
    // usable parameters needs no special case in the templates.
    explicit NotifParams(const json::Object *params) : m_params(params) {}

    // The single lookup the other readers are built on. The pointer it returns belongs to the
    // record, so it must not be kept after the record is gone.
    const json::Value *find(const char *key) const
    {
        return m_params ? json::find(*m_params, QString::fromLatin1(key)) : nullptr;
    }
    bool has(const char *key) const { return find(key) != nullptr; }
    // Converted to text and trimmed; absent is the empty text.
    QString text(const char *key) const { return raw(key).trimmed(); }
    // Converted to text as it is; absent is the empty text.
    QString raw(const char *key) const { return json::textOf(find(key)).value_or(QString()); }
    // A JSON number; anything else counts as missing.
    std::optional<double> number(const char *key) const
    {
        // No text is parsed here: the string "87.5" counts as missing, while the number 87.5 is
        // accepted. Use realText for parameters that may arrive as strings.
        const json::Value *v = find(key);
        if (!v)
            return std::nullopt;
        if (v->is_int64())
            return double(v->get_int64());
        if (v->is_uint64())
            return double(v->get_uint64());
        // A double that is not finite falls through to missing, so callers can format or compare
        // the result without a check of their own.
        if (v->is_double() && std::isfinite(v->get_double()))
            return v->get_double();
        return std::nullopt;
    }
    // The whole part of a JSON number.
    std::optional<qint64> count(const char *key) const
    {
        const json::Value *v = find(key);
        // Signed integers are returned directly, because a detour through double would lose digits
        // above 2^53.
        if (v && v->is_int64())
            return v->get_int64();
        const std::optional<double> n = number(key);
        // The same bound as in parseIntOrZero keeps the cast below defined, but here an oversized
        // number is missing and not 0, so a template can tell it from a real zero.
        if (!n || std::fabs(*n) >= 9.2e18)
            return std::nullopt;
        // The fraction is cut off, not rounded: 3.9 gives 3 and -3.9 gives -3, where
        // parseIntOrZero would give 4 and -4.
        return qint64(std::trunc(*n));
    }
    // The value's text as a whole number with an optional sign; 0 when it does not parse.
    qint64 integerText(const char *key) const
    {
        bool ok = false;
        // Going through the text form lets a JSON number and a string such as "90" give the same
        // result. "90.5" does not parse and gives 0, which the caller cannot tell from a missing
        // value.
        const qint64 parsed = text(key).toLongLong(&ok);
        return ok ? parsed : 0;
    }
    // The value's text as a real number; missing when it does not parse.
    std::optional<double> realText(const char *key) const
    {
        bool ok = false;
        const double parsed = text(key).toDouble(&ok);
        if (!ok || !std::isfinite(parsed))
            return std::nullopt;
        return parsed;
    }

private:
    // Borrowed from the record being rendered and not owned; null when there are no parameters.
    const json::Object *m_params;
};

// What a template gets to work with. Both members are references, so a context is valid just for
// the call that built it and must not be stored.
struct NotifContext {
    const l10n::AppLocalizations &l10n;
    const NotifParams &p;

    // The field label of the direction parameter, without a table and without a fallback: an
    // absent direction reads "Not set", a blank one the empty text.
    QString direction() const
    {
        // The result may be empty. Only strategy_mega_alert and manual_trade_alert insist on a
        // non-empty direction; the other templates that use it insert whatever comes back.
        return sig::formatSignalFieldValue(l10n, QStringLiteral("direction"), sig::SignalValue(p.find("direction")));
    }
};

using NotifTemplate = std::function<std::optional<QString>(const NotifContext &)>;

// Reports through the presence of a value, not its content: an empty text inside the optional
// means that every value was filled, and no value means that at least one was empty. Callers test
// just whether the optional holds something.
std::optional<QString> notifRequire(std::initializer_list<QString> values)
{
    for (const QString &v : values)
        if (v.isEmpty())
            return std::nullopt;
    return QString();
}

// A macro because it has to return from the template that uses it, which a function could not do.
// It takes one or more QString values and expands to a bare if, so write it as a statement of its
// own and not directly before an else. It is undefined again after the table.
#define NOTIF_REQUIRE(...) \
    if (!notifRequire({__VA_ARGS__})) \
        return std::nullopt

// Gives up when the symbol is empty or the count is not a usable JSON number; a count sent as the
// string "3" therefore leads to the record's own message.
std::optional<QString> notifCoinDelisted(const NotifContext &c)
{
    const QString symbol = c.p.text("symbol");
    const std::optional<qint64> count = c.p.count("count");
    NOTIF_REQUIRE(symbol);
    if (!count)
        return std::nullopt;
    // Just 1 takes the singular sentence; 0 and negative counts use the general one.
    return *count == 1 ? c.l10n.notifCoinDelistedOne(symbol) : c.l10n.notifCoinDelisted(symbol, *count);
}

// Only the company is required. A service or reason code without a translation does not reject the
// message, unlike the codes in the scanner and forecast templates.
std::optional<QString> notifTelegramFailed(const NotifContext &c)
{
    const QString company = c.p.text("company");
    NOTIF_REQUIRE(company);
    const QString service = c.p.raw("service");
    const QString reason = c.p.raw("reason");
    const auto &l = c.l10n;
    // Starts as the raw code, so a service not listed below is shown as it arrived, and an absent
    // one as empty text. The reason label works the same way.
    QString serviceLabel = service;
    if (service == QLatin1String("my_strategies")) serviceLabel = l.notifTelegramServiceMyStrategies();
    else if (service == QLatin1String("trend_summaries")) serviceLabel = l.notifTelegramServiceTrendSummaries();
    else if (service == QLatin1String("trend_status")) serviceLabel = l.notifTelegramServiceTrendStatus();
    else if (service == QLatin1String("smc_setups")) serviceLabel = l.notifTelegramServiceSmcSetups();
    QString reasonLabel = reason;
    if (reason == QLatin1String("gave_up")) reasonLabel = l.notifTelegramReasonGaveUp();
    else if (reason == QLatin1String("expired")) reasonLabel = l.notifTelegramReasonExpired();
    else if (reason == QLatin1String("group_unavailable")) reasonLabel = l.notifTelegramReasonGroupUnavailable();
    else if (reason == QLatin1String("token_unreadable")) reasonLabel = l.notifTelegramReasonTokenUnreadable();
    return l.notifCompanyTelegramFailed(company, serviceLabel, reasonLabel);
}

// Builds the detail from the first filled parameter in the order reason, action, status. Later
// ones are ignored: with both a reason and an action present, just the reason is shown.
std::optional<QString> notifMarketCollapse(const NotifContext &c)
{
    const QString symbol = c.p.text("symbol");
    const QString timeframe = c.p.text("timeframe");
    NOTIF_REQUIRE(symbol, timeframe);
    // Passed to the field formatter so that the values are looked up in the context of this table;
    // the three calls below must agree on it.
    const QString table = QStringLiteral("market_collapse_states");
    const QString reason = c.p.text("reason");
    const QString action = c.p.text("action");
    QString detail;
    // The localized reason begins with the symbol and timeframe that the message already names.
    if (!reason.isEmpty()) {
        detail = sig::stripSymbolTimeframePrefix(
            sig::formatSignalFieldValue(c.l10n, QStringLiteral("reason"), reason, std::nullopt, table), symbol, timeframe);
    } else if (!action.isEmpty()) {
        detail = sig::formatSignalFieldValue(c.l10n, QStringLiteral("action"), action, std::nullopt, table);
    } else {
        // Status is the last resort and may itself be empty, which is why the detail is checked
        // again below.
        detail = sig::formatSignalFieldValue(c.l10n, QStringLiteral("status"), c.p.text("status"), std::nullopt, table);
    }
    // The formatted detail is tested, not the parameter, so a reason that comes out empty after
    // its prefix is stripped also falls back to the record's own message.
    NOTIF_REQUIRE(detail);
    return c.l10n.notifMarketCollapse(symbol, timeframe, detail);
}

// Requires symbol, timeframe, a numeric confidence and one of five condition codes. The code is
// compared untrimmed and case-sensitively, so "Breakout" or " breakout" is rejected.
std::optional<QString> notifScanner(const NotifContext &c)
{
    const QString symbol = c.p.text("symbol");
    const QString timeframe = c.p.text("timeframe");
    const std::optional<double> confidence = c.p.number("confidence");
    NOTIF_REQUIRE(symbol, timeframe);
    if (!confidence)
        return std::nullopt;
    const QString condition = c.p.raw("condition");
    const auto &l = c.l10n;
    QString word;
    if (condition == QLatin1String("early_warning")) word = l.notifConditionEarlyWarning();
    else if (condition == QLatin1String("breakout")) word = l.notifConditionBreakout();
    else if (condition == QLatin1String("confirmed_breakout")) word = l.notifConditionConfirmedBreakout();
    else if (condition == QLatin1String("failed_breakout")) word = l.notifConditionFailedBreakout();
    else if (condition == QLatin1String("confidence")) word = l.notifConditionConfidence();
    else return std::nullopt;
    return l.notifScannerIntelligence(symbol, timeframe, word, c.direction(), numtext::fixed(*confidence, 1));
}

// Joins two localized pieces: a head naming the setup and an ending chosen by the event code. An
// event outside the six codes rejects the whole message, so a new event needs a branch here.
std::optional<QString> notifSmcSetup(const NotifContext &c)
{
    const QString symbol = c.p.text("symbol");
    const QString timeframe = c.p.text("timeframe");
    NOTIF_REQUIRE(symbol, timeframe);
    const QString event = c.p.raw("event");
    // Not required. A missing price still yields an ending, with empty text in the price's place;
    // the EXPIRED ending takes no price.
    const QString price = c.p.text("price");
    const auto &l = c.l10n;
    QString ending;
    if (event == QLatin1String("SETUP")) ending = l.notifSmcEndingSetup(price);
    else if (event == QLatin1String("FILLED")) ending = l.notifSmcEndingFilled(price);
    else if (event == QLatin1String("TP")) ending = l.notifSmcEndingTarget(price);
    else if (event == QLatin1String("SL")) ending = l.notifSmcEndingStopped(price);
    else if (event == QLatin1String("TIME_LIMIT")) ending = l.notifSmcEndingTimeLimit(price);
    else if (event == QLatin1String("EXPIRED")) ending = l.notifSmcEndingExpired();
    else return std::nullopt;
    // The pieces are joined without a separator, so any space or punctuation between them has to
    // come from the localized texts.
    return l.notifSmcSetup(symbol, timeframe, c.direction()) + ending;
}

std::optional<QString> notifForecast(const NotifContext &c)
{
    const QString symbol = c.p.text("symbol");
    const QString horizon = c.p.text("horizon");
    NOTIF_REQUIRE(symbol, horizon);
    // The event type must be a JSON string. Other kinds are rejected outright and not converted to
    // text, and the kind test is also what makes the get_string call below valid.
    const json::Value *type = c.p.find("event_type");
    if (!type || !type->is_string())
        return std::nullopt;
    const QString event = json::toQString(type->get_string());
    const auto &l = c.l10n;
    QString label;
    if (event == QLatin1String("PROMISING_GAINED")) label = l.notifForecastPromisingGained();
    else if (event == QLatin1String("PROMISING_LOST")) label = l.notifForecastPromisingLost();
    else if (event == QLatin1String("DRIFT_DETECTED")) label = l.notifForecastDriftDetected();
    else if (event == QLatin1String("DRIFT_CLEARED")) label = l.notifForecastDriftCleared();
    else return std::nullopt;
    return l.notifForecastRegistry(symbol, horizon, label);
}

// Maps each message_code to its template. To support a new code, add an entry that returns no
// value whenever it cannot build a complete sentence, so that the caller can fall back.
const std::unordered_map<QString, NotifTemplate> &notifTemplates()
{
    using C = const NotifContext &;
    // Built once, on the first call, and shared afterwards. The entries capture nothing and get
    // the localization object through the context, so a language change needs no rebuild. A code
    // listed twice would silently keep only one of its templates.
    static const std::unordered_map<QString, NotifTemplate> table = {
        {QStringLiteral("coin_unlisted"), [](C c) -> std::optional<QString> {
             const QString symbol = c.p.text("symbol");
             const QString reason = c.p.text("reason");
             NOTIF_REQUIRE(symbol);
             return reason.isEmpty() ? c.l10n.notifCoinUnlisted(symbol) : c.l10n.notifCoinUnlistedReason(symbol, reason);
         }},
        {QStringLiteral("coin_unlisted_delisted"), [](C c) -> std::optional<QString> {
             const QString symbol = c.p.text("symbol");
             NOTIF_REQUIRE(symbol);
             return c.l10n.notifCoinUnlistedDelisted(symbol);
         }},
        {QStringLiteral("company_coin_removed"), [](C c) -> std::optional<QString> {
             const QString symbol = c.p.text("symbol");
             NOTIF_REQUIRE(symbol);
             return c.l10n.notifCompanyCoinRemoved(symbol);
         }},
        {QStringLiteral("coin_delisted_binance"), notifCoinDelisted},
        {QStringLiteral("coin_requests_waiting"), [](C c) -> std::optional<QString> {
             const std::optional<qint64> count = c.p.count("count");
             // The count is the sole parameter here, so 0 must stay distinct from missing: 0
             // renders the plural sentence, while a missing count falls back.
             if (!count)
                 return std::nullopt;
             return *count == 1 ? c.l10n.notifCoinRequestsWaitingOne() : c.l10n.notifCoinRequestsWaiting(*count);
         }},
        {QStringLiteral("coin_request_approved"), [](C c) -> std::optional<QString> {
             const QString symbol = c.p.text("symbol");
             NOTIF_REQUIRE(symbol);
             return c.l10n.notifCoinRequestApproved(symbol);
         }},
        {QStringLiteral("coin_request_declined"), [](C c) -> std::optional<QString> {
             const QString symbol = c.p.text("symbol");
             const QString reason = c.p.text("reason");
             NOTIF_REQUIRE(symbol);
             return reason.isEmpty() ? c.l10n.notifCoinRequestDeclined(symbol)
                                     : c.l10n.notifCoinRequestDeclinedReason(symbol, reason);
         }},
        {QStringLiteral("macd_profile_alignment"), [](C c) -> std::optional<QString> {
             const QString symbol = c.p.text("symbol");
             const QString timeframe = c.p.text("timeframe");
             const QString preset = c.p.text("preset");
             NOTIF_REQUIRE(symbol, timeframe, preset);
             // The check above is on the raw preset; its label is not checked again before it is
             // inserted.
             const QString presetLabel = sig::formatSignalFieldValue(c.l10n, QStringLiteral("preset_name"), preset);
             return c.l10n.notifMacdAlignment(symbol, timeframe, c.direction(), presetLabel);
         }},
        {QStringLiteral("macd_crossover"), [](C c) -> std::optional<QString> {
             const QString symbol = c.p.text("symbol"), timeframe = c.p.text("timeframe"), role = c.p.text("role");
             NOTIF_REQUIRE(symbol, timeframe, role);
             return c.l10n.notifMacdCrossover(role, symbol, timeframe, c.direction());
         }},
        {QStringLiteral("macd_direction_change"), [](C c) -> std::optional<QString> {
             const QString symbol = c.p.text("symbol"), timeframe = c.p.text("timeframe"), role = c.p.text("role");
             NOTIF_REQUIRE(symbol, timeframe, role);
             return c.l10n.notifMacdReversal(role, symbol, timeframe, c.direction());
         }},
        {QStringLiteral("macd_exit_long"), [](C c) -> std::optional<QString> {
             const QString symbol = c.p.text("symbol"), timeframe = c.p.text("timeframe"), role = c.p.text("role");
             NOTIF_REQUIRE(symbol, timeframe, role);
             return c.l10n.notifMacdExitLong(role, symbol, timeframe);
         }},
        {QStringLiteral("macd_exit_short"), [](C c) -> std::optional<QString> {
             const QString symbol = c.p.text("symbol"), timeframe = c.p.text("timeframe"), role = c.p.text("role");
             NOTIF_REQUIRE(symbol, timeframe, role);
             return c.l10n.notifMacdExitShort(role, symbol, timeframe);
         }},
        {QStringLiteral("price_oi_extreme"), [](C c) -> std::optional<QString> {
             const QString symbol = c.p.text("symbol"), timeframe = c.p.text("timeframe");
             NOTIF_REQUIRE(symbol, timeframe);
             return c.l10n.notifPriceOiExtreme(symbol, timeframe, c.direction());
         }},
        {QStringLiteral("price_oi_mtf_alignment"), [](C c) -> std::optional<QString> {
             const QString symbol = c.p.text("symbol");
             NOTIF_REQUIRE(symbol);
             return c.l10n.notifPriceOiAlignment(symbol, c.direction());
         }},
        {QStringLiteral("price_oi_position_build"), [](C c) -> std::optional<QString> {
             const QString symbol = c.p.text("symbol"), timeframe = c.p.text("timeframe");
             NOTIF_REQUIRE(symbol, timeframe);
             // The market action is optional: when it is absent the formatter receives a null
             // pointer, and the message is still built.
             return c.l10n.notifPriceOiPositionBuild(sig::formatParticipationAction(c.l10n, c.p.find("market_action")),
                                                     symbol, timeframe, c.direction());
         }},
        {QStringLiteral("price_oi_squeeze_liquidation"), [](C c) -> std::optional<QString> {
             const QString symbol = c.p.text("symbol"), timeframe = c.p.text("timeframe");
             NOTIF_REQUIRE(symbol, timeframe);
             return c.l10n.notifPriceOiSqueeze(sig::formatParticipationAction(c.l10n, c.p.find("market_action")),
                                               symbol, timeframe, c.direction());
         }},
        {QStringLiteral("user_registration_review_alert"), [](C c) -> std::optional<QString> {
             const QString email = c.p.text("account_email");
             NOTIF_REQUIRE(email);
             return c.l10n.notifUserRegistrationReview(email);
         }},
        {QStringLiteral("user_registered_alert"), [](C c) -> std::optional<QString> {
             const QString email = c.p.text("account_email");
             NOTIF_REQUIRE(email);
             return c.l10n.notifUserRegistered(email);
         }},
        {QStringLiteral("company_member_joined_alert"), [](C c) -> std::optional<QString> {
             const QString email = c.p.text("account_email"), company = c.p.text("company_name");
             NOTIF_REQUIRE(email, company);
             return c.l10n.notifCompanyMemberJoined(company, email);
         }},
        {QStringLiteral("company_signup_review_alert"), [](C c) -> std::optional<QString> {
             const QString email = c.p.text("account_email");
             NOTIF_REQUIRE(email);
             return c.l10n.notifCompanySignupReview(email);
         }},
        {QStringLiteral("company_telegram_failed_alert"), notifTelegramFailed},
        {QStringLiteral("smc_detection_late_alert"), [](C c) -> std::optional<QString> {
             const QString symbol = c.p.text("symbol");
             const qint64 seconds = c.p.integerText("seconds");
             NOTIF_REQUIRE(symbol);
             // integerText gives 0 for a missing or unreadable value, so this one test rejects
             // those together with zero and negative delays.
             if (seconds <= 0)
                 return std::nullopt;
             return c.l10n.notifSmcDetectionLate(symbol, c.p.raw("timeframe"), seconds);
         }},
        {QStringLiteral("strategy_mega_alert"), [](C c) -> std::optional<QString> {
             const QString symbol = c.p.text("symbol");
             const QString direction = c.direction();
             NOTIF_REQUIRE(symbol, direction);
             // Here a missing or unreadable count does not reject the message; it is shown as 0. A
             // fractional count is rounded, so 2.5 appears as 3.
             return c.l10n.notifStrategyMega(direction, symbol, parseIntOrZero(c.p.find("count")));
         }},
        {QStringLiteral("btc_fast_drop_alert"), [](C c) -> std::optional<QString> {
             const QString drop = c.p.text("drop"), price = c.p.text("price");
             NOTIF_REQUIRE(drop, price);
             QString text = c.l10n.notifBtcFastDrop(drop, price);
             const QString liquidations = c.p.text("liquidations");
             // The liquidations sentence is an optional addition, joined with a space; without it
             // the first sentence stands alone.
             if (!liquidations.isEmpty())
                 text += QLatin1Char(' ') + c.l10n.notifBtcFastDropLiquidations(liquidations);
             return text;
         }},
        {QStringLiteral("btc_spike_up_alert"), [](C c) -> std::optional<QString> {
             const QString change = c.p.text("change"), price = c.p.text("price");
             NOTIF_REQUIRE(change, price);
             QString text = c.l10n.notifBtcSpikeUp(change, price);
             const std::optional<double> context = c.p.realText("context");
             // The second sentence appears just for a context of -3 or lower: -3 qualifies, -2.9
             // does not. The sign is dropped before formatting, so -4.5 is passed on as 4.50. A
             // missing or unreadable context simply leaves the sentence out.
             if (context && *context <= -3)
                 text += QLatin1Char(' ') + c.l10n.notifBtcSpikeUpFall(numtext::fixed(std::fabs(*context), 2));
             return text;
         }},
        {QStringLiteral("btc_volatile_alert"), [](C c) -> std::optional<QString> {
             const QString change = c.p.text("change");
             const std::optional<double> context = c.p.realText("context");
             NOTIF_REQUIRE(change);
             // Unlike in btc_spike_up_alert, the context is part of the main sentence here, so the
             // message cannot be built without it.
             if (!context)
                 return std::nullopt;
             // The plus sign is added by hand, since a formatted negative number already brings
             // its own minus: 1.5 becomes +1.50, -0.75 stays -0.75 and 0 becomes +0.00.
             const QString net = (*context >= 0 ? QStringLiteral("+") : QString()) + numtext::fixed(*context, 2);
             return c.l10n.notifBtcVolatile(change, net);
         }},
        {QStringLiteral("btc_leverage_flush_alert"), [](C c) -> std::optional<QString> {
             const QString marks = c.p.text("marks");
             const QString status = c.p.raw("status");
             NOTIF_REQUIRE(marks);
             QString label;
             if (status == QLatin1String("FLUSHED")) label = c.l10n.notifFlushStatusFlushed();
             else if (status == QLatin1String("PARTLY")) label = c.l10n.notifFlushStatusPartly();
             else return std::nullopt;
             return c.l10n.notifBtcLeverageFlush(label, marks);
         }},
        {QStringLiteral("market_collapse_alert"), notifMarketCollapse},
        {QStringLiteral("early_signal_qualified_alert"), [](C c) -> std::optional<QString> {
             const QString symbol = c.p.text("symbol"), timeframe = c.p.text("timeframe"),
                           score = c.p.text("readiness_score");
             // The score is required as text and inserted as it arrived, without number
             // formatting.
             NOTIF_REQUIRE(symbol, timeframe, score);
             return c.l10n.notifEarlySignal(symbol, timeframe, c.direction(), score);
         }},
        {QStringLiteral("scanner_intelligence_alert"), notifScanner},
        {QStringLiteral("trend_lifecycle_alert"), [](C c) -> std::optional<QString> {
             const QString symbol = c.p.text("symbol");
             NOTIF_REQUIRE(symbol);
             const std::optional<QString> previous = sig::formatTrendLifecycle(c.l10n, c.p.raw("previous_lifecycle"));
             const std::optional<QString> lifecycle = sig::formatTrendLifecycle(c.l10n, c.p.raw("lifecycle"));
             // Both stages must be known to the formatter; a transition with just one readable
             // side would be misleading, so it falls back.
             if (!previous || !lifecycle)
                 return std::nullopt;
             return c.l10n.notifTrendLifecycle(symbol, *previous, *lifecycle, c.direction());
         }},
        {QStringLiteral("smc_setup_alert"), notifSmcSetup},
        {QStringLiteral("forecast_registry_alert"), notifForecast},
        {QStringLiteral("manual_trade_alert"), [](C c) -> std::optional<QString> {
             const QString symbol = c.p.text("symbol");
             const QString direction = c.direction();
             const QString entry = c.p.text("entry_price");
             NOTIF_REQUIRE(symbol, direction, entry);
             // The text form read above serves just as the presence check. The price shown is
             // formatted from the original JSON value.
             return c.l10n.notifManualTrade(direction, symbol, sig::formatPriceValue(c.p.find("entry_price")));
         }},
    };
    return table;
}

#undef NOTIF_REQUIRE

} // namespace

// Returns the localized sentence when a template succeeds, else the trimmed message text, which is
// empty if the record has none. The record must stay alive during the call, because the parameters
// are read in place.
QString renderNotificationMessage(const l10n::AppLocalizations &l10n, const json::Value &record)
{
    const json::Value *messageValue = json::find(record, QStringLiteral("message"));
    // Prepared before the lookup because three exits need it: an empty code, an unknown code and a
    // template that gives up.
    const QString fallback = messageValue ? json::textOf(messageValue).value_or(QString()).trimmed() : QString();
    const QString code = json::textOf(json::find(record, QStringLiteral("message_code"))).value_or(QString()).trimmed();
    if (code.isEmpty())
        return fallback;
    const auto &table = notifTemplates();
    const auto it = table.find(code);
    if (it == table.end())
        return fallback;
    const NotifParams params(json::object(json::find(record, QStringLiteral("message_params"))));
    // The context refers to the local parameter reader, so the reader has to be a named variable
    // that outlives the template call.
    const NotifContext context{l10n, params};
    const std::optional<QString> text = it->second(context);
    // Tests whether a value is present, not whether it is empty: an empty sentence from a template
    // would be returned as it is, without the fallback.
    return text ? *text : fallback;
}

// Picks one of two formatters by showFullTime: date and time with seconds, or the short form. The
// time zone is passed through unchanged.
QString notificationTimeText(const json::Value &record, bool showFullTime, const QString &timeZone)
{
    // A missing timestamp becomes empty text and is still handed to the formatter, which decides
    // what is shown for it.
    const QString stamp = json::textOf(json::find(record, QStringLiteral("timestamp"))).value_or(QString());
    return showFullTime ? widget_kit::dateTimeSecondsText(stamp, timeZone) : widget_kit::shortDateTimeText(stamp, timeZone);
}

} // namespace alerts
