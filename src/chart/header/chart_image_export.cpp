/*
 * Turns a chart widget into a PNG and hands it to the save step under a file name built from the
 * app name, symbol, timeframe and local time. shareChartImage drives the path of capture, name and
 * save, and the widget may vanish during either wait. A std::exception thrown on the way lands in
 * one handler that logs it and, if the widget still lives, shows a message.
 */
#include "chart/header/chart_image_export.h"

#include "core/file_names.h"
#include "l10n/catalogue.h"
#include "platform/save_bytes.h"
#include "ui/messenger.h"
#include "ui/theme.h"
#include "ui/widget_capture.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace chart {

namespace {

constexpr double kMinCaptureRatio = 1;
constexpr double kMaxCaptureRatio = 3;

} // namespace

double clampedCapturePixelRatio(double devicePixelRatio)
{
    // std::clamp hands NaN back unchanged, since its comparisons are false, so non-finite values
    // leave first. Infinity therefore gives 1, not 3; 0.75 gives 1, 2.5 stays and 4 gives 3.
    if (!std::isfinite(devicePixelRatio))
        return kMinCaptureRatio;
    return std::clamp(devicePixelRatio, kMinCaptureRatio, kMaxCaptureRatio);
}

QString shareFileNamePrefix(const QString &appDisplayName)
{
    const QString kept = files::keepFileNameCharacters(appDisplayName);
    return kept.isEmpty() ? QStringLiteral("Chart") : kept;
}

QString chartShareFileName(const QString &appDisplayName, const QString &symbol, const QString &timeframe,
                           const QDateTime &localTime)
{
    QString symbolPart = symbol;
    // Dropped before the general file name rules apply, so BTC/USDT goes in as BTCUSDT.
    symbolPart.remove(QLatin1Char('/'));
    return shareFileNamePrefix(appDisplayName) + QLatin1Char('-') + files::safeFileNamePart(symbolPart) + QLatin1Char('-') +
        files::safeFileNamePart(timeframe) + QLatin1Char('-') + localTime.toString(QStringLiteral("yyyyMMdd")) +
        QLatin1Char('-') + localTime.toString(QStringLiteral("HHmm")) + QStringLiteral(".png");
}

QCoro::Task<void> shareChartImage(ChartShareRequest request)
{
    // The widget can be destroyed while the coroutine is suspended; the QPointer then turns null,
    // which is why it is tested again after the capture and in the handler.
    const QPointer<QWidget> area(request.captureArea);
    try {
        if (!area)
            throw std::runtime_error("chart not laid out");
        const ui::ColorScheme &c = ui::theme().colors();
        const QColor background = c.surfaceContainer.isValid() ? c.surfaceContainer : c.surface;
        const std::optional<QByteArray> bytes =
            co_await ui::captureWidgetPng(area, background, clampedCapturePixelRatio(area->devicePixelRatioF()));
        if (!bytes)
            throw std::runtime_error("chart not laid out");
        // With the widget gone there is nothing to ask from, so the share ends without a message
        // or log.
        if (!area)
            co_return;
        const QDateTime now = request.now ? request.now() : QDateTime::currentDateTime();
        const QString name = chartShareFileName(request.appDisplayName, request.symbol, request.timeframe, now);
        auto saving = platform::saveBytesToChosenFile(*bytes, QString::fromLatin1(kPngMimeType), name,
                                                      l10n::catalogueOf(area).chartShareSaveTitle());
        co_await std::move(saving);
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Va Zerud share failed: ") + QString::fromUtf8(e.what());
        if (area)
            if (ui::Messenger *messenger = ui::messengerOf(area))
                messenger->showText(l10n::catalogueOf(area).chartShareFailed(), kShareFailedMs);
    }
}

} // namespace chart
