#pragma once
// The history of the lifecycle alerts the backend raised for this account: delivered ones (they
// appeared in the announcements) and ones held back by the per-coin cooldown, for a window (7 or
// 30 days) and a delivery status. Opened over the lifecycle alerts dialog; Close returns there.
// The dialog keeps one request per "window:status" for its own life.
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

inline constexpr int kAlertHistoryDefaultWindowDays = 30;
inline constexpr char kAlertHistoryAll[] = "ALL";
inline constexpr char kAlertHistoryDelivered[] = "DELIVERED";
inline constexpr char kAlertHistorySuppressed[] = "SUPPRESSED";

// "BTC · Emerging → Confirmed".
QString alertEventTitle(const l10n::AppLocalizations &l, const TrendAlertEvent &event);
// "2024-05-01 10:00 · Long", with " · Held by cooldown" when not delivered.
QString alertEventSubtitle(const l10n::AppLocalizations &l, const TrendAlertEvent &event);

class AlertHistoryView : public QWidget {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "trend-tracker-alert-history-dialog";
    static constexpr char kTitle[] = "trend-tracker-alert-history-title";
    static constexpr char kWindowSelector[] = "trend-tracker-alert-history-window";
    static constexpr char kRing[] = "trend-tracker-alert-history-ring";
    static constexpr char kError[] = "trend-tracker-alert-history-error";
    static constexpr char kRefresh[] = "trend-tracker-alert-history-refresh";
    static constexpr char kChipKey[] = "trend-tracker-alert-history-status:";
    static constexpr char kTruncated[] = "trend-tracker-alert-history-truncated";
    static constexpr char kEmpty[] = "trend-tracker-alert-history-empty";
    static constexpr char kEventKey[] = "trend-tracker-alert-history-event:";
    static constexpr char kClose[] = "trend-tracker-alert-history-close";

    AlertHistoryView(api::ApiClient &client, QString timezone, QWidget *parent = nullptr);
    ~AlertHistoryView() override;

    int windowDays() const { return m_windowDays; }
    const QString &status() const { return m_status; }
    void selectWindow(int days);
    void selectStatus(const QString &status);
    ui::Future<TrendAlertHistoryReply> requestFor(int windowDays, const QString &status);
    void rebuildResult();
    QSize sizeHint() const override;

private:
    QWidget *buildResult(const l10n::AppLocalizations &l);

    api::ApiClient &m_client;
    QString m_timezone;
    int m_windowDays = kAlertHistoryDefaultWindowDays;
    QString m_status = QString::fromLatin1(kAlertHistoryAll);
    ui::KeyedSharedLoad<QString, TrendAlertHistoryReply> m_requests;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_result = nullptr;
};

// Opens the history over the window of `context` when the state's session holds a token;
// completes when it closes.
QCoro::Task<void> showLifecycleAlertHistory(TrendTrackerState &state, QWidget *context);

} // namespace analytics
