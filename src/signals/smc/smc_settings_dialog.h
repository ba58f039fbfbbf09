#pragma once
// The SMC settings dialog: the "Settings" view (the guide, the backtest banner, the alert switch
// and the server check, the rule controls, the alerting events and the last week's alerts) and
// the "All coins" view (the recorded setups). The view shows SmcSettingsDialogState and calls its
// operations; it is rebuilt on every change of the state, keeping the focused control and the
// scroll position. Cancel and every other dismissal close it with false, a save with true. While
// a save runs Cancel is off and the dialog cannot be dismissed; a refused save keeps every edit
// and shows its reason under the setting it names, else on the line above the actions.
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;
class QLabel;
class QPushButton;

namespace api { class ApiClient; }
namespace ui { class SegmentedChoice; }

namespace sig {

class SignalsApi;
class SmcSettingsDialogState;
class SmcSetupListView;

// The owner's Open-in-chart button for a symbol and timeframe at an icon size.
using SmcChartButtonFactory =
    std::function<QWidget *(const QString &symbol, const std::optional<QString> &timeframe, int iconSize)>;

// What the dialog needs of its opener: the client bound to the session, the user's time-zone
// name, and (optionally) the Open-in-chart button of the setup cards.
struct SmcSettingsDialogServices {
    api::ApiClient *client = nullptr;
    std::function<QString()> timezone;
    SmcChartButtonFactory makeChartButton;
};

// The label of a numeric choice: whole numbers for the candle counts ("7"), at least one decimal
// with "%" for the minimum stop ("0.3%", "1.0%") and with "R" for the target ("2.0R", "2.25R").
QString smcChoiceLabel(const QString &key, double value);
// A backtest's average result: two decimals, "+" above zero.
QString smcAverageRText(double r);

// The banner's state against the backtest.
enum class SmcBannerState { Tested, Lost, NotTested };
SmcBannerState smcBannerState(const SmcSettingsDialogState &state);

class SmcSettingsDialogView : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "smc-settings-dialog";
    static constexpr char kView[] = "smc-settings-view";
    static constexpr char kViewSelector[] = "smc-view";
    static constexpr char kGuide[] = "smc-guide";
    static constexpr char kGuideToggle[] = "smc-guide-toggle";
    static constexpr char kBanner[] = "smc-tested-banner";
    static constexpr char kBannerTag[] = "smc-tested-banner-tag";
    static constexpr char kBannerBody[] = "smc-tested-banner-body";
    static constexpr char kUseTested[] = "smc-use-tested";
    static constexpr char kCheckStatus[] = "smc-check-status";
    static constexpr char kCheckStatusText[] = "smc-check-status-text";
    static constexpr char kSave[] = "smc-save";
    static constexpr char kCancel[] = "smc-cancel";
    static constexpr char kLoading[] = "smc-settings-loading";
    static constexpr char kError[] = "smc-settings-error";
    static constexpr char kSaveMessage[] = "smc-save-message";
    static constexpr char kFieldError[] = "smc-field-error";
    static constexpr char kHistory[] = "smc-history";
    static constexpr char kHistoryEmpty[] = "smc-history-empty";
    static constexpr char kAllCoins[] = "smc-all-coins-view";
    static constexpr int kSettingsWidth = 520;
    static constexpr int kAllCoinsWidth = 640;
    static constexpr int kGuideTermWidth = 112;
    static constexpr int kChipGap = 6;
    static constexpr int kHistoryRows = 20;

    static QString settingKey(const QString &key);                  // "smc-setting-<key>"
    static QString dropdownFrameKey(const QString &key, int revision);  // "smc-dropdown-<key>-<revision>"
    static QString eventKey(const QString &code);                   // "smc-event-<code>"
    static QString guideItemKey(const QString &englishTerm);        // "smc-guide-item:<term>"

    SmcSettingsDialogView(api::ApiClient &client, std::function<QString()> timezone,
                          SmcChartButtonFactory makeChartButton = {}, QWidget *parent = nullptr);
    ~SmcSettingsDialogView() override;

    SmcSettingsDialogState &state() const { return *m_state; }
    // Starts the load (once, when first shown).
    void startLoading();
    // The dialog went away by other means than Cancel or a save: nothing it asked for applies.
    void markDismissed();

protected:
    void retranslate() override;
    void restyle() override { rebuild(true); }

private:
    void applyFrameTexts();
    // `force` builds the all-coins list anew even while it is shown.
    void rebuild(bool force = false);
    QWidget *buildSettingsBody();
    QWidget *buildSettingsColumn();
    QWidget *buildGuide();
    QWidget *buildBanner();
    QWidget *buildCheckStatus();
    QWidget *buildDropdown(const QString &key, const QString &label);
    QWidget *buildSwitch(const QString &key, const QString &label, const QString &subtitle = QString());
    QWidget *buildEvents();
    QWidget *buildHistory();
    // The refusal's line under the setting `key` when the last save's refusal names it.
    void addFieldRefusal(QVBoxLayout *column, const QString &key);
    void showSaveState();
    int boxHeight() const;

    std::unique_ptr<SignalsApi> m_api;
    SmcSettingsDialogState *m_state;
    SmcChartButtonFactory m_makeChartButton;
    std::function<QString()> m_timezone;
    QVBoxLayout *m_column;
    QLabel *m_titleLabel;
    ui::SegmentedChoice *m_viewChoice;
    QVBoxLayout *m_bodyHost;
    QPointer<QWidget> m_body;
    QPointer<QScrollArea> m_scroll;
    QLabel *m_saveMessage;
    QPushButton *m_cancel;
    QPushButton *m_save;
    QString m_shownView;
    bool m_guideExpanded = false;
    bool m_started = false;
    bool m_dismissed = false;
    bool m_refusalUnderField = false;
    int m_scrollValue = 0;
};

// Shows the dialog over the window of `context`; true after a save, false from Cancel and from
// every other dismissal.
QCoro::Task<bool> showSmcSettingsDialog(QWidget *context, SmcSettingsDialogServices services);

} // namespace sig
