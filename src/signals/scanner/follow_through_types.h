#pragma once
// What the measured follow-through dialog shows, read once from the reply: a breakout episode as
// the backend measured it (its windows) and the replay window's summary windows. A figure is there
// when its member is a JSON number (a numeric text is not one); a text member counts only when it
// is a text; a flag only when it is exactly true.
#include "core/json.h"
#include "signal_vocabulary/signal_keys.h"

#include <QString>

#include <optional>
#include <vector>

namespace sig {

// One measured window of an episode.
struct FollowThroughWindow {
    std::optional<double> minutes;
    QString status;
    bool mature = false;
    std::optional<double> observedUntilMs;
    bool hasObservedUntil = false;   // the member is there (null counts)
    std::optional<double> firstTouchAtMs;
    std::optional<double> levelReclaimedAtMs;
    bool hasLevelReclaimed = false;  // the member is there (null counts)
    std::optional<double> directionalReturnPct;
    std::optional<double> mfeAtr;
    std::optional<double> maeAtr;
};

// One window of the replay window's summary; the counts are the members' texts (a text as it is,
// another value as its JSON text), none for null or absent.
struct FollowThroughSummaryWindow {
    SignalValue direction;
    QString directionText;
    std::optional<double> minutes;
    bool insufficientEvidence = false;
    std::optional<double> continuationRate;
    std::optional<QString> continued;
    std::optional<QString> reversed;
    std::optional<QString> unresolved;
    std::optional<QString> eligible;
    std::optional<QString> excluded;
};

// The episode (none in its fields when it is not an object) and the summary's object windows.
struct FollowThroughData {
    QString status;
    SignalValue direction;
    QString directionText;
    std::optional<double> confirmedAtMs;
    std::optional<double> asOfMs;
    std::optional<double> originalLevel;
    std::optional<double> referencePrice;
    std::optional<double> atr;
    std::vector<FollowThroughWindow> windows;
    std::vector<FollowThroughSummaryWindow> summary;

    // The first window of `minutes` (none when there is no such window).
    const FollowThroughWindow *firstWindowOf(double minutes) const;
};

// The episode `episode` and the summary `summary` (either may be null or of another type).
FollowThroughData readFollowThroughData(const json::Value &episode, const json::Value &summary);

} // namespace sig
