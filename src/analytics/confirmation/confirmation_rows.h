#pragma once
// One reading of the market confirmation reply as a card: the direction badge, the pair and
// timeframe with the chart button and the status chip, the direction and score line, the score
// bar and the count chips; opened, the "Evidence details" panel. Also the vocabulary of the
// readings (direction and status texts and colours) and the panel's value texts.
#include "analytics/confirmation/confirmation_types.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QSpacerItem;

namespace l10n { class AppLocalizations; }
namespace ui { class InfoChip; }

namespace analytics {

inline constexpr char kConfirmationTitleKeyPrefix[] = "market-confirmation-title:";
inline constexpr char kConfirmationEvidenceKey[] = "market-confirmation-evidence";
inline constexpr char kConfirmationFailedRowKey[] = "market-confirmation-row-failed";
inline constexpr int kConfirmationChartIconSize = 16;
inline constexpr int kConfirmationLabelWidth = 145;

// "BULLISH" the rising colour, "BEARISH" the falling colour, anything else the caution colour.
QColor directionColor(const QString &code);
QString confirmationDirectionText(const l10n::AppLocalizations &l, const QString &code);
QString confirmationStatusText(const l10n::AppLocalizations &l, const QString &code);
QColor confirmationStatusColor(const QString &code);
// The direction's arrow (a Material icon name).
QString confirmationDirectionIcon(const QString &code);

QString breakoutStatusText(const l10n::AppLocalizations &l, const sig::SignalValue &value);
QString participationDirectionText(const l10n::AppLocalizations &l, const sig::SignalValue &value);
QString participationActionText(const l10n::AppLocalizations &l, const sig::SignalValue &value);
QString tdContextText(const l10n::AppLocalizations &l, const sig::SignalValue &value);
QString riskContextText(const l10n::AppLocalizations &l, const sig::SignalValue &value);
QString macdAgreementText(const l10n::AppLocalizations &l, const sig::SignalValue &value);
QString profileDirectionText(const l10n::AppLocalizations &l, const std::optional<QString> &code);
QString evidenceSourceLabel(const l10n::AppLocalizations &l, const sig::SignalValue &value);
// Throws when `evidence` is present but not a list.
QString profileAgreementText(const l10n::AppLocalizations &l, const ConfirmationRow &row);

// The label-and-value rows of the panel, in order (the Risk context only when present and not null).
struct EvidenceRow {
    QString label;
    QString value;
};
std::vector<EvidenceRow> evidenceRows(const l10n::AppLocalizations &l, const ConfirmationRow &row);

struct ConfirmationCardActions {
    std::function<void(const QString &identity, bool expanded)> onExpandedChanged;
    std::function<QWidget *(const QString &symbol, const std::optional<QString> &timeframe, int size)> makeChartButton;
};

// The card of one reading; throws when the reading cannot be drawn.
class ConfirmationRowCard : public QWidget {
    Q_OBJECT
public:
    ConfirmationRowCard(const ConfirmationRow &row, bool expanded, ConfirmationCardActions actions, QWidget *parent = nullptr);

    const QString &identity() const { return m_identity; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // Null until the card first opens.
    QWidget *evidencePanel() const { return m_evidence; }
    // The chips under the score bar, in order.
    QList<ui::InfoChip *> chips() const { return m_chips; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_identity;
    ConfirmationRow m_row;
    bool m_expanded = false;
    QColor m_accent;
    ConfirmationCardActions m_actions;
    QWidget *m_evidence = nullptr;
    // The direction badge and the chevron are painted by the card in the room the layout keeps.
    QSpacerItem *m_badgeRoom = nullptr;
    QSpacerItem *m_chevronRoom = nullptr;
    QPixmap m_badgeIcon;
    QPixmap m_chevronIcon;
    QList<ui::InfoChip *> m_chips;
};

// The small emphasised chip of a status, in its colour.
ui::InfoChip *buildConfirmationStatusChip(const l10n::AppLocalizations &l, const QString &status);

// The panel of an opened card; throws when the reading cannot be drawn.
QWidget *buildEvidenceDetails(const l10n::AppLocalizations &l, const ConfirmationRow &row, QWidget *context);
// The card of a row, or the failed-row card (logged) when it cannot be built. Made in `parent`
// when given (a card moved into its list afterwards is styled twice).
QWidget *buildConfirmationRowSafely(const ConfirmationRow &row, bool expanded, ConfirmationCardActions actions,
                                    QWidget *parent = nullptr);
// The card shown in place of a row that failed to build.
QWidget *buildFailedConfirmationRow(const l10n::AppLocalizations &l, const ConfirmationRow &row);

} // namespace analytics
