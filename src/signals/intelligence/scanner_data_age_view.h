#pragma once
// The one-line data-age banner under the tabs of Scanner Intelligence: how old the backend's
// data is (stale above 600 s), whether the last update failed (with Retry), when it was last
// refreshed, a small ring while a background refresh runs, and the rollup progress below 100 %.
#include "signals/intelligence/scanner_intelligence_types.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ui { class BusyRing; class LastRefreshedLabel; class PaintedText; }

namespace sig {

class ScannerIntelligenceState;

inline constexpr int kDataAgeStaleAfterSeconds = 600;
inline constexpr int kDataAgeIconSize = 16;
inline constexpr int kDataAgeRingSize = 14;
inline constexpr int kDataAgeIconGap = 5;
inline constexpr int kRollupBarHeight = 3;

// "45s", "10m", "1h 0m", "2h 2m"; a negative age keeps its sign in seconds ("-5s").
QString formatDataAge(qint64 seconds);
inline bool isDataStale(qint64 seconds) { return seconds > kDataAgeStaleAfterSeconds; }

// "2024-05-01 13:45:07": the instant in the user's time zone `timeZone`, as the backend's times
// show; "—" for none.
QString localRefreshTimeText(const std::optional<QDateTime> &at, const QString &timeZone);

class ScannerDataAgeView : public QWidget {
    Q_OBJECT
public:
    static constexpr char kView[] = "scanner-intelligence-data-age";
    static constexpr char kText[] = "scanner-intelligence-data-age-text";
    static constexpr char kIcon[] = "scanner-intelligence-data-age-icon";
    static constexpr char kRetry[] = "scanner-intelligence-data-age-retry";
    static constexpr char kRing[] = "scanner-intelligence-data-age-ring";
    static constexpr char kRollup[] = "scanner-intelligence-data-age-rollup";
    static constexpr char kLastRefreshed[] = "scanner-intelligence-last-refreshed";

    explicit ScannerDataAgeView(std::function<void()> retry, QWidget *parent = nullptr);
    void show(const ScannerIntelligenceState &state);

    // The icon's name as shown ("error_outline", "schedule", "cloud_done").
    const QString &iconName() const { return m_iconName; }
    QColor iconColor() const { return m_iconColor; }

private:
    QLabel *m_icon;
    ui::PaintedText *m_text;
    ui::LastRefreshedLabel *m_lastRefreshed;
    ui::BusyRing *m_ring;
    QPushButton *m_retry;
    QProgressBar *m_rollup;
    QString m_iconName;
    QColor m_iconColor;
};

} // namespace sig
