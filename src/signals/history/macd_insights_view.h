#pragma once
// The MACD profile insights above the MACD Profiles chart: four wrapping chips (signal strength,
// stability, momentum, agreement with its propagation) with their tooltips, and the Direction
// details dialog the agreement chip opens. The bias, role and propagation words and the bias
// colours and icons are shared with the charts.
#include "signals/history/macd_profile_insights.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QFrame;

namespace l10n { class AppLocalizations; }
namespace ui { class InfoChip; }

namespace sig {

QString macdBiasLabel(const l10n::AppLocalizations &l, MacdDirectionBias bias);
QColor macdBiasColor(MacdDirectionBias bias);
QString macdBiasIcon(MacdDirectionBias bias);
// A role trimmed and lower-cased: early, setup, confirm, trend in the language; any other as it came.
QString macdRoleLabel(const l10n::AppLocalizations &l, const QString &role);
QString macdPropagationLabel(const l10n::AppLocalizations &l, MacdPropagationStatus status);
// 70 and more: the rising colour; 45 to 69: caution; below: neutral.
QColor macdScoreColor(int score);

// The texts of the four chips and their tooltips.
struct MacdInsightTexts {
    QString strength;
    QString strengthTooltip;
    QString stability;
    QString momentum;
    QString agreement;
    QString agreementTooltip;
};
MacdInsightTexts macdInsightTexts(const l10n::AppLocalizations &l, const MacdInsights &insights);

class MacdInsightsView : public QWidget {
    Q_OBJECT
public:
    static constexpr char kView[] = "signal-history-insights";
    static constexpr char kStrength[] = "macd-insight-strength";
    static constexpr char kStability[] = "macd-insight-stability";
    static constexpr char kMomentum[] = "macd-insight-momentum";
    static constexpr char kAgreement[] = "macd-insight-agreement";
    static constexpr char kDialog[] = "macd-direction-details-dialog";
    static constexpr char kDialogClose[] = "macd-direction-details-close";

    explicit MacdInsightsView(QWidget *parent = nullptr);

    // Nothing (and no room) without insights.
    void setInsights(std::optional<MacdInsights> insights);
    const std::optional<MacdInsights> &insights() const { return m_insights; }
    ui::InfoChip *chip(const char *key) const;
    void openDirectionDetails();

private:
    void refresh();

    std::optional<MacdInsights> m_insights;
    ui::InfoChip *m_strength;
    ui::InfoChip *m_stability;
    ui::InfoChip *m_momentum;
    ui::InfoChip *m_agreement;
};

// A 1 px divider line of the widget.
QFrame *historyDivider();

// The dialog's content (title "Direction details", one Close action).
QWidget *buildDirectionDetails(const l10n::AppLocalizations &l, const MacdInsights &insights, QWidget *parent = nullptr);

} // namespace sig
