/*
 * Holds the page's data and keeps it in step with the backend. A load or save takes a ticket,
 * awaits its API call and, if the ticket still holds, passes the document to
 * applyPersonalMacdProfiles(), which replaces the fields, notifies the listeners and starts or
 * stops the poll. While the status is PENDING or PROCESSING, the poll reloads quietly, and picks
 * and saves are turned away. dispose() ends the timer and voids replies still under way.
 */
#include "signals/macd_profile/personal_macd_profile_state.h"

#include "core/json_coercion.h"
#include "signals/macd_profile/personal_macd_profile_api.h"
#include "ui/async.h"

#include <QPointer>
#include <QScopeGuard>

#include <QUuid>

namespace sig {

// The roles the page knows; fillMacdPeriodFields() drops a profile whose role is not listed here.
const QStringList &PersonalMacdProfileState::roles()
{
    static const QStringList list{QStringLiteral("early"), QStringLiteral("setup"), QStringLiteral("confirm"),
                                  QStringLiteral("trend")};
    return list;
}

const QStringList &PersonalMacdProfileState::periodKeys()
{
    static const QStringList list{QStringLiteral("fast_period"), QStringLiteral("slow_period"),
                                  QStringLiteral("signal_period")};
    return list;
}

PersonalMacdProfileState::PersonalMacdProfileState(api::TokenSource token, timing::TimerFactory timers,
                                                   PersonalMacdProfileHooks hooks, QObject *parent)
    : ui::Notifier(parent), m_client(std::move(token)), m_timers(std::move(timers)), m_hooks(std::move(hooks)),
      m_formKey(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

PersonalMacdProfileState::~PersonalMacdProfileState()
{
    dispose();
}

// Gives each role and period an empty entry before the first load, so the fields can be read while
// no reply has come.
void PersonalMacdProfileState::startPersonalMacdProfilePage()
{
    if (isDisposed())
        return;
    m_periodFields.clear();
    for (const QString &role : roles()) {
        RolePeriods periods;
        for (const QString &key : periodKeys())
            periods.insert(key, QString());
        m_periodFields.insert(role, periods);
    }
    reload(true);
}

void PersonalMacdProfileState::dispose()
{
    if (isDisposed())
        return;
    // Voids the tickets first, so a request still under way neither applies its reply nor reports
    // a failure.
    m_mount.unmount();
    m_replies.next();
    if (m_pollTimer)
        m_pollTimer->cancel();
    m_pollTimer.reset();
    m_periodFields.clear();
}

bool PersonalMacdProfileState::isPersonalMacdPreparing() const
{
    return status == QLatin1String("PENDING") || status == QLatin1String("PROCESSING");
}

bool PersonalMacdProfileState::isSaveEnabled() const
{
    if (loading || saving || isPersonalMacdPreparing())
        return false;
    // After FAILED the unchanged preset can be saved again, as a retry; otherwise the choice has
    // to differ from the pending or active key.
    return selectedPresetKey != currentPresetKey || status == QLatin1String("FAILED");
}

// Brings the timer in line with the status. A running timer is left alone, so the replies to its
// own polls don't restart the interval.
void PersonalMacdProfileState::schedulePersonalMacdPoll()
{
    if (isDisposed())
        return;
    if (!isPersonalMacdPreparing()) {
        if (m_pollTimer)
            m_pollTimer->cancel();
        m_pollTimer.reset();
        return;
    }
    if (isPolling())
        return;
    m_pollTimer = std::make_unique<timing::RepeatingTimer>(m_timers);
    m_pollTimer->start(kPollEvery, [this] {
        // A paused tick is skipped, and so is one while the last load is still out: polls never
        // pile up behind a slow reply.
        if ((m_hooks.paused && m_hooks.paused()) || isLoadInFlight())
            return;
        reload(false);
    });
}

void PersonalMacdProfileState::reload(bool showLoading)
{
    if (isDisposed())
        return;
    ui::startDetached(this, countedLoad(showLoading), "Personal MACD profile load failed: ");
}

QCoro::Task<void> PersonalMacdProfileState::countedLoad(bool showLoading)
{
    // The state may be destroyed while the load is awaited. The guard also runs when the load
    // throws, and the QPointer keeps it from counting down in a destroyed object.
    const QPointer<PersonalMacdProfileState> self(this);
    ++m_loadsInFlight;
    const auto done = qScopeGuard([self] {
        if (self)
            --self->m_loadsInFlight;
    });
    if (m_hooks.load)
        co_await m_hooks.load(*this, showLoading);
    else
        co_await loadPersonalMacdProfiles(showLoading);
}

void PersonalMacdProfileState::reportFailure(const std::exception &error)
{
    if (m_hooks.failed)
        m_hooks.failed(error);
}

QCoro::Task<void> PersonalMacdProfileState::loadPersonalMacdProfiles(bool showLoading)
{
    const ui::Generation::Ticket ticket = nextReply();
    // Stays empty for a poll, so the page is not put into its loading look at each interval.
    std::optional<ui::BusyScope> busy;
    if (showLoading)
        busy.emplace(this, [this](bool on) {
            loading = on;
            notifyListeners();
        });
    try {
        const json::Object reply = co_await fetchPersonalMacdProfiles(m_client);
        if (ticket)
            applyPersonalMacdProfiles(readPersonalMacdProfilesReply(reply));
    } catch (const std::exception &error) {
        if (ticket)
            reportFailure(error);
    }
}

QCoro::Task<void> PersonalMacdProfileState::saveSelectedMacdPreset()
{
    if (isDisposed() || saving || isPersonalMacdPreparing() || !selectedPresetKey)
        co_return;
    // Two tickets with different questions: whether the page is still there, and whether this is
    // still the latest request. If a newer load overtakes the save, the save's document is dropped
    // but the saved notice still shows.
    const ui::Generation::Ticket mounted = m_mount.ticket();
    const ui::Generation::Ticket ticket = nextReply();
    // Copied because another preset may be picked while the request is out.
    const QString key = *selectedPresetKey;
    ui::BusyScope busy(this, [this](bool on) {
        saving = on;
        notifyListeners();
    });
    try {
        const json::Object reply = co_await savePersonalMacdPreset(m_client, key);
        if (!mounted)
            co_return;
        if (ticket)
            applyPersonalMacdProfiles(readPersonalMacdProfilesReply(reply));
        if (m_hooks.saved)
            m_hooks.saved();
    } catch (const std::exception &error) {
        // current_exception() hands on the failure with its original type, which the form needs to
        // sort out the refusal.
        if (ticket && m_hooks.saveRefused)
            m_hooks.saveRefused(std::current_exception());
        else if (ticket)
            reportFailure(error);
    }
}

void PersonalMacdProfileState::applyPersonalMacdProfiles(const PersonalMacdProfiles &reply)
{
    if (isDisposed())
        return;
    presets = QList<MacdPresetRecord>(reply.presets.begin(), reply.presets.end());
    // Searches the list assigned just above, so that assignment has to come first. The choice
    // falls from the reply's selected key to the first default preset, then to the first preset;
    // an empty list leaves nothing chosen.
    const MacdPresetRecord *chosen = reply.selectedKey ? findMacdPresetByKey(*reply.selectedKey) : nullptr;
    if (!chosen) {
        for (const MacdPresetRecord &preset : presets) {
            if (preset.isDefault) {
                chosen = &preset;
                break;
            }
        }
    }
    if (!chosen && !presets.isEmpty())
        chosen = &presets.first();

    fillMacdPeriodFields(chosen && chosen->profiles ? chosen->profiles : reply.profiles);
    selectedPresetKey = chosen ? chosen->key : std::nullopt;
    // A pending key goes before the active one, so a preset already being prepared counts as
    // current and is not offered for saving again.
    currentPresetKey = reply.pendingKey ? reply.pendingKey : reply.activeKey;
    // A missing status counts as PENDING, which keeps the poll asking.
    status = reply.status.value_or(QStringLiteral("PENDING"));
    progressPct = reply.progressPct;
    retentionDays = reply.retentionDays ? int(*reply.retentionDays) : kDefaultRetentionDays;
    warmupBars = reply.warmupBars ? int(*reply.warmupBars) : kDefaultWarmupBars;
    errorCode = reply.errorCode;
    notifyListeners();
    schedulePersonalMacdPoll();
}

// Blanks all roles before filling, so a role the new profiles lack doesn't keep the periods of the
// previous preset.
void PersonalMacdProfileState::fillMacdPeriodFields(const MacdRoleProfiles &profiles)
{
    profilesByRole.clear();
    for (const QString &role : roles()) {
        RolePeriods periods;
        for (const QString &key : periodKeys())
            periods.insert(key, QString());
        m_periodFields.insert(role, periods);
    }
    if (!profiles)
        return;
    for (const MacdRoleProfile &profile : *profiles) {
        if (!roles().contains(profile.role))
            continue;
        profilesByRole.insert(profile.role, profile);
        RolePeriods &periods = m_periodFields[profile.role];
        for (const QString &key : periodKeys())
            periods[key] = profile.period(key);
    }
}

const MacdPresetRecord *PersonalMacdProfileState::findMacdPresetByKey(const QString &key) const
{
    for (const MacdPresetRecord &preset : presets)
        if (preset.key == key)
            return &preset;
    return nullptr;
}

void PersonalMacdProfileState::selectMacdPreset(const std::optional<QString> &key)
{
    if (!key || isPersonalMacdPreparing() || isDisposed())
        return;
    const MacdPresetRecord *preset = findMacdPresetByKey(*key);
    if (!preset)
        return;
    // A pick previews the preset's periods locally; nothing is sent until the save.
    fillMacdPeriodFields(preset->profiles);
    selectedPresetKey = key;
    notifyListeners();
}

} // namespace sig
