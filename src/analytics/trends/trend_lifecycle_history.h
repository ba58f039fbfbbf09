#pragma once
// A coin's lifecycle history: the dialog a lifecycle chip opens, with the coin's present stage
// on top and the genuine lifecycle changes the backend recorded in a chosen window (24 h, 7 d,
// 30 d). It keeps, for its own life, one request per window and the last good reply per window:
// while a request runs or after it failed the window's last reply stays shown. Every 60 s a
// widget_kit::RefreshTicker (skipped while the application is paused or the dialog is hidden)
// forgets the requests only, so the shown window is asked again under its old reply. Requests
// still running when the dialog closes complete into caches nobody reads.
#include "analytics/trends/trend_tracker_api.h"
#include "analytics/trends/trend_tracker_types.h"
#include "core/one_shot_timer.h"
#include "ui/future.h"
#include "ui/shared_load.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace l10n { class AppLocalizations; }
namespace settings { class AppActivityState; }
namespace widget_kit { class RefreshTicker; }

namespace analytics {

class TrendTrackerState;

inline constexpr int kHistoryDefaultWindow = 168;

// Whole minutes from `changedAt` to `observedAt` (0 when negative) as "3d", "1h 5m" or "59m";
// "-" when either is missing or not a date-time.
QString trendTimeInStage(const QString &changedAt, const QString &observedAt);
// The time of day of a date-time in the user's zone `timeZone` ("12:34:56"), a text that is no
// time whole, "-" when empty.
QString trendCheckTime(const QString &observedAt, const QString &timeZone);
// "1h ▲1.23% · 24h -" for the horizons 1, 4 and 24 whose entry is an object.
QString trendOutcomeText(const TrendTransition &transition);
// The lines' times show in the user's zone `timeZone`.
QString trendCurrentDetail(const l10n::AppLocalizations &l, const TrendTransition &current, const QString &timeZone);
QString trendTransitionTitle(const l10n::AppLocalizations &l, const TrendTransition &transition);
QString trendTransitionLine1(const l10n::AppLocalizations &l, const TrendTransition &transition, const QString &timeZone);
QString trendTransitionLine2(const l10n::AppLocalizations &l, const TrendTransition &transition);

// One line that shrinks its font until the text fits its width (never elided).
class FittedLine : public QWidget {
    Q_OBJECT
public:
    FittedLine(const QString &text, double px, const QColor &color, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    double fittedPx() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    double m_px;
    QColor m_color;
};

// The dialog's content.
class LifecycleHistoryView : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTitle[] = "trend-tracker-timeline-title";
    static constexpr char kWindowSelector[] = "trend-tracker-timeline-window";
    static constexpr char kCurrent[] = "trend-tracker-timeline-current";
    static constexpr char kCurrentDetail[] = "trend-tracker-timeline-current-detail";
    static constexpr char kRing[] = "trend-tracker-timeline-ring";
    static constexpr char kError[] = "trend-tracker-timeline-error";
    static constexpr char kRetry[] = "trend-tracker-timeline-refresh";
    static constexpr char kEmpty[] = "trend-tracker-timeline-empty";

    // The requests per window and the last good reply per window (the requests fill it, also
    // after the dialog is gone).
    struct Caches {
        ui::KeyedSharedLoad<int, TrendTransitionsReply> requests;
        QHash<int, TrendTransitionsReply> replies;
    };

    LifecycleHistoryView(api::ApiClient &client, QString symbol, QString timezone, settings::AppActivityState *activity,
                         timing::TimerFactory timers, std::function<qint64()> clock, QWidget *parent = nullptr);
    ~LifecycleHistoryView() override;

    int selectedWindow() const { return m_window; }
    void selectHistoryWindow(int hours);
    // The window's request: the kept one, or a new one kept from now on.
    ui::Future<TrendTransitionsReply> loadTransitionsForWindow(int hours);
    const std::shared_ptr<Caches> &caches() const { return m_caches; }
    widget_kit::RefreshTicker *ticker() const { return m_ticker.get(); }
    // Rebuilds the body for the selected window.
    void rebuildBody();

private:
    QWidget *buildBody(const l10n::AppLocalizations &l);

    api::ApiClient &m_client;
    QString m_symbol;
    QString m_timezone;
    int m_window = kHistoryDefaultWindow;
    std::shared_ptr<Caches> m_caches = std::make_shared<Caches>();
    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
    std::unique_ptr<widget_kit::RefreshTicker> m_ticker;
};

// Opens the history of `symbol` over the window of `context` when the state's session holds a
// token; completes when the dialog closes.
QCoro::Task<void> showLifecycleHistory(TrendTrackerState &state, QString symbol, QWidget *context);

} // namespace analytics
