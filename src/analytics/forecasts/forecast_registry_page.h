#pragma once
// The forecast model registry for administrators and sub-administrators: per coin the active model
// of each horizon, its research quality, failing checks and drift, its recent versions and events.
// It loads when first shown and again on Refresh (the bar button or F5); the latest load wins and a
// failed load keeps what is on screen. Members see the access gate and nothing is sent for them.
#include "analytics/forecasts/forecast_registry_types.h"
#include "ui/generation.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace api { class ApiClient; }
namespace auth { class SessionState; }

namespace analytics {

class ForecastRegistryScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kTitle[] = "forecast-registry-title";
    static constexpr char kRefresh[] = "forecast-registry-refresh";
    static constexpr char kGate[] = "forecast-registry-gate";
    static constexpr char kLoading[] = "forecast-registry-loading";
    static constexpr char kUnavailable[] = "forecast-registry-unavailable";
    static constexpr char kEmpty[] = "forecast-registry-empty";
    static constexpr char kCounts[] = "forecast-registry-counts";
    // A symbol card is keyed by this and the symbol, a horizon block by kHorizonPrefix and minutes.
    static constexpr char kCardPrefix[] = "forecast-registry-";
    static constexpr char kHorizonPrefix[] = "forecast-registry-horizon-";
    static constexpr char kCardHeader[] = "forecast-registry-card-header";

    ForecastRegistryScreen(const auth::SessionState &session, api::ApiClient &client, QWidget *parent = nullptr);

    bool registryLoading() const { return m_loading; }
    bool registryFailed() const { return m_failed; }
    const std::optional<ForecastRegistryReply> &registryData() const { return m_data; }

    QCoro::Task<void> loadForecastRegistry();

protected:
    void retranslate() override;
    void restyle() override;

private:
    bool mayView() const;
    void refresh();
    void rebuild();
    QWidget *symbolCard(const ForecastRegistryEntry &entry);
    QWidget *horizonBlock(const ForecastRegistryHorizon &horizon);

    const auth::SessionState &m_session;
    api::ApiClient &m_client;
    ui::Generation m_loads;
    std::optional<ForecastRegistryReply> m_data;
    bool m_loading = true;
    bool m_failed = false;
    QLabel *m_title = nullptr;
    QToolButton *m_refresh = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
};

} // namespace analytics
