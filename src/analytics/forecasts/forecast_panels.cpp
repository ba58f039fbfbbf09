#include "analytics/forecasts/forecast_panels.h"

#include "analytics/forecasts/forecast_formats.h"
#include "analytics/forecasts/forecast_metrics_table.h"
#include "l10n/app_localizations.h"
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

namespace forecast_panel_parts {

constexpr int kPanelIcon = 18;
constexpr int kPanelTitlePx = 12;
constexpr int kPanelMargin = ui::kSpacingS + ui::kSpacingXxs;          // 10
constexpr int kIconGap = ui::kSpacingXs + ui::kSpacingXxs + 1;         // 7
constexpr int kNotePx = 10;
constexpr double kPanelFill = 0.30;
constexpr double kHalf = 0.5;
constexpr double kNoteFill = 0.06;
constexpr double kNoteBorder = 0.30;

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

class PanelFrame : public QWidget {
public:
    explicit PanelFrame(std::optional<QColor> accent) : m_accent(accent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::ColorScheme &c = ui::theme().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_accent ? withAlpha(*m_accent, kHalf) : c.outlineVariant, ui::kBorderWidth));
        p.setBrush(withAlpha(c.surfaceContainerHighest, kPanelFill));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::kRadiusM, ui::kRadiusM);
    }

private:
    std::optional<QColor> m_accent;
};

class NoteBox : public QWidget {
public:
    explicit NoteBox(bool warning) : m_warning(warning) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::ColorScheme &c = ui::theme().colors();
        const QColor color = m_warning ? cautionColor(c) : mutedTextColor(c);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withAlpha(color, kNoteBorder), ui::kBorderWidth));
        p.setBrush(withAlpha(color, kNoteFill));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::kRadiusM, ui::kRadiusM);
    }

private:
    bool m_warning;
};

void setTextColor(QWidget *w, const QColor &color)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::WindowText, color);
    w->setPalette(palette);
}

} // namespace forecast_panel_parts

QWidget *forecastPanel(const QString &id, const QString &title, QWidget *content, const QString &icon, std::optional<QColor> accent)
{
    using namespace forecast_panel_parts;
    const ui::ColorScheme &c = ui::theme().colors();
    const QColor titleColor = accent.value_or(c.primary);
    auto *frame = new PanelFrame(accent);
    frame->setObjectName(QStringLiteral("forecast-panel:") + id);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
    column->setSpacing(ui::kSpacingS);
    auto *header = new QHBoxLayout;
    header->setSpacing(kIconGap);
    auto *iconLabel = new QLabel;
    iconLabel->setPixmap(ui::materialIcon(icon, titleColor, kPanelIcon).pixmap(kPanelIcon));
    header->addWidget(iconLabel, 0, Qt::AlignTop);
    auto *titleLabel = new QLabel(title);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    titleLabel->setFont(ui::theme().font(ui::scaledFontSize(frame, kPanelTitlePx), QFont::DemiBold));
    setTextColor(titleLabel, titleColor);
    header->addWidget(titleLabel, 1);
    column->addLayout(header);
    if (content)
        column->addWidget(content);
    return frame;
}

QWidget *horizonComparisonPanel(const QString &id, const QString &title, const QString &icon, const QList<int> &horizons,
                                QList<MetricsTableRow> rows, const l10n::AppLocalizations &t)
{
    QStringList labels;
    for (int h : horizons)
        labels << horizonLabel(h);
    // The table element of a comparison answers to a key of its own around the table.
    auto *element = new QWidget;
    element->setObjectName(QStringLiteral("forecast-comparison:") + id);
    auto *inner = new QVBoxLayout(element);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(new ForecastMetricsTable(MetricsTableModel{id, t.forecastCardMetric(), labels, std::move(rows)}));
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, ui::kSpacingS, 0, 0);
    column->addWidget(forecastPanel(id, title, element, icon));
    return holder;
}

QWidget *forecastNote(const QString &text, bool warning, const QString &key)
{
    using namespace forecast_panel_parts;
    const ui::ColorScheme &c = ui::theme().colors();
    const QColor color = warning ? cautionColor(c) : mutedTextColor(c);
    auto *note = new NoteBox(warning);
    if (!key.isEmpty())
        note->setObjectName(key);
    auto *row = new QHBoxLayout(note);
    row->setContentsMargins(ui::kSpacingS, ui::kSpacingS, ui::kSpacingS, ui::kSpacingS);
    row->setSpacing(ui::kSpacingS);
    auto *icon = new QLabel;
    icon->setPixmap(ui::materialIcon(warning ? QStringLiteral("warning_amber") : QStringLiteral("info_outline"), color,
                                     ui::kSmallIconSize)
                        .pixmap(ui::kSmallIconSize));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ui::theme().font(ui::scaledFontSize(note, kNotePx)));
    setTextColor(label, color);
    row->addWidget(label, 1);
    return note;
}

ForecastExpansionTile::ForecastExpansionTile(const QString &key, const QString &title, const QString &subtitle,
                                             std::function<void(QVBoxLayout *)> build, bool open, QWidget *parent)
    : QWidget(parent), m_build(std::move(build)), m_header(new QToolButton), m_chevron(new QLabel), m_children(new QWidget)
{
    setObjectName(key);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingXs);
    m_header->setObjectName(key + QStringLiteral(":tile"));
    m_header->setAutoRaise(true);
    m_header->setCheckable(true);
    m_header->setFocusPolicy(Qt::StrongFocus);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setAccessibleName(title);
    m_header->setAccessibleDescription(subtitle);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(ui::kSpacingXs, ui::kSpacingXs, ui::kSpacingXs, ui::kSpacingXs);
    row->setSpacing(ui::kSpacingS);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *titleLabel = ui::label(ui::TextRole::BodyStrong, title);
    auto *subtitleLabel = ui::label(ui::TextRole::BodySmall, subtitle, ui::Tone::Muted);
    titleLabel->setTextFormat(Qt::PlainText);
    subtitleLabel->setTextFormat(Qt::PlainText);
    subtitleLabel->setWordWrap(true);
    for (QLabel *l : {titleLabel, subtitleLabel}) {
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(l);
    }
    row->addLayout(texts, 1);
    m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_chevron);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setMinimumHeight(row->sizeHint().height());
    column->addWidget(m_header);
    auto *children = new QVBoxLayout(m_children);
    children->setContentsMargins(0, 0, 0, 0);
    children->setSpacing(0);
    m_children->hide();
    column->addWidget(m_children);
    setOpen(open);
    connect(m_header, &QToolButton::toggled, this, [this](bool on) {
        if (on == m_open)
            return;
        setOpen(on);
        Q_EMIT toggled(on);
    });
}

void ForecastExpansionTile::setOpen(bool open)
{
    m_open = open;
    if (open && !m_built) {
        m_built = true;
        if (m_build)
            m_build(static_cast<QVBoxLayout *>(m_children->layout()));
    }
    m_children->setVisible(open);
    const QSignalBlocker quiet(m_header);
    m_header->setChecked(open);
    showChevron();
}

void ForecastExpansionTile::showChevron()
{
    const QColor color = ui::theme().colors().onSurfaceVariant;
    m_chevron->setPixmap(ui::materialIcon(m_open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), color,
                                          ui::kSmallIconSize)
                             .pixmap(ui::kSmallIconSize));
}

} // namespace analytics
