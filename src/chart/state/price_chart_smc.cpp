// The SMC overlay's loads: the access check for accounts whose role alone does not allow it, the
// overlay of the shown time range (one request at a time, tagged with what it was asked for), and
// the settings dialog behind the overlay's badge.
#include "chart/state/price_chart_state.h"

#include "api/api_client.h"
#include "auth/session_state.h"
#include "chart/model/candle_payload.h"
#include "chart/model/derivatives_series.h"
#include "chart/state/chart_roles.h"
#include "chart/state/smc_access_cache.h"
#include "ui/after_frame.h"

#include <QPointer>

namespace chart {

bool PriceChartState::canShowSmcOverlay() const
{
    return isChartRoleAllowed(m_services.session) || m_smcAccessGranted;
}

QCoro::Task<void> PriceChartState::checkSmcAccessAfterFirstFrame()
{
    if (!m_mounted || isChartRoleAllowed(m_services.session) || !m_services.smcAccess)
        co_return;
    const QString token = m_services.session.token();
    if (token.isEmpty())
        co_return;
    const QPointer<PriceChartState> self(this);
    const bool available = co_await m_services.smcAccess->checkSmcAccessCached(token);
    if (available && self && self->m_mounted && !self->m_smcAccessGranted)
        self->stateChange([&] { self->m_smcAccessGranted = true; });
}

void PriceChartState::reloadSmcOverlayForChart(const std::vector<CandleRecord> &candles, bool force)
{
    if (!m_mounted || !m_payload || !m_enabledIndicators.contains(QStringLiteral("smc")) || !canShowSmcOverlay())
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
    m_smcOverlayLoading = true;
    const QString s = *symbol, t = *timeframe;
    ui::afterFrame(this, [this, s, t, start, end] { startDetachedTask(loadSmcOverlay(s, t, start, end), "SMC overlay load failed: "); });
}

QCoro::Task<void> PriceChartState::loadSmcOverlay(QString symbol, QString timeframe, qint64 startMs, qint64 endMs)
{
    if (!m_mounted) {
        m_smcOverlayLoading = false;
        co_return;
    }
    if (m_services.session.token().isEmpty()) {
        m_smcOverlayLoading = false;
        co_return;
    }
    const QPointer<PriceChartState> self(this);
    api::Call call;
    call.path = QStringLiteral("/dashboard/smc/overlay");
    call.query = {{QStringLiteral("symbol"), symbol},
                  {QStringLiteral("timeframe"), timeframe},
                  {QStringLiteral("start_ms"), QString::number(startMs)},
                  {QStringLiteral("end_ms"), QString::number(endMs)}};
    call.rule = api::SuccessRule::Only200;
    try {
        api::ApiClient &api = m_services.backend;
        auto fetching = api.fetchObject(std::move(call));
        json::Object reply = co_await std::move(fetching);
        if (self && self->m_mounted) {
            reply[kForTagKey] = json::str(derivativesIdentityTag(symbol, timeframe));
            auto overlay = std::make_shared<const json::Object>(std::move(reply));
            self->stateChange([&] { self->m_smcOverlay = std::move(overlay); });
        }
    } catch (const std::exception &) {
        // The previous overlay stays.
    }
    if (self)
        self->m_smcOverlayLoading = false;
}

QCoro::Task<void> PriceChartState::openSmcSettingsFromBadge()
{
    if (!m_mounted || !m_smcSettingsDialog)
        co_return;
    const QPointer<PriceChartState> self(this);
    auto asking = m_smcSettingsDialog();
    const bool saved = co_await std::move(asking);
    if (!saved || !self || !self->m_mounted)
        co_return;
    const std::vector<CandleRecord> candles = self->parseCandlePayloadData();
    if (!candles.empty())
        self->reloadSmcOverlayForChart(candles, true);
}

} // namespace chart
