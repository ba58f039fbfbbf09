/*
 * Turns the scanner's JSON reply into typed sections and converts the saved choices to and from
 * their JSON record. One pass over the reply fills every section, after which the raw object is
 * moved in beside them, so later edits have to change both forms together. Row readers take one
 * JSON object each and settle missing values there: as zero, a dash, an empty optional or a
 * default. Repeated texts of the rotation rows become small integer codes, and replay readings
 * point at shared episodes by index. The section names serve both the saved record and the request
 * key.
 */
#include "signals/intelligence/scanner_intelligence_types.h"

#include "core/json_member_cursor.h"
#include "settings/widgets/summary_top_limit.h"
#include "signals/scanner/scanner_window_rules.h"

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sig {

namespace intelligence_types_parts {

// Indexed by the numeric value of IntelligenceView, so the order here must follow the enum. The
// names are also written to the preference record and compared on reading: a renamed entry makes
// an already stored choice unknown, and the default section is used instead.
const char *const kViewNames[] = {"rotation", "funnel", "replay", "leaders", "confluence", "outcomes", "recentBreakouts"};

// The text form of a stored member; nothing for absent or null.
std::optional<QString> storedText(const json::Object &record, const char *key)
{
    const json::Value *value = record.if_contains(key);
    if (!value || value->is_null())
        return std::nullopt;
    return json::textOf(value);
}

// A stored whole number: a number truncated or a numeric text.
std::optional<qint64> storedInt(const json::Object &record, const char *key)
{
    const json::Value *value = record.if_contains(key);
    // A stored true or false is no number here, so the caller keeps its default instead of a 1 or
    // 0.
    if (!value || value->is_bool())
        return std::nullopt;
    return json::coerceInt(value);
}

// The shown text of a member: "—" for a missing, null or empty one.
QString shownText(const json::Object &row, const char *key)
{
    return json::filledMemberTextOr(row, key, QStringLiteral("—"));
}

// The member's text when it holds one that is not blank.
std::optional<QString> filledText(const json::Object &row, const char *key)
{
    const json::Value *value = row.if_contains(key);
    if (!value || value->is_null())
        return std::nullopt;
    const std::optional<QString> text = json::textOf(value);
    // Only the test trims; the text is returned with its own spaces. A member holding "  " gives
    // nothing, while " 12 " comes back unchanged.
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

// The JSON null written for an empty choice is read back by storedText as nothing, so "no coin"
// and "no timeframe" survive saving and restoring.
json::Value textOrNull(const std::optional<QString> &text)
{
    return text ? json::str(*text) : json::Value(nullptr);
}

// The distinct texts of one member over many rows, each numbered in first-seen order. JSON texts
// are compared by their UTF-8 without a copy (the rows outlive the interner), other values written
// out once. Rows listed time by time repeat one order of coins: the text that followed a text last
// time is tried before the hash look-up.
class TextCodes {
public:
    // Returns the code of a member's text, adding the text when it is new. For the coins A, B, A,
    // B the codes are 0, 1, 0, 1: the first three reads go through the hash map, and the fourth
    // finds B through m_next, because B followed A before.
    int code(const json::Value *value)
    {
        // Stays empty for an absent or null member, so absent, null and "" all share one code, and
        // texts() gives an empty text for it.
        std::string_view key;
        if (value && value->is_string()) {
            key = std::string_view(value->get_string().data(), value->get_string().size());
        } else if (value && !value->is_null()) {
            m_owned.push_back(json::textOf(value).value_or(QString()).toStdString());
            key = m_owned.back();
        }
        int found = -1;
        // Catches runs of one value, such as the same time on many neighbouring rows, without
        // hashing.
        if (m_last >= 0 && m_keys[size_t(m_last)] == key) {
            found = m_last;
        } else if (m_last >= 0 && m_next[size_t(m_last)] >= 0 && m_keys[size_t(m_next[size_t(m_last)])] == key) {
            found = m_next[size_t(m_last)];
        } else {
            // The candidate code is the current size of m_keys, which is the index the key gets if
            // it is added. m_keys and m_next must grow together, since both are indexed by code.
            const auto [it, added] = m_index.try_emplace(key, int(m_keys.size()));
            if (added) {
                m_keys.push_back(key);
                m_next.push_back(-1);
            }
            found = it->second;
        }
        // A repeat of the same text leaves the link alone; otherwise a text would become its own
        // successor and the guess for the next different text would be lost.
        if (m_last >= 0 && m_last != found)
            m_next[size_t(m_last)] = found;
        m_last = found;
        return found;
    }
    // The position in the list is the code, so a row's code can index it directly. The texts are
    // copied out and no longer depend on the JSON.
    QStringList texts() const
    {
        QStringList out;
        out.reserve(qsizetype(m_keys.size()));
        for (const std::string_view key : m_keys)
            out << QString::fromUtf8(key.data(), qsizetype(key.size()));
        return out;
    }

private:
    // A deque keeps its elements in place when it grows at the end. In a vector, growth could move
    // short strings together with their characters and leave the views in m_keys and m_index
    // dangling.
    std::deque<std::string> m_owned;
    std::vector<std::string_view> m_keys;
    std::vector<int> m_next;  // for each code: the code read after it last time, or -1
    std::unordered_map<std::string_view, int> m_index;
    int m_last = -1;
};

// Each reading stores codes for its coin, time and direction; the three text lists are set once
// all rows are read. The JSON behind the list must stay unchanged until then, because the coders
// hold views into it. An empty list leaves the section as it was constructed.
void readRotation(const json::Value *list, ScannerRotationSection &section)
{
    const std::vector<const json::Object *> readings = rowList(list);
    if (readings.empty())
        return;
    // Three separate coders, so the codes of each kind start at 0 and index their own list:
    // symbols, times or directions.
    TextCodes symbols, times, directions;
    // The readings of a reply share one member order: each member is found where it was last time.
    json::MemberCursor symbol("symbol"), timestamp("timestamp"), direction("direction"), confidence("confidence"),
        eventCount("event_count"), lastPrice("last_price"), supportLevel("support_level"), resistanceLevel("resistance_level");
    section.readings.reserve(readings.size());
    for (const json::Object *row : readings) {
        // Members in the order of the record: a braced list reads them left to right.
        section.readings.push_back(ScannerRotationReading{
            symbols.code(symbol.find(*row)), times.code(timestamp.find(*row)), directions.code(direction.find(*row)),
            std::clamp(readDoubleOrZero(confidence.find(*row)), 0.0, 100.0), readIntOrZero(eventCount.find(*row)),
            ScannerShownFigure(lastPrice.find(*row)), ScannerShownFigure(supportLevel.find(*row)),
            ScannerShownFigure(resistanceLevel.find(*row))});
    }
    section.symbols = symbols.texts();
    section.times = times.texts();
    section.directions = directions.texts();
}

} // namespace intelligence_types_parts

using namespace intelligence_types_parts;

QString intelligenceViewName(IntelligenceView view)
{
    return QString::fromLatin1(kViewNames[size_t(view)]);
}

// The match is exact, including case. An unknown name gives nothing, which lets the caller keep
// its default.
std::optional<IntelligenceView> intelligenceViewFromName(const QString &name)
{
    for (IntelligenceView view : kIntelligenceViews)
        if (name == QLatin1String(kViewNames[size_t(view)]))
            return view;
    return std::nullopt;
}

// The breakout feed's section has an empty key, so its request key ends with the bare separator.
QString viewKey(IntelligenceView view)
{
    return view == IntelligenceView::recentBreakouts ? QString() : intelligenceViewName(view);
}

// The switch has no default, so a compiler that warns about unhandled enum values can point here
// when a section is added. The return after it covers a value outside the enum.
bool isMarketWideView(IntelligenceView view)
{
    switch (view) {
    case IntelligenceView::rotation:
    case IntelligenceView::leaders:
    case IntelligenceView::funnel:
    case IntelligenceView::confluence:
    case IntelligenceView::outcomes: return true;
    case IntelligenceView::replay:
    case IntelligenceView::recentBreakouts: return false;
    }
    return false;
}

// Reads each choice on its own, so one unusable value does not discard the others. With no record,
// or text that is not a JSON object, the result is the defaults.
ScannerIntelligencePreferences readScannerIntelligencePreferences(const std::optional<QString> &stored,
                                                                  bool canSeeShadowBookSections)
{
    ScannerIntelligencePreferences prefs;
    if (!stored)
        return prefs;
    const std::optional<json::Value> decoded = json::tryDecode(stored->toUtf8());
    if (!decoded || !decoded->is_object())
        return prefs;
    const json::Object &record = decoded->get_object();
    // An unknown section name keeps the default. A stored recentBreakouts falls back to rotation
    // when the caller says these sections may not be seen, so the role is applied again at each
    // restore.
    if (const std::optional<QString> name = storedText(record, "view"))
        if (const std::optional<IntelligenceView> view = intelligenceViewFromName(*name))
            prefs.view = *view == IntelligenceView::recentBreakouts && !canSeeShadowBookSections ? IntelligenceView::rotation
                                                                                                 : *view;
    prefs.symbol = storedText(record, "symbol");
    prefs.rotationSymbolFilter = storedText(record, "rotation_symbol_filter").value_or(QStringLiteral("ALL"));
    prefs.timeframe = storedText(record, "timeframe");
    // The list is searched with the 64-bit number before it is narrowed, so the cast to int only
    // sees a listed window. Any other number keeps the default window.
    if (const std::optional<qint64> hours = storedInt(record, "window_hours"))
        if (std::find(kScannerWindows.begin(), kScannerWindows.end(), *hours) != kScannerWindows.end())
            prefs.windowHours = int(*hours);
    const json::Value *legend = record.if_contains("show_legend");
    // Only a stored JSON false hides the legend; a missing member, null, 0 or the text "false" all
    // show it.
    prefs.showLegend = !(legend && legend->is_bool() && !legend->as_bool());
    prefs.directionFilter = storedText(record, "direction").value_or(QStringLiteral("ALL"));
    prefs.eventFilter = storedText(record, "event").value_or(QStringLiteral("ALL"));
    if (const json::Value *minimum = record.if_contains("minimum_confidence"); minimum && !minimum->is_bool())
        prefs.minimumConfidence = json::parseDoubleLoose(minimum);
    prefs.leaderSort = storedText(record, "leader_sort").value_or(QStringLiteral("opportunity"));
    // Handled like the window: a limit that is not among kLeaderLimits keeps the default.
    if (const std::optional<qint64> limit = storedInt(record, "leader_limit"))
        if (std::find(kLeaderLimits.begin(), kLeaderLimits.end(), *limit) != kLeaderLimits.end())
            prefs.leaderLimit = int(*limit);
    return prefs;
}

// Writes all the choices each time. The member names must stay equal to those in
// readScannerIntelligencePreferences, or a choice silently returns to its default at the next
// restore.
QString writeScannerIntelligencePreferences(const ScannerIntelligencePreferences &prefs)
{
    json::Object record;
    record["view"] = json::str(intelligenceViewName(prefs.view));
    record["symbol"] = textOrNull(prefs.symbol);
    record["rotation_symbol_filter"] = json::str(prefs.rotationSymbolFilter);
    record["timeframe"] = textOrNull(prefs.timeframe);
    record["window_hours"] = prefs.windowHours;
    record["show_legend"] = prefs.showLegend;
    record["direction"] = json::str(prefs.directionFilter);
    record["event"] = json::str(prefs.eventFilter);
    record["minimum_confidence"] = prefs.minimumConfidence;
    record["leader_sort"] = json::str(prefs.leaderSort);
    record["leader_limit"] = prefs.leaderLimit;
    return json::encodeText(json::Value(std::move(record)));
}

// Joins the parts that tell two requests apart. BTC, 1h, 24 and the replay section give
// "BTC|1h|24|replay"; with no coin and no timeframe it is "||24|replay". The separators stay for
// empty parts, so a value cannot slide into its neighbour's place.
QString scannerRequestKey(const std::optional<QString> &symbol, const std::optional<QString> &timeframe,
                          int windowHours, IntelligenceView view)
{
    return symbol.value_or(QString()) + QLatin1Char('|') + timeframe.value_or(QString()) + QLatin1Char('|')
           + QString::number(windowHours) + QLatin1Char('|') + viewKey(view);
}

// Without a reply the reading keeps its constructed values. The rollup share is held between 0 and
// 100, so a reported 130 reads as 100.
DataAgeReading readDataAge(const json::Object *reply)
{
    DataAgeReading reading;
    if (!reply)
        return reading;
    reading.ageSeconds = json::parseIntLoose(reply->if_contains("data_age_seconds"));
    reading.rollupPercent = std::clamp(json::parseDoubleLoose(reply->if_contains("rollup_progress_pct")), 0.0, 100.0);
    if (const json::Value *synced = reply->if_contains("last_successfully_synchronized"); synced && !synced->is_null())
        reading.lastSynchronized = json::textOf(synced);
    return reading;
}

// Directions are put in upper case here, so later comparisons need not care how the reply spells
// them.
ScannerLeaderRow readScannerLeaderRow(const json::Object &row)
{
    ScannerLeaderRow read;
    read.symbol = memberText(row, "symbol");
    read.direction = memberText(row, "direction").toUpper();
    read.latestDirection = memberText(row, "latest_direction").toUpper();
    read.timeframe = memberText(row, "timeframe");
    read.lastObservedAt = memberText(row, "last_observed_at");
    read.confidence = readDoubleOrZero(row, "confidence");
    read.stability = readDoubleOrZero(row, "stability");
    read.directionChanges = readIntOrZero(row, "direction_changes");
    read.earlyCount = readIntOrZero(row, "early_count");
    read.watchCount = readIntOrZero(row, "watch_count");
    read.breakoutCount = readIntOrZero(row, "breakout_count");
    read.confirmedCount = readIntOrZero(row, "confirmed_count");
    read.failedCount = readIntOrZero(row, "failed_count");
    // The breakout and confirmed counts are read a second time as doubles, next to the whole
    // numbers above.
    read.breakoutRank = readDoubleOrZero(row, "breakout_count");
    read.confirmedRank = readDoubleOrZero(row, "confirmed_count");
    return read;
}

// The coin is kept twice: symbol without the dash, and symbolText with the dash standing in for a
// missing value. The figures are kept as texts, so they show as the reply wrote them.
ScannerOutcomeRow readScannerOutcomeRow(const json::Object &row)
{
    ScannerOutcomeRow read;
    read.symbol = memberText(row, "symbol");
    read.symbolText = shownText(row, "symbol");
    read.timeframe = shownText(row, "timeframe");
    read.direction = SignalValue(row.if_contains("direction"));
    read.eventType = SignalValue(row.if_contains("event_type"));
    read.sampleSize = shownText(row, "sample_size");
    read.successRate = shownText(row, "success_rate");
    read.averageReturnPct = shownText(row, "average_return_pct");
    read.favorableExcursionPct = shownText(row, "maximum_favorable_excursion_pct");
    read.adverseExcursionPct = shownText(row, "maximum_adverse_excursion_pct");
    return read;
}

ScannerTradeOutcome readScannerTradeOutcome(const json::Object &trade)
{
    ScannerTradeOutcome read;
    read.symbol = memberText(trade, "symbol");
    read.direction = memberText(trade, "direction");
    read.symbolText = shownText(trade, "symbol");
    read.entryTime = shownText(trade, "entry_time");
    read.entryPrice = shownText(trade, "entry_price");
    read.sl = shownText(trade, "sl");
    read.tp = shownText(trade, "tp");
    // These four stay empty when missing or blank, unlike the dashed texts above, so a reader can
    // tell that there is no value.
    read.exitPrice = filledText(trade, "exit_price");
    read.exitReason = filledText(trade, "exit_reason");
    read.status = filledText(trade, "status");
    read.pnl = filledText(trade, "pnl");
    return read;
}

// Coin and timeframe are optional because a row may lack them. The direction is trimmed and put in
// upper case, so " bullish " becomes "BULLISH", and a blank one counts as NEUTRAL.
ScannerConfluenceRow readScannerConfluenceRow(const json::Object &row)
{
    ScannerConfluenceRow read;
    read.symbol = json::textOf(row.if_contains("symbol"));
    read.timeframe = json::textOf(row.if_contains("timeframe"));
    read.direction = memberText(row, "direction").trimmed().toUpper();
    if (read.direction.isEmpty())
        read.direction = QStringLiteral("NEUTRAL");
    read.confidence = readDoubleOrZero(row, "confidence");
    read.earlyWarning = readIntOrZero(row, "early_warning");
    read.breakout = readIntOrZero(row, "breakout");
    return read;
}

// Counts and horizons are stored by their position in kFunnelStages and kFunnelHorizons. A missing
// horizon is skipped without shifting the later ones.
ScannerFunnel readScannerFunnel(const json::Object &funnel)
{
    ScannerFunnel read;
    for (size_t i = 0; i < kFunnelStages.size(); ++i)
        read.stageCounts[i] = {readIntOrZero(funnel, kFunnelStages[i].longKey), readIntOrZero(funnel, kFunnelStages[i].shortKey)};
    for (size_t i = 0; i < kFunnelHorizons.size(); ++i) {
        // Builds the member name from the minutes: a horizon of 15 would be read from
        // "follow_through_15m".
        const QByteArray key = "follow_through_" + QByteArray::number(kFunnelHorizons[i]) + "m";
        const json::Value *value = funnel.if_contains(key.constData());
        if (!value || !value->is_object())
            continue;
        const json::Object &horizon = value->get_object();
        // A rate is set only when its member is present, so an absent rate stays distinct from one
        // read as zero.
        if (const json::Value *success = horizon.if_contains("success_rate"))
            read.followThrough[i].successRate = readDoubleOrZero(success);
        if (const json::Value *average = horizon.if_contains("average_return_pct"))
            read.followThrough[i].averageReturnPct = readDoubleOrZero(average);
    }
    return read;
}

// Copies the JSON value, so the figure does not depend on the reply it came from. An absent member
// is held as JSON null.
ScannerShownFigure::ScannerShownFigure(const json::Value *value) : m_value(value ? *value : json::Value()) {}

QString ScannerShownFigure::textOr(const QString &fallback) const
{
    return json::textOf(&m_value).value_or(fallback);
}

ScannerReplayReading readScannerReplayReading(const json::Object &reading)
{
    ScannerReplayReading read;
    read.id = memberText(reading, "id");
    read.timestamp = memberText(reading, "timestamp");
    read.priceText = memberText(reading, "price");
    // The price is set from a number or from a text that converts as a whole: "12.5" gives 12.5,
    // while "abc" or "1,234.5" leaves it as constructed. No zero is put in its place, since that
    // would look like a real price.
    if (const json::Value *price = reading.if_contains("price"); price && price->is_number()) {
        read.price = json::parseDoubleLoose(price);
    } else if (price && price->is_string()) {
        bool ok = false;
        const double parsed = read.priceText.toDouble(&ok);
        if (ok)
            read.price = parsed;
    }
    read.confidenceScore = json::parseDoubleLoose(reading.if_contains("confidence_score"));
    read.supportLevel = memberText(reading, "support_level");
    read.resistanceLevel = memberText(reading, "resistance_level");
    read.status = SignalValue(reading.if_contains("breakout_status"));
    read.direction = SignalValue(reading.if_contains("breakout_direction"));
    read.reason = SignalValue(reading.if_contains("breakout_reason"));
    read.reasonText = memberText(reading, "breakout_reason");
    read.breakoutLevel = memberText(reading, "breakout_level");
    for (size_t i = 0; i < kReplayTagMembers.size(); ++i)
        read.tags[i] = SignalValue(reading.if_contains(kReplayTagMembers[i]));
    const json::Value *timeframes = reading.if_contains("contributing_timeframes");
    if (timeframes && timeframes->is_array()) {
        QStringList parts;
        // Texts are added directly because serializing them would keep their JSON quotes; other
        // entries are written as JSON. The list ["1h", 4] becomes "1h, 4".
        for (const json::Value &entry : timeframes->as_array())
            parts << (entry.is_string() ? QString::fromUtf8(entry.as_string().data(), qsizetype(entry.as_string().size()))
                                        : QString::fromStdString(boost::json::serialize(entry)));
        read.contributingTimeframes = parts.join(QStringLiteral(", "));
    } else {
        read.contributingTimeframes = memberText(reading, "contributing_timeframes");
    }
    read.volumeRatio = memberText(reading, "breakout_volume_ratio");
    read.atrRatio = memberText(reading, "breakout_atr_ratio");
    return read;
}

// Finds the follow-through of a reading: its own object when the status is LEFT_CENSORED,
// otherwise the entry of the reply's episode table named by episode_id. Null means there is none.
// The pointer leads into the reading or the reply and is valid only while they stay unchanged.
const json::Object *replayEpisodeOf(const json::Object &reading, const json::Object &reply)
{
    const json::Object *followThrough = json::object(reading.if_contains("follow_through"));
    if (!followThrough)
        return nullptr;
    if (memberText(*followThrough, "status") == QLatin1String("LEFT_CENSORED"))
        return followThrough;
    const json::Object *episodes = json::object(reply.if_contains("follow_through_episodes"));
    if (!episodes)
        return nullptr;
    // Needs a name of its own: the string_view in the look-up only refers to these bytes.
    const QByteArray id = memberText(*followThrough, "episode_id").toUtf8();
    return json::object(episodes->if_contains(boost::json::string_view(id.constData(), size_t(id.size()))));
}

const json::Object *replaySummaryOf(const json::Object &reply)
{
    return json::object(reply.if_contains("follow_through_summary"));
}

// The replay's readings, chart points, trades and follow-through episodes (an episode shared by
// several readings is kept once).
static void readReplaySection(const json::Object &reply, ScannerReplaySection &replay)
{
    const std::vector<const json::Object *> rows = rowList(reply.if_contains("replay"));
    replay.readings.reserve(rows.size());
    replay.points.reserve(rows.size());
    const json::Object *summary = replaySummaryOf(reply);
    const json::Value summaryValue = summary ? json::Value(*summary) : json::Value(nullptr);
    // Built once from a null episode and the summary, for the readings that have no episode.
    replay.noEpisode = readFollowThroughData(json::Value(nullptr), summaryValue);
    // Keyed by address: readings that name the same episode_id get the same table entry and so the
    // same pointer. If three readings name e1, e1 and e2, two episodes are stored and the readings
    // hold 0, 0 and 1.
    std::unordered_map<const json::Object *, int> episodeAt;
    for (const json::Object *row : rows) {
        ScannerReplayReading &reading = replay.readings.emplace_back(readScannerReplayReading(*row));
        reading.rowText = QString::fromStdString(boost::json::serialize(*row));
        // One point is added for each reading, so points[i] belongs to readings[i].
        replay.points.push_back(widget_kit::readReplayChartPoint(*row));
        if (const json::Object *episode = replayEpisodeOf(*row, reply)) {
            const auto [at, added] = episodeAt.try_emplace(episode, int(replay.episodes.size()));
            if (added)
                replay.episodes.push_back(readFollowThroughData(json::Value(*episode), summaryValue));
            reading.episode = at->second;
        }
    }
    for (const json::Object *trade : rowList(reply.if_contains("trade_outcomes")))
        replay.trades.push_back(widget_kit::readReplayChartTrade(*trade));
}

// Takes the reply by value and keeps it. Lists that are absent leave their sections empty, and
// funnel entries that are not objects are skipped.
ScannerIntelligenceReply readScannerIntelligenceReply(json::Object reply)
{
    ScannerIntelligenceReply read;
    read.symbol = json::textOf(reply.if_contains("symbol"));
    const json::Value *timeframe = reply.if_contains("timeframe");
    read.timeframe = timeframe && !timeframe->is_null() ? json::textOf(timeframe) : std::nullopt;
    read.view = memberText(reply, "view");
    read.status = memberText(reply, "status");
    read.availableSymbols = textList(reply.if_contains("available_symbols"));
    read.availableTimeframes = textList(reply.if_contains("available_timeframes"));
    read.dataAge = readDataAge(&reply);
    for (const json::Object *row : rowList(reply.if_contains("leaderboard")))
        read.summary.leaders.push_back(readScannerLeaderRow(*row));
    read.summary.topLimit = settings::summaryTopLimit(&reply);
    for (const json::Object *row : rowList(reply.if_contains("outcome_analytics")))
        read.outcomes.outcomes.push_back(readScannerOutcomeRow(*row));
    // The trades are read twice: here as texts for the outcomes section, and in readReplaySection
    // as chart trades. clearReplayData has to empty both.
    for (const json::Object *trade : rowList(reply.if_contains("trade_outcomes")))
        read.outcomes.trades.push_back(readScannerTradeOutcome(*trade));
    for (const json::Object *row : rowList(reply.if_contains("confluence")))
        read.confluence.rows.push_back(readScannerConfluenceRow(*row));
    if (const json::Object *funnel = json::object(reply.if_contains("funnel")))
        read.funnel.market = readScannerFunnel(*funnel);
    if (const json::Object *bySymbol = json::object(reply.if_contains("funnel_by_symbol")))
        for (const auto &entry : *bySymbol)
            if (const json::Object *funnel = json::object(&entry.value()))
                read.funnel.bySymbol.emplace_back(json::toQString(entry.key()), readScannerFunnel(*funnel));
    readRotation(reply.if_contains("rotation"), read.rotation);
    readReplaySection(reply, read.replay);
    // Must come last: the readers above take members and row pointers from reply, which is no
    // longer usable for that after the move.
    read.members = std::move(reply);
    return read;
}

// Clears all that blankReplayOfOtherCoin does and the trades as well, in the raw members and in
// both typed lists. The other sections keep their rows.
void clearReplayData(ScannerIntelligenceReply &data)
{
    blankReplayOfOtherCoin(data);
    data.members["trade_outcomes"] = json::Array();
    data.outcomes.trades.clear();
    data.replay.trades.clear();
}

// Empties the replay but leaves the trades. Raw members and typed fields are reset side by side,
// so both forms agree. Assigning through [] also creates a member the reply did not have, so
// afterwards it is present and empty or null.
void blankReplayOfOtherCoin(ScannerIntelligenceReply &reply)
{
    reply.members["replay"] = json::Array();
    reply.replay.readings.clear();
    reply.replay.points.clear();
    reply.replay.episodes.clear();
    reply.replay.noEpisode = {};
    reply.members["follow_through_episodes"] = json::Object();
    reply.members["follow_through_summary"] = nullptr;
    reply.members["last_updated"] = nullptr;
}

} // namespace sig
