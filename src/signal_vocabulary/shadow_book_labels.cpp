/*
 * Writes the rules of a shadow book as one line of catalogue texts joined by " · ". The readers
 * first turn JSON into records; the label is then made either from the rule fields or from the
 * colon-separated parts of the book key. shadowBookRuleLabel and bookKeyRuleLabel fill the same
 * two option records and share the append functions, so both list the options in one fixed order.
 * describeShadowBookKey instead follows the order of the key, and the other two hand it the smc
 * presets. Nothing is kept between calls.
 */
#include "signal_vocabulary/shadow_book_labels.h"

#include "core/json_coercion.h"
#include "core/number_text.h"
#include "l10n/app_localizations.h"

#include <QStringList>

#include <cmath>

namespace sig {
namespace shadow_label_parts {

using L = l10n::AppLocalizations;

// Also the mark at which labelProfileFallback cuts the backend's labels, so a change here affects
// reading as well as writing.
const QString kJoin = QStringLiteral(" · ");

bool flag(const json::Object &o, const char *key)
{
    return json::boolean(json::find(o, QString::fromLatin1(key))).value_or(false);
}

bool present(const json::Object &o, const char *key)
{
    // A JSON null counts as missing; the pointer is tested first because the key may not be there
    // at all.
    const json::Value *v = json::find(o, QString::fromLatin1(key));
    return v && !v->is_null();
}

// The whole label of the presets that are not MACD profiles; nothing for a MACD profile.
std::optional<QString> fixedPresetLabel(const QString &preset, const QStringList &parts, const L &l)
{
    // The parts matter only to the two smc presets, where "s5" or "min0.5r" anywhere in the key
    // selects the variant. The other presets ignore them and can be asked with an empty list.
    if (preset == QLatin1String("smc_bos_ob"))
        return parts.contains(QStringLiteral("s5")) ? l.shadowPresetSmcBosObSwing5() : l.shadowPresetSmcBosOb();
    if (preset == QLatin1String("smc_market"))
        return parts.contains(QStringLiteral("min0.5r")) ? l.shadowPresetSmcMarketMinR() : l.shadowPresetSmcMarket();
    if (preset == QLatin1String("wvf_stoch"))
        return l.shadowPresetWvfStoch();
    if (preset == QLatin1String("market_architect"))
        return l.shadowPresetMarketArchitect();
    if (preset == QLatin1String("swing_reclaim"))
        return l.shadowPresetSwingReclaim();
    return std::nullopt;
}

// The label of a book whose key has too few parts: its own label, else the key.
QString labelOrKey(const ShadowBookKey &book)
{
    // A label that is there but empty is shown empty; only a missing one gives way to the key.
    return book.label ? *book.label : book.key;
}

// The profile's name as the backend labels the book: the label's text before its first " · ".
QString labelProfileFallback(const ShadowBookKey &book, const QString &firstPart)
{
    const std::optional<QString> &label = book.label;
    if (!label || label->isEmpty())
        return firstPart;
    // "Fast · Cross" gives "Fast"; a label without the separator is taken whole.
    const qsizetype cut = label->indexOf(kJoin);
    return cut < 0 ? *label : label->left(cut);
}

// A number written right after an option's prefix; nothing when it does not read as one.
std::optional<double> optionNumber(const QString &rest)
{
    bool ok = false;
    const double v = rest.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Filled by position in braces, and the last two fields have the same type: swapping them would
// still compile and exchange the pullback and lateness texts.
struct EntryGuards {
    bool noDirectionCheck = false;
    std::optional<QString> pullback;
    std::optional<QString> lateness;
};

// The trailing text comes without its "trail" prefix: "live", or a number followed by "atr" or
// "r". The BTC trend and day stop numbers are already formatted.
struct ExitAndMarket {
    std::optional<QString> trailing;
    std::optional<QString> btcTrend;
    bool btcDirection = false;
    bool bearDivergence = false;
    bool trendSplit = false;
    std::optional<QString> dayStop;
};

void appendEntryGuardLabels(QStringList &out, const EntryGuards &g, const L &l)
{
    if (g.noDirectionCheck)
        out << l.shadowOptionNoDirectionCheck();
    if (g.pullback)
        out << l.shadowOptionPullback(*g.pullback);
    if (g.lateness)
        out << l.shadowOptionLateness(*g.lateness);
}

void appendExitAndMarketLabels(QStringList &out, const ExitAndMarket &e, const L &l)
{
    if (e.trailing) {
        const QString &t = *e.trailing;
        // "atr" has to be tested before "r", since "2atr" ends in both and would otherwise be read
        // as an R distance of "2at". Cutting the ending leaves "2" from "2atr" and "1" from "1r".
        // A text of another shape adds nothing.
        if (t == QLatin1String("live"))
            out << l.shadowOptionTrailLive();
        else if (t.endsWith(QLatin1String("atr")))
            out << l.shadowOptionTrailAtr(t.left(t.size() - 3));
        else if (t.endsWith(QLatin1Char('r')))
            out << l.shadowOptionTrailFromR(t.left(t.size() - 1));
    }
    if (e.btcTrend)
        out << l.shadowOptionBtcTrend(*e.btcTrend);
    if (e.btcDirection)
        out << l.shadowOptionBtcDirection();
    if (e.bearDivergence)
        out << l.shadowOptionBearDiv();
    if (e.trendSplit)
        out << l.shadowOptionTrendSplit();
    if (e.dayStop)
        out << l.shadowOptionDayStop(*e.dayStop);
}

std::optional<QString> ruleNumberField(const json::Object &o, const char *key)
{
    // formatRuleNumber returns a text whatever it is given, so this test alone lets a field stay
    // unset and its option stay out of the label.
    if (!present(o, key))
        return std::nullopt;
    return formatRuleNumber(json::find(o, QString::fromLatin1(key)));
}

} // namespace shadow_label_parts

ShadowBookKey readShadowBookKey(const json::Object &record)
{
    ShadowBookKey out;
    out.key = json::memberText(record, "book_key");
    out.label = json::textOf(json::find(record, QStringLiteral("book_label")));
    return out;
}

ShadowBookRule readShadowBookRule(const json::Object &book)
{
    using namespace shadow_label_parts;
    ShadowBookRule out;
    out.book = readShadowBookKey(book);
    out.presetKey = json::memberText(book, "preset_key");
    out.presetName = json::textOf(json::find(book, QStringLiteral("preset_name")));
    out.trigger = json::memberText(book, "trigger");
    out.scannerMode = json::memberText(book, "scanner_mode");
    out.directionFilter = json::memberText(book, "direction_filter");
    // memberText alone could not leave the field unset; the test keeps a missing trailing rule
    // apart from one with an empty text.
    if (present(book, "trailing"))
        out.trailing = json::memberText(book, "trailing");
    out.skipsNeutralGuard = flag(book, "skips_neutral_guard");
    out.skipsLiveDirection = flag(book, "skips_live_direction");
    out.marketDirection = flag(book, "market_direction");
    out.bearDivergence = flag(book, "bear_divergence");
    out.trendSplit = flag(book, "trend_split");
    out.minVolumeRatio = ruleNumberField(book, "min_volume_ratio");
    out.pullbackAtr = ruleNumberField(book, "pullback_atr");
    out.maxLatenessAtr = ruleNumberField(book, "max_lateness_atr");
    out.minMarketEr = ruleNumberField(book, "min_market_er");
    out.dayStopR = ruleNumberField(book, "day_stop_r");
    return out;
}


QString formatRuleNumber(double value)
{
    using namespace shadow_label_parts;
    // The tests guard the cast: converting a non-finite or too large double to qint64 is
    // undefined. Below 1e15 a double holds whole numbers exactly, so 2.0 becomes "2", while 0.5,
    // 1e15 or infinity goes to the shortest form.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return numtext::shortest(value);
}

QString formatRuleNumber(const json::Value *value)
{
    using namespace shadow_label_parts;
    return formatRuleNumber(json::parseDoubleLoose(value));
}

// Knows the same five keys as the MACD preset texts but takes its own catalogue entries, so a
// preset added there has to be added here too. The key is compared exactly, and the caller decides
// what an unknown profile shows.
QString shadowProfileLabel(const QString &profileKey, const QString &fallback, const l10n::AppLocalizations &l)
{
    using namespace shadow_label_parts;
    if (profileKey == QLatin1String("balanced_intraday"))
        return l.shadowProfileBalancedIntraday();
    if (profileKey == QLatin1String("time_to_market"))
        return l.shadowProfileTimeToMarket();
    if (profileKey == QLatin1String("volatility_controlled"))
        return l.shadowProfileVolatilityControlled();
    if (profileKey == QLatin1String("aggressive"))
        return l.shadowProfileAggressive();
    if (profileKey == QLatin1String("system_baseline"))
        return l.shadowProfileSystemBaseline();
    return fallback;
}

QString shadowTriggerLabel(const QString &trigger, const l10n::AppLocalizations &l)
{
    using namespace shadow_label_parts;
    if (trigger == QLatin1String("cross"))
        return l.shadowTriggerCross();
    if (trigger == QLatin1String("slope_turn"))
        return l.shadowTriggerSlopeTurn();
    // An unknown trigger stays visible as its raw code.
    return trigger;
}

// The callers derive the flag differently: the rule record from the scanner mode "not_opposed", a
// key from the part "relaxed". Any other mode reads as strict.
QString shadowScannerLabel(bool relaxed, const l10n::AppLocalizations &l)
{
    using namespace shadow_label_parts;
    return relaxed ? l.shadowScannerRelaxed() : l.shadowScannerStrict();
}

QString shadowShortLabel(const std::optional<QString> &volumeRatio, const l10n::AppLocalizations &l)
{
    using namespace shadow_label_parts;
    QString text = l.shadowOptionShortOnly();
    // The volume condition is joined with a comma instead of " · ", so it stays one piece with the
    // short-only text it narrows.
    if (volumeRatio)
        text += QStringLiteral(", ") + l.shadowOptionVolumeAbove(*volumeRatio);
    return text;
}

QString shadowBookRuleLabel(const ShadowBookRule &book, const l10n::AppLocalizations &l)
{
    using namespace shadow_label_parts;
    const QString &preset = book.presetKey;
    // The variants of these presets are told apart only by parts of the key, and the rule record
    // has no field for them, so the label is made from the key.
    if (preset == QLatin1String("smc_bos_ob") || preset == QLatin1String("smc_market"))
        return describeShadowBookKey(book.book, l);
    // With the smc presets gone, only the presets whose label needs no parts can match, so an
    // empty list is enough.
    if (const std::optional<QString> fixed = fixedPresetLabel(preset, {}, l))
        return *fixed;

    QStringList out;
    out << shadowProfileLabel(preset, book.presetName ? *book.presetName : preset, l)
        << shadowTriggerLabel(book.trigger, l)
        << shadowScannerLabel(book.scannerMode == QLatin1String("not_opposed"), l);
    if (book.skipsNeutralGuard)
        out << l.shadowOptionNoNeutralGuard();
    // The volume ratio is shown only together with the SHORT filter; a book with a ratio but
    // another filter gets no text for it.
    if (book.directionFilter == QLatin1String("SHORT"))
        out << shadowShortLabel(book.minVolumeRatio, l);

    appendEntryGuardLabels(out, EntryGuards{book.skipsLiveDirection, book.pullbackAtr, book.maxLatenessAtr}, l);
    ExitAndMarket exits;
    // The market fields feed the BTC pieces: min_market_er and market_direction stand for what a
    // key writes as "btc_er" and "btc_dir".
    exits.trailing = book.trailing;
    exits.btcTrend = book.minMarketEr;
    exits.btcDirection = book.marketDirection;
    exits.bearDivergence = book.bearDivergence;
    exits.trendSplit = book.trendSplit;
    exits.dayStop = book.dayStopR;
    appendExitAndMarketLabels(out, exits, l);
    return out.join(kJoin);
}

// A key reads as preset, trigger, then options. "aggressive:cross:relaxed:short_vol1.5:trail2atr"
// gives the aggressive profile, the cross trigger, the relaxed scanner, short only with volume
// above "1.5" and an ATR trail of "2". The options are looked up one kind at a time, so their
// order in the key does not matter, and an unknown one is left out.
QString bookKeyRuleLabel(const ShadowBookKey &book, const l10n::AppLocalizations &l)
{
    using namespace shadow_label_parts;
    const QString &key = book.key;
    const QStringList parts = key.split(QLatin1Char(':'));
    // The size is tested first, so that the first two parts exist when they are read.
    if (parts.size() < 4 || parts[0].isEmpty() || parts[1].isEmpty())
        return labelOrKey(book);
    if (parts[0] == QLatin1String("smc_bos_ob") || parts[0] == QLatin1String("smc_market"))
        return describeShadowBookKey(book, l);
    if (const std::optional<QString> fixed = fixedPresetLabel(parts[0], parts, l))
        return *fixed;

    const QStringList options = parts.mid(2);
    // Gives what follows the prefix in the first option that has it. An empty text means the
    // option stands bare, which is different from no option at all; the trailing rule below relies
    // on that.
    const auto firstWithPrefix = [&](const char *prefix) -> std::optional<QString> {
        for (const QString &p : options)
            if (p.startsWith(QLatin1String(prefix)))
                return p.mid(qsizetype(qstrlen(prefix)));
        return std::nullopt;
    };
    // The number is read and written anew, so "pullback0.50" shows "0.5". When the rest is not a
    // number the option is dropped, and later options with the same prefix are not tried.
    const auto numberAfter = [&](const char *prefix) -> std::optional<QString> {
        const std::optional<QString> rest = firstWithPrefix(prefix);
        if (!rest)
            return std::nullopt;
        const std::optional<double> v = optionNumber(*rest);
        return v ? std::optional<QString>(formatRuleNumber(*v)) : std::nullopt;
    };

    QStringList out;
    out << shadowProfileLabel(parts[0], labelProfileFallback(book, parts[0]), l)
        << shadowTriggerLabel(parts[1], l) << shadowScannerLabel(options.contains(QStringLiteral("relaxed")), l);
    if (options.contains(QStringLiteral("no_neutral_guard")))
        out << l.shadowOptionNoNeutralGuard();
    // The first option starting with "short" decides and the loop stops there. If the text after
    // the nine letters of "short_vol" is not a number, the short-only text still appears, without
    // a ratio.
    for (const QString &p : options) {
        if (!p.startsWith(QLatin1String("short")))
            continue;
        std::optional<QString> ratio;
        if (p.startsWith(QLatin1String("short_vol")))
            if (const std::optional<double> v = optionNumber(p.mid(9)))
                ratio = formatRuleNumber(*v);
        out << shadowShortLabel(ratio, l);
        break;
    }
    appendEntryGuardLabels(out,
                           EntryGuards{options.contains(QStringLiteral("no_direction_check")), numberAfter("pullback"),
                                       numberAfter("maxlate")},
                           l);
    ExitAndMarket exits;
    // A bare "trail" leaves an empty rest, which is turned into the "live" that
    // appendExitAndMarketLabels looks for.
    if (const std::optional<QString> trail = firstWithPrefix("trail"))
        exits.trailing = trail->isEmpty() ? QStringLiteral("live") : *trail;
    exits.btcTrend = numberAfter("btc_er");
    exits.btcDirection = options.contains(QStringLiteral("btc_dir"));
    exits.bearDivergence = options.contains(QStringLiteral("beardiv30m"));
    exits.trendSplit = options.contains(QStringLiteral("ctx"));
    exits.dayStop = numberAfter("daystop");
    appendExitAndMarketLabels(out, exits, l);
    return out.join(kJoin);
}

// Unlike bookKeyRuleLabel, this copies the numbers as the key writes them, so "pullback0.50" shows
// "0.50", and repeats an option that occurs twice.
QString describeShadowBookKey(const ShadowBookKey &book, const l10n::AppLocalizations &l)
{
    using namespace shadow_label_parts;
    const QStringList parts = book.key.split(QLatin1Char(':'));
    if (parts.size() < 4)
        return labelOrKey(book);
    if (const std::optional<QString> fixed = fixedPresetLabel(parts[0], parts, l))
        return *fixed;

    QStringList out;
    out << shadowProfileLabel(parts[0], labelProfileFallback(book, parts[0]), l)
        << shadowTriggerLabel(parts[1], l) << shadowScannerLabel(parts.contains(QStringLiteral("relaxed")), l);
    // Starts at 2 because the profile and the trigger are already written.
    for (qsizetype i = 2; i < parts.size(); ++i) {
        const QString &p = parts[i];
        // The lengths passed in are those of the prefixes tested beside them, such as 9 for
        // "short_vol" and 6 for "btc_er", and have to change with them.
        const auto rest = [&](qsizetype prefix) { return p.mid(prefix); };
        // Already told by the scanner piece, which is written for strict books too.
        if (p == QLatin1String("relaxed"))
            continue;
        // Whole names are compared first, then prefixes. For trailing parts the "atr" ending goes
        // before "r", as "trail2atr" has both: 9 letters less 8 leave "2" from position 5, and
        // "trail1r" gives "1" in the same way. A part that fits no test is shown as it is.
        if (p == QLatin1String("no_neutral_guard"))
            out << l.shadowOptionNoNeutralGuard();
        else if (p == QLatin1String("no_direction_check"))
            out << l.shadowOptionNoDirectionCheck();
        else if (p == QLatin1String("short"))
            out << shadowShortLabel(std::nullopt, l);
        else if (p == QLatin1String("trail"))
            out << l.shadowOptionTrailLive();
        else if (p == QLatin1String("btc_dir"))
            out << l.shadowOptionBtcDirection();
        else if (p == QLatin1String("beardiv30m"))
            out << l.shadowOptionBearDiv();
        else if (p == QLatin1String("ctx"))
            out << l.shadowOptionTrendSplit();
        else if (p.startsWith(QLatin1String("short_vol")))
            out << shadowShortLabel(rest(9), l);
        else if (p.startsWith(QLatin1String("pullback")))
            out << l.shadowOptionPullback(rest(8));
        else if (p.startsWith(QLatin1String("maxlate")))
            out << l.shadowOptionLateness(rest(7));
        else if (p.startsWith(QLatin1String("btc_er")))
            out << l.shadowOptionBtcTrend(rest(6));
        else if (p.startsWith(QLatin1String("daystop")))
            out << l.shadowOptionDayStop(rest(7));
        else if (p.startsWith(QLatin1String("trail")) && p.endsWith(QLatin1String("atr")) && p.size() >= 8)
            out << l.shadowOptionTrailAtr(p.mid(5, p.size() - 8));
        else if (p.startsWith(QLatin1String("trail")) && p.endsWith(QLatin1Char('r')) && p.size() >= 6)
            out << l.shadowOptionTrailFromR(p.mid(5, p.size() - 6));
        else
            out << p;
    }
    return out.join(kJoin);
}

} // namespace sig
