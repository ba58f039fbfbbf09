/*
 * Holds one working copy of the SMC settings document in m_settings and replaces it whole on each
 * edit. An edit changes a JSON copy, which is read back through readSmcSettingsReply so that the
 * typed fields follow the raw members, and then the listeners are told. Edits do nothing until
 * load() has filled the copy. Both coroutines, load() and save(), check after each await that the
 * object still exists and is still shown, since the dialog may go away while a request runs.
 * m_shown turns false once, in close(), and from then on late replies are dropped.
 */
#include "signals/smc/smc_settings_state.h"

#include "api/form_refusal.h"
#include "l10n/catalogue.h"
#include "signals/signals_api.h"
#include "ui/async.h"

#include <QPointer>

namespace sig {

namespace {

QByteArray smcKeyBytes(const QString &key) { return key.toUtf8(); }

// The view does not own its characters, so the byte array must outlive every use of it.
boost::json::string_view smcKeyView(const QByteArray &bytes) { return {bytes.constData(), size_t(bytes.size())}; }

void smcPut(json::Object &object, const QString &key, json::Value value)
{
    const QByteArray bytes = smcKeyBytes(key);
    object[smcKeyView(bytes)] = std::move(value);
}

} // namespace

QString smcEventLabel(const l10n::AppLocalizations &l, const QString &code)
{
    if (code == QLatin1String("SETUP"))
        return l.smcEventSetup();
    if (code == QLatin1String("FILLED"))
        return l.smcEventFilled();
    if (code == QLatin1String("TP"))
        return l.smcEventTp();
    if (code == QLatin1String("SL"))
        return l.smcEventSl();
    if (code == QLatin1String("TIME_LIMIT"))
        return l.smcEventTimeLimit();
    return l.smcEventExpired();
}

const QStringList &smcRuleKeys()
{
    static const QStringList keys{QStringLiteral("timeframe"),    QStringLiteral("ema_timeframe"),
                                  QStringLiteral("swing_bars"),   QStringLiteral("sweep_lookback"),
                                  QStringLiteral("require_sweep"), QStringLiteral("require_zone"),
                                  QStringLiteral("ema_filter"),   QStringLiteral("min_stop_pct"),
                                  QStringLiteral("target_r")};
    return keys;
}

const QStringList &smcSavedKeys()
{
    // 1 + 9 + 2 = 12 keys. With timeframe_settings among them, the values remembered per timeframe
    // are sent along with the current rule.
    static const QStringList keys = [] {
        QStringList all{QStringLiteral("enabled")};
        all << smcRuleKeys() << QStringLiteral("events") << QStringLiteral("timeframe_settings");
        return all;
    }();
    return keys;
}

const std::vector<double> &smcSwingBarChoices()
{
    static const std::vector<double> choices{2, 3, 4, 5, 6, 7, 8};
    return choices;
}
const std::vector<double> &smcSweepLookbackChoices()
{
    static const std::vector<double> choices{3, 5, 7, 10, 14, 15, 20};
    return choices;
}
const std::vector<double> &smcMinStopChoices()
{
    static const std::vector<double> choices{0.3, 0.4, 0.5, 0.75, 0.8, 1.0, 1.2, 1.5, 2.0, 3.0};
    return choices;
}
const std::vector<double> &smcTargetRChoices()
{
    static const std::vector<double> choices{1.5, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0};
    return choices;
}

bool smcValuesEqual(const json::Value *a, const json::Value *b)
{
    const bool aNull = !a || a->is_null();
    const bool bNull = !b || b->is_null();
    if (aNull || bNull)
        return aNull && bNull;
    // Boost.JSON stores 5 and 5.0 as different kinds and its own comparison calls them unequal, so
    // numbers are compared as doubles.
    if (a->is_number() && b->is_number())
        return a->to_number<double>() == b->to_number<double>();
    return *a == *b;
}

SmcSettingsDialogState::SmcSettingsDialogState(SignalsApi &api, TimezoneSource timezone, QObject *parent)
    : ui::Notifier(parent), m_api(api), m_timezone(std::move(timezone))
{
}

QCoro::Task<void> SmcSettingsDialogState::load()
{
    if (m_api.bearerToken().isEmpty())
        co_return;
    const QString zone = m_timezone ? m_timezone() : QString();
    QPointer<SmcSettingsDialogState> self(this);
    json::Object reply;
    try {
        reply = co_await m_api.fetchSmcSettings(zone);
    } catch (...) {
        // m_settings stays empty here, so setting m_error is what ends loading().
        if (self && m_shown) {
            m_error = l10n::catalogueOf(this).smcSettingsLoadFailed();
            notifyListeners();
        }
        co_return;
    }
    if (!self || !m_shown)
        co_return;
    json::Object history;
    try {
        history = co_await m_api.fetchSmcAlertHistory(zone);
    } catch (...) {
        // The history is secondary: its failure leaves an empty list and the settings still open.
        history = {};
    }
    if (!self || !m_shown)
        co_return;
    // Nothing is stored until both requests have ended, so listeners never see the settings
    // without their history.
    SmcSettings settings = readSmcSettingsReply(std::move(reply));
    m_alertsOnAtLoad = settings.enabled;
    m_history = readSmcAlertHistoryReply(history);
    m_settings = std::move(settings);
    notifyListeners();
}

// Writes one value into the given copy. A change of timeframe also files the nine current rule
// values under the old timeframe and brings in those of the new one: first what was remembered for
// it, else its profile's settings, else the current values stay.
void SmcSettingsDialogState::setInCopy(SmcSettings &settings, const QString &key, json::Value value)
{
    json::Object &copy = settings.members;
    const QString timeframeKey = QStringLiteral("timeframe");
    if (key == timeframeKey) {
        const json::Value *current = json::find(copy, timeframeKey);
        if (!current || !(*current == value)) {
            json::Object remembered;
            if (const json::Object *old = json::object(json::find(copy, QStringLiteral("timeframe_settings"))))
                remembered = *old;
            json::Object values;
            for (const QString &rule : smcRuleKeys()) {
                const json::Value *v = json::find(copy, rule);
                // A rule value that is missing is remembered as null, so each entry holds all nine
                // keys and a later restore overwrites all nine.
                smcPut(values, rule, v ? *v : json::Value(nullptr));
            }
            const QString oldTimeframe = current ? json::string(current).value_or(QString()) : QString();
            smcPut(remembered, oldTimeframe, json::Value(std::move(values)));
            // Copied, not moved: restore may point into remembered below.
            smcPut(copy, QStringLiteral("timeframe_settings"), json::Value(remembered));
            const QString newTimeframe = json::string(&value).value_or(QString());
            const json::Object *restore = json::object(json::find(remembered, newTimeframe));
            // Declared outside the branch so that restore stays valid after it.
            json::Object profileSettings;
            if (!restore) {
                if (const SmcTimeframeProfile *profile = settings.profile(newTimeframe); profile && profile->settings) {
                    profileSettings = *profile->settings;
                    restore = &profileSettings;
                }
            }
            if (restore) {
                const json::Object source = *restore;
                for (const auto &entry : source)
                    copy[entry.key()] = entry.value();
            }
            // The revision is part of the drop-downs' frame keys, so a new number gives them new
            // keys after several values changed at once.
            ++m_revision;
        }
    }
    // Must be read before value is moved from on the next line.
    const bool oneHour = key == timeframeKey && value.is_string() && value.get_string() == "1h";
    // Written after the restore, so the chosen timeframe wins over any the restored values carry.
    smcPut(copy, key, std::move(value));
    // Comes last on purpose: choosing 1h sets ema_timeframe to 4h even when 1d, say, was
    // remembered for 1h.
    if (oneHour)
        smcPut(copy, QStringLiteral("ema_timeframe"), json::str(QStringLiteral("4h")));
}

void SmcSettingsDialogState::setSmcSetting(const QString &key, json::Value value)
{
    if (!m_settings)
        return;
    SmcSettings copy = *m_settings;
    setInCopy(copy, key, std::move(value));
    m_settings = readSmcSettingsReply(std::move(copy.members));
    // A refusal shown under this setting goes with its edit.
    if (!m_refusedField.isEmpty() && key == m_refusedField) {
        m_refusedField.clear();
        m_refusalReason.clear();
        m_error.reset();
    }
    notifyListeners();
}

void SmcSettingsDialogState::toggleSmcEvent(const QString &code, bool selected)
{
    if (!m_settings)
        return;
    const QStringList current = listSetting(QStringLiteral("events"));
    json::Array events;
    // Walking the choices sets the order and drops codes that are not offered. With choices SETUP,
    // FILLED, TP and a current list of TP, SETUP, switching FILLED on gives SETUP, FILLED, TP.
    for (const QString &choice : listSetting(QStringLiteral("event_choices"))) {
        const bool keep = choice == code ? selected : current.contains(choice);
        if (keep)
            events.push_back(json::str(choice));
    }
    setSmcSetting(QStringLiteral("events"), json::Value(std::move(events)));
}

void SmcSettingsDialogState::applyTestedSmcSettings()
{
    if (!m_settings)
        return;
    if (!m_settings->testedSettings)
        return;
    // A copy is needed because setSmcSetting replaces m_settings, and testedTimeframe points into
    // this object.
    const json::Object testedCopy = *m_settings->testedSettings;
    const json::Value *testedTimeframe = json::find(testedCopy, QStringLiteral("timeframe"));
    const json::Value *current = m_settings->value(QStringLiteral("timeframe"));
    // Goes through the normal edit so that the user's own values are remembered under the old
    // timeframe before the tested ones cover them. Listeners are notified here and again at the
    // end.
    if (testedTimeframe && !(current && *current == *testedTimeframe))
        setSmcSetting(QStringLiteral("timeframe"), *testedTimeframe);
    // Taken after the switch, to include the updated memory. The tested values then override
    // whatever the switch restored, ema_timeframe included.
    json::Object copy = m_settings->members;
    for (const auto &entry : testedCopy)
        copy[entry.key()] = entry.value();
    ++m_revision;
    m_settings = readSmcSettingsReply(std::move(copy));
    notifyListeners();
}

QCoro::Task<void> SmcSettingsDialogState::save()
{
    // The m_saving check keeps a second call from sending another request while one runs.
    if (!m_settings || m_saving || m_api.bearerToken().isEmpty())
        co_return;
    m_saving = true;
    m_error.reset();
    m_refusedField.clear();
    m_refusalReason.clear();
    notifyListeners();
    QPointer<SmcSettingsDialogState> self(this);
    std::exception_ptr failure;
    try {
        co_await m_api.putSmcSettings(m_settings->body(smcSavedKeys()));
    } catch (...) {
        failure = std::current_exception();
    }
    // Kept outside the handler so that success and failure share the same check.
    if (!self || !m_shown)
        co_return;
    if (!failure) {
        // m_saving stays true after a success, so no further save can start while the dialog
        // closes.
        close(true);
        co_return;
    }
    qDebug().noquote() << QStringLiteral("SMC settings save failed: ") + ui::failureText(failure);
    m_saving = false;
    m_error = l10n::catalogueOf(this).smcSettingsSaveFailed();
    const ui::FormRefusal refusal = api::formRefusal(this, failure);
    m_refusedField = refusal.field;
    m_refusalReason = refusal.text;
    notifyListeners();
}

void SmcSettingsDialogState::setView(const QString &view)
{
    if (m_view == view)
        return;
    m_view = view;
    notifyListeners();
}

void SmcSettingsDialogState::close(bool saved)
{
    if (!m_shown)
        return;
    // Cleared before the signal, so a slot that calls close() again returns at once and the first
    // result stands.
    m_shown = false;
    Q_EMIT closed(saved);
}

const SmcTimeframeProfile *SmcSettingsDialogState::smcTimeframeProfile(const QString &timeframe) const
{
    return m_settings ? m_settings->profile(timeframe) : nullptr;
}

bool SmcSettingsDialogState::usesTestedSmcSettings() const
{
    if (!m_settings || !m_settings->testedSettings)
        return false;
    // Only the keys the tested rule names are compared; other settings may differ. A tested
    // min_stop_pct of 1.0 matches a stored 1, and a tested null matches a missing key.
    for (const auto &entry : *m_settings->testedSettings) {
        const json::Value *mine = m_settings->members.if_contains(entry.key());
        if (!smcValuesEqual(mine, &entry.value()))
            return false;
    }
    return true;
}

bool SmcSettingsDialogState::customSmcSettingsAllowed() const
{
    // Counts as allowed until the settings have loaded.
    return !m_settings || m_settings->customSettingsAllowed;
}

QString SmcSettingsDialogState::timeframe() const
{
    return m_settings ? m_settings->timeframe : QString();
}

QStringList SmcSettingsDialogState::listSetting(const QString &key) const
{
    return m_settings ? m_settings->list(key) : QStringList();
}

} // namespace sig
