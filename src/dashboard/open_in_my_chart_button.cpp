/*
 * Shows an icon button for a coin and, on a click, starts the router's coroutine that opens the
 * coin. Everything visible is set in refresh(), which runs at construction and again when the
 * language, theme, parent or the router's availability changes, with offered() deciding whether
 * the button shows.
 */
#include "dashboard/open_in_my_chart_button.h"

#include "dashboard/dashboard_router.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/layout_scale.h"
#include "ui/screen.h"
#include "ui/theme.h"
#include "widget_kit/pair_symbols.h"

#include <QEvent>

#include <cmath>

namespace dashboard {

QString OpenInMyChartButton::keyFor(const QString &pair, const std::optional<QString> &timeframe)
{
    return QStringLiteral("open-in-my-chart:") + pair + QLatin1Char(':') + timeframe.value_or(QString());
}

OpenInMyChartButton::OpenInMyChartButton(DashboardRouter &router, QString symbol, std::optional<QString> timeframe, int size,
                                         QWidget *parent)
    : QToolButton(parent), m_router(router), m_pair(widget_kit::chartPairSymbol(symbol)), m_timeframe(std::move(timeframe)), m_size(size)
{
    // The name uses the converted pair, not the symbol passed in, so lookups must build it from
    // pair().
    setObjectName(keyFor(m_pair, m_timeframe));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [this] {
        ui::startDetached(this, m_router.openInMyChart(this, m_pair, m_timeframe), "Opening the coin in Va Zerud failed: ");
    });
    connect(&m_router, &DashboardRouter::myChartAvailableChanged, this, &OpenInMyChartButton::refresh);
    ui::followLanguageAndTheme(this, [this] { refresh(); }, [this] { refresh(); });
    refresh();
}

bool OpenInMyChartButton::offered() const { return !m_pair.isEmpty() && m_router.myChartAvailable(); }

void OpenInMyChartButton::refresh()
{
    const QString tip = l10n::catalogueOf(this).openInVaZerud();
    setToolTip(tip);
    setAccessibleName(tip);
    const int icon = int(std::lround(ui::scaledFontSize(this, m_size)));
    setIconSize(QSize(icon, icon));
    // The padding is the total per axis: a 16 px icon gives a 28 px square button.
    setFixedSize(kOpenInMyChartHitPadding + icon, kOpenInMyChartHitPadding + icon);
    setIcon(ui::materialIcon(QStringLiteral("candlestick_chart"), ui::theme().colors().primary, icon));
    if (!offered())
        hide();
    else if (parentWidget())
        show();  // a button without a parent never becomes a window of its own
}

bool OpenInMyChartButton::event(QEvent *event)
{
    // A button built without a parent stays unshown by the constructor's refresh(); this one shows
    // it once a row has taken it over.
    if (event->type() == QEvent::ParentChange)
        refresh();
    return QToolButton::event(event);
}

} // namespace dashboard
