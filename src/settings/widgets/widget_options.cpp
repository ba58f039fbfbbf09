#include "settings/widgets/widget_options.h"

#include "l10n/catalogue.h"
#include "market_data/timeframes.h"
#include "ui/screen.h"
#include "ui/widgets/label.h"

#include <QLabel>
#include <QPointer>

namespace settings {

QString windowHoursLabel(int hours)
{
    if (hours >= 48 && hours % 24 == 0)
        return QString::number(hours / 24) + QLatin1Char('d');
    return QString::number(hours) + QLatin1Char('h');
}

bool windowHoldsTimeframe(int windowHours, const QString &timeframe)
{
    const qint64 candleMinutes = market::timeframeDuration(timeframe).count();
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

} // namespace settings
