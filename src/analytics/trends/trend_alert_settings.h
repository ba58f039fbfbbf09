#pragma once
// Trend Tracker's lifecycle alerts: the dialog that chooses the stages that notify this account
// (with a per-coin cooldown) and saves them with PUT /dashboard/trend-tracker/alert-settings, and
// leads to the alert history. Its working values come from the reply's alert settings when it
// opens and belong to that opening. A save merges the reply's keys into the tracker's held reply
// (the bell follows at once, nothing is reloaded) and says so on the application's messenger,
// also when the dialog was dismissed meanwhile; a failure leaves the dialog open and editable.
//
// A cooldown that is not offered opens as 15 minutes. When 15 is not offered either, the drop-down
// shows "15 minutes" as its face with no item checked, so what Save sends is what it reads.
#include "analytics/trends/trend_tracker_api.h"
#include "analytics/trends/trend_tracker_types.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QPushButton;
class QScrollArea;

namespace l10n { class AppLocalizations; }
namespace ui { class BusyRing; class CompactDropdown; }

namespace analytics {

class TrendFilterChip;
class TrendTrackerState;

inline constexpr int kTrendAlertFallbackCooldown = 15;
inline constexpr int kTrendAlertSnackMs = 4000;

// The working values of one opening.
struct TrendAlertDraft {
    QByteArray opened;  // the settings as the reply held them
    bool enabled = false;
    QSet<QString> selected;
    QStringList choices;
    QList<int> cooldownChoices;
    int cooldown = kTrendAlertFallbackCooldown;
    bool saving = false;
};
TrendAlertDraft trendAlertDraft(const TrendAlertSettings &settings);
// The chosen codes in the order of the choices; a chosen code not offered is left out.
QStringList trendAlertLifecyclesToSend(const TrendAlertDraft &draft);
// Not while saving, nor while alerts are on and nothing is chosen.
bool trendAlertCanSave(const TrendAlertDraft &draft);

class LifecycleAlertsView : public QWidget {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "trend-tracker-alerts-dialog";
    static constexpr char kTitle[] = "trend-tracker-alerts-title";
    static constexpr char kEnable[] = "trend-tracker-alert-enabled";
    static constexpr char kChipKey[] = "trend-tracker-alert-lifecycle:";
    static constexpr char kCooldown[] = "trend-tracker-alert-cooldown";
    static constexpr char kHistory[] = "trend-tracker-alert-history";
    static constexpr char kCancel[] = "trend-tracker-alert-cancel";
    static constexpr char kSave[] = "trend-tracker-alert-save";
    static constexpr char kSaveRing[] = "trend-tracker-alert-save-ring";
    // A refused save, above the actions until the next one.
    static constexpr char kRefusal[] = "trend-tracker-alert-refusal";

    LifecycleAlertsView(TrendTrackerState &state, const TrendAlertSettings &settings, QWidget *parent = nullptr);

    const TrendAlertDraft &draft() const { return m_draft; }
    void setEnabledChoice(bool on);
    void toggleLifecycle(const QString &code);
    void chooseCooldown(int minutes);
    void save();
    QSize sizeHint() const override;
    // 460 px wide and as tall as the whole column.
    QSize preferredSize() const;

private:
    void setSaving(bool saving);
    void showRefusal(const QString &text);
    void refreshControls();
    static QCoro::Task<void> runSave(QPointer<LifecycleAlertsView> view, QPointer<TrendTrackerState> state,
                                     api::ApiClient *client, TrendAlertDraft draft, QString savedText, QString failedText);

    TrendTrackerState &m_state;
    TrendAlertDraft m_draft;
    QCheckBox *m_enable = nullptr;
    QList<TrendFilterChip *> m_chips;
    ui::CompactDropdown *m_cooldown = nullptr;
    QPushButton *m_history = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    ui::BusyRing *m_ring = nullptr;
    QLabel *m_refusal = nullptr;
    QScrollArea *m_scroll = nullptr;
};

// Opens the dialog over the window of `context` when the tracker holds a reply; completes when it
// closes.
QCoro::Task<void> showLifecycleAlertSettings(TrendTrackerState &state, QWidget *context);

} // namespace analytics
