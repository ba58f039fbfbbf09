/*
 * Turns timeframes and window lengths into quick-pick entries and makes small widgets for filter
 * bars and lists. One rule decides whether a window is long enough for a timeframe; the option
 * builder applies it to the picked window to enable an entry, and to the hint windows to name one
 * that would do. The gap and the legend entry come without a parent, so the caller has to place
 * them.
 */
#include "settings/widgets/widget_options.h"

#include "l10n/catalogue.h"
#include "market_data/timeframes.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/widgets/label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace settings {

QString windowHoursLabel(int hours)
{
    // Days start at 48, so 24 stays "24h"; 72 gives "3d", 168 gives "7d", and 50 stays "50h"
    // because it is no whole number of days.
    if (hours >= 48 && hours % 24 == 0)
        return QString::number(hours / 24) + QLatin1Char('d');
    return QString::number(hours) + QLatin1Char('h');
}

bool windowHoldsTimeframe(int windowHours, const QString &timeframe)
{
    const qint64 candleMinutes = market::timeframeDuration(timeframe).count();
    // Both sides are widened to 64 bits before multiplying. A 30-minute candle needs 360 minutes,
    // which 6 hours just meet; a one-hour candle needs 720, so 6 hours fail and 24 pass.
    return qint64(windowHours) * 60 >= qint64(kCandlesPerWindow) * candleMinutes;
}

QList<ui::QuickPickOption> buildTimeframeOptions(const l10n::AppLocalizations &texts, const QStringList &timeframes,
                                                 std::optional<int> windowHours)
{
    QList<ui::QuickPickOption> options;
    for (const QString &timeframe : timeframes) {
        if (!windowHours || windowHoldsTimeframe(*windowHours, timeframe)) {
            options.append({timeframe, timeframe, true});
            continue;
        }
        QString label = timeframe;
        // The windows ascend, so the first hit is the shortest: four-hour candles need 48 hours,
        // so 168 is named, as "7d". Daily candles need 288 hours and get no hint.
        for (int hours : kTimeframeHintWindows) {
            if (windowHoldsTimeframe(hours, timeframe)) {
                label += QStringLiteral("  ") + texts.timeframeNeedsWindow(windowHoursLabel(hours));
                break;
            }
        }
        options.append({timeframe, label, false});
    }
    return options;
}

QList<ui::QuickPickOption> buildWindowOptions(const QList<int> &hours)
{
    QList<ui::QuickPickOption> options;
    for (int h : hours)
        options.append({QString::number(h), windowHoursLabel(h), true});
    return options;
}

QLabel *noDataPlaceholder(QWidget *parent)
{
    QLabel *placeholder = ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted);
    placeholder->setParent(parent);
    placeholder->setAlignment(Qt::AlignCenter);
    // The label starts empty and gets its text in the callback, which does nothing once the label
    // is gone.
    QPointer<QLabel> guard(placeholder);
    ui::followLanguageAndTheme(
        placeholder,
        [guard] {
            if (guard)
                guard->setText(l10n::catalogueOf(guard).noDataAvailable());
        },
        {});
    return placeholder;
}

namespace widget_option_parts {

class LegendDot : public QWidget {
public:
    explicit LegendDot(const QColor &color) : m_color(color) { setFixedSize(kLegendDotSize, kLegendDotSize); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(rect());
    }

private:
    QColor m_color;
};

} // namespace widget_option_parts

QWidget *listSeparatorGap(bool compact)
{
    auto *gap = new QWidget;
    gap->setFixedHeight(listSeparatorGapHeight(compact));
    return gap;
}

QWidget *legendDotItem(const QColor &color, const QString &text)
{
    auto *item = new QWidget;
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ui::kSpacingXs);
    row->addWidget(new widget_option_parts::LegendDot(color), 0, Qt::AlignVCenter);
    QLabel *label = ui::label(ui::TextRole::Caption, text);
    // Keeps markup characters in the text from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label, 0, Qt::AlignVCenter);
    item->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return item;
}

} // namespace settings
