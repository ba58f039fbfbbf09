#include "analytics/forecasts/forecast_card.h"

#include "analytics/forecasts/forecast_card_rows.h"
#include "analytics/forecasts/forecast_formats.h"
#include "analytics/forecasts/forecast_metrics_table.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace analytics {

namespace forecast_card_parts {

constexpr int kPanelIcon = 18;
constexpr int kPanelTitlePx = 12;
constexpr double kPanelFill = 0.30;
constexpr double kHalf = 0.5;

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

// A panel's frame: the highest surface tint at 30 %, the outline-variant border, radius 8.
class PanelFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::ColorScheme &c = ui::theme().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.outlineVariant, 1));
        p.setBrush(withAlpha(c.surfaceContainerHighest, kPanelFill));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::kRadiusM, ui::kRadiusM);
    }
};

} // namespace forecast_card_parts

ForecastDetailsCard::ForecastDetailsCard(const QString &symbol, ForecastCardInput input, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_input(std::move(input))
{
    using namespace forecast_card_parts;
    setObjectName(QStringLiteral("forecast-record:") + symbol);
    for (const json::Object *r : std::as_const(m_input.shown))
        m_hasShadow = m_hasShadow || (r && textIs(*r, "status", "SHADOW"));
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    const ui::ColorScheme &colors = ui::theme().colors();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
    column->setSpacing(ui::kSpacingS);
    auto *heading = ui::label(ui::TextRole::BodyStrong, symbol);
    heading->setTextFormat(Qt::PlainText);
    column->addWidget(heading);
    if (m_input.viewIndex != 0)
        return; // the trade-risk and validation panels come with the evidence
    const ForecastCardContext context{t, settings::currentMarketColorScheme(), colors, m_input.zone, m_input.zoneName,
                                      m_input.fullMode, m_input.horizons};
    QStringList labels;
    for (int h : m_input.horizons)
        labels << horizonLabel(h);
    const auto table = [&](const QString &id, QList<MetricsTableRow> rows) {
        return new ForecastMetricsTable(MetricsTableModel{id, t.forecastCardMetric(), labels, std::move(rows)});
    };
    column->addWidget(panel(symbol + QStringLiteral(":summary"), forecastSummaryTitle(symbol, t), QStringLiteral("insights"),
                            table(symbol + QStringLiteral(":summary"), forecastSummaryRows(m_input.shown, m_input.all, context))));
    column->addWidget(note(t.forecastSummaryNote(), QString()));
    if (m_hasShadow) {
        column->addWidget(panel(symbol + QStringLiteral(":probabilities"), t.forecastProbabilitiesTitle(), QStringLiteral("percent"),
                                table(symbol + QStringLiteral(":probabilities"),
                                      directionProbabilityRows(symbol, m_input.shown, context))));
        column->addWidget(note(t.forecastProbabilityRemark(), QStringLiteral("forecast-probability-remark:") + symbol));
    }
}

QColor ForecastDetailsCard::borderColor() const
{
    using namespace forecast_card_parts;
    const ui::ColorScheme &c = ui::theme().colors();
    if (!m_hasShadow)
        return withAlpha(cautionColor(c), kHalf);
    if (m_input.viewIndex == 1)
        return withAlpha(c.primary, kHalf);
    return c.outlineVariant;
}

QWidget *ForecastDetailsCard::panel(const QString &id, const QString &title, const QString &icon, QWidget *content) const
{
    using namespace forecast_card_parts;
    const ui::ColorScheme &c = ui::theme().colors();
    auto *frame = new PanelFrame;
    frame->setObjectName(QStringLiteral("forecast-panel:") + id);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(ui::kSpacingS + ui::kSpacingXxs, ui::kSpacingS + ui::kSpacingXxs, ui::kSpacingS + ui::kSpacingXxs,
                               ui::kSpacingS + ui::kSpacingXxs);
    column->setSpacing(ui::kSpacingS);
    auto *header = new QHBoxLayout;
    header->setSpacing(ui::kSpacingXs + ui::kSpacingXxs + 1);
    auto *iconLabel = new QLabel;
    iconLabel->setPixmap(ui::materialIcon(icon, c.primary, kPanelIcon).pixmap(kPanelIcon));
    header->addWidget(iconLabel);
    auto *titleLabel = new QLabel(title);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(ui::theme().font(ui::scaledFontSize(frame, kPanelTitlePx), QFont::DemiBold));
    QPalette palette = titleLabel->palette();
    palette.setColor(QPalette::WindowText, c.primary);
    titleLabel->setPalette(palette);
    header->addWidget(titleLabel, 1);
    column->addLayout(header);
    column->addWidget(content);
    return frame;
}

QWidget *ForecastDetailsCard::note(const QString &text, const QString &key) const
{
    auto *label = ui::label(ui::TextRole::Caption, text, ui::Tone::Muted);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (!key.isEmpty())
        label->setObjectName(key);
    return label;
}

void ForecastDetailsCard::paintEvent(QPaintEvent *)
{
    const ui::ColorScheme &c = ui::theme().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(borderColor(), 1));
    p.setBrush(c.surfaceContainerLow);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::kRadiusL, ui::kRadiusL);
}

} // namespace analytics
