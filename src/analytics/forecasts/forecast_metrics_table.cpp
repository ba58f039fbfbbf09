#include "analytics/forecasts/forecast_metrics_table.h"

#include "ui/layout_scale.h"
#include "ui/theme.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace analytics {

namespace metrics_table_parts {

constexpr int kPadX = 6;
constexpr int kPadY = 7;
constexpr int kFontPx = 11;
constexpr int kScrollPadding = 12;
constexpr double kHeaderTint = 0.25;
constexpr double kStripeTint = 0.10;
constexpr double kLineOpacity = 0.5;

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

int textHeight(const QFont &font, const QString &text, int width)
{
    const QFontMetrics fm(font);
    return fm.boundingRect(QRect(0, 0, std::max(width - 2 * kPadX, 1), 1 << 20), Qt::TextWordWrap, text).height();
}

} // namespace metrics_table_parts

ForecastMetricsTable::ForecastMetricsTable(MetricsTableModel model, QWidget *parent)
    : QWidget(parent), m_model(std::move(model)), m_scroll(new QScrollBar(Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("forecast-table:") + m_model.id);
    m_scroll->setObjectName(QStringLiteral("forecast-table:") + m_model.id + QStringLiteral(":horizontal-scroll"));
    m_scroll->hide();
    connect(m_scroll, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ForecastMetricsTable::setModel(MetricsTableModel model)
{
    m_model = std::move(model);
    relayout();
    updateGeometry();
    update();
}

double ForecastMetricsTable::textScale() const { return ui::theme().textScale(); }

QFont ForecastMetricsTable::cellFont(bool bold) const
{
    return ui::theme().font(ui::scaledFontSize(this, metrics_table_parts::kFontPx), bold ? QFont::DemiBold : QFont::Normal);
}

ForecastMetricsTable::Layout ForecastMetricsTable::layoutAt(int width) const
{
    using namespace metrics_table_parts;
    Layout layout;
    const int n = int(std::max<qsizetype>(1, m_model.columnLabels.size()));
    layout.geometry = metricsTableGeometry(width, n, textScale());
    const int first = int(std::floor(layout.geometry.firstColumn));
    const int column = int(std::floor(layout.geometry.valueColumn));
    const QFont normal = cellFont(false);
    const QFont bold = cellFont(true);
    const auto measure = [&](const QString &label, const QList<MetricsTableCell> &cells, bool header) {
        int tallest = textHeight(header ? bold : normal, label, first);
        for (const MetricsTableCell &c : cells)
            tallest = std::max(tallest, textHeight(header || c.bold ? bold : normal, c.text, column));
        return 2 * kPadY + tallest;
    };
    QList<MetricsTableCell> headerCells;
    for (const QString &label : m_model.columnLabels)
        headerCells.append(MetricsTableCell{label, std::nullopt, true});
    layout.rowHeights.append(measure(m_model.firstColumnHeader, headerCells, true));
    for (const MetricsTableRow &row : m_model.rows)
        layout.rowHeights.append(measure(row.label, row.cells, row.emphasised));
    for (int h : layout.rowHeights)
        layout.height += h;
    if (layout.geometry.overflows)
        layout.height += kScrollPadding;
    return layout;
}

int ForecastMetricsTable::heightForWidth(int width) const { return layoutAt(width).height; }

QSize ForecastMetricsTable::sizeHint() const
{
    const int w = width() > 0 ? width() : 600;
    return QSize(w, heightForWidth(w));
}

QSize ForecastMetricsTable::minimumSizeHint() const { return QSize(0, heightForWidth(std::max(width(), 1))); }

QRect ForecastMetricsTable::cellRect(int row, int column) const
{
    const int first = int(std::floor(m_layout.geometry.firstColumn));
    const int c = int(std::floor(m_layout.geometry.valueColumn));
    int top = 0;
    for (int i = 0; i < row && i < m_layout.rowHeights.size(); ++i)
        top += m_layout.rowHeights[i];
    const int h = row < m_layout.rowHeights.size() ? m_layout.rowHeights[row] : 0;
    return column < 0 ? QRect(0, top, first, h) : QRect(first + column * c, top, c, h);
}

void ForecastMetricsTable::relayout()
{
    m_layout = layoutAt(width());
    const int first = int(std::floor(m_layout.geometry.firstColumn));
    const int n = int(std::max<qsizetype>(1, m_model.columnLabels.size()));
    const int content = int(std::floor(m_layout.geometry.valueColumn)) * n;
    const int visible = width() - first;
    if (m_layout.geometry.overflows) {
        m_scroll->setRange(0, std::max(0, content - visible));
        m_scroll->setPageStep(std::max(1, visible));
        m_scroll->setGeometry(first, height() - metrics_table_parts::kScrollPadding, visible, metrics_table_parts::kScrollPadding);
        m_scroll->show();
    } else {
        m_scroll->hide();
        m_scroll->setRange(0, 0);
    }
}

void ForecastMetricsTable::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ForecastMetricsTable::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        relayout();
        updateGeometry();
    }
}

void ForecastMetricsTable::paintEvent(QPaintEvent *)
{
    using namespace metrics_table_parts;
    const ui::ColorScheme &colors = ui::theme().colors();
    QPainter p(this);
    const int first = int(std::floor(m_layout.geometry.firstColumn));
    const int column = int(std::floor(m_layout.geometry.valueColumn));
    const int offset = m_scroll->isVisible() ? m_scroll->value() : 0;
    const QFont normal = cellFont(false);
    const QFont bold = cellFont(true);
    const QPen line(withAlpha(colors.outlineVariant, kLineOpacity), 1);
    int top = 0;
    const int rows = int(m_layout.rowHeights.size());
    for (int r = 0; r < rows; ++r) {
        const int h = m_layout.rowHeights[r];
        const bool header = r == 0 || m_model.rows[r - 1].emphasised;
        const QRect band(0, top, width(), h);
        if (header)
            p.fillRect(band, withAlpha(colors.surfaceContainerHighest, kHeaderTint));
        else if (r % 2 == 0)
            p.fillRect(band, withAlpha(colors.surfaceContainerHighest, kStripeTint));
        const QString label = r == 0 ? m_model.firstColumnHeader : m_model.rows[r - 1].label;
        p.setFont(header ? bold : normal);
        p.setPen(header ? colors.onSurfaceVariant : colors.onSurface);
        p.drawText(QRect(kPadX, top + kPadY, first - 2 * kPadX, h - 2 * kPadY), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, label);
        p.save();
        p.setClipRect(QRect(first, top, width() - first, h));
        const int n = int(m_model.columnLabels.size());
        for (int c = 0; c < n; ++c) {
            MetricsTableCell cell;
            if (r == 0)
                cell = MetricsTableCell{m_model.columnLabels[c], std::nullopt, true};
            else if (c < m_model.rows[r - 1].cells.size())
                cell = m_model.rows[r - 1].cells[c];
            p.setFont(header || cell.bold ? bold : normal);
            p.setPen(cell.color.value_or(header ? colors.onSurfaceVariant : colors.onSurface));
            const QRect box(first + c * column - offset + kPadX, top + kPadY, column - 2 * kPadX, h - 2 * kPadY);
            p.drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap, cell.text);
        }
        p.restore();
        if (r + 1 < rows) {
            p.setPen(line);
            p.drawLine(0, top + h - 1, width(), top + h - 1);
        }
        top += h;
    }
}

} // namespace analytics
