/*
 * Supplies the fixed tables and the rules behind the indicator picker and the chart's shortcuts.
 * The offered ids are the base: default pins are cut from their front, and each preset is filtered
 * by them before it is applied or compared. applyChartPreset and matchingChartPreset run the same
 * two filters, presetEnabledIds and presetShortcutIds, so a chart just set to a preset can be
 * recognised as such. Only constant tables are kept here; the user's choices live in
 * PriceChartState, and texts are read from the catalogue passed in.
 */
#include "chart/header/indicator_catalogue.h"

#include "chart/model/chart_indicator_ids.h"
#include "chart/model/chart_preferences.h"
#include "chart/state/price_chart_state.h"
#include "l10n/app_localizations.h"
#include "widget_kit/column_labels.h"

#include <QSet>

namespace chart {

namespace {

QStringList catalogueIdList(std::initializer_list<const char *> ids)
{
    QStringList out;
    for (const char *id : ids)
        out.append(QString::fromLatin1(id));
    return out;
}

// For comparisons in which order and duplicates do not count.
QSet<QString> catalogueIdSet(const QStringList &ids) { return QSet<QString>(ids.begin(), ids.end()); }

} // namespace

const QStringList &overlayIds() { return overlayUploadOrder(); }

const QStringList &availablePanelIds() { return panelIds(); }

// Built once, on first use, and returned by reference. The picker makes its rows by walking these
// groups, so an id that is offered but in no group gets no row. The groups hold 14, 8, 7 and 4
// ids, 33 in all, smc included.
const std::vector<IndicatorGroup> &indicatorGroups()
{
    static const std::vector<IndicatorGroup> groups{
        {QStringLiteral("trend"), catalogueIdList({"ma", "ema", "bbi", "boll", "sar", "supertrend", "dc", "kc", "ichimoku",
                                                   "td", "sr", "swing", "rsidiv", "smc"})},
        {QStringLiteral("momentum"), catalogueIdList({"macd", "rsi", "kdj", "stochrsi", "dmi", "ao", "brar", "wvf"})},
        {QStringLiteral("volume"),
         catalogueIdList({"volume", "obv", "takerFlow", "tradeCount", "largeTrades", "liquidations", "liquidity"})},
        {QStringLiteral("derivatives"), catalogueIdList({"oi", "fr", "lsr", "basis"})},
    };
    return groups;
}

QString indicatorGroupTitle(const QString &key, const l10n::AppLocalizations &l)
{
    if (key == QLatin1String("trend"))
        return l.chartGroupTrend();
    if (key == QLatin1String("momentum"))
        return l.chartGroupMomentum();
    if (key == QLatin1String("volume"))
        return l.chartGroupVolume();
    if (key == QLatin1String("derivatives"))
        return l.chartGroupDerivatives();
    // An unknown key is shown as it stands rather than as an empty title.
    return key;
}

QStringList availableIndicatorIds(bool smcOffered)
{
    // Order matters: the default shortcuts are the first kDefaultShortcutCount ids of this list,
    // so an id moved or inserted near the front changes what users without pins of their own see.
    // These 9 overlays come first, and the panel ids fill the places after them.
    QStringList ids = catalogueIdList({"ma", "ema", "bbi", "boll", "sar", "dc", "kc", "ichimoku", "td"});
    ids += availablePanelIds();
    ids += catalogueIdList({"sr", "swing", "rsidiv", "supertrend"});
    // smc goes in behind the overlays and panels above, past the first 20 ids, so offering it
    // leaves the defaults as they are.
    if (smcOffered)
        ids.append(QStringLiteral("smc"));
    ids.append(QStringLiteral("liquidity"));
    return ids;
}

QStringList currentShortcutIds(const std::optional<QStringList> &pinned)
{
    // An empty list is a choice too (everything unpinned) and is returned as it is; only nullopt
    // falls through to the defaults.
    if (pinned)
        return *pinned;
    // Passing false leaves smc out whatever the chart offers; mid stops at the end if the list is
    // shorter than the count.
    return availableIndicatorIds(false).mid(0, kDefaultShortcutCount);
}

QStringList currentShortcutIds(const PriceChartState &state) { return currentShortcutIds(state.indicatorShortcuts()); }


std::optional<QString> indicatorFullName(const QString &id, const l10n::AppLocalizations &l)
{
    using Name = QString (l10n::AppLocalizations::*)() const;
    // Maps ids to member function pointers, not to texts, so the table can be static while each
    // call reads the name from the l it is given and follows a language change. Ids without an
    // entry, such as ichimoku or volume, give nullopt, and the picker then shows the display name
    // alone.
    static const QHash<QString, Name> names{
        {QStringLiteral("ma"), &l10n::AppLocalizations::indicatorFullNameMa},
        {QStringLiteral("ema"), &l10n::AppLocalizations::indicatorFullNameEma},
        {QStringLiteral("bbi"), &l10n::AppLocalizations::indicatorFullNameBbi},
        {QStringLiteral("boll"), &l10n::AppLocalizations::indicatorFullNameBoll},
        {QStringLiteral("sar"), &l10n::AppLocalizations::indicatorFullNameSar},
        {QStringLiteral("supertrend"), &l10n::AppLocalizations::indicatorFullNameSupertrend},
        {QStringLiteral("dc"), &l10n::AppLocalizations::indicatorFullNameDc},
        {QStringLiteral("kc"), &l10n::AppLocalizations::indicatorFullNameKc},
        {QStringLiteral("td"), &l10n::AppLocalizations::indicatorFullNameTd},
        {QStringLiteral("sr"), &l10n::AppLocalizations::indicatorFullNameSr},
        {QStringLiteral("swing"), &l10n::AppLocalizations::indicatorFullNameSwing},
        {QStringLiteral("rsidiv"), &l10n::AppLocalizations::indicatorFullNameRsidiv},
        {QStringLiteral("smc"), &l10n::AppLocalizations::indicatorFullNameSmc},
        {QStringLiteral("macd"), &l10n::AppLocalizations::indicatorFullNameMacd},
        {QStringLiteral("rsi"), &l10n::AppLocalizations::indicatorFullNameRsi},
        {QStringLiteral("kdj"), &l10n::AppLocalizations::indicatorFullNameKdj},
        {QStringLiteral("fr"), &l10n::AppLocalizations::indicatorFullNameFr},
        {QStringLiteral("lsr"), &l10n::AppLocalizations::indicatorFullNameLsr},
        {QStringLiteral("oi"), &l10n::AppLocalizations::indicatorFullNameOi},
        {QStringLiteral("obv"), &l10n::AppLocalizations::indicatorFullNameObv},
        {QStringLiteral("dmi"), &l10n::AppLocalizations::indicatorFullNameDmi},
        {QStringLiteral("stochrsi"), &l10n::AppLocalizations::indicatorFullNameStochrsi},
        {QStringLiteral("ao"), &l10n::AppLocalizations::indicatorFullNameAo},
        {QStringLiteral("brar"), &l10n::AppLocalizations::indicatorFullNameBrar},
        {QStringLiteral("wvf"), &l10n::AppLocalizations::indicatorFullNameWvf},
    };
    const auto it = names.constFind(id);
    if (it == names.constEnd())
        return std::nullopt;
    // *it is the member pointer, and .* binds it to l for the call.
    return (l.**it)();
}

std::optional<QString> indicatorDescription(const QString &id, const l10n::AppLocalizations &l)
{
    using Text = QString (l10n::AppLocalizations::*)() const;
    // Same scheme as indicatorFullName, but the two tables cover different ids: ichimoku has a
    // description and no full name, ma a full name and no description. The picker turns a missing
    // description into an empty tool tip.
    static const QHash<QString, Text> texts{
        {QStringLiteral("ema"), &l10n::AppLocalizations::indicatorDescriptionEma},
        {QStringLiteral("bbi"), &l10n::AppLocalizations::indicatorDescriptionBbi},
        {QStringLiteral("sar"), &l10n::AppLocalizations::indicatorDescriptionSar},
        {QStringLiteral("supertrend"), &l10n::AppLocalizations::indicatorDescriptionSupertrend},
        {QStringLiteral("dc"), &l10n::AppLocalizations::indicatorDescriptionDc},
        {QStringLiteral("kc"), &l10n::AppLocalizations::indicatorDescriptionKc},
        {QStringLiteral("ichimoku"), &l10n::AppLocalizations::indicatorDescriptionIchimoku},
        {QStringLiteral("rsidiv"), &l10n::AppLocalizations::indicatorDescriptionRsidiv},
        {QStringLiteral("liquidity"), &l10n::AppLocalizations::indicatorDescriptionLiquidity},
        {QStringLiteral("volume"), &l10n::AppLocalizations::indicatorDescriptionVolume},
        {QStringLiteral("takerFlow"), &l10n::AppLocalizations::indicatorDescriptionTakerFlow},
        {QStringLiteral("macd"), &l10n::AppLocalizations::indicatorDescriptionMacd},
        {QStringLiteral("rsi"), &l10n::AppLocalizations::indicatorDescriptionRsi},
        {QStringLiteral("kdj"), &l10n::AppLocalizations::indicatorDescriptionKdj},
        {QStringLiteral("fr"), &l10n::AppLocalizations::indicatorDescriptionFr},
        {QStringLiteral("lsr"), &l10n::AppLocalizations::indicatorDescriptionLsr},
        {QStringLiteral("basis"), &l10n::AppLocalizations::indicatorDescriptionBasis},
        {QStringLiteral("largeTrades"), &l10n::AppLocalizations::indicatorDescriptionLargeTrades},
        {QStringLiteral("oi"), &l10n::AppLocalizations::indicatorDescriptionOi},
        {QStringLiteral("obv"), &l10n::AppLocalizations::indicatorDescriptionObv},
        {QStringLiteral("dmi"), &l10n::AppLocalizations::indicatorDescriptionDmi},
        {QStringLiteral("stochrsi"), &l10n::AppLocalizations::indicatorDescriptionStochrsi},
        {QStringLiteral("ao"), &l10n::AppLocalizations::indicatorDescriptionAo},
        {QStringLiteral("brar"), &l10n::AppLocalizations::indicatorDescriptionBrar},
        {QStringLiteral("wvf"), &l10n::AppLocalizations::indicatorDescriptionWvf},
        {QStringLiteral("tradeCount"), &l10n::AppLocalizations::indicatorDescriptionTradeCount},
        {QStringLiteral("liquidations"), &l10n::AppLocalizations::indicatorDescriptionLiquidations},
    };
    const auto it = texts.constFind(id);
    if (it == texts.constEnd())
        return std::nullopt;
    return (l.**it)();
}

// ---- Chart styles ----

namespace {

const ChartPreset &presetOf(ChartPresetKind preset)
{
    switch (preset) {
    case ChartPresetKind::simple: return simplePreset();
    case ChartPresetKind::trader: return traderPreset();
    case ChartPresetKind::pro: return proPreset();
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return simplePreset();
}

LockedIdTest lockedOn(const PriceChartState &state)
{
    // Captures state by reference, so the test must not outlive it; the callers here pass it
    // straight into calls that are done with it when they return.
    return [&state](const QString &id) { return state.needsSignInForPanel(id); };
}

} // namespace

// The picker uses this key as the value of a preset's segment and compares against it to find the
// preset chosen.
QString chartPresetKey(ChartPresetKind preset) { return presetOf(preset).id; }

QString chartPresetLabel(ChartPresetKind preset, const l10n::AppLocalizations &l)
{
    switch (preset) {
    case ChartPresetKind::simple: return l.chartPresetSimple();
    case ChartPresetKind::trader: return l.chartPresetTrader();
    case ChartPresetKind::pro: return l.chartPresetPro();
    }
    return QString();
}

QString chartPresetHint(std::optional<ChartPresetKind> preset, const l10n::AppLocalizations &l)
{
    // No preset matches the chart, so the hint for a custom choice is given.
    if (!preset)
        return l.chartPresetCustomHint();
    switch (*preset) {
    case ChartPresetKind::simple: return l.chartPresetSimpleHint();
    case ChartPresetKind::trader: return l.chartPresetTraderHint();
    case ChartPresetKind::pro: return l.chartPresetProHint();
    }
    return l.chartPresetCustomHint();
}

QStringList presetEnabledIds(ChartPresetKind preset, const QStringList &available, const LockedIdTest &locked)
{
    QStringList out;
    // An empty locked function counts as nothing locked; calling it untested would throw
    // std::bad_function_call. A repeated id keeps its first place.
    for (const QString &id : presetOf(preset).indicators)
        if (available.contains(id) && !(locked && locked(id)) && !out.contains(id))
            out.append(id);
    return out;
}

QStringList presetShortcutIds(ChartPresetKind preset, const QStringList &available)
{
    const ChartPreset &p = presetOf(preset);
    // For pro the preset's own shortcuts list is passed over in favour of the offered ids. No lock
    // test is made here, so a locked panel can still be pinned, unlike in presetEnabledIds.
    const QStringList &pins = preset == ChartPresetKind::pro ? available : p.shortcuts;
    QStringList out;
    for (const QString &id : pins)
        if (available.contains(id) && !out.contains(id))
            out.append(id);
    // Cut after filtering, so an id that is not offered takes no place from a later one. For pro,
    // 32 offered ids come down to the first kMaxShortcuts.
    return out.mid(0, kMaxShortcuts);
}

std::optional<ChartPresetKind> matchingChartPreset(const QStringList &enabled, const QStringList &currentShortcuts,
                                                   const QStringList &available, const LockedIdTest &locked)
{
    QSet<QString> usable;
    // Locked ids are dropped here just as presetEnabledIds drops them, so a panel becoming locked
    // does not by itself turn a preset into a custom choice. If a preset turned on ma and oi, and
    // oi were locked, both sides would be {ma} and still match.
    for (const QString &id : enabled)
        if (!(locked && locked(id)))
            usable.insert(id);
    const QSet<QString> pinned = catalogueIdSet(currentShortcuts);
    // Both pairs of sets must be equal, so one extra pin is enough to miss. Presets that come out
    // alike give the first in kChartPresets order: simple, trader, pro.
    for (ChartPresetKind preset : kChartPresets)
        if (usable == catalogueIdSet(presetEnabledIds(preset, available, locked)) &&
            pinned == catalogueIdSet(presetShortcutIds(preset, available)))
            return preset;
    return std::nullopt;
}

// Feeds the comparison with the same offered ids and lock test that applyChartPreset uses; if the
// two differed, a preset just applied might not be found again.
std::optional<ChartPresetKind> matchingChartPreset(const PriceChartState &state)
{
    return matchingChartPreset(state.enabledIndicators(), currentShortcutIds(state),
                               availableIndicatorIds(state.canShowSmcOverlay()), lockedOn(state));
}

void applyChartPreset(PriceChartState &state, ChartPresetKind preset)
{
    const QStringList available = availableIndicatorIds(state.canShowSmcOverlay());
    const QStringList enabled = presetEnabledIds(preset, available, lockedOn(state));
    // The panel order follows the preset's list, not the catalogue's. The enabled list has already
    // lost ids that are locked or not offered, so none of those gets a place in the order.
    QStringList order;
    for (const QString &id : presetOf(preset).indicators)
        if (isPanelId(id) && enabled.contains(id) && !order.contains(id))
            order.append(id);
    // Enabled ids, panel order and pins go over in one call rather than three, so the caller never
    // leaves the state with half a preset.
    state.replaceIndicatorChoice(enabled, order, presetShortcutIds(preset, available));
}

void toggleShortcutPin(PriceChartState &state, const QString &id)
{
    // Starts from the effective list, so the first toggle by a user without own pins stores the
    // defaults with one change: unpinning one of 20 stores 19. No limit is checked here; the
    // picker keeps to kMaxShortcuts by disabling further pins.
    QStringList pinned = currentShortcutIds(state);
    if (pinned.contains(id))
        pinned.removeAll(id);
    else
        pinned.append(id);
    state.setIndicatorShortcuts(pinned);
}

} // namespace chart
