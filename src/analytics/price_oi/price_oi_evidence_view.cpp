/*
 * Turns one PriceOiEvidence record into six evidence panels and lays them out in one or two
 * columns. buildEvidencePanels maps the codes and numbers to plain models of texts, colours, rows
 * and chips, so the wording is settled before a panel widget exists. EvidencePanel then builds its
 * child widgets from one model, and PriceOiEvidenceSections owns the panels and positions them by
 * hand instead of through a layout. Its measuring and its placing run through the same place()
 * pass, so the height reported to the parent matches the geometry applied. Texts and colours are
 * resolved during construction, and nothing here refreshes them afterwards.
 */
#include "analytics/price_oi/price_oi_evidence_view.h"

#include "analytics/price_oi/price_oi_formats.h"
#include "analytics/price_oi/price_oi_types.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "signal_vocabulary/label_formatters.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/rounded_box.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/painted_text.h"
#include "widget_kit/column_labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace analytics {

namespace price_oi_evidence_parts {

// Besides being the colour for unrecognised codes, this is the value EvidencePanel compares row
// labels against, so both uses must keep getting it from here.
QColor evidenceNeutral() { return settings::chartRoleColor(settings::ChartColor::Neutral, QColor::fromRgba(kPriceOiNeutralGrey)); }
// The fallback comes from the caller because a HIGH anomaly uses a different one from the WATCH
// and NOISY states.
QColor evidenceWarning(QRgb fallback) { return settings::chartRoleColor(settings::ChartColor::Warning, QColor::fromRgba(fallback)); }

QString evidenceInt(qint64 value)
{
    return QString::number(value);
}

QString evidenceDirection(const l10n::AppLocalizations &l, const sig::SignalValue &code)
{
    return sig::formatDirection(l, code, l.poiNeutral());
}

// Shows "-" when the preset has no text. Scanner presets are looked up under the same macd_states
// table as the MACD ones.
QString evidencePreset(const l10n::AppLocalizations &l, const PriceOiPreset &preset)
{
    if (!preset.text)
        return QStringLiteral("-");
    const sig::OptionalLabel label =
        sig::formatTableSpecificValue(l, QStringLiteral("macd_states"), QStringLiteral("preset_name"), preset.value);
    // A preset the formatter has no label for is shown with its raw text, so an unknown name stays
    // readable.
    return label ? *label : *preset.text;
}

// Leaving out the colour makes the panel draw the label in the ordinary text colour.
EvidenceRowModel evidenceRow(const QString &label, const QString &value, std::optional<QColor> color = std::nullopt)
{
    EvidenceRowModel r;
    r.label = label;
    r.value = value;
    r.labelColor = color;
    return r;
}

// The value colour follows the sign of the number itself, not of its formatted text; zero matches
// neither test and takes the muted colour.
EvidenceRowModel breakdownRow(const QString &label, double v, const QColor &muted, bool bold = false)
{
    EvidenceRowModel r;
    r.kind = EvidenceRowModel::Kind::Breakdown;
    r.label = label;
    r.value = formatSignedScore(v);
    r.valueColor = v > 0 ? priceOiUpColor() : v < 0 ? priceOiDownColor() : muted;
    r.bold = bold;
    return r;
}

} // namespace price_oi_evidence_parts

using namespace price_oi_evidence_parts;

// Codes are matched exactly, including case, so an empty or unknown code reads as insufficient
// data. The colour function below must recognise the same codes, or a label and its colour would
// disagree.
QString oiAnomalyLevelLabel(const l10n::AppLocalizations &l, const QString &c)
{
    if (c == QLatin1String("EXTREME"))
        return l.poiLevelExtreme();
    if (c == QLatin1String("HIGH"))
        return l.poiLevelHigh();
    if (c == QLatin1String("ELEVATED"))
        return l.poiLevelElevated();
    if (c == QLatin1String("NORMAL"))
        return l.poiLevelNormal();
    return l.poiLevelInsufficient();
}

// The up and down colours stand for severity here, not price direction: NORMAL gets the up colour
// and EXTREME the down colour.
QColor oiAnomalyLevelColor(const QString &c)
{
    if (c == QLatin1String("EXTREME"))
        return priceOiDownColor();
    if (c == QLatin1String("HIGH"))
        return evidenceWarning(kPriceOiAnomalyHighFallback);
    if (c == QLatin1String("ELEVATED"))
        return settings::chartRoleColor(settings::ChartColor::Caution, QColor::fromRgba(kPriceOiCautionFallback));
    if (c == QLatin1String("NORMAL"))
        return priceOiUpColor();
    return evidenceNeutral();
}

// Serves the MACD status, the scanner status and the scanner's technical status. An unknown code
// falls back to neutral, as it does in the colour function.
QString confluenceStatusLabel(const l10n::AppLocalizations &l, const QString &c)
{
    if (c == QLatin1String("CONFIRMED"))
        return l.poiConfirmed();
    if (c == QLatin1String("ALIGNED"))
        return l.poiAligned();
    if (c == QLatin1String("CONFLICT"))
        return l.poiConflict();
    if (c == QLatin1String("WATCH"))
        return l.poiWatchOnly();
    return l.poiNeutral();
}

QColor confluenceStatusColor(const QString &c)
{
    // Both agreeing states share one colour, so the label alone tells CONFIRMED from ALIGNED.
    if (c == QLatin1String("CONFIRMED") || c == QLatin1String("ALIGNED"))
        return priceOiUpColor();
    if (c == QLatin1String("CONFLICT"))
        return priceOiDownColor();
    if (c == QLatin1String("WATCH"))
        return evidenceWarning(kPriceOiWarningFallback);
    return evidenceNeutral();
}

QString alignmentStatusLabel(const l10n::AppLocalizations &l, const QString &c)
{
    if (c == QLatin1String("ALIGNED"))
        return l.poiAligned();
    if (c == QLatin1String("MIXED"))
        return l.poiMixed();
    if (c == QLatin1String("PARTIAL"))
        return l.poiPartial();
    return l.noDataAvailable();
}

// The detail needs both the multiple and the z-score; if either is missing, the row shows the
// sample count instead of half a reading.
QString formatOiAnomalyDetail(const l10n::AppLocalizations &l, const PriceOiEvidence &evidence)
{
    if (evidence.anomalyMultiple && evidence.anomalyZScore)
        return l.poiAnomalyDetail(numtext::fixed(*evidence.anomalyMultiple, 2), numtext::fixed(*evidence.anomalyZScore, 2));
    return l.poiSamples(evidenceInt(evidence.anomalySamples));
}

// The chip's text comes from biasValue and its colour from bias, two separate fields of the entry.
// A missing or empty timeframe name becomes "-".
EvidenceChipModel timeframeBiasChip(const l10n::AppLocalizations &l, const PriceOiTimeframeBias &entry)
{
    const QString name = entry.timeframe && !entry.timeframe->isEmpty() ? *entry.timeframe : QStringLiteral("-");
    return {l.poiLabelled(name, evidenceDirection(l, entry.biasValue)), priceOiBiasColor(entry.bias)};
}

// The threshold is inclusive: a width of exactly kPriceOiPanelsTwoFrom already gives two columns.
int evidencePanelColumns(int width)
{
    return width >= kPriceOiPanelsTwoFrom ? 2 : 1;
}

// The list order is the screen order, since the sections widget places panels as they come. Each
// key becomes the object name of its panel. labelKeyText supplies the captions of the two
// indicator tags in the scanner panel, and muted colours zero scores.
QList<EvidencePanelModel> buildEvidencePanels(const l10n::AppLocalizations &l, const PriceOiEvidence &e,
                                              const QString &compositeBias, const QColor &muted,
                                              const std::function<QString(const QString &)> &labelKeyText)
{
    QList<EvidencePanelModel> panels;

    EvidencePanelModel p1;
    p1.key = QStringLiteral("price-oi-evidence-oi_anomaly");
    p1.title = l.poiEvidenceOiAnomaly();
    p1.icon = QStringLiteral("speed");
    p1.color = oiAnomalyLevelColor(e.anomalyLevel);
    p1.rows << evidenceRow(oiAnomalyLevelLabel(l, e.anomalyLevel), formatOiAnomalyDetail(l, e), p1.color);
    panels << p1;

    // Quality is compared as sent: only "NOISY" is noisy.
    const bool noisy = e.persistenceQuality == std::optional<QString>(QStringLiteral("NOISY"));
    EvidencePanelModel p2;
    p2.key = QStringLiteral("price-oi-evidence-persistence");
    p2.title = l.poiEvidencePersistence();
    p2.icon = QStringLiteral("timeline");
    // An absent quality does not equal "NOISY", so it gets the up colour here and the stable label
    // below.
    p2.color = noisy ? evidenceWarning(kPriceOiWarningFallback) : priceOiUpColor();
    p2.rows << evidenceRow(priceOiActionLabel(l, e.persistenceAction), l.poiCandles(evidenceInt(e.persistenceCandles)))
            << evidenceRow(noisy ? l.poiNoisy() : l.poiStable(), l.poiRecentChanges(evidenceInt(e.persistenceRecentChanges)), p2.color);
    panels << p2;

    EvidencePanelModel p3;
    p3.key = QStringLiteral("price-oi-evidence-timeframe_alignment");
    p3.title = l.poiEvidenceAlignment();
    p3.icon = QStringLiteral("view_week");
    // The alignment panel takes its colour from the bias, while its row label comes from the
    // status, so a partial alignment still shows which way it leans.
    p3.color = priceOiBiasColor(e.alignmentBias);
    p3.rows << evidenceRow(alignmentStatusLabel(l, e.alignmentStatus),
                   l.poiAlignedCount(evidenceInt(e.alignedCount), evidenceInt(e.alignmentTotal),
                                     evidenceDirection(l, e.alignmentBiasValue)),
                   p3.color);
    for (const PriceOiTimeframeBias &entry : e.timeframes)
        p3.chips << timeframeBiasChip(l, entry);
    panels << p3;

    EvidencePanelModel p4;
    p4.key = QStringLiteral("price-oi-evidence-macd_confluence");
    p4.title = l.poiEvidenceMacd();
    p4.icon = QStringLiteral("hub");
    p4.color = confluenceStatusColor(e.macdStatus);
    p4.rows << evidenceRow(confluenceStatusLabel(l, e.macdStatus),
                   l.poiConfirmations(evidenceInt(e.macdMatching), evidenceInt(e.macdRequired)), p4.color)
            << evidenceRow(evidencePreset(l, e.macdPreset), l.poiOpposingProfiles(evidenceInt(e.macdOpposing)));
    panels << p4;

    EvidencePanelModel p5;
    p5.key = QStringLiteral("price-oi-evidence-scanner_confluence");
    p5.title = l.poiEvidenceScanner();
    p5.icon = QStringLiteral("radar");
    p5.color = confluenceStatusColor(e.scannerStatus);
    const QString confidenceText = e.scannerConfidence ? numtext::fixed(*e.scannerConfidence, 0) : QStringLiteral("-");
    const auto tag = [&](const char *key, const sig::SignalValue &value) {
        return l.poiLabelled(labelKeyText(QString::fromLatin1(key)), sig::formatIndicatorTag(l, value));
    };
    // The last of these rows has no label and value in the usual sense: the two slots hold the two
    // indicator tags side by side.
    p5.rows << evidenceRow(confluenceStatusLabel(l, e.scannerStatus), evidenceDirection(l, e.scannerBias), p5.color)
            << evidenceRow(evidencePreset(l, e.scannerPreset), l.poiLabelled(l.poiConfidence(), confidenceText))
            << evidenceRow(confluenceStatusLabel(l, e.scannerTechnicalStatus), evidenceDirection(l, e.scannerTechnicalDirection))
            << evidenceRow(tag("kdj_tag", e.kdjTag), tag("bbi_tag", e.bbiTag));
    panels << p5;

    EvidencePanelModel p6;
    p6.key = QStringLiteral("price-oi-evidence-confidence_breakdown");
    p6.title = l.poiEvidenceBreakdown();
    p6.icon = QStringLiteral("calculate");
    p6.color = priceOiBiasColor(compositeBias);
    // Makes place() give this panel a row of its own even in two columns.
    p6.fullWidth = true;
    EvidenceRowModel divider;
    divider.kind = EvidenceRowModel::Kind::Divider;
    // The total is read from the evidence, not added up here, so it need not equal the sum of the
    // three scores above it.
    p6.rows << breakdownRow(l.poiPriceOiAction(), e.breakdownPriceOiAction, muted)
            << breakdownRow(l.poiCvdConfirmationScore(), e.breakdownCvd, muted)
            << breakdownRow(l.poiFundingCrowding(), e.breakdownFunding, muted) << divider
            << breakdownRow(l.poiCompositeScore(), e.breakdownTotal, muted, true);
    panels << p6;
    return panels;
}

// Widgets created without a parent are adopted once their row layout joins the column.
// m_labelColors gets one entry per text row and none for a divider, so its indices can differ from
// the model's: in the breakdown panel the total is row 4 but colour 3.
EvidencePanel::EvidencePanel(const EvidencePanelModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(model.key);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
    column->setSpacing(kPriceOiPanelRowGap);
    auto *header = new QHBoxLayout;
    header->setSpacing(ui::kSpacingS);
    auto *icon = new QLabel;
    icon->setPixmap(ui::materialIcon(model.icon, model.color, kPriceOiPanelIcon).pixmap(kPriceOiPanelIcon));
    header->addWidget(icon);
    auto *title = new ui::PaintedText(model.title);
    title->setTextStyle(ui::scaledFontSize(this, 12), QFont::Bold);
    title->setColor(model.color);
    header->addWidget(title, 1);
    column->addLayout(header);
    // The column adds its own row gap between the header and the first row, so that gap is
    // subtracted here to make the whole distance kPriceOiPanelRowsTop.
    column->addSpacing(kPriceOiPanelRowsTop - kPriceOiPanelRowGap);
    const QColor neutral = evidenceNeutral();
    const QColor text = ui::theme().colors().onSurface;
    for (const EvidenceRowModel &r : model.rows) {
        // A divider is just empty height; no line is drawn.
        if (r.kind == EvidenceRowModel::Kind::Divider) {
            auto *gap = new QWidget;
            gap->setFixedHeight(kPriceOiBreakdownDivider);
            column->addWidget(gap);
            continue;
        }
        auto *line = new QHBoxLayout;
        line->setSpacing(kPriceOiPanelRowGap);
        auto *label = new ui::PaintedText(r.label);
        auto *value = new ui::PaintedText(r.value);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (r.kind == EvidenceRowModel::Kind::Evidence) {
            label->setTextStyle(ui::scaledFontSize(this, 11), QFont::DemiBold);
            // The neutral role colour reads as the ordinary text.
            const QColor shown = r.labelColor && *r.labelColor != neutral ? *r.labelColor : text;
            label->setColor(shown);
            m_labelColors << shown;
            value->setTextStyle(ui::scaledFontSize(this, 11));
            value->setTone(ui::Tone::Muted);
            label->setMaxLines(2);
            value->setMaxLines(2);
            // Equal stretch splits the row in half, so a long label and a long value each wrap
            // within their own side.
            line->addWidget(label, 1);
            line->addWidget(value, 1);
        } else {
            label->setTextStyle(ui::scaledFontSize(this, 11), r.bold ? QFont::Bold : QFont::Normal);
            label->setColor(text);
            m_labelColors << text;
            value->setTextStyle(ui::scaledFontSize(this, 11), QFont::Bold);
            value->setColor(r.valueColor);
            // Here the label takes all the spare width and the score keeps its own.
            line->addWidget(label, 1);
            line->addWidget(value, 0);
        }
        column->addLayout(line);
    }
    if (!model.chips.isEmpty()) {
        auto *chips = new QWidget;
        auto *flow = new ui::FlowLayout(chips, kPriceOiChipRowGap, kPriceOiChipRowGap);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const EvidenceChipModel &chip : model.chips) {
            auto *c = new ui::InfoChip(chip.text, chip.color);
            c->setChipSize(ui::AppChipSize::Small);
            flow->addWidget(c);
        }
        column->addWidget(chips);
    }
    // Absorbs any surplus height, keeping the rows together at the top.
    column->addStretch(1);
}

void EvidencePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    ui::paintRoundedBox(p, QRectF(rect()), {ui::theme().colors().surfaceContainerLow,
                                            ui::withAlpha(m_model.color, kPriceOiPanelBorder), ui::kRadiusM});
}

// Panels are created in model order, which place() relies on. The height-for-width policy lets a
// parent layout ask how tall the sections become at a given width.
PriceOiEvidenceSections::PriceOiEvidenceSections(const PriceOiEvidence &evidence, const QString &compositeBias, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QString::fromLatin1(kKey));
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const auto labelOf = [this](const QString &key) { return widget_kit::columnLabel(this, key); };
    for (const EvidencePanelModel &model : buildEvidencePanels(l, evidence, compositeBias, ui::theme().colors().onSurfaceVariant, labelOf))
        m_panels << new EvidencePanel(model, this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Walks the panels row by row and returns the total height; geometry is set only when apply is
// true. Both modes store m_columns, so it reflects the last width asked about. In two columns with
// a gap of 10, a width of 610 gives halves of 300 and a second column at x = 310.
int PriceOiEvidenceSections::place(int width, bool apply) const
{
    m_columns = evidencePanelColumns(width);
    const int half = m_columns == 2 ? (width - kPriceOiPanelGap) / 2 : width;
    int y = 0;
    int column = 0;
    int rowHeight = 0;
    for (EvidencePanel *panel : m_panels) {
        const bool full = panel->fullWidth() || m_columns == 1;
        // A full-width panel that arrives while a row is half filled closes that row first;
        // otherwise it would be laid over the panel already there. This happens with the fifth and
        // sixth panels in two columns.
        if (full && column > 0) {
            y += rowHeight + kPriceOiPanelGap;
            column = 0;
            rowHeight = 0;
        }
        const int w = full ? width : half;
        const int h = panel->hasHeightForWidth() ? panel->heightForWidth(w) : panel->sizeHint().height();
        const int x = full ? 0 : column * (half + kPriceOiPanelGap);
        if (apply)
            panel->setGeometry(x, y, w, h);
        rowHeight = std::max(rowHeight, h);
        // The increment runs only for half-width panels, because a full one ends its row at once.
        // The row advances by its tallest panel, while each panel keeps its own height.
        if (full || ++column == m_columns) {
            y += rowHeight + kPriceOiPanelGap;
            column = 0;
            rowHeight = 0;
        }
    }
    // Counts a last row that holds a single half-width panel, which the loop has not closed.
    if (column > 0)
        y += rowHeight + kPriceOiPanelGap;
    // Drops the gap after the last row, and the max keeps an empty list at 0. With a gap of 10 and
    // heights 80 and 100, 60 and 60, 120 alone, then 90 full width, y runs 110, 180, 310, 410 and
    // the result is 400.
    return std::max(0, y - kPriceOiPanelGap);
}

int PriceOiEvidenceSections::heightForWidth(int width) const { return place(width, false); }

QSize PriceOiEvidenceSections::sizeHint() const
{
    // Without a width yet, the hint is measured at the narrowest two-column width.
    const int w = width() > 0 ? width() : kPriceOiPanelsTwoFrom;
    return QSize(w, place(w, false));
}

void PriceOiEvidenceSections::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(width(), true);
    // The size hint depends on the current width, so the parent layout has to be told to ask
    // again.
    updateGeometry();
}

} // namespace analytics
