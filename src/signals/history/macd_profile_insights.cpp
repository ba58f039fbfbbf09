/*
 * Turns the rows of a MACD history reply into a summary: how far the profiles agree, how long they
 * have held, a strength score, the latest direction change per profile, and whether a change
 * passed through the roles in order. The direction texts are first reduced to biases, which the
 * counts and comparisons then work on. A grid over rows and profiles finds the JSON readings on
 * demand, and one grid serves all steps of a full computation, so that no row is looked up twice.
 * The agreement has to be settled first, since the opposing count and the score depend on its
 * bias, and the role entries come before the propagation status that is judged from them.
 */
#include "signals/history/macd_profile_insights.h"

#include "core/json_coercion.h"
#include "signals/history/signal_history_types.h"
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

// Lower case, because roleEntriesOf lower-cases a reading's role before the lookup. The order
// matters: entries are listed in it, and the propagation status compares their change rows in the
// same order.
inline constexpr std::array<const char *, 4> kRoleOrder{"early", "setup", "confirm", "trend"};

// Halves go away from zero: 7.5 gives 8 and -2.5 gives -3.
int roundHalfAway(double x)
{
    return int(std::round(x));
}

using ProfileKeys = std::vector<std::string>;

// The keys are UTF-8 copies at the same positions as the profiles, so an index p means the same
// profile in both lists. Made once, they spare a text conversion at each JSON lookup.
ProfileKeys profileKeysOf(const QStringList &profiles)
{
    ProfileKeys keys;
    keys.reserve(std::size_t(profiles.size()));
    for (const QString &profile : profiles)
        keys.push_back(profile.toStdString());
    return keys;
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

// Only a to z are folded, by subtracting 32 from the character code. The second argument must
// already be upper case, or nothing with letters matches it.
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

// The member `key`, tried first at position `hint`, which then holds where it was found (readings
// list their members in one order, so a lookup is mostly one comparison).
const json::Value *findHinted(const json::Object &object, boost::json::string_view key, std::size_t &hint)
{
    // Objects may differ in size from row to row, so the hint is checked against this one's size
    // before use. A wrong hint only costs the full search below, and a key that is absent leaves
    // the hint as it was.
    if (hint < object.size()) {
        const auto &entry = *(object.begin() + std::ptrdiff_t(hint));
        if (entry.key() == key)
            return &entry.value();
    }
    std::size_t k = 0;
    for (const auto &entry : object) {
        if (entry.key() == key) {
            hint = k;
            return &entry.value();
        }
        ++k;
    }
    return nullptr;
}

// parseMacdDirection of a reading's direction without making a text for the common codes.
MacdDirectionBias biasOf(const json::Object *reading, std::size_t *directionHint = nullptr)
{
    if (!reading)
        return MacdDirectionBias::neutral;
    // Stands in when the caller keeps no hint, so that the search simply tries the first member
    // first.
    std::size_t ownHint = 0;
    const json::Value *value = findHinted(*reading, "direction", directionHint ? *directionHint : ownHint);
    if (value && value->is_string()) {
        const std::string_view code = trimmedAscii(std::string_view(value->get_string().data(), value->get_string().size()));
        // Plain ASCII codes are decided here, an empty one included, which ends as neutral. Other
        // text goes to parseMacdDirection, whose trimming and upper-casing know Unicode. The two
        // code lists must stay equal, or the same direction would get different biases on the two
        // paths.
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

// Stability over n rows of `profiles` biases, read through biasAt(row, profile): walks back from
// the newest row, so it reads only the rows up to each profile's last change and the last seven.
template <typename BiasAt>
MacdProfileStability stabilityOf(int n, int profiles, const BiasAt &biasAt)
{
    MacdProfileStability stability;
    // Without this guard, zero profiles would make the noisy test below 0 >= 0, and so true.
    if (n <= 0 || profiles <= 0)
        return stability;
    // The result is the shortest unchanged run among the profiles, so each walk may stop once it
    // reaches the shortest found so far. With runs of 4 and 7 rows the second walk stops at 4, and
    // the answer is 4. The newest row counts itself, so the result is at least 1.
    int stable = n;
    for (int p = 0; p < profiles; ++p) {
        const MacdDirectionBias now = biasAt(n - 1, p);
        int run = 0;
        for (int r = n - 1; r >= 0 && run < stable && biasAt(r, p) == now; --r)
            ++run;
        stable = std::min(stable, run);
    }
    stability.stableCandles = stable;
    // Compares up to six neighbouring pairs. For n = 10, k runs from 4 to 9 and reads rows 3 to 9;
    // a single row has no pair and so no change.
    for (int k = std::max(1, n - 6); k <= n - 1; ++k)
        for (int p = 0; p < profiles; ++p)
            if (biasAt(k, p) != biasAt(k - 1, p))
                ++stability.recentChanges;
    // An average of two changes per profile within those pairs: 3 profiles are noisy from 6
    // changes on, however these are spread among them.
    stability.noisy = stability.recentChanges >= 2 * profiles;
    return stability;
}

// Stability over a matrix of biases (rows x profiles; a row shorter than the last is neutral
// where it has no entry).
MacdProfileStability stabilityOfBiases(const std::vector<std::vector<MacdDirectionBias>> &rows)
{
    // The newest row sets the number of profiles, so extra entries in older rows are not read, and
    // an empty newest row gives the default result.
    if (rows.empty() || rows.back().empty())
        return {};
    return stabilityOf(int(rows.size()), int(rows.back().size()), [&](int row, int profile) {
        const std::vector<MacdDirectionBias> &list = rows[std::size_t(row)];
        return profile < int(list.size()) ? list[std::size_t(profile)] : MacdDirectionBias::neutral;
    });
}

// The readings of every row and profile with their biases, each row found when first asked for
// (the insights read the newest rows and walk back only as far as they must; rows mostly list
// their profiles in one order, so each lookup is mostly one key comparison).
class ReadingGrid
{
public:
    // The grid keeps references to the rows and keys, so both must outlive it. The parameter hides
    // the member of the same name, hence this->rows, and the sizes rely on the members'
    // declaration order: rows before the cells, the cells before the biases.
    ReadingGrid(const QList<const json::Object *> &rows, const ProfileKeys &keys)
        : rows(int(rows.size())), profiles(int(keys.size())), m_rows(rows), m_keys(keys),
          m_cells(std::size_t(this->rows) * keys.size(), nullptr),
          m_biases(m_cells.size(), MacdDirectionBias::neutral), m_filled(std::size_t(this->rows), 0),
          m_hint(keys.size())
    {
        // The first guess is that readings list the profiles in the order of the keys; later
        // lookups correct it.
        for (std::size_t p = 0; p < keys.size(); ++p)
            m_hint[p] = p;
    }

    const int rows;
    const int profiles;

    // Null when the row has no reading object for the profile. Row and profile must be in range,
    // as neither is checked.
    const json::Object *at(int r, int p) const
    {
        fill(r);
        return m_cells[std::size_t(r) * std::size_t(profiles) + std::size_t(p)];
    }
    // Neutral also stands for a missing reading; a caller that must tell the two apart asks at()
    // as well.
    MacdDirectionBias biasAt(int r, int p) const
    {
        fill(r);
        return m_biases[std::size_t(r) * std::size_t(profiles) + std::size_t(p)];
    }

private:
    // Reads one row into the cells on first use. It writes the caches from const methods without a
    // lock, so one grid must not be shared between threads.
    void fill(int r) const
    {
        if (m_filled[std::size_t(r)])
            return;
        // Marked before the lookup, so that a row without readings is not searched again; its
        // cells keep null and neutral from the constructor.
        m_filled[std::size_t(r)] = 1;
        const json::Value *member = findHinted(*m_rows[r], "macd_profiles", m_profilesHint);
        if (!member || !member->is_object())
            return;
        const json::Object &readings = member->get_object();
        for (std::size_t p = 0; p < m_keys.size(); ++p) {
            const json::Value *value = findHinted(readings, m_keys[p], m_hint[p]);
            if (value && value->is_object()) {
                // Cells lie row by row: with 4 profiles, profile 1 of row 2 is cell 2 * 4 + 1 = 9.
                // The accessors use the same formula.
                const std::size_t cell = std::size_t(r) * m_keys.size() + p;
                m_cells[cell] = &value->get_object();
                m_biases[cell] = biasOf(m_cells[cell], &m_directionHint);
            }
        }
    }

    // The cells point into the JSON of these rows, so that has to stay alive and unchanged while
    // the grid is used.
    const QList<const json::Object *> &m_rows;
    const ProfileKeys &m_keys;
    mutable std::vector<const json::Object *> m_cells;
    mutable std::vector<MacdDirectionBias> m_biases;
    mutable std::vector<char> m_filled;
    mutable std::vector<std::size_t> m_hint;
    mutable std::size_t m_profilesHint = 0;
    mutable std::size_t m_directionHint = 0;
};

std::optional<double> histogramAt(const json::Object *reading, const char *key)
{
    return reading ? json::number(reading->if_contains(key)) : std::nullopt;
}

// Per profile its latest change: the row index, or -1. The latest present reading whose previous
// present reading has another bias, found walking back from the newest row.
std::vector<int> latestChangeRows(const ReadingGrid &grid)
{
    std::vector<int> latest(std::size_t(grid.profiles), -1);
    for (int p = 0; p < grid.profiles; ++p) {
        int later = -1;
        for (int r = grid.rows - 1; r >= 0; --r) {
            // A gap is passed over rather than taken as neutral, unlike in the stability count.
            // For bullish, bearish, none, bearish over rows 0 to 3, the change is found at row 1,
            // the first row of the new bias, and the gap at row 2 adds none.
            if (!grid.at(r, p))
                continue;
            if (later >= 0 && grid.biasAt(r, p) != grid.biasAt(later, p)) {
                latest[std::size_t(p)] = later;
                break;
            }
            later = r;
        }
    }
    return latest;
}

// Gives entries in profile order, leaving out profiles whose bias never changed. A name listed
// twice yields one entry. The keys and the grid must come from the same profiles and rows, because
// positions are shared between them.
QList<MacdDirectionChange> changesOf(const QList<const json::Object *> &rows, const QStringList &profiles, const ProfileKeys &keys,
                                     const ReadingGrid &grid)
{
    const std::vector<int> latest = latestChangeRows(grid);
    QList<MacdDirectionChange> out;
    QSet<QString> seen;
    for (std::size_t p = 0; p < keys.size(); ++p) {
        if (latest[p] < 0 || seen.contains(profiles[qsizetype(p)]))
            continue;
        seen.insert(profiles[qsizetype(p)]);
        const json::Object &row = *rows[latest[p]];
        MacdDirectionChange change;
        change.profile = profiles[qsizetype(p)];
        // This reading is present, since latestChangeRows names only rows that have one. The
        // original text is passed on, not the bias.
        change.direction = directionOf(grid.at(latest[p], int(p)));
        change.timeLabel = json::textOf(row.if_contains("timestamp")).value_or(QString());
        change.rowIndex = latest[p];
        out.append(change);
    }
    return out;
}

// The temporary grid lives until the call returns, and the result holds no reference to it.
QList<MacdDirectionChange> changesOf(const QList<const json::Object *> &rows, const QStringList &profiles, const ProfileKeys &keys)
{
    return changesOf(rows, profiles, keys, ReadingGrid(rows, keys));
}

} // namespace macd_insights_parts

using namespace macd_insights_parts;

// Case and outer spaces do not matter, so " buy " is bullish. Missing text and unknown codes are
// neutral; mixed is never returned.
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
    // Counts how many of the three groups share the top. With 2 bullish, 1 bearish and 1 neutral
    // the bias is bullish, 2 of 4. With 2 against 2 there is no single winner, so the bias keeps
    // its default while agreeing is still 2.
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

// The parts can reach 55, 20, 15 and 10, together 100, before the penalty of up to 20. With 3 of 4
// agreeing, 2 strengthening, 1 opposing, a recent crossover and 4 stable candles: 41 + 10 + 10 +
// 10 - 5 = 66.
MacdSignalStrength macdSignalStrength(const MacdProfileAgreement &agreement, int agreeingStrengthening, int opposing,
                                      bool recentCrossover, int stableCandles)
{
    // Keeps the divisions defined when there are no profiles.
    const double total = agreement.total == 0 ? 1.0 : double(agreement.total);
    MacdSignalStrength s;
    s.agreementPoints = roundHalfAway(agreement.agreeing * 55.0 / total);
    s.momentumPoints = roundHalfAway(agreeingStrengthening * 20.0 / total);
    // Stability stops paying after 6 candles; 3 candles give 7.5, rounded to 8.
    s.stabilityPoints = roundHalfAway(std::min(std::max(stableCandles, 0), 6) / 6.0 * 15.0);
    s.crossoverPoints = recentCrossover ? 10 : 0;
    s.oppositionPenalty = roundHalfAway(opposing * 20.0 / total);
    // Sums the parts already rounded, so they add up to the score except where the clamp acts.
    s.score = std::clamp(s.agreementPoints + s.momentumPoints + s.stabilityPoints + s.crossoverPoints - s.oppositionPenalty,
                         0, 100);
    return s;
}

// Both lists run in role order and pair up by position. Alignment is judged before history: a
// missing index matters only once all directions share one bullish or bearish bias.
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
    // The indices can be dereferenced from here on, because the loop above has returned for any
    // that is missing. A single entry counts as synchronized.
    const bool allEqual = std::all_of(indices.begin(), indices.end(), [&](const std::optional<int> &i) { return *i == *indices.first(); });
    if (allEqual)
        return MacdPropagationStatus::synchronized;
    // Equal neighbours are allowed: rows 3, 5, 5 are sequential, while 5, 3, 5 are not.
    for (int i = 1; i < indices.size(); ++i)
        if (*indices[i] < *indices[i - 1])
            return MacdPropagationStatus::notSequential;
    return MacdPropagationStatus::sequential;
}

QList<MacdDirectionChange> latestDirectionChanges(const MacdHistoryRows &history)
{
    return changesOf(history.rows, history.profiles, profileKeysOf(history.profiles));
}

namespace macd_insights_parts {

QList<MacdRoleEntry> roleEntriesOf(const QList<const json::Object *> &rows, const QStringList &profiles, const ProfileKeys &keys,
                                   const ReadingGrid &grid)
{
    QList<MacdRoleEntry> entries;
    // Returns before the last row's index would become -1.
    if (rows.isEmpty())
        return entries;
    const int last = grid.rows - 1;
    QHash<QString, qsizetype> profileOfRole;
    for (qsizetype p = 0; p < profiles.size(); ++p) {
        const json::Object *reading = grid.at(last, int(p));
        if (!reading)
            continue;
        const QString role = json::textOf(reading->if_contains("role")).value_or(QString()).trimmed().toLower();
        // Inserting replaces an earlier value, so when two profiles carry the same role in the
        // newest row, the later profile holds it.
        if (!role.isEmpty())
            profileOfRole.insert(role, p);
    }
    if (profileOfRole.isEmpty())
        return entries;
    // Worked out only when a role was found, as it may walk back over many rows.
    const QList<MacdDirectionChange> changes = changesOf(rows, profiles, keys, grid);
    for (const char *roleName : kRoleOrder) {
        const QString role = QString::fromLatin1(roleName);
        const auto it = profileOfRole.constFind(role);
        if (it == profileOfRole.constEnd())
            continue;
        MacdRoleEntry entry;
        entry.role = role;
        entry.profile = profiles[*it];
        entry.direction = directionOf(grid.at(last, int(*it)));
        // A profile without a change leaves the index unset, which macdPropagationStatus reports
        // as insufficient history if the roles are aligned.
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

QList<MacdRoleEntry> macdRoleEntries(const MacdHistoryRows &history)
{
    const QList<const json::Object *> &rows = history.rows;
    const QStringList &profiles = history.profiles;
    const ProfileKeys keys = profileKeysOf(profiles);
    return roleEntriesOf(rows, profiles, keys, ReadingGrid(rows, keys));
}

// Gives nothing when there are no rows or no profiles, so the code below can rely on a newest row
// and at least one profile.
std::optional<MacdInsights> computeMacdInsights(const MacdHistoryRows &history)
{
    const QList<const json::Object *> &rows = history.rows;
    const QStringList &profiles = history.profiles;
    if (rows.isEmpty() || profiles.isEmpty())
        return std::nullopt;
    const ProfileKeys keys = profileKeysOf(profiles);
    const ReadingGrid grid(rows, keys);
    const int n = grid.rows;
    const int last = n - 1;
    MacdInsights insights;
    // The agreement over every profile's latest bias (a missing reading is neutral).
    int bullish = 0;
    int bearish = 0;
    int neutral = 0;
    for (int p = 0; p < grid.profiles; ++p) {
        switch (grid.biasAt(last, p)) {
        case MacdDirectionBias::bullish: ++bullish; break;
        case MacdDirectionBias::bearish: ++bearish; break;
        default: ++neutral; break;
        }
    }
    // The same rule as in macdProfileAgreement, applied to the grid's biases instead of texts; a
    // change to one has to be made in the other too.
    const int top = std::max({bullish, bearish, neutral});
    const int atTop = int(bullish == top) + int(bearish == top) + int(neutral == top);
    if (top > 0 && atTop == 1)
        insights.agreement.bias = bullish == top ? MacdDirectionBias::bullish
                                  : bearish == top ? MacdDirectionBias::bearish
                                                   : MacdDirectionBias::neutral;
    insights.agreement.agreeing = top;
    insights.agreement.total = bullish + bearish + neutral;
    const MacdDirectionBias bias = insights.agreement.bias;
    for (int p = 0; p < grid.profiles; ++p) {
        const json::Object *reading = grid.at(last, p);
        if (!reading)
            continue;
        // The previous histogram comes from the same reading, not from the row before, so momentum
        // works even with a single row.
        const MacdMomentumPhase phase = macdMomentumPhase(histogramAt(reading, "histogram"), histogramAt(reading, "prev_histogram"));
        const MacdDirectionBias direction = grid.biasAt(last, p);
        if (isStrengthening(phase)) {
            ++insights.strengthening;
            if (direction == bias)
                ++insights.agreeingStrengthening;
        } else if (isWeakening(phase)) {
            ++insights.weakening;
        }
        // Opposing means any other bias than the agreed one, so a present neutral reading opposes
        // a bullish majority. A missing reading was skipped above and does not, although it counts
        // as neutral in the agreement. Without a bullish or bearish majority nothing opposes.
        if ((bias == MacdDirectionBias::bullish || bias == MacdDirectionBias::bearish) && direction != bias)
            ++insights.opposing;
    }
    // Looks at the last three pairs of rows: for n = 10, i runs from 7 to 9. The flag in the
    // condition ends the outer loop, as the break leaves only the inner one.
    for (int i = std::max(1, n - 3); i <= n - 1 && !insights.recentCrossover; ++i) {
        for (int p = 0; p < grid.profiles; ++p) {
            const std::optional<double> h0 = histogramAt(grid.at(i - 1, p), "histogram");
            const std::optional<double> h1 = histogramAt(grid.at(i, p), "histogram");
            // Leaving zero counts and reaching it does not: -0.1, 0, 0.2 crosses once, at the last
            // step. A missing value on either side means no crossing for that pair.
            if (h0 && h1 && ((*h0 <= 0 && *h1 > 0) || (*h0 >= 0 && *h1 < 0))) {
                insights.recentCrossover = true;
                break;
            }
        }
    }
    // A missing reading is neutral here, so a gap breaks a bullish or bearish run and can count as
    // a change.
    insights.stability = stabilityOf(n, grid.profiles, [&grid](int r, int p) { return grid.biasAt(r, p); });
    insights.strength = macdSignalStrength(insights.agreement, insights.agreeingStrengthening, insights.opposing,
                                           insights.recentCrossover, insights.stability.stableCandles);
    insights.roles = roleEntriesOf(rows, profiles, keys, grid);
    QList<std::optional<QString>> roleDirections;
    QList<std::optional<int>> roleIndices;
    // Both lists are filled from the same entries to stay equal in length. With no roles they are
    // empty, and the status is not aligned.
    for (const MacdRoleEntry &entry : insights.roles) {
        roleDirections.append(entry.direction);
        roleIndices.append(entry.index);
    }
    insights.propagation = macdPropagationStatus(roleDirections, roleIndices);
    return insights;
}

} // namespace sig
