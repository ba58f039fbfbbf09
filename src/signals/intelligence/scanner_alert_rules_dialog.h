#pragma once
// The Scanner Intelligence alert rules dialog and its add form. The rules dialog lists the rules
// the backend holds, in the order received ("No alert rules yet." without any); a row's delete
// button deletes at once and the list is fetched again. "Add rule" opens the form over it; after a
// save the list is fetched again. The form offers the coins and timeframes of the page's last
// reply and is not shown without an offered coin. Every failure is printed with
// "Scanner Intelligence alert rules failed: " and shown in a snack bar; a failed save keeps the
// form and its values, a failed delete or fetch keeps the list.
#include "signals/intelligence/scanner_alert_rules.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace l10n { class AppLocalizations; }

namespace sig {

class SignalsApi;

inline constexpr int kScannerAlertRulesWidth = 560;
inline constexpr int kScannerAlertRuleFailedMs = 4000;

// The label of a condition code; the code itself for an unknown one, "" for none.
QString scannerAlertConditionLabel(const l10n::AppLocalizations &l, const QString &code);
// "<symbol> <timeframe or Any eligible timeframe> · <condition>".
QString scannerAlertRuleTitle(const l10n::AppLocalizations &l, const ScannerAlertRule &rule);
// "<direction or Any direction> · Minimum confidence ≥ <as sent> · Cooldown <as sent>m".
QString scannerAlertRuleSubtitle(const l10n::AppLocalizations &l, const ScannerAlertRule &rule);

// What the form is offered when it opens: the reply's available symbols and timeframes, and the
// page's coin and timeframe.
struct ScannerAlertRuleOffer {
    QStringList symbols;
    QStringList timeframes;
    std::optional<QString> symbol;
    std::optional<QString> timeframe;
};

struct ScannerAlertRulesSetup {
    SignalsApi *api = nullptr;
    std::function<bool()> signedIn;
    std::function<QString()> timezone;
    std::function<ScannerAlertRuleOffer()> offer;
    // Where failures are shown: the snack bars of this widget's window (the page's; a dialog's own
    // window has none).
    QPointer<QWidget> snackContext;
};

class ScannerAlertRulesView : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "scanner-rules-dialog";
    static constexpr char kTitle[] = "scanner-rules-title";
    static constexpr char kEmpty[] = "scanner-rules-empty";
    static constexpr char kAdd[] = "scanner-rules-add";
    static constexpr char kClose[] = "scanner-rules-close";
    static QString rowKey(int index);     // "scanner-rules-row:<index>"
    static QString deleteKey(int index);  // "scanner-rules-delete:<index>"

    explicit ScannerAlertRulesView(QList<ScannerAlertRule> rules, QWidget *parent = nullptr);

    const QList<ScannerAlertRule> &rules() const { return m_rules; }
    void setRules(QList<ScannerAlertRule> rules);
    // While a delete or a fetch runs, the buttons that start another one are disabled.
    void setBusy(bool busy);
    bool busy() const { return m_busy; }

Q_SIGNALS:
    void addRequested();
    void deleteRequested(qint64 id);

protected:
    void retranslate() override;
    void restyle() override;

private:
    void rebuildRows();

    QList<ScannerAlertRule> m_rules;
    bool m_busy = false;
    QLabel *m_title = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_list = nullptr;
    QWidget *m_scroll = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_close = nullptr;
};

class ScannerAlertRuleForm : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "scanner-rule-form";
    static constexpr char kTitle[] = "scanner-rule-title";
    static constexpr char kSymbol[] = "scanner-rule-symbol";
    static constexpr char kTimeframe[] = "scanner-rule-timeframe";
    static constexpr char kCondition[] = "scanner-rule-condition";
    static constexpr char kDirection[] = "scanner-rule-direction";
    static constexpr char kConfidence[] = "scanner-rule-confidence";
    static constexpr char kConfidenceText[] = "scanner-rule-confidence-text";
    static constexpr char kCooldown[] = "scanner-rule-cooldown";
    static constexpr char kCooldownText[] = "scanner-rule-cooldown-text";
    static constexpr char kSave[] = "scanner-rule-save";
    static constexpr char kCancel[] = "scanner-rule-cancel";
    static constexpr char kRefusal[] = "scanner-rule-refusal";

    ScannerAlertRuleForm(ScannerAlertRuleDraft initial, QStringList symbols, QStringList timeframes, QWidget *parent = nullptr);

    const ScannerAlertRuleDraft &draft() const { return m_draft; }
    // While the save runs, Save is disabled (a second press would add the rule twice).
    void setSaving(bool saving);
    bool saving() const { return m_saving; }
    // A refused save: shown in the form (which stays open with its choices) until the next save.
    void showRefusal(const QString &text);
    QString refusal() const;

Q_SIGNALS:
    void saveRequested();
    void cancelRequested();

protected:
    void retranslate() override;

private:
    void refreshValues();

    ScannerAlertRuleDraft m_draft;
    QStringList m_symbols;
    QStringList m_timeframes;
    bool m_saving = false;
    QLabel *m_title = nullptr;
    QLabel *m_refusal = nullptr;
    QLabel *m_symbolLabel = nullptr;
    QLabel *m_timeframeLabel = nullptr;
    QLabel *m_conditionLabel = nullptr;
    QLabel *m_directionLabel = nullptr;
    QComboBox *m_symbol = nullptr;
    QComboBox *m_timeframe = nullptr;
    QComboBox *m_condition = nullptr;
    QComboBox *m_direction = nullptr;
    QLabel *m_confidenceText = nullptr;
    QSlider *m_confidence = nullptr;
    QLabel *m_cooldownText = nullptr;
    QSlider *m_cooldown = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
};

// The menu's "alerts": without a token nothing happens; otherwise the rules are fetched and the
// dialog shown over the window of `context` until it is closed.
QCoro::Task<void> openScannerAlertRules(QWidget *context, ScannerAlertRulesSetup setup);
// The add form over the window of `context`: true after a save, false from Cancel, any other
// dismissal, or when no coin is offered (nothing is shown then).
QCoro::Task<bool> openAddScannerAlertRule(QWidget *context, ScannerAlertRulesSetup setup);

} // namespace sig
