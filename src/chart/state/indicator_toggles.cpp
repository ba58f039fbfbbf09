// Switching indicators on and off, the sub-panel order, and the indicators' display names.
#include "chart/state/indicator_toggles.h"

#include "chart/model/chart_indicator_ids.h"
#include "chart/state/price_chart_state.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"
#include "ui/messenger.h"
#include "widget_kit/column_labels.h"

#include <QHash>
#include <QWidget>

#include <algorithm>

namespace chart {

// Looks the id up in three steps: the fixed table, then the ids whose names follow the language,
// then the id itself in upper case. The last step means a new indicator needs no entry here as
// long as its capitals read well: "smc" gives "SMC".
QString indicatorDisplayName(const QString &id, const l10n::AppLocalizations &texts)
{
    // Built on the first call and shared by later ones, so only names that don't depend on `texts`
    // may go in: an entry here would keep its wording after a language change.
    static const QHash<QString, QString> fixedNames{
        {QStringLiteral("ichimoku"), QStringLiteral("Ichimoku")}, {QStringLiteral("stochrsi"), QStringLiteral("StochRSI")},
        {QStringLiteral("lsr"), QStringLiteral("L/S")},           {QStringLiteral("basis"), QStringLiteral("Basis")},
        {QStringLiteral("largeTrades"), QStringLiteral("L.Trades")}, {QStringLiteral("sr"), QStringLiteral("S/R")},
        {QStringLiteral("swing"), QStringLiteral("Swing")},       {QStringLiteral("rsidiv"), QStringLiteral("RSI Div")},
    };
    if (const auto it = fixedNames.constFind(id); it != fixedNames.constEnd())
        return *it;
    if (id == QLatin1String("volume"))
        return widget_kit::columnLabelForLocale(texts.localeTag(), QStringLiteral("volume"));
    if (id == QLatin1String("takerFlow"))
        return texts.indicatorNameTakerFlow();
    if (id == QLatin1String("tradeCount"))
        return texts.indicatorNameTradeCount();
    if (id == QLatin1String("liquidations"))
        return texts.indicatorNameLiquidations();
    if (id == QLatin1String("liquidity"))
        return texts.indicatorNameLiquidity();
    return id.toUpper();
}

QString PriceChartState::appDisplayName() const
{
    return m_services.appDisplayName ? m_services.appDisplayName() : QStringLiteral("Quorvane");
}

// Keeps the sequence of m_panelOrder and skips ids that are switched off, need a sign-in or were
// already taken. Positions in this list are the indices reorderPanels works with.
QStringList PriceChartState::shownPanelIds() const
{
    QStringList out;
    for (const QString &id : m_panelOrder)
        if (m_enabledIndicators.contains(id) && !needsSignInForPanel(id) && !out.contains(id))
            out.append(id);
    return out;
}

// Gives false only when the indicator needs a sign-in, for switching on and off alike. An
// unmounted chart gives true although nothing is changed or saved.
bool PriceChartState::toggleChartIndicator(const QString &id, bool on, const QWidget *context)
{
    if (needsSignInForPanel(id)) {
        if (!context)
            context = m_pricePanel.data();
        if (ui::Messenger *messenger = ui::messengerOf(context)) {
            const l10n::AppLocalizations &texts = l10n::catalogueOf(context);
            messenger->hideCurrent();
            messenger->showText(texts.indicatorSignInToUse(indicatorDisplayName(id, texts)), 4000);
        }
        return false;
    }
    if (!m_mount.isMounted())
        return true;
    // Both lists change inside one stateChange, so listeners don't see an enabled panel that has
    // no place in the order yet.
    stateChange([&] {
        if (!on) {
            m_enabledIndicators.removeAll(id);
            m_panelOrder.removeAll(id);
            return;
        }
        if (!m_enabledIndicators.contains(id))
            m_enabledIndicators.append(id);
        // Only ids with a sub-panel of their own get a place, at the end. A panel switched off and
        // on again therefore comes back last.
        if (isPanelId(id) && !m_panelOrder.contains(id))
            m_panelOrder.append(id);
    });
    startDetachedTask(saveChartPreferences(), "Error saving Va Zeruds preferences: ");
    return true;
}

// Both indices count the shown panels, not the entries of m_panelOrder, which may also hold hidden
// ones.
void PriceChartState::reorderPanels(int oldIndex, int newIndex)
{
    if (!m_mount.isMounted())
        return;
    QStringList shown = shownPanelIds();
    if (oldIndex < 0 || oldIndex >= shown.size())
        return;
    // The check above proves that `shown` isn't empty, so the upper bound is at least 0, as
    // std::clamp requires. With three panels, a target of 5 becomes 2.
    newIndex = std::clamp(newIndex, 0, int(shown.size()) - 1);
    if (newIndex == oldIndex)
        return;
    shown.move(oldIndex, newIndex);
    // The shown panels take their new order in the places they held; a panel that needs a
    // sign-in stays where it is, and ids that are switched off leave the order.
    QStringList kept;
    for (const QString &id : std::as_const(m_panelOrder))
        if (m_enabledIndicators.contains(id) && !kept.contains(id))
            kept.append(id);
    QStringList order;
    int next = 0;
    // With the order A, X, B, C, where X needs a sign-in, moving index 0 to 2 turns the shown A,
    // B, C into B, C, A. Filling the places around X then gives B, X, C, A.
    for (const QString &id : std::as_const(kept)) {
        if (needsSignInForPanel(id))
            order.append(id);
        else if (next < shown.size())
            order.append(shown[next++]);
    }
    stateChange([&] { m_panelOrder = order; });
    startDetachedTask(saveChartPreferences(), "Error saving Va Zeruds preferences: ");
}

} // namespace chart
