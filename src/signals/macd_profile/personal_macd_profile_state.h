#pragma once
// The state of the personal MACD profile page: the presets the user can choose from, the periods
// each role of the chosen preset gives, and how far the backend has prepared the history of the
// preset applied. While the preparation is pending or running the page polls every 3 s. The page
// starts it before its first build and disposes of it when it goes; after that no poll runs.
#include "api/api_client.h"
#include "core/json.h"
#include "core/one_shot_timer.h"
#include "core/repeating_timer.h"
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace sig {

class PersonalMacdProfileState;

struct PersonalMacdProfileHooks {
    // The page's load (`loadPersonalMacdProfiles`): with showLoading, it turns `loading` on and off.
    std::function<QCoro::Task<void>(PersonalMacdProfileState &, bool showLoading)> load;
    // True while the application counts as paused: a poll tick is then skipped.
    std::function<bool()> paused;
};

class PersonalMacdProfileState : public ui::Notifier {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollEvery{3000};
    static constexpr int kDefaultRetentionDays = 14;
    static constexpr int kDefaultWarmupBars = 200;
    // A role's period texts by key (fast_period, slow_period, signal_period).
    using RolePeriods = QMap<QString, QString>;

    // early, setup, confirm, trend.
    static const QStringList &roles();
    // fast_period, slow_period, signal_period.
    static const QStringList &periodKeys();

    PersonalMacdProfileState(api::TokenSource token, timing::TimerFactory timers, PersonalMacdProfileHooks hooks,
                             QObject *parent = nullptr);
    ~PersonalMacdProfileState() override;

    // Before the first build: the four roles' empty period fields, then the load.
    void startPersonalMacdProfilePage();
    // Cancels the poll and releases the period fields; loads that end later change nothing.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // PENDING or PROCESSING.
    bool isPersonalMacdPreparing() const;
    // While preparing, a 3 s poll runs (one already running goes on); else it is cancelled.
    void schedulePersonalMacdPoll();
    bool isPolling() const { return m_pollTimer && m_pollTimer->isActive(); }

    api::ApiClient &apiClient() { return m_client; }
    // Only a holder: the period fields are read-only, so nothing is validated.
    const QString &formKey() const { return m_formKey; }

    const QMap<QString, RolePeriods> &periodFields() const { return m_periodFields; }
    QMap<QString, RolePeriods> &periodFields() { return m_periodFields; }
    QMap<QString, json::Object> profilesByRole;
    QList<json::Object> presets;
    bool loading = true;
    bool saving = false;
    QString status = QStringLiteral("PENDING");
    double progressPct = 0;
    int retentionDays = kDefaultRetentionDays;
    int warmupBars = kDefaultWarmupBars;
    std::optional<QString> errorCode;
    std::optional<QString> selectedPresetKey;
    std::optional<QString> currentPresetKey;  // the preset pending on the backend, else the active one

    // Tells the page that the fields changed.
    using ui::Notifier::notifyListeners;

private:
    void runLoad(bool showLoading);

    api::ApiClient m_client;
    timing::TimerFactory m_timers;
    PersonalMacdProfileHooks m_hooks;
    QString m_formKey;
    QMap<QString, RolePeriods> m_periodFields;
    std::unique_ptr<timing::RepeatingTimer> m_pollTimer;
    bool m_disposed = false;
};

} // namespace sig
