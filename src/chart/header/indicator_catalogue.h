#pragma once
// The chart header's indicator vocabulary: the overlay and panel ids in catalogue order, the
// picker's groups, the ids a chart offers, the shortcuts pinned when the user pinned nothing, the
// short and full names and the descriptions of each id, and the three chart styles (presets).
// Ids are case-sensitive and stored as they stand (chart/chart_indicator_ids.h).
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace l10n {
class AppLocalizations;
}

namespace chart {

class PriceChartState;

inline constexpr int kDefaultShortcutCount = 20;

// The 15 overlay ids and the 18 panel ids, in catalogue order.
const QStringList &overlayIds();
const QStringList &availablePanelIds();

struct IndicatorGroup {
    QString key;  // "trend", "momentum", "volume", "derivatives"
    QStringList ids;
};
// The picker's groups, in their order.
const std::vector<IndicatorGroup> &indicatorGroups();
QString indicatorGroupTitle(const QString &key, const l10n::AppLocalizations &l);

// The ids a chart offers, in offer order: 32, and 33 with "smc".
QStringList availableIndicatorIds(bool smcOffered);
// The pinned shortcuts when set (even empty), else the first 20 offered ids; "smc" never is one of them.
QStringList currentShortcutIds(const std::optional<QStringList> &pinned);
QStringList currentShortcutIds(const PriceChartState &state);

std::optional<QString> indicatorFullName(const QString &id, const l10n::AppLocalizations &l);
// None for "ma", "boll", "td", "sr", "swing", "smc" and unknown ids.
std::optional<QString> indicatorDescription(const QString &id, const l10n::AppLocalizations &l);

// ---- Chart styles ----
enum class ChartPresetKind { simple, trader, pro };
inline constexpr std::array<ChartPresetKind, 3> kChartPresets{ChartPresetKind::simple, ChartPresetKind::trader,
                                                               ChartPresetKind::pro};
QString chartPresetKey(ChartPresetKind preset);  // "simple", "trader", "pro"
QString chartPresetLabel(ChartPresetKind preset, const l10n::AppLocalizations &l);
QString chartPresetHint(std::optional<ChartPresetKind> preset, const l10n::AppLocalizations &l);

// An id the user cannot switch on now (a signed-in panel while signed out).
using LockedIdTest = std::function<bool(const QString &id)>;
// The preset's "turns on" ids that are offered and not locked, in the preset's order.
QStringList presetEnabledIds(ChartPresetKind preset, const QStringList &available, const LockedIdTest &locked);
// The preset's pins ("pro": every offered id) kept to offered ids, the first 20.
QStringList presetShortcutIds(ChartPresetKind preset, const QStringList &available);
// The first preset whose unlocked enabled ids and whose pins equal the chart's, compared as sets.
std::optional<ChartPresetKind> matchingChartPreset(const QStringList &enabled, const QStringList &currentShortcuts,
                                                   const QStringList &available, const LockedIdTest &locked);
std::optional<ChartPresetKind> matchingChartPreset(const PriceChartState &state);
// Replaces the chart's enabled ids, panel order and pins by the preset's and saves them.
void applyChartPreset(PriceChartState &state, ChartPresetKind preset);
// Pins an unpinned id or unpins a pinned one (starting from the current shortcuts) and saves.
void toggleShortcutPin(PriceChartState &state, const QString &id);

} // namespace chart
