#include "signals/history/macd_profile_insights.h"

#include "core/json_coercion.h"
#include "widget_kit/candle_times.h"

#include <QHash>
#include <QSet>

#include <string>
#include <string_view>
#include <vector>

#include <algorithm>
#include <array>
#include <cmath>

namespace sig {

namespace macd_insights_parts {

inline constexpr std::array<const char *, 4> kRoleOrder{"early", "setup", "confirm", "trend"};

int roundHalfAway(double x)
{
    return int(std::round(x));
}

using ProfileKeys = std::vector<std::string>;

ProfileKeys profileKeysOf(const QStringList &profiles)
{
    ProfileKeys keys;
    keys.reserve(std::size_t(profiles.size()));
    for (const QString &profile : profiles)
        keys.push_back(profile.toStdString());
    return keys;
}

// The reading of one profile in a row, when it is an object.
const json::Object *readingOf(const json::Object &row, const std::string &key)
{
    const json::Object *profiles = macdProfilesOf(row);
    if (!profiles)
        return nullptr;
    const json::Value *reading = profiles->if_contains(key);
    return reading && reading->is_object() ? &reading->get_object() : nullptr;
}

std::optional<QString> directionOf(const json::Object *reading)
{
    if (!reading)
        return std::nullopt;
    return json::textOf(reading->if_contains("direction"));
}

std::string_view trimmedAscii(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool equalsUpper(std::string_view s, std::string_view upper)
{
    if (s.size() != upper.size())
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = (s[i] >= 'a' && s[i] <= 'z') ? char(s[i] - 32) : s[i];
        if (c != upper[i])
            return false;
    }
    return true;
}

// parseMacdDirection of a reading's direction without making a text for the common codes.
MacdDirectionBias biasOf(const json::Object *reading)
{
    if (!reading)
        return MacdDirectionBias::neutral;
    const json::Value *value = reading->if_contains("direction");
    if (value && value->is_string()) {
        const std::string_view code = trimmedAscii(std::string_view(value->get_string().data(), value->get_string().size()));
        if (std::all_of(code.begin(), code.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            for (const char *up : {"LONG", "BULLISH", "UP", "BUY"})
                if (equalsUpper(code, up))
                    return MacdDirectionBias::bullish;
            for (const char *down : {"SHORT", "BEARISH", "DOWN", "SELL"})
                if (equalsUpper(code, down))
                    return MacdDirectionBias::bearish;
            return MacdDirectionBias::neutral;
        }
    }
    return parseMacdDirection(json::textOf(value));
}

std::optional<double> histogramOf(const json::Object *reading, const char *key)
{
    return reading ? json::number(reading->if_contains(key)) : std::nullopt;
}

// Stability over a matrix of biases (rows x profiles).
MacdProfileStability stabilityOfBiases(const std::vector<std::vector<MacdDirectionBias>> &rows)
{
    MacdProfileStability stability;
    if (rows.empty() || rows.back().empty())
        return stability;
    const int n = int(rows.size());
    const int profiles = int(rows.back().size());
    auto biasAt = [&](int row, int profile) {
        const std::vector<MacdDirectionBias> &list = rows[std::size_t(row)];
        return profile < int(list.size()) ? list[std::size_t(profile)] : MacdDirectionBias::neutral;
    };
    int stable = n;
    for (int p = 0; p < profiles; ++p) {
        const MacdDirectionBias now = biasAt(n - 1, p);
        int run = 0;
        for (int r = n - 1; r >= 0 && biasAt(r, p) == now; --r)
            ++run;
        stable = std::min(stable, run);
    }
    stability.stableCandles = stable;
    for (int k = std::max(1, n - 6); k <= n - 1; ++k)
        for (int p = 0; p < profiles; ++p)
            if (biasAt(k, p) != biasAt(k - 1, p))
                ++stability.recentChanges;
    stability.noisy = stability.recentChanges >= 2 * profiles;
    return stability;
}

QList<MacdDirectionChange> changesOf(const QList<const json::Object *> &rows, const QStringList &profiles, const ProfileKeys &keys)
{
    std::vector<std::optional<MacdDirectionBias>> previous(keys.size());
    std::vector<int> latestRow(keys.size(), -1);
    for (int i = 0; i < rows.size(); ++i) {
        const json::Object *readings = macdProfilesOf(*rows[i]);
        if (!readings)
            continue;
        for (std::size_t p = 0; p < keys.size(); ++p) {
            const json::Value *value = readings->if_contains(keys[p]);
            if (!value || !value->is_object())
                continue;
            const MacdDirectionBias bias = biasOf(&value->get_object());
            if (previous[p] && *previous[p] != bias)
                latestRow[p] = i;
            previous[p] = bias;
        }
    }
    QList<MacdDirectionChange> out;
    QSet<QString> seen;
    for (std::size_t p = 0; p < keys.size(); ++p) {
        if (latestRow[p] < 0 || seen.contains(profiles[qsizetype(p)]))
            continue;
        seen.insert(profiles[qsizetype(p)]);
        const json::Object &row = *rows[latestRow[p]];
        MacdDirectionChange change;
        change.profile = profiles[qsizetype(p)];
        change.direction = directionOf(readingOf(row, keys[p]));
        change.timeLabel = widget_kit::shortDateTimeText(json::textOf(row.if_contains("timestamp")).value_or(QString()));
        change.rowIndex = latestRow[p];
        out.append(change);
    }
    return out;
}

} // namespace macd_insights_parts

using namespace macd_insights_parts;

MacdDirectionBias parseMacdDirection(const std::optional<QString> &text)
{
    if (!text)
        return MacdDirectionBias::neutral;
    const QString code = text->trimmed().toUpper();
    if (code == QLatin1String("LONG") || code == QLatin1String("BULLISH") || code == QLatin1String("UP")
        || code == QLatin1String("BUY"))
        return MacdDirectionBias::bullish;
    if (code == QLatin1String("SHORT") || code == QLatin1String("BEARISH") || code == QLatin1String("DOWN")
        || code == QLatin1String("SELL"))
        return MacdDirectionBias::bearish;
    return MacdDirectionBias::neutral;
}

MacdDirectionBias parseMacdDirection(const json::Value *value)
{
    return parseMacdDirection(json::textOf(value));
}

MacdMomentumPhase macdMomentumPhase(std::optional<double> h, std::optional<double> p)
{
    if (!h || !p || *h == *p)
        return MacdMomentumPhase::flat;
    if (*h >= 0)
        return *h > *p ? MacdMomentumPhase::bullishAccelerating : MacdMomentumPhase::bullishWeakening;
    return *h < *p ? MacdMomentumPhase::bearishAccelerating : MacdMomentumPhase::bearishWeakening;
}

MacdProfileAgreement macdProfileAgreement(const QList<std::optional<QString>> &directions)
{
    int bullish = 0;
    int bearish = 0;
    int neutral = 0;
    for (const std::optional<QString> &direction : directions) {
        switch (parseMacdDirection(direction)) {
        case MacdDirectionBias::bullish: ++bullish; break;
        case MacdDirectionBias::bearish: ++bearish; break;
        default: ++neutral; break;
        }
    }
    const int top = std::max({bullish, bearish, neutral});
    const int atTop = int(bullish == top) + int(bearish == top) + int(neutral == top);
    MacdProfileAgreement agreement;
    if (top > 0 && atTop == 1)
        agreement.bias = bullish == top ? MacdDirectionBias::bullish
                         : bearish == top ? MacdDirectionBias::bearish
                                          : MacdDirectionBias::neutral;
    agreement.agreeing = top;
    agreement.total = bullish + bearish + neutral;
    return agreement;
}

MacdProfileStability macdProfileStability(const QList<QList<std::optional<QString>>> &rows)
{
    std::vector<std::vector<MacdDirectionBias>> biases;
    biases.reserve(std::size_t(rows.size()));
    for (const QList<std::optional<QString>> &row : rows) {
        std::vector<MacdDirectionBias> list;
        for (const std::optional<QString> &direction : row)
            list.push_back(parseMacdDirection(direction));
        biases.push_back(std::move(list));
    }
    return stabilityOfBiases(biases);
}

MacdSignalStrength macdSignalStrength(const MacdProfileAgreement &agreement, int agreeingStrengthening, int opposing,
                                      bool recentCrossover, int stableCandles)
{
    const double total = agreement.total == 0 ? 1.0 : double(agreement.total);
    MacdSignalStrength s;
    s.agreementPoints = roundHalfAway(agreement.agreeing * 55.0 / total);
    s.momentumPoints = roundHalfAway(agreeingStrengthening * 20.0 / total);
    s.stabilityPoints = roundHalfAway(std::min(std::max(stableCandles, 0), 6) / 6.0 * 15.0);
    s.crossoverPoints = recentCrossover ? 10 : 0;
    s.oppositionPenalty = roundHalfAway(opposing * 20.0 / total);
    s.score = std::clamp(s.agreementPoints + s.momentumPoints + s.stabilityPoints + s.crossoverPoints - s.oppositionPenalty,
                         0, 100);
    return s;
}

MacdPropagationStatus macdPropagationStatus(const QList<std::optional<QString>> &directions,
                                            const QList<std::optional<int>> &indices)
{
    if (directions.isEmpty() || directions.size() != indices.size())
        return MacdPropagationStatus::notAligned;
    const MacdDirectionBias d = parseMacdDirection(directions.first());
    if (d == MacdDirectionBias::neutral || d == MacdDirectionBias::mixed)
        return MacdPropagationStatus::notAligned;
    for (const std::optional<QString> &direction : directions)
        if (parseMacdDirection(direction) != d)
            return MacdPropagationStatus::notAligned;
    for (const std::optional<int> &index : indices)
        if (!index)
            return MacdPropagationStatus::insufficientHistory;
    const bool allEqual = std::all_of(indices.begin(), indices.end(), [&](const std::optional<int> &i) { return *i == *indices.first(); });
    if (allEqual)
        return MacdPropagationStatus::synchronized;
    for (int i = 1; i < indices.size(); ++i)
        if (*indices[i] < *indices[i - 1])
            return MacdPropagationStatus::notSequential;
    return MacdPropagationStatus::sequential;
}

const json::Object *macdProfilesOf(const json::Object &row)
{
    const json::Value *profiles = row.if_contains("macd_profiles");
    return profiles && profiles->is_object() ? &profiles->get_object() : nullptr;
}

QList<MacdDirectionChange> latestDirectionChanges(const QList<const json::Object *> &rows, const QStringList &profiles)
{
    return changesOf(rows, profiles, profileKeysOf(profiles));
}

namespace macd_insights_parts {

QList<MacdRoleEntry> roleEntriesOf(const QList<const json::Object *> &rows, const QStringList &profiles, const ProfileKeys &keys)
{
    QList<MacdRoleEntry> entries;
    if (rows.isEmpty())
        return entries;
    const json::Object &last = *rows.last();
    QHash<QString, qsizetype> profileOfRole;
    for (qsizetype p = 0; p < profiles.size(); ++p) {
        const json::Object *reading = readingOf(last, keys[std::size_t(p)]);
        if (!reading)
            continue;
        const QString role = json::textOf(reading->if_contains("role")).value_or(QString()).trimmed().toLower();
        if (!role.isEmpty())
            profileOfRole.insert(role, p);
    }
    if (profileOfRole.isEmpty())
        return entries;
    const QList<MacdDirectionChange> changes = changesOf(rows, profiles, keys);
    for (const char *roleName : kRoleOrder) {
        const QString role = QString::fromLatin1(roleName);
        const auto it = profileOfRole.constFind(role);
        if (it == profileOfRole.constEnd())
            continue;
        MacdRoleEntry entry;
        entry.role = role;
        entry.profile = profiles[*it];
        entry.direction = directionOf(readingOf(last, keys[std::size_t(*it)]));
        for (const MacdDirectionChange &change : changes) {
            if (change.profile == entry.profile) {
                entry.timestamp = change.timeLabel;
                entry.index = change.rowIndex;
            }
        }
        entries.append(entry);
    }
    return entries;
}

} // namespace macd_insights_parts

QList<MacdRoleEntry> macdRoleEntries(const QList<const json::Object *> &rows, const QStringList &profiles)
{
    return roleEntriesOf(rows, profiles, profileKeysOf(profiles));
}

std::optional<MacdInsights> computeMacdInsights(const QList<const json::Object *> &rows, const QStringList &profiles)
{
    if (rows.isEmpty() || profiles.isEmpty())
        return std::nullopt;
    const ProfileKeys keys = profileKeysOf(profiles);
    MacdInsights insights;
    const json::Object &last = *rows.last();
    QList<std::optional<QString>> latest;
    latest.reserve(profiles.size());
    for (const std::string &key : keys)
        latest.append(directionOf(readingOf(last, key)));
    insights.agreement = macdProfileAgreement(latest);
    const MacdDirectionBias bias = insights.agreement.bias;
    for (const std::string &key : keys) {
        const json::Object *reading = readingOf(last, key);
        if (!reading)
            continue;
        const MacdMomentumPhase phase = macdMomentumPhase(histogramOf(reading, "histogram"), histogramOf(reading, "prev_histogram"));
        const MacdDirectionBias direction = biasOf(reading);
        if (isStrengthening(phase)) {
            ++insights.strengthening;
            if (direction == bias)
                ++insights.agreeingStrengthening;
        } else if (isWeakening(phase)) {
            ++insights.weakening;
        }
        if ((bias == MacdDirectionBias::bullish || bias == MacdDirectionBias::bearish) && direction != bias)
            ++insights.opposing;
    }
    const int n = int(rows.size());
    for (int i = std::max(1, n - 3); i <= n - 1 && !insights.recentCrossover; ++i) {
        for (const std::string &key : keys) {
            const std::optional<double> h0 = histogramOf(readingOf(*rows[i - 1], key), "histogram");
            const std::optional<double> h1 = histogramOf(readingOf(*rows[i], key), "histogram");
            if (h0 && h1 && ((*h0 <= 0 && *h1 > 0) || (*h0 >= 0 && *h1 < 0))) {
                insights.recentCrossover = true;
                break;
            }
        }
    }
    std::vector<std::vector<MacdDirectionBias>> biasRows;
    biasRows.reserve(std::size_t(n));
    for (const json::Object *row : rows) {
        std::vector<MacdDirectionBias> list;
        list.reserve(keys.size());
        const json::Object *readings = macdProfilesOf(*row);
        for (const std::string &key : keys) {
            const json::Value *value = readings ? readings->if_contains(key) : nullptr;
            list.push_back(value && value->is_object() ? biasOf(&value->get_object()) : MacdDirectionBias::neutral);
        }
        biasRows.push_back(std::move(list));
    }
    insights.stability = stabilityOfBiases(biasRows);
    insights.strength = macdSignalStrength(insights.agreement, insights.agreeingStrengthening, insights.opposing,
                                           insights.recentCrossover, insights.stability.stableCandles);
    insights.roles = roleEntriesOf(rows, profiles, keys);
    QList<std::optional<QString>> roleDirections;
    QList<std::optional<int>> roleIndices;
    for (const MacdRoleEntry &entry : insights.roles) {
        roleDirections.append(entry.direction);
        roleIndices.append(entry.index);
    }
    insights.propagation = macdPropagationStatus(roleDirections, roleIndices);
    return insights;
}

} // namespace sig
