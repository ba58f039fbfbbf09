#pragma once
// Trend Tracker's forward validation: how coins moved after genuine lifecycle changes, for a
// window (7 or 30 days) and a horizon (1, 4 or 24 hours), overall and per stage. The dialog keeps,
// for its own life, one request per "window:horizon" pair: switching back to a pair asks nothing,
// and a failed pair stays failed until its Refresh. No time zone is sent.
#include "analytics/trends/trend_tracker_api.h"
#include "analytics/trends/trend_tracker_types.h"
#include "ui/future.h"
#include "ui/shared_load.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace l10n { class AppLocalizations; }

namespace analytics {

class TrendTrackerState;

inline constexpr int kValidationDefaultWindowDays = 30;
inline constexpr int kValidationDefaultHorizonHours = 4;

// "favorable", "mixed", "unfavorable"; anything else (absent, null) reads "Collecting".
QString validationVerdictLabel(const l10n::AppLocalizations &l, const TrendValidationStats &stats);
// The favourable share to one decimal and "%"; "-" when absent or null and `dashWhenAbsent`, else 0.0%.
QString validationRateText(const TrendValidationStats &stats, bool dashWhenAbsent);
// formatSignedPercent of the return, "-" when absent or null.
QString validationReturnText(const std::optional<double> &returnPct);
// "Samples 12 · Favorable 58.3% · Average ▲0.42%".
QString validationLifecycleSubtitle(const l10n::AppLocalizations &l, const TrendValidationStats &stage);

class ForwardValidationView : public QWidget {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "trend-tracker-validation-dialog";
    static constexpr char kTitle[] = "trend-tracker-validation-title";
    static constexpr char kWindowSelector[] = "trend-tracker-validation-window";
    static constexpr char kHorizonSelector[] = "trend-tracker-validation-horizon";
    static constexpr char kRing[] = "trend-tracker-validation-ring";
    static constexpr char kError[] = "trend-tracker-validation-error";
    static constexpr char kRefresh[] = "trend-tracker-validation-refresh";
    static constexpr char kEmpty[] = "trend-tracker-validation-empty";
    static constexpr char kMetricKey[] = "trend-tracker-validation-metric:";
    static constexpr char kCollecting[] = "trend-tracker-validation-collecting";
    static constexpr char kStageKey[] = "trend-tracker-validation-stage:";
    static constexpr char kClose[] = "trend-tracker-validation-close";

    explicit ForwardValidationView(api::ApiClient &client, QWidget *parent = nullptr);
    ~ForwardValidationView() override;

    int windowDays() const { return m_windowDays; }
    int horizonHours() const { return m_horizonHours; }
    void selectWindow(int days);
    void selectHorizon(int hours);
    // The pair's request: the kept one, or a new one kept from now on.
    ui::Future<TrendValidationReply> requestFor(int windowDays, int horizonHours);
    void rebuildResult();
    QSize sizeHint() const override;

private:
    QWidget *buildResult(const l10n::AppLocalizations &l);

    api::ApiClient &m_client;
    int m_windowDays = kValidationDefaultWindowDays;
    int m_horizonHours = kValidationDefaultHorizonHours;
    ui::KeyedSharedLoad<QString, TrendValidationReply> m_requests;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_result = nullptr;
};

// Opens the dialog over the window of `context` when the state's session holds a token;
// completes when it closes.
QCoro::Task<void> showForwardValidation(TrendTrackerState &state, QWidget *context);

} // namespace analytics
