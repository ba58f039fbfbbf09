#pragma once
// The alert ticker bar: a 38 px strip along the top of the dashboard that scrolls, right to left,
// everything that fired or was announced in the last 30 minutes (the user's fired price and RSI
// divergence alerts and the workspace's announcements), sounds the user's alert sound for new
// items that deserve it, offers a button that stops the sound while it plays, and opens the
// matching screen when an item is clicked. With nothing to show it takes no room at all.
#include "alerts/alert_ticker_hooks.h"
#include "alerts/price_alert_monitor.h"
#include "alerts/rsi_divergence_monitor.h"
#include "core/json.h"

#include <QColor>
#include <QDateTime>
#include <QIcon>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QToolButton;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace settings { class AppActivityState; }
namespace widget_kit {
class RefreshJitter;
class RefreshTicker;
}

namespace alerts {

class AlertSoundPlayer;

struct AlertTickerSetup {
    auth::SessionState &session;
    api::ApiClient &backend;
    settings::AppActivityState &activity;
    PriceAlertMonitor &priceAlerts;
    RsiDivergenceMonitor &divergenceAlerts;
    AlertSoundPlayer &sounds;
    widget_kit::RefreshJitter &jitter;
    AlertTickerHooks hooks;
    // Whether the dashboard is shown; an absent query counts as visible.
    std::function<bool()> dashboardVisible;
    // Now, for the 30-minute window of the monitors' entries.
    std::function<QDateTime()> now;
};

// One entry of the strip, as it is shown.
struct AlertTickerEntry {
    enum class Kind { Price, Divergence, Announcement };
    Kind kind = Kind::Announcement;
    QString key;
    QString text;
    QString icon;        // a Material icon name, empty for none
    int iconPx = 0;
    QColor color;        // invalid: the theme's colour for its role
    bool rising = false; // price and divergence entries
    bool link = false;
    bool underline = false;
    std::function<void(QWidget *from)> open;  // links only
};

class AlertTickerBar : public QWidget {
    Q_OBJECT
public:
    static constexpr char kKey[] = "alert-ticker-bar";
    static constexpr char kStopButton[] = "alert-ticker-stop-sound";
    static constexpr char kStrip[] = "alert-ticker-strip";
    static constexpr int kHeight = 38;
    static constexpr int kRepetitions = 8;
    static constexpr int kSeparatorPadding = 14;
    static constexpr int kEndGap = 64;
    static constexpr double kDefaultSpeed = 40.0;
    static constexpr std::chrono::milliseconds kReloadEvery{30000};
    static constexpr std::chrono::milliseconds kScrollEvery{50};
    static constexpr int kWindowMinutes = 30;
    static constexpr qint64 kMaxAgeUs = 1799999999;

    explicit AlertTickerBar(AlertTickerSetup setup, QWidget *parent = nullptr);
    ~AlertTickerBar() override;

    // The entries of one repetition, in strip order.
    const std::vector<AlertTickerEntry> &entries() const { return m_entries; }
    double speed() const { return m_speed; }
    bool alarmAllowed() const { return m_alarmAllowed; }
    bool alarmPlaying() const { return m_alarmPlaying; }
    bool loadingAnnouncements() const { return m_loading; }
    bool pointerHeld() const { return m_held; }
    double scrollOffset() const { return m_offset; }
    // The largest scroll offset: the strip's content width less its own; 0 or less when it fits.
    double maxScrollOffset() const;
    bool reloadTimerActive() const;
    bool scrollTimerActive() const;
    // The wait of the reload timer's latest arming.
    int reloadIntervalMs() const;
    // The strip's rectangle of an entry's first repetition, in the bar's coordinates at the
    // current offset; empty when there is none.
    QRect entryRect(int index) const;

    // How many times the entries were laid out again.
    int rebuildCount() const { return m_rebuilds; }

    // The timers' work, callable directly by tests.
    void scrollTick();
    void reloadTick();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void announcementsLoaded();
    void alarmEnded();

protected:
    void changeEvent(QEvent *event) override;

private:
    class Strip;
    friend class Strip;

    void start();
    QCoro::Task<void> loadAnnouncements();
    QCoro::Task<void> loadDisplaySettings();
    QCoro::Task<void> loadWorkspaceSwitch();
    QCoro::Task<void> soundAlarm();
    void startAlarm();
    // Remembers the items not seen before; true when one of them is live and the alarm may sound.
    template<typename Item>
    bool markSeen(const QList<Item> &items);
    void startTimers();
    void onActivityChanged();
    void onPriceAlertsChanged();
    void onDivergencesChanged();
    QList<FiredPriceAlert> freshPriceItems() const;
    QList<FiredRsiDivergence> freshDivergenceItems() const;
    bool isFresh(const QDateTime &firedAt) const;
    void rebuild();
    void refreshStopButton();
    void refreshSize();
    AlertTickerEntry announcementEntry(const json::Value &row) const;

    AlertTickerSetup m_setup;
    QList<FiredPriceAlert> m_priceItems;
    int m_rebuilds = 0;
    QList<FiredRsiDivergence> m_divergenceItems;
    QList<json::Value> m_announcements;
    QSet<QString> m_seenKeys;
    std::vector<AlertTickerEntry> m_entries;
    double m_speed = kDefaultSpeed;
    bool m_alarmAllowed = true;
    bool m_alarmPlaying = false;
    bool m_loading = false;
    bool m_held = false;
    double m_offset = 0;
    std::unique_ptr<widget_kit::RefreshTicker> m_reloadTicker;
    std::unique_ptr<widget_kit::RefreshTicker> m_scrollTicker;
    QToolButton *m_stop;
    Strip *m_strip;
};

// The key of an announcement row: its `alert_key` in text form, else its `id` and `timestamp`
// joined by ":" (each "null" when absent or null).
QString tickerAnnouncementKey(const json::Value &row);
// The nine MACD and Price/OI codes that sound only while the workspace's sound switch is on.
bool isSwitchedTickerCode(const QString &messageCode);

} // namespace alerts
