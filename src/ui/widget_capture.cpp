/*
 * Turns a live widget into PNG bytes. captureWidgetPng waits on afterCaptureFrame until the
 * current frame is over, checks that the widget still exists and has a size, renders it into a
 * transparent image, lays that over a solid colour when one is asked for, and encodes the result.
 */
#include "ui/widget_capture.h"

#include "ui/after_frame.h"
#include "ui/future.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <memory>

namespace ui {

namespace {

Future<Done> afterCaptureFrame(QObject *context)
{
    auto done = std::make_shared<Completer<Done>>();
    afterFrame(context, [done] { done->complete(Done{}); });
    // A context destroyed first skips the callback: the capture then finds no widget.
    QObject::connect(context, &QObject::destroyed, [done] {
        // The widget may also be destroyed long after its frame completed the future, so only the
        // first of the two events completes it.
        if (!done->isCompleted())
            done->complete(Done{});
    });
    return done->future();
}

} // namespace

QCoro::Task<std::optional<QByteArray>> captureWidgetPng(QWidget *boundary, std::optional<QColor> background, double pixelRatio)
{
    if (!boundary)
        co_return std::nullopt;
    // The widget can be deleted while the coroutine waits; the pointer then reads null and the
    // check after the wait ends the capture.
    const QPointer<QWidget> widget(boundary);
    auto frame = afterCaptureFrame(boundary);
    co_await frame;
    if (!widget || widget->size().isEmpty() || !widget->testAttribute(Qt::WA_WState_Created))
        co_return std::nullopt;
    // Rounded up so that no partial pixel is cut off: 101 px at ratio 1.5 is 151.5, which gives
    // 152.
    const QSize pixels(int(std::ceil(widget->width() * pixelRatio)), int(std::ceil(widget->height() * pixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    // Without DrawWindowBackground the areas that nothing paints stay transparent, so the
    // background can show through them.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    if (background) {
        QImage opaque(pixels, QImage::Format_ARGB32_Premultiplied);
        QColor fill = *background;
        fill.setAlpha(255);
        opaque.fill(fill);
        {
            QPainter p(&opaque);
            // Both images are now measured in real pixels and match one to one; at a ratio of 2
            // the picture would cover only a quarter of the target.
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

} // namespace ui
