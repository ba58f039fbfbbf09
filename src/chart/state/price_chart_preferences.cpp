// The chart state's saved preferences, the indicator shortcuts kept on the account, the chart tour
// flag and the liquidity overlay's stored settings.
#include "chart/state/price_chart_state.h"

#include "market_data/order_book_feed.h"

#include "api/api_client.h"
#include "api/ui_preferences.h"
#include "auth/session_state.h"
#include "chart/indicators/liquidity/liquidity_settings_json.h"
#include "chart/model/candle_payload.h"
#include "chart/model/chart_indicator_ids.h"
#include "platform/preferences.h"

#include <QDebug>

#include <algorithm>

namespace chart {

namespace {

// Keeps the user's chart choices in the local preference store and the indicator shortcuts also on
// the account. loadChartPreferences applies the stored values first, then settles a linked coin,
// and only then starts the candle load, so that it uses the right symbol and timeframe; the
// shortcut sync runs beside it. The setters change the state at once and save in a detached task,
// with saves written in the order they were requested. Values needed after a wait are copied
// beforehand, because a write may outlast the chart.
QStringList sortedChartIds(QStringList ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

void logChartFailure(const char *prefix, const std::exception &e)
{
    qDebug().noquote() << QString::fromUtf8(prefix) + QString::fromUtf8(e.what());
}

} // namespace

// Indicators and shortcuts are sorted, while the panel order keeps the user's sequence and drops
// panels that are switched off: order c, a, b with only a and c enabled gives c, a. Shortcuts that
// were never set stay unset, which differs from an empty list.
ChartPreferenceSnapshot PriceChartState::preferenceSnapshot() const
{
    ChartPreferenceSnapshot values;
    values.symbol = m_symbol;
    values.timeframe = m_timeframe;
    values.indicators = sortedChartIds(m_enabledIndicators);
    for (const QString &id : m_panelOrder)
        if (m_enabledIndicators.contains(id))
            values.panelOrder.append(id);
    if (m_indicatorShortcuts)
        values.shortcuts = sortedChartIds(*m_indicatorShortcuts);
    values.showReadout = m_showReadout;
    values.takerDivergences = m_takerDivergencesOn;
    values.coinTabs = m_coinTabs;
    values.watchPanelVisible = m_watchPanelVisible;
    return values;
}

QCoro::Task<void> PriceChartState::saveChartPreferences()
{
    const ChartPreferenceSnapshot values = preferenceSnapshot();
    const QString suffix = m_userKeySuffix;
    const QPointer<platform::PreferenceStore> store(&m_services.preferences);
    // Each save waits for the one before it and leaves its own future for the next. If A and B are
    // requested in turn, B writes after A, so the later values are the ones that remain.
    const ui::Future<ui::Done> previous = m_preferenceSaveChain;
    ui::Completer<ui::Done> done;
    m_preferenceSaveChain = done.future();
    // From here on only the values of this call and the store are used: a save outlives its chart.
    co_await previous;
    try {
        if (store)
            writeChartPreferences(*store, suffix, values);
    } catch (const std::exception &e) {
        logChartFailure("Error saving Va Zeruds preferences: ", e);
    }
    // Completed after a failed write too, since the exception is caught above; otherwise the saves
    // queued behind this one would keep waiting.
    done.complete(ui::Done{});
}

void PriceChartState::applySavedChartPreferences(const SavedChartPreferences &saved)
{
    m_showReadout = saved.showReadout;
    m_takerDivergencesOn = saved.takerDivergences;
    m_symbol = saved.symbol;
    m_timeframe = saved.timeframe;
    // A missing list means nothing was saved, so the preset fills in; a saved empty list is
    // respected and leaves all indicators off.
    if (saved.indicators) {
        m_enabledIndicators = *saved.indicators;
        m_panelOrder = saved.panelOrder;
    } else {
        m_enabledIndicators.clear();
        m_panelOrder.clear();
        // Preset ids that are unknown or repeated are skipped, and the panel order is then built
        // from the ids that were accepted.
        for (const QString &id : simplePreset().indicators)
            if (isKnownIndicatorId(id) && !m_enabledIndicators.contains(id))
                m_enabledIndicators.append(id);
        for (const QString &id : m_enabledIndicators)
            if (isPanelId(id))
                m_panelOrder.append(id);
        m_presetDefaultsApplied = true;
    }
    m_coinTabs = saved.coinTabs;
    m_watchPanelVisible = saved.watchPanelVisible;
    m_indicatorShortcuts = saved.shortcuts;
    // The preset's shortcuts are used only together with its indicators. A user with saved
    // indicators but no saved shortcuts keeps them unset, and syncIndicatorShortcuts may then take
    // them from the account.
    if (!saved.shortcuts && m_presetDefaultsApplied)
        m_indicatorShortcuts = simplePreset().shortcuts;
    m_preferencesLoaded = true;
}

QCoro::Task<void> PriceChartState::loadChartPreferences()
{
    const ui::Generation::Ticket mounted = m_mount.ticket();
    try {
        m_services.preferences.reload();
        const SavedChartPreferences saved = readChartPreferences(m_services.preferences, m_userKeySuffix);
        if (mounted) {
            stateChange([&] { applySavedChartPreferences(saved); });
            startDetachedTask(syncIndicatorShortcuts(), "Va Zeruds shortcuts sync failed: ");
        }
    } catch (const std::exception &e) {
        logChartFailure("Error loading Va Zeruds preferences: ", e);
        // Marked as loaded even after an error, so the chart goes on with the values it has, and
        // the candle load below still starts.
        if (mounted)
            stateChange([&] { m_preferencesLoaded = true; });
    }
    if (!mounted)
        co_return;
    if (widget_kit::LinkedCoinSource *linked = m_services.linkedCoins) {
        // The store writes into a request of this frame, which outlives the wait whatever happens
        // to the chart meanwhile.
        widget_kit::LinkedSymbolRequest request = m_linkedSymbolRequest;
        const std::optional<QString> coin = co_await linked->pendingLinkedCoinSwitch(request, m_symbol);
        if (!mounted)
            co_return;
        // Copied back only once the chart is known to be mounted; loadChartCandles later consumes
        // this request when its reply arrives.
        m_linkedSymbolRequest = request;
        if (coin)
            stateChange([&] { m_symbol = coin; });
    }
    startDetachedTask(loadChartCandles(), "Error loading price candles: ");
}

// Settles which list wins. A local list marked as unsynced is uploaded; otherwise a list on the
// account replaces the local one, even if it is empty; if the account has no list, the local one
// is uploaded.
QCoro::Task<void> PriceChartState::syncIndicatorShortcuts()
{
    if (!m_mount.isMounted() || !m_services.session.hasToken())
        co_return;
    const ui::Generation::Ticket mounted = m_mount.ticket();
    try {
        platform::PreferenceStore &store = m_services.preferences;
        const bool unsynced = store.getBool(userPreferenceKey(QString::fromLatin1(prefkey::kShortcutsUnsynced))).value_or(false);
        if (unsynced && m_indicatorShortcuts) {
            co_await pushIndicatorShortcuts(*m_indicatorShortcuts);
            co_return;
        }
        // setIndicatorShortcuts advances this counter, so an edit made while the account is being
        // asked makes the ticket stale and the older answer is ignored.
        const ui::Generation::Ticket unedited = m_shortcutEdits.ticket();
        api::UiPreferencesApi settings(m_services.backend);
        const json::Value server = co_await settings.getUiPreference(QString::fromLatin1(kShortcutsSetting));
        if (!mounted || !unedited)
            co_return;  // the user edited the shortcuts meanwhile: the local list stays
        if (const json::Array *list = json::array(&server)) {
            QStringList ids;
            for (const json::Value &element : *list)
                if (element.is_string())
                    ids.append(json::toQString(element.get_string()));
            ids = cleanShortcuts(ids);
            stateChange([&] { m_indicatorShortcuts = ids; });
            store.setStringList(userPreferenceKey(QString::fromLatin1(prefkey::kShortcuts)), sortedChartIds(ids));
        } else if (m_indicatorShortcuts) {
            co_await pushIndicatorShortcuts(*m_indicatorShortcuts);
        }
    } catch (const std::exception &e) {
        logChartFailure("Va Zeruds shortcuts sync failed: ", e);
    }
}

// The mark is set before the upload and removed after it. If the upload throws, the mark stays,
// and the next sync sends the local list instead of overwriting it with the account's.
QCoro::Task<void> PriceChartState::pushIndicatorShortcuts(QStringList shortcuts)
{
    // The upload may outlive the chart; the mark is cleared only after it succeeded.
    const QPointer<platform::PreferenceStore> store(&m_services.preferences);
    // Built before the wait, so the mark is removed under the same key it was set with and the
    // chart is not needed for it.
    const QString unsyncedKey = userPreferenceKey(QString::fromLatin1(prefkey::kShortcutsUnsynced));
    store->setBool(unsyncedKey, true);
    json::Array upload;
    for (const QString &id : shortcutUploadList(shortcuts))
        upload.push_back(json::str(id));
    api::UiPreferencesApi settings(m_services.backend);
    co_await settings.putUiPreference(QString::fromLatin1(kShortcutsSetting), json::Value(std::move(upload)));
    if (store)
        store->remove(unsyncedKey);
}

void PriceChartState::setIndicatorShortcuts(const QStringList &shortcuts)
{
    if (!m_mount.isMounted())
        return;
    stateChange([&] {
        m_indicatorShortcuts = cleanShortcuts(shortcuts);
        // Advanced in the same state change as the list, so a sync already waiting for the account
        // cannot put its answer over this edit.
        m_shortcutEdits.next();
    });
    startDetachedTask(saveChartPreferences(), "Error saving Va Zeruds preferences: ");
    if (m_services.session.hasToken() && m_indicatorShortcuts)
        startDetachedTask(pushIndicatorShortcuts(*m_indicatorShortcuts), "Va Zeruds shortcuts not saved: ");
}

void PriceChartState::toggleValuesHidden()
{
    if (!m_mount.isMounted())
        return;
    stateChange([&] { m_showReadout = !m_showReadout; });
    startDetachedTask(saveChartPreferences(), "Error saving Va Zeruds preferences: ");
}

void PriceChartState::setWatchPanelVisible(bool visible)
{
    // An unchanged value returns early and causes neither a state change nor a save.
    if (!m_mount.isMounted() || m_watchPanelVisible == visible)
        return;
    stateChange([&] { m_watchPanelVisible = visible; });
    startDetachedTask(saveChartPreferences(), "Error saving Va Zeruds preferences: ");
}

QCoro::Task<void> PriceChartState::maybeShowChartTour()
{
    if (!isSignedInOnChart())
        co_return;
    try {
        const QString key = QString::fromLatin1(prefkey::kTourSeen);
        // A missing flag counts as not seen, so the tour appears on first use.
        const bool seen = m_services.preferences.getBool(key).value_or(false);
        if (!seen && m_mount.isMounted() && !m_tourVisible) {
            stateChange([&] { m_tourVisible = true; });
            // One answer for the device: the tour ended on another chart (the card's, the full
            // screen's) ends here too.
            platform::PreferenceStore *store = &m_services.preferences;
            // Passing this as the context object ends the connection when the chart is destroyed,
            // so the lambda is not called on a dead chart.
            connect(store, &platform::PreferenceStore::changed, this, [this, store, key](const QString &changed) {
                if (changed == key && m_tourVisible && m_mount.isMounted() && store->getBool(key).value_or(false))
                    stateChange([&] { m_tourVisible = false; });
            });
        }
    } catch (const std::exception &) {
    }
}

QCoro::Task<void> PriceChartState::loadLiquiditySettings()
{
    if (!m_mount.isMounted())
        co_return;
    try {
        const std::optional<QString> stored =
            m_services.preferences.getString(userPreferenceKey(QString::fromLatin1(prefkey::kLiquiditySettings)));
        if (!stored)
            co_return;
        const std::optional<json::Value> decoded = json::tryDecode(stored->toUtf8());
        if (!decoded || !decoded->is_object())
            co_return;
        // The settings are shared as a const object and replaced as a whole, so a holder of the
        // old pointer never sees them change halfway.
        auto settings = std::make_shared<const indicators::LiquiditySettings>(indicators::parseLiquiditySettings(decoded->as_object()));
        stateChange([&] {
            m_liquiditySettings = std::move(settings);
            // A feed that is already running has its own copy of the multiple to update; without a
            // feed only the chart's settings change.
            if (m_liquidityFeed)
                m_liquidityFeed->setPulledMultiple(m_liquiditySettings->pulledMultiple);
        });
    } catch (const std::exception &) {
        // A stored value that cannot be read leaves the settings the chart has.
    }
}

QCoro::Task<void> PriceChartState::openLiquiditySettings()
{
    if (!m_mount.isMounted() || !m_liquiditySheet)
        co_return;
    const ui::Generation::Ticket mounted = m_mount.ticket();
    const QPointer<platform::PreferenceStore> store(&m_services.preferences);
    // The key is fixed before the sheet opens, so the choice is stored under the user who opened
    // it even if the wait is long.
    const QString key = userPreferenceKey(QString::fromLatin1(prefkey::kLiquiditySettings));
    const std::optional<indicators::LiquiditySettings> chosen = co_await m_liquiditySheet(m_liquiditySettings, std::nullopt);
    // No value from the sheet means nothing was chosen, and the current settings stay.
    if (!chosen || !mounted || !store)
        co_return;
    auto settings = std::make_shared<const indicators::LiquiditySettings>(*chosen);
    stateChange([&] {
        m_liquiditySettings = settings;
        if (m_liquidityFeed)
            m_liquidityFeed->setPulledMultiple(settings->pulledMultiple);
    });
    // Saved after the settings took effect, so a failed write costs only their persistence.
    try {
        store->setString(key, json::encodeText(json::Value(indicators::liquiditySettingsToJson(*settings))));
    } catch (const std::exception &) {
        // The new settings stay in effect.
    }
}

} // namespace chart
