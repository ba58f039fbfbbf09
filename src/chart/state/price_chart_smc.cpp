// The SMC overlay's loads: the access check for accounts whose role alone does not allow it, the
// overlay of the shown time range (one request at a time, tagged with what it was asked for), and
// the settings dialog behind the overlay's badge.
#include "chart/state/price_chart_state.h"

#include "api/api_client.h"
#include "auth/session_state.h"
#include "chart/model/candle_payload.h"
#include "chart/model/derivatives_series.h"
#include "chart/model/smc_overlay_data.h"
#include "chart/indicators/indicator_cache.h"
#include "chart/state/chart_api.h"
#include "chart/state/chart_roles.h"
#include "chart/state/smc_access_cache.h"
#include "ui/after_frame.h"
#include "ui/async.h"

#include <memory>

namespace chart {

namespace {

constexpr char kSmcOverlayFailure[] = "SMC overlay load failed: ";

} // namespace

bool PriceChartState::canShowSmcOverlay() const
{
    return isChartRoleAllowed(m_services.session) || m_smcAccessGranted;
}

bool PriceChartState::isSmcOverlayOn() const
{
    return m_enabledIndicators.contains(QStringLiteral("smc")) && canShowSmcOverlay();
}

const std::vector<SmcSetup> &PriceChartState::smcSetupsForChart(const QString &symbol, const QString &timeframe) const
{
    static const std::vector<SmcSetup> none;
    if (!m_smcOverlay || m_smcOverlay->forTag != derivativesIdentityTag(symbol, timeframe))
        return none;
    return m_smcOverlay->setups;
}

const std::vector<qint64> &PriceChartState::smcCandleOpenTimes()
{
    return indicatorCache().getOrCompute("smc-times", [this] { return candleOpenTimes(parseCandlePayloadData()); });
}

QCoro::Task<void> PriceChartState::checkSmcAccessAfterFirstFrame()
{
    if (!m_mount.isMounted() || isChartRoleAllowed(m_services.session) || !m_services.smcAccess)
        co_return;
    if (!m_services.session.hasToken())
        co_return;
    const ui::Generation::Ticket mounted = m_mount.ticket();
    const bool available = co_await m_services.smcAccess->checkSmcAccessCached();
    if (available && mounted && !m_smcAccessGranted)
        stateChange([&] { m_smcAccessGranted = true; });
}

void PriceChartState::reloadSmcOverlayForChart(const std::vector<CandleRecord> &candles, bool force)
{
    if (!m_mount.isMounted() || !m_payload || !isSmcOverlayOn())
        return;
    const std::optional<QString> symbol = m_payload->symbol();
    const std::optional<QString> timeframe = m_payload->timeframe();
    if (!symbol || !timeframe || candles.size() < 2)
        return;
    const qint64 interval = candles.back().openTimeMs - candles.at(candles.size() - 2).openTimeMs;
    if (interval <= 0)
        return;
    const qint64 start = candles.front().openTimeMs;
    const qint64 end = candles.back().openTimeMs + interval;
    const QString key = QStringList{*symbol, *timeframe, QString::number(start), QString::number(end), QString::number(now() / 60000)}
                            .join(QLatin1Char('|'));
    if ((!force && key == m_smcOverlayKey) || m_smcOverlayLoading)
        return;
    m_smcOverlayKey = key;
    // Held from now, so that the builds of this frame ask no second time; the load ends it.
    auto busy = std::make_shared<ui::BusyScope>(this, m_smcOverlayLoading);
    const QString s = *symbol, t = *timeframe;
    ui::afterFrame(this, [this, busy, s, t, start, end] {
        startDetachedTask(loadSmcOverlay(std::move(*busy), s, t, start, end), kSmcOverlayFailure);
    });
}

QCoro::Task<void> PriceChartState::loadSmcOverlay(ui::BusyScope busy, QString symbol, QString timeframe, qint64 startMs,
                                                  qint64 endMs)
{
    // Signed out: no request. A failure is reported and keeps the previous overlay.
    if (!m_services.session.hasToken())
        co_return;
    // A named local: lambdas written inside a co_await expression are destroyed twice (GCC 12).
    auto loading = ui::runLoad(
        std::move(busy), m_mount.ticket(), kSmcOverlayFailure,
        [this, symbol, timeframe, startMs, endMs] {
            return fetchSmcOverlay(m_services.backend, symbol, timeframe, startMs, endMs);
        },
        [this, symbol, timeframe](json::Object reply) {
            auto overlay = std::make_shared<const SmcOverlay>(readSmcOverlayReply(reply, derivativesIdentityTag(symbol, timeframe)));
            stateChange([&] { m_smcOverlay = std::move(overlay); });
        });
    co_await std::move(loading);
}

QCoro::Task<void> PriceChartState::openSmcSettingsFromBadge()
{
    if (!m_mount.isMounted() || !m_smcSettingsDialog)
        co_return;
    const ui::Generation::Ticket mounted = m_mount.ticket();
    const bool saved = co_await m_smcSettingsDialog();
    if (!saved || !mounted)
        co_return;
    const std::vector<CandleRecord> candles = parseCandlePayloadData();
    if (!candles.empty())
        reloadSmcOverlayForChart(candles, true);
}

} // namespace chart
