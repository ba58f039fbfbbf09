#include "analytics/price_oi/price_oi_evidence_view.h"

#include "analytics/price_oi/price_oi_formats.h"
#include "analytics/price_oi/price_oi_types.h"
#include "core/json_coercion.h"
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

QColor evidenceNeutral() { return settings::chartRoleColor(settings::ChartColor::Neutral, QColor::fromRgba(kPriceOiNeutralGrey)); }
QColor evidenceWarning(QRgb fallback) { return settings::chartRoleColor(settings::ChartColor::Warning, QColor::fromRgba(fallback)); }

QString evidenceInt(const json::Object &map, const char *key)
{
    return QString::number(json::parseIntLoose(map.if_contains(key)));
}

QString evidenceDirection(const l10n::AppLocalizations &l, const json::Value *code)
{
    return sig::formatDirection(l, sig::SignalValue(code), l.poiNeutral());
}

QString evidencePreset(const l10n::AppLocalizations &l, const json::Object &map)
{
    const json::Value *preset = map.if_contains("preset_name");
    if (!preset || preset->is_null())
        return QStringLiteral("-");
    const sig::OptionalLabel label =
        sig::formatTableSpecificValue(l, QStringLiteral("macd_states"), QStringLiteral("preset_name"), sig::SignalValue(preset));
    return label ? *label : json::textOf(preset).value_or(QString());
}

EvidenceRowModel evidenceRow(const QString &label, const QString &value, std::optional<QColor> color = std::nullopt)
{
    EvidenceRowModel r;
    r.label = label;
    r.value = value;
    r.labelColor = color;
    return r;
}

EvidenceRowModel breakdownRow(const QString &label, const json::Value *value, const QColor &muted, bool bold = false)
{
    EvidenceRowModel r;
    r.kind = EvidenceRowModel::Kind::Breakdown;
    r.label = label;
    r.value = formatSignedScore(value);
    const double v = readNumberOrZero(value);
    r.valueColor = v > 0 ? priceOiUpColor() : v < 0 ? priceOiDownColor() : muted;
    r.bold = bold;
    return r;
}

} // namespace price_oi_evidence_parts

using namespace price_oi_evidence_parts;

QString oiAnomalyLevelLabel(const l10n::AppLocalizations &l, const json::Value *level)
{
    const QString c = priceOiCode(level);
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

QColor oiAnomalyLevelColor(const json::Value *level)
{
    const QString c = priceOiCode(level);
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

QString confluenceStatusLabel(const l10n::AppLocalizations &l, const json::Value *status)
{
    const QString c = priceOiCode(status);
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

QColor confluenceStatusColor(const json::Value *status)
{
    const QString c = priceOiCode(status);
    if (c == QLatin1String("CONFIRMED") || c == QLatin1String("ALIGNED"))
        return priceOiUpColor();
    if (c == QLatin1String("CONFLICT"))
        return priceOiDownColor();
    if (c == QLatin1String("WATCH"))
        return evidenceWarning(kPriceOiWarningFallback);
    return evidenceNeutral();
}

QString alignmentStatusLabel(const l10n::AppLocalizations &l, const json::Value *status)
{
    const QString c = priceOiCode(status);
    if (c == QLatin1String("ALIGNED"))
        return l.poiAligned();
    if (c == QLatin1String("MIXED"))
        return l.poiMixed();
    if (c == QLatin1String("PARTIAL"))
        return l.poiPartial();
    return l.noDataAvailable();
}

QString formatOiAnomalyDetail(const l10n::AppLocalizations &l, const json::Object &anomaly)
{
    const json::Value *multiple = anomaly.if_contains("multiple");
    const json::Value *z = anomaly.if_contains("z_score");
    if (multiple && !multiple->is_null() && z && !z->is_null())
        return l.poiAnomalyDetail(numtext::fixed(readNumberOrZero(multiple), 2), numtext::fixed(readNumberOrZero(z), 2));
    return l.poiSamples(evidenceInt(anomaly, "sample_count"));
}

EvidenceChipModel timeframeBiasChip(const l10n::AppLocalizations &l, const json::Object &entry)
{
    const std::optional<QString> timeframe = json::textOf(entry.if_contains("timeframe"));
    const QString name = timeframe && !timeframe->isEmpty() ? *timeframe : QStringLiteral("-");
    return {l.poiLabelled(name, evidenceDirection(l, entry.if_contains("bias"))), priceOiBiasColor(entry.if_contains("bias"))};
}

int evidencePanelColumns(int width)
{
    return width >= kPriceOiPanelsTwoFrom ? 2 : 1;
}

QList<EvidencePanelModel> buildEvidencePanels(const l10n::AppLocalizations &l, const json::Value *insightsValue,
                                              const json::Value *compositeBias, const QColor &muted,
                                              const std::function<QString(const QString &)> &labelKeyText)
{
    const json::Object insights = readMap(insightsValue);
    const json::Object anomaly = readMap(insights.if_contains("oi_anomaly"));
    const json::Object persistence = readMap(insights.if_contains("persistence"));
    const json::Object alignment = readMap(insights.if_contains("timeframe_alignment"));
    const json::Object macd = readMap(insights.if_contains("macd_confluence"));
    const json::Object scanner = readMap(insights.if_contains("scanner_confluence"));
    const json::Object confidence = readMap(insights.if_contains("confidence_breakdown"));
    QList<EvidencePanelModel> panels;

    EvidencePanelModel p1;
    p1.key = QStringLiteral("price-oi-evidence-oi_anomaly");
    p1.title = l.poiEvidenceOiAnomaly();
    p1.icon = QStringLiteral("speed");
    p1.color = oiAnomalyLevelColor(anomaly.if_contains("level"));
    p1.rows << evidenceRow(oiAnomalyLevelLabel(l, anomaly.if_contains("level")), formatOiAnomalyDetail(l, anomaly), p1.color);
    panels << p1;

    // Quality is compared as sent: only "NOISY" is noisy.
    const bool noisy = json::textOf(persistence.if_contains("quality")) == std::optional<QString>(QStringLiteral("NOISY"));
    EvidencePanelModel p2;
    p2.key = QStringLiteral("price-oi-evidence-persistence");
    p2.title = l.poiEvidencePersistence();
    p2.icon = QStringLiteral("timeline");
    p2.color = noisy ? evidenceWarning(kPriceOiWarningFallback) : priceOiUpColor();
    p2.rows << evidenceRow(priceOiActionLabel(l, persistence.if_contains("market_action")), l.poiCandles(evidenceInt(persistence, "candles")))
            << evidenceRow(noisy ? l.poiNoisy() : l.poiStable(), l.poiRecentChanges(evidenceInt(persistence, "recent_changes")), p2.color);
    panels << p2;

    EvidencePanelModel p3;
    p3.key = QStringLiteral("price-oi-evidence-timeframe_alignment");
    p3.title = l.poiEvidenceAlignment();
    p3.icon = QStringLiteral("view_week");
    p3.color = priceOiBiasColor(alignment.if_contains("bias"));
    p3.rows << evidenceRow(alignmentStatusLabel(l, alignment.if_contains("status")),
                   l.poiAlignedCount(evidenceInt(alignment, "aligned_count"), evidenceInt(alignment, "total"),
                                     evidenceDirection(l, alignment.if_contains("bias"))),
                   p3.color);
    for (const json::Object &entry : readMapList(alignment.if_contains("timeframes")))
        p3.chips << timeframeBiasChip(l, entry);
    panels << p3;

    EvidencePanelModel p4;
    p4.key = QStringLiteral("price-oi-evidence-macd_confluence");
    p4.title = l.poiEvidenceMacd();
    p4.icon = QStringLiteral("hub");
    p4.color = confluenceStatusColor(macd.if_contains("status"));
    p4.rows << evidenceRow(confluenceStatusLabel(l, macd.if_contains("status")),
                   l.poiConfirmations(evidenceInt(macd, "matching_profiles"), evidenceInt(macd, "confirmation_required")), p4.color)
            << evidenceRow(evidencePreset(l, macd), l.poiOpposingProfiles(evidenceInt(macd, "opposing_profiles")));
    panels << p4;

    EvidencePanelModel p5;
    p5.key = QStringLiteral("price-oi-evidence-scanner_confluence");
    p5.title = l.poiEvidenceScanner();
    p5.icon = QStringLiteral("radar");
    p5.color = confluenceStatusColor(scanner.if_contains("status"));
    const json::Value *score = scanner.if_contains("confidence_score");
    const QString confidenceText =
        score && !score->is_null() ? numtext::fixed(readNumberOrZero(score), 0) : QStringLiteral("-");
    const auto tag = [&](const char *key) {
        return l.poiLabelled(labelKeyText(QString::fromLatin1(key)), sig::formatIndicatorTag(l, sig::SignalValue(scanner.if_contains(key))));
    };
    p5.rows << evidenceRow(confluenceStatusLabel(l, scanner.if_contains("status")), evidenceDirection(l, scanner.if_contains("bias")), p5.color)
            << evidenceRow(evidencePreset(l, scanner), l.poiLabelled(l.poiConfidence(), confidenceText))
            << evidenceRow(confluenceStatusLabel(l, scanner.if_contains("technical_status")),
                   evidenceDirection(l, scanner.if_contains("technical_direction")))
            << evidenceRow(tag("kdj_tag"), tag("bbi_tag"));
    panels << p5;

    EvidencePanelModel p6;
    p6.key = QStringLiteral("price-oi-evidence-confidence_breakdown");
    p6.title = l.poiEvidenceBreakdown();
    p6.icon = QStringLiteral("calculate");
    p6.color = priceOiBiasColor(compositeBias);
    p6.fullWidth = true;
    EvidenceRowModel divider;
    divider.kind = EvidenceRowModel::Kind::Divider;
    p6.rows << breakdownRow(l.poiPriceOiAction(), confidence.if_contains("price_oi_action"), muted)
            << breakdownRow(l.poiCvdConfirmationScore(), confidence.if_contains("cvd_confirmation"), muted)
            << breakdownRow(l.poiFundingCrowding(), confidence.if_contains("funding_crowding"), muted) << divider
            << breakdownRow(l.poiCompositeScore(), confidence.if_contains("total"), muted, true);
    panels << p6;
    return panels;
}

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
    column->addSpacing(kPriceOiPanelRowsTop - kPriceOiPanelRowGap);
    const QColor neutral = evidenceNeutral();
    const QColor text = ui::theme().colors().onSurface;
    for (const EvidenceRowModel &r : model.rows) {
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
            line->addWidget(label, 1);
            line->addWidget(value, 1);
        } else {
            label->setTextStyle(ui::scaledFontSize(this, 11), r.bold ? QFont::Bold : QFont::Normal);
            label->setColor(text);
            m_labelColors << text;
            value->setTextStyle(ui::scaledFontSize(this, 11), QFont::Bold);
            value->setColor(r.valueColor);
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
    column->addStretch(1);
}

void EvidencePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    ui::paintRoundedBox(p, QRectF(rect()), {ui::theme().colors().surfaceContainerLow,
                                            ui::withAlpha(m_model.color, kPriceOiPanelBorder), ui::kRadiusM});
}

PriceOiEvidenceSections::PriceOiEvidenceSections(const json::Value *insights, const json::Value *compositeBias, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QString::fromLatin1(kKey));
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const auto labelOf = [this](const QString &key) { return widget_kit::columnLabel(this, key); };
    for (const EvidencePanelModel &model : buildEvidencePanels(l, insights, compositeBias, ui::theme().colors().onSurfaceVariant, labelOf))
        m_panels << new EvidencePanel(model, this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int PriceOiEvidenceSections::place(int width, bool apply) const
{
    m_columns = evidencePanelColumns(width);
    const int half = m_columns == 2 ? (width - kPriceOiPanelGap) / 2 : width;
    int y = 0;
    int column = 0;
    int rowHeight = 0;
    for (EvidencePanel *panel : m_panels) {
        const bool full = panel->fullWidth() || m_columns == 1;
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
        if (full || ++column == m_columns) {
            y += rowHeight + kPriceOiPanelGap;
            column = 0;
            rowHeight = 0;
        }
    }
    if (column > 0)
        y += rowHeight + kPriceOiPanelGap;
    return std::max(0, y - kPriceOiPanelGap);
}

int PriceOiEvidenceSections::heightForWidth(int width) const { return place(width, false); }

QSize PriceOiEvidenceSections::sizeHint() const
{
    const int w = width() > 0 ? width() : kPriceOiPanelsTwoFrom;
    return QSize(w, place(w, false));
}

void PriceOiEvidenceSections::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(width(), true);
    updateGeometry();
}

} // namespace analytics
