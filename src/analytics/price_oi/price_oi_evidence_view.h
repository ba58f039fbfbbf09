#pragma once
// The Overview's evidence panels below the insight header: OI Anomaly, Signal Persistence,
// Multi-timeframe Alignment, MACD Confluence, Scanner Confluence and Confidence Breakdown, built
// from the reply's `insights` maps. The first five stand two to a row from 720 px of width, one
// below; the breakdown always spans the width. Stateless: rebuilt with the view.
#include "analytics/price_oi/price_oi_types.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace l10n { class AppLocalizations; }

namespace analytics {

inline constexpr int kPriceOiPanelsTwoFrom = 720;
inline constexpr int kPriceOiPanelGap = 12;
inline constexpr int kPriceOiPanelIcon = 18;
inline constexpr int kPriceOiPanelRowsTop = 8;
inline constexpr int kPriceOiPanelRowGap = 8;
inline constexpr int kPriceOiBreakdownDivider = 12;
inline constexpr int kPriceOiChipRowGap = 6;
inline constexpr double kPriceOiPanelBorder = 0.55;
inline constexpr QRgb kPriceOiAnomalyHighFallback = 0xFFFF5722;
inline constexpr QRgb kPriceOiCautionFallback = 0xFFFFC107;

// One row of a panel: an evidence row (label and value) or a breakdown row (label and score),
// or the breakdown's divider.
struct EvidenceRowModel {
    enum class Kind { Evidence, Breakdown, Divider };
    Kind kind = Kind::Evidence;
    QString label;
    QString value;
    // The label's colour; none: the ordinary text colour (also for the neutral role colour).
    std::optional<QColor> labelColor;
    // Breakdown rows: the score's colour and whether the label is bold.
    QColor valueColor;
    bool bold = false;
};

struct EvidenceChipModel {
    QString text;
    QColor color;
};

struct EvidencePanelModel {
    QString key;  // "price-oi-evidence-" + the panel's object name
    QString title;
    QString icon;
    QColor color;
    QList<EvidenceRowModel> rows;
    QList<EvidenceChipModel> chips;  // the timeframe chips of the alignment panel
    bool fullWidth = false;
};

// "2.50× baseline; Z 3.10" when both figures are given, else "Samples: N".
QString formatOiAnomalyDetail(const l10n::AppLocalizations &l, const PriceOiEvidence &evidence);
// "5m: Bullish" in the bias colour; an entry without `timeframe` reads "-" before the colon.
EvidenceChipModel timeframeBiasChip(const l10n::AppLocalizations &l, const PriceOiTimeframeBias &entry);
// The labels and colours of the codes (priceOiCode).
QString oiAnomalyLevelLabel(const l10n::AppLocalizations &l, const QString &level);
QColor oiAnomalyLevelColor(const QString &level);
QString confluenceStatusLabel(const l10n::AppLocalizations &l, const QString &status);
QColor confluenceStatusColor(const QString &status);
QString alignmentStatusLabel(const l10n::AppLocalizations &l, const QString &status);

// The six panels of the reply's insights with the latest record's composite bias (a code).
// `labelKeyText` gives the column label of a data key ("kdj_tag").
QList<EvidencePanelModel> buildEvidencePanels(const l10n::AppLocalizations &l, const PriceOiEvidence &evidence,
                                              const QString &compositeBias, const QColor &mutedColor,
                                              const std::function<QString(const QString &)> &labelKeyText);
// Panels 1 to 5 per row for the width available.
int evidencePanelColumns(int width);

class EvidencePanel : public QWidget {
    Q_OBJECT
public:
    EvidencePanel(const EvidencePanelModel &model, QWidget *parent = nullptr);
    const EvidencePanelModel &model() const { return m_model; }
    bool fullWidth() const { return m_model.fullWidth; }
    // The colours the row labels are drawn in, in row order (dividers skipped).
    QList<QColor> shownLabelColors() const { return m_labelColors; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EvidencePanelModel m_model;
    QList<QColor> m_labelColors;
};

// The wrapping flow of the six panels.
class PriceOiEvidenceSections : public QWidget {
    Q_OBJECT
public:
    static constexpr char kKey[] = "price-oi-evidence";
    PriceOiEvidenceSections(const PriceOiEvidence &evidence, const QString &compositeBias, QWidget *parent = nullptr);
    QList<EvidencePanel *> panels() const { return m_panels; }
    int columns() const { return m_columns; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, heightForWidth(width())); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool apply) const;
    QList<EvidencePanel *> m_panels;
    mutable int m_columns = 1;
};

} // namespace analytics
