#include "signals/macd_profile/personal_macd_profile_state.h"

#include "core/json_coercion.h"
#include "signals/macd_profile/personal_macd_profile_api.h"
#include "ui/async.h"

#include <QPointer>
#include <QScopeGuard>

#include <QUuid>

namespace sig {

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
    return selectedPresetKey != currentPresetKey || status == QLatin1String("FAILED");
}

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
    std::optional<ui::BusyScope> busy;
    if (showLoading)
        busy.emplace(this, [this](bool on) {
            loading = on;
            notifyListeners();
        });
    try {
        const json::Object reply = co_await fetchPersonalMacdProfiles(m_client);
        if (ticket)
            applyPersonalMacdProfiles(reply);
    } catch (const std::exception &error) {
        if (ticket)
            reportFailure(error);
    }
}

QCoro::Task<void> PersonalMacdProfileState::saveSelectedMacdPreset()
{
    if (isDisposed() || saving || isPersonalMacdPreparing() || !selectedPresetKey)
        co_return;
    const ui::Generation::Ticket mounted = m_mount.ticket();
    const ui::Generation::Ticket ticket = nextReply();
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
            applyPersonalMacdProfiles(reply);
        if (m_hooks.saved)
            m_hooks.saved();
    } catch (const std::exception &error) {
        if (ticket && m_hooks.saveRefused)
            m_hooks.saveRefused(std::current_exception());
        else if (ticket)
            reportFailure(error);
    }
}

void PersonalMacdProfileState::applyPersonalMacdProfiles(const json::Object &reply)
{
    if (isDisposed())
        return;
    presets.clear();
    if (const json::Value *list = json::find(reply, QStringLiteral("presets")); list && list->is_array()) {
        for (const json::Value &item : list->as_array())
            if (item.is_object())
                presets.append(item.as_object());
    }
    const auto text = [&reply](const char *key) { return json::textOf(json::find(reply, QString::fromLatin1(key))); };
    const std::optional<QString> wanted = text("selected_preset_key");
    std::optional<QString> current = text("pending_preset_key");
    if (!current)
        current = text("active_preset_key");

    const json::Object *chosen = wanted ? findMacdPresetByKey(*wanted) : nullptr;
    if (!chosen) {
        for (const json::Object &preset : presets) {
            const json::Value *isDefault = json::find(preset, QStringLiteral("is_default"));
            if (isDefault && isDefault->is_bool() && isDefault->as_bool()) {
                chosen = &preset;
                break;
            }
        }
    }
    if (!chosen && !presets.isEmpty())
        chosen = &presets.first();

    const json::Value *profiles = chosen ? json::find(*chosen, QStringLiteral("profiles")) : nullptr;
    if (!profiles)
        profiles = json::find(reply, QStringLiteral("profiles"));
    fillMacdPeriodFields(profiles);

    selectedPresetKey = chosen ? json::textOf(json::find(*chosen, QStringLiteral("preset_key"))) : std::nullopt;
    currentPresetKey = current;
    status = text("status").value_or(QStringLiteral("PENDING"));
    const json::Value *progress = json::find(reply, QStringLiteral("progress_pct"));
    progressPct = progress ? json::parseDoubleLoose(progress) : 0.0;
    const json::Value *retention = json::find(reply, QStringLiteral("retention_days"));
    retentionDays = retention && !retention->is_null() ? int(json::parseIntLoose(retention)) : kDefaultRetentionDays;
    const json::Value *warmup = json::find(reply, QStringLiteral("warmup_bars"));
    warmupBars = warmup && !warmup->is_null() ? int(json::parseIntLoose(warmup)) : kDefaultWarmupBars;
    errorCode = text("error_code");
    notifyListeners();
    schedulePersonalMacdPoll();
}

void PersonalMacdProfileState::fillMacdPeriodFields(const json::Value *profiles)
{
    profilesByRole.clear();
    for (const QString &role : roles()) {
        RolePeriods periods;
        for (const QString &key : periodKeys())
            periods.insert(key, QString());
        m_periodFields.insert(role, periods);
    }
    if (!profiles || !profiles->is_array())
        return;
    for (const json::Value &item : profiles->as_array()) {
        if (!item.is_object())
            continue;
        const json::Object &profile = item.as_object();
        const QString role = json::textOf(json::find(profile, QStringLiteral("role"))).value_or(QString());
        if (!roles().contains(role))
            continue;
        profilesByRole.insert(role, profile);
        RolePeriods &periods = m_periodFields[role];
        for (const QString &key : periodKeys())
            periods[key] = json::textOf(json::find(profile, key)).value_or(QString());
    }
}

const json::Object *PersonalMacdProfileState::findMacdPresetByKey(const QString &key) const
{
    for (const json::Object &preset : presets)
        if (json::textOf(json::find(preset, QStringLiteral("preset_key"))) == key)
            return &preset;
    return nullptr;
}

void PersonalMacdProfileState::selectMacdPreset(const std::optional<QString> &key)
{
    if (!key || isPersonalMacdPreparing() || isDisposed())
        return;
    const json::Object *preset = findMacdPresetByKey(*key);
    if (!preset)
        return;
    fillMacdPeriodFields(json::find(*preset, QStringLiteral("profiles")));
    selectedPresetKey = key;
    notifyListeners();
}

} // namespace sig
