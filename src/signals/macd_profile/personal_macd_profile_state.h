#pragma once
// The state of the personal MACD profile page: the presets the user can choose from, the periods
// each role of the chosen preset gives, and how far the backend has prepared the history of the
// preset applied. While the preparation is pending or running the page polls every 3 s; a tick
// while a load is still out is skipped, and every load and save takes a reply ticket so that only
// the newest reply is applied. The page starts it before its first build and disposes of it when
// it goes; after that no poll runs and no reply is applied.
#include "api/api_client.h"
#include "core/one_shot_timer.h"
#include "core/repeating_timer.h"
#include "signals/macd_profile/personal_macd_profile_types.h"
#include "ui/generation.h"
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
    // Replaces the state's own load (`loadPersonalMacdProfiles`) when set: with showLoading, it
    // turns `loading` on and off.
    std::function<QCoro::Task<void>(PersonalMacdProfileState &, bool showLoading)> load;
    // True while the application counts as paused: a poll tick is then skipped.
    std::function<bool()> paused;
    // A load or save failed (only while the page is there and the request is the newest).
    std::function<void(const std::exception &error)> failed;
    // A save failed: when set, in the place of `failed` (the page shows it in its form).
    std::function<void(std::exception_ptr failure)> saveRefused;
    // A save was accepted by the backend.
    std::function<void()> saved;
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
    bool isDisposed() const { return !m_mount.isMounted(); }

    // Starts a load (the hook's, else the state's own) detached; counted while it runs.
    void reload(bool showLoading);
    bool isLoadInFlight() const { return m_loadsInFlight > 0; }
    // GET the profiles and apply them when the reply is still the newest; `loading` is on
    // meanwhile with showLoading. Failures go to the `failed` hook.
    QCoro::Task<void> loadPersonalMacdProfiles(bool showLoading = true);
    // PUT the selected preset; nothing while saving, preparing or without a selection.
    QCoro::Task<void> saveSelectedMacdPreset();
    // A new reply ticket: every earlier one goes stale.
    ui::Generation::Ticket nextReply() { return m_replies.next(); }

    // Takes a read reply: presets, chosen preset, current key, periods, status; then the poll.
    void applyPersonalMacdProfiles(const PersonalMacdProfiles &reply);
    // Empties the twelve period fields and fills them (and profilesByRole) from a list of profiles:
    // roles outside the four are left out, a role's later profile wins; no list: no profiles.
    void fillMacdPeriodFields(const MacdRoleProfiles &profiles);
    // The first preset whose preset_key text is `key`.
    const MacdPresetRecord *findMacdPresetByKey(const QString &key) const;
    // The picker's choice: shows that preset's periods; nothing while preparing or for an unknown key.
    void selectMacdPreset(const std::optional<QString> &key);
    bool isPickerEnabled() const { return !loading && !saving && !isPersonalMacdPreparing(); }
    // Not while loading, saving or preparing; then when the pick differs from the current key or
    // the preparation failed.
    bool isSaveEnabled() const;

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
    QMap<QString, MacdRoleProfile> profilesByRole;
    QList<MacdPresetRecord> presets;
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
    QCoro::Task<void> countedLoad(bool showLoading);
    void reportFailure(const std::exception &error);

    api::ApiClient m_client;
    timing::TimerFactory m_timers;
    PersonalMacdProfileHooks m_hooks;
    QString m_formKey;
    QMap<QString, RolePeriods> m_periodFields;
    std::unique_ptr<timing::RepeatingTimer> m_pollTimer;
    ui::Mount m_mount;
    ui::Generation m_replies;
    int m_loadsInFlight = 0;
};

} // namespace sig
