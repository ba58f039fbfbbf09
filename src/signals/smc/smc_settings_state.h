#pragma once
// The SMC alert rule dialog's working state: the server's settings document and the last week's
// alerts, every edit (each builds a new working copy), the per-timeframe memory of the rule
// values, the comparison with the backtested rule and saving.
#include "signals/smc/smc_settings_types.h"
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace l10n { class AppLocalizations; }

namespace sig {

class SignalsApi;

// The chip label of an alert event code; an unknown code reads as the expiry.
QString smcEventLabel(const l10n::AppLocalizations &l, const QString &code);

// The nine values of the rule, in the order they are remembered per timeframe.
const QStringList &smcRuleKeys();
// The twelve keys a save sends, in order.
const QStringList &smcSavedKeys();

// The built-in choices of the numeric controls.
const std::vector<double> &smcSwingBarChoices();
const std::vector<double> &smcSweepLookbackChoices();
const std::vector<double> &smcMinStopChoices();
const std::vector<double> &smcTargetRChoices();

// Two values of the document are the same setting: numbers by value (5 = 5.0), anything else
// exactly ("5" is not 5); nothing equals only null.
bool smcValuesEqual(const json::Value *a, const json::Value *b);

class SmcSettingsDialogState : public ui::Notifier {
    Q_OBJECT
public:
    using TimezoneSource = std::function<QString()>;

    SmcSettingsDialogState(SignalsApi &api, TimezoneSource timezone, QObject *parent = nullptr);

    const std::optional<SmcSettings> &settings() const { return m_settings; }
    bool alertsOnAtLoad() const { return m_alertsOnAtLoad; }
    const std::vector<SmcAlertRow> &history() const { return m_history; }
    bool saving() const { return m_saving; }
    const QString &view() const { return m_view; }
    const std::optional<QString> &error() const { return m_error; }
    // A refused save: the body's key it names (empty: none) and its reason in the user's
    // language; both empty while there is none. A new save clears them, and so does an edit of
    // the key named (with error()).
    const QString &refusedField() const { return m_refusedField; }
    const QString &refusalReason() const { return m_refusalReason; }
    int revision() const { return m_revision; }
    bool isShown() const { return m_shown; }
    bool loading() const { return !m_settings && !m_error; }

    // Loads the document, then the alert history (a failed history reads as no alerts). Without
    // a token nothing is asked and the state stays loading; a failed load is final.
    QCoro::Task<void> load();
    // The one edit behind every drop-down and switch, the timeframe included.
    void setSmcSetting(const QString &key, json::Value value);
    // An event chip was switched; the list keeps the order of event_choices.
    void toggleSmcEvent(const QString &code, bool selected);
    // Takes the backtested rule over (switching to its timeframe first).
    void applyTestedSmcSettings();
    // Sends the twelve saved keys; closes with true on success, keeps the edits on failure (with
    // error() and the refusal).
    QCoro::Task<void> save();
    void setView(const QString &view);
    // The dialog went away (with its result); replies arriving later change nothing.
    void close(bool saved);

    // The timeframe_profiles entry of a timeframe, when it is an object.
    const SmcTimeframeProfile *smcTimeframeProfile(const QString &timeframe) const;
    bool usesTestedSmcSettings() const;
    bool customSmcSettingsAllowed() const;
    QString timeframe() const;
    QStringList listSetting(const QString &key) const;

Q_SIGNALS:
    void closed(bool saved);

private:
    void setInCopy(SmcSettings &copy, const QString &key, json::Value value);

    SignalsApi &m_api;
    TimezoneSource m_timezone;
    std::optional<SmcSettings> m_settings;
    bool m_alertsOnAtLoad = false;
    std::vector<SmcAlertRow> m_history;
    bool m_saving = false;
    QString m_view = QStringLiteral("settings");
    std::optional<QString> m_error;
    QString m_refusedField;
    QString m_refusalReason;
    int m_revision = 0;
    bool m_shown = true;
};

} // namespace sig
