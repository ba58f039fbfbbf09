#pragma once
// The reading of the MACD profiles of VIRE Dozazo Rizevazo: the direction rule, the momentum phase,
// the agreement of the latest readings, their stability, the signal strength out of 100, the
// latest direction change of each profile, the role entries (early, setup, confirm, trend) and
// whether the change travelled from the early profile to the trend profile. Plain values over the
// reply's rows (oldest first) and its `profiles` list; the tiles and the dialog show them.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sig {

struct MacdHistoryRows;

enum class MacdDirectionBias { bullish, bearish, neutral, mixed };
enum class MacdMomentumPhase { bullishAccelerating, bullishWeakening, bearishAccelerating, bearishWeakening, flat };
enum class MacdPropagationStatus { sequential, synchronized, notSequential, notAligned, insufficientHistory };
enum class MacdCrossoverDirection { bullish, bearish };

// LONG, BULLISH, UP, BUY: bullish; SHORT, BEARISH, DOWN, SELL: bearish (trimmed, upper-cased);
// anything else neutral. Mixed never comes from a text.
MacdDirectionBias parseMacdDirection(const std::optional<QString> &text);
// Either missing or h = p: flat; h >= 0: accelerating when h > p; h < 0: accelerating when h < p.
MacdMomentumPhase macdMomentumPhase(std::optional<double> histogram, std::optional<double> previous);
inline bool isStrengthening(MacdMomentumPhase p)
{
    return p == MacdMomentumPhase::bullishAccelerating || p == MacdMomentumPhase::bearishAccelerating;
}
inline bool isWeakening(MacdMomentumPhase p)
{
    return p == MacdMomentumPhase::bullishWeakening || p == MacdMomentumPhase::bearishWeakening;
}

struct MacdProfileAgreement {
    MacdDirectionBias bias = MacdDirectionBias::mixed;
    int agreeing = 0;
    int total = 0;
    bool operator==(const MacdProfileAgreement &) const = default;
};
// A single largest count gives its bias; all zero or a tie for the largest is mixed.
MacdProfileAgreement macdProfileAgreement(const QList<std::optional<QString>> &directions);

struct MacdProfileStability {
    int stableCandles = 0;
    int recentChanges = 0;
    bool noisy = false;
    bool operator==(const MacdProfileStability &) const = default;
};
// Over each row's list of profile directions (none reads as neutral).
MacdProfileStability macdProfileStability(const QList<QList<std::optional<QString>>> &rows);

struct MacdSignalStrength {
    int score = 0;
    int agreementPoints = 0;
    int momentumPoints = 0;
    int stabilityPoints = 0;
    int crossoverPoints = 0;
    int oppositionPenalty = 0;
    bool operator==(const MacdSignalStrength &) const = default;
};
MacdSignalStrength macdSignalStrength(const MacdProfileAgreement &agreement, int agreeingStrengthening, int opposing,
                                      bool recentCrossover, int stableCandles);

struct MacdDirectionChange {
    QString profile;
    std::optional<QString> direction;
    QString timeLabel;  // the row's `timestamp` as the reply gives it (the view shows it in the user's zone)
    int rowIndex = 0;
};

struct MacdRoleEntry {
    QString role;
    QString profile;
    std::optional<QString> direction;
    std::optional<QString> timestamp;
    std::optional<int> index;
};

MacdPropagationStatus macdPropagationStatus(const QList<std::optional<QString>> &directions,
                                            const QList<std::optional<int>> &indices);

// Everything the four tiles and the dialog show.
struct MacdInsights {
    MacdProfileAgreement agreement;
    MacdProfileStability stability;
    MacdSignalStrength strength;
    int strengthening = 0;
    int weakening = 0;
    int agreeingStrengthening = 0;
    int opposing = 0;
    bool recentCrossover = false;
    QList<MacdRoleEntry> roles;
    MacdPropagationStatus propagation = MacdPropagationStatus::notAligned;
};

// A row's readings are its `macd_profiles` entries that are objects (any other counts as none).
// Per profile, its latest change (a profile's first reading is never a change).
QList<MacdDirectionChange> latestDirectionChanges(const MacdHistoryRows &rows);
// The role entries in role order, from the last row's readings.
QList<MacdRoleEntry> macdRoleEntries(const MacdHistoryRows &rows);
// Nothing without rows or profiles.
std::optional<MacdInsights> computeMacdInsights(const MacdHistoryRows &rows);

} // namespace sig
