#include "services/data_sync_notification_service/data_sync_service.h"

#include "ui/async.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QPointer>

namespace services {

DataSyncService::DataSyncService(Setup setup, QObject *parent)
    : QObject(parent), m_setup(std::move(setup))
{
}

DataSyncService::~DataSyncService() = default;

QCoro::Task<void> DataSyncService::start()
{
    QPointer<DataSyncService> self(this);
    BackgroundServiceHost *host = m_setup.host;
    host->subscribe(QStringLiteral("updateSession"), [self](const auto &) { if (self) self->startCycleDetached(); });
    host->subscribe(QStringLiteral("syncNow"), [self](const auto &) { if (self) self->startCycleDetached(); });
    host->subscribe(QStringLiteral("appVisibility"), [self](const auto &arguments) { if (self) self->onAppVisibility(arguments); });
    host->subscribe(QStringLiteral("stopService"), [self](const auto &) { if (self) self->stop(); });

    m_roundTimer = m_setup.makeTimer();
    for (int round = 0; round < kVisibilityRounds && !m_visibilityAnswered; ++round) {
        host->sendToApplication(QStringLiteral("askVisibility"));
        if (!self)
            co_return;
        if (m_visibilityAnswered)
            break;
        m_roundTimer->start(kVisibilityRoundWait, [self] { if (self) Q_EMIT self->handshakeStepEnded(); });
        co_await qCoro(this, &DataSyncService::handshakeStepEnded);
        if (!self)
            co_return;
    }
    m_roundTimer->cancel();

    m_ready = true;
    co_await runCycle();
    if (!self || m_stopped)
        co_return;
    widget_kit::RefreshTickerSetup cycle;
    cycle.schedule = widget_kit::RefreshSchedule::jitteredOnce(m_setup.cyclePeriod);
    cycle.onTick = [this] {
        if (!m_stopped)
            startCycleDetached();
    };
    cycle.jitter = m_setup.jitter;
    cycle.timers = m_setup.makeTimer;
    m_cycleTicker = std::make_unique<widget_kit::RefreshTicker>(std::move(cycle));
}

void DataSyncService::startCycleDetached()
{
    ui::startDetached(this, runCycle(), "Data-sync check failed: ");
}

QCoro::Task<void> DataSyncService::runCycle()
{
    if (!m_ready || m_running || m_stopped)
        co_return;
    m_running = true;
    QPointer<DataSyncService> self(this);
    try {
        const bool notify = !m_appInForeground;
        const bool announcementsStop = co_await backgroundAnnouncementsJob(m_setup.deps, notify);
        if (!self)
            co_return;
        if (announcementsStop) {
            stop();
        } else {
            if (!m_appInForeground && m_setup.priceAlertJob) {
                const bool priceStop = co_await m_setup.priceAlertJob();
                if (!self)
                    co_return;
                if (priceStop)
                    stop();
            }
            if (!m_stopped && !m_appInForeground && m_setup.rsiDivergenceJob) {
                const bool divergenceStop = co_await m_setup.rsiDivergenceJob();
                if (!self)
                    co_return;
                if (divergenceStop)
                    stop();
            }
        }
    } catch (const std::exception &error) {
        qWarning().noquote() << "Data-sync check failed: " + QString::fromUtf8(error.what());
    }
    if (self)
        m_running = false;
}

void DataSyncService::onAppVisibility(const std::optional<json::Value> &arguments)
{
    const bool wasInFront = m_appInForeground;
    const json::Value *foreground = arguments ? json::find(*arguments, QStringLiteral("foreground")) : nullptr;
    m_appInForeground = foreground && foreground->is_bool() && foreground->get_bool();
    if (!m_visibilityAnswered) {
        m_visibilityAnswered = true;
        Q_EMIT handshakeStepEnded();
    }
    if (wasInFront && !m_appInForeground) {
        if (m_setup.forgetAlertLists)
            m_setup.forgetAlertLists();
        startCycleDetached();
    }
}

void DataSyncService::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    if (m_cycleTicker)
        m_cycleTicker->stop();
    m_setup.host->stopService();
}

} // namespace services
