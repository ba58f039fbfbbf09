#include "chart/header/chart_image_export.h"

#include "core/file_names.h"
#include "l10n/catalogue.h"
#include "platform/save_bytes.h"
#include "ui/after_frame.h"
#include "ui/future.h"
#include "ui/messenger.h"
#include "ui/theme.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace chart {

namespace {

constexpr double kMinCaptureRatio = 1;
constexpr double kMaxCaptureRatio = 3;

ui::Future<ui::Done> afterCurrentFrame(QObject *context)
{
    auto done = std::make_shared<ui::Completer<ui::Done>>();
    ui::afterFrame(context, [done] { done->complete(ui::Done{}); });
    // A context destroyed first skips the callback: the capture then finds no widget.
    QObject::connect(context, &QObject::destroyed, [done] {
        if (!done->isCompleted())
            done->complete(ui::Done{});
    });
    return done->future();
}

} // namespace

double clampedCapturePixelRatio(double devicePixelRatio)
{
    if (!std::isfinite(devicePixelRatio))
        return kMinCaptureRatio;
    return std::clamp(devicePixelRatio, kMinCaptureRatio, kMaxCaptureRatio);
}

QCoro::Task<std::optional<QByteArray>> captureChartPng(QWidget *boundary, std::optional<QColor> background, double pixelRatio)
{
    if (!boundary)
        co_return std::nullopt;
    const QPointer<QWidget> widget(boundary);
    auto frame = afterCurrentFrame(boundary);
    co_await frame;
    if (!widget || widget->size().isEmpty() || !widget->testAttribute(Qt::WA_WState_Created))
        co_return std::nullopt;
    const QSize pixels(int(std::ceil(widget->width() * pixelRatio)), int(std::ceil(widget->height() * pixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    if (background) {
        QImage opaque(pixels, QImage::Format_ARGB32_Premultiplied);
        QColor fill = *background;
        fill.setAlpha(255);
        opaque.fill(fill);
        {
            QPainter p(&opaque);
            image.setDevicePixelRatio(1);
            p.drawImage(QPoint(0, 0), image);
        }
        image = std::move(opaque);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || bytes.isEmpty())
        co_return std::nullopt;
    co_return bytes;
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
    symbolPart.remove(QLatin1Char('/'));
    return shareFileNamePrefix(appDisplayName) + QLatin1Char('-') + files::safeFileNamePart(symbolPart) + QLatin1Char('-') +
        files::safeFileNamePart(timeframe) + QLatin1Char('-') + localTime.toString(QStringLiteral("yyyyMMdd")) +
        QLatin1Char('-') + localTime.toString(QStringLiteral("HHmm")) + QStringLiteral(".png");
}

QCoro::Task<void> shareChartImage(ChartShareRequest request)
{
    const QPointer<QWidget> area(request.captureArea);
    try {
        if (!area)
            throw std::runtime_error("chart not laid out");
        const ui::ColorScheme &c = ui::theme().colors();
        const QColor background = c.surfaceContainer.isValid() ? c.surfaceContainer : c.surface;
        auto capturing = captureChartPng(area, background, clampedCapturePixelRatio(area->devicePixelRatioF()));
        const std::optional<QByteArray> bytes = co_await std::move(capturing);
        if (!bytes)
            throw std::runtime_error("chart not laid out");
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
