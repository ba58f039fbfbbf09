#pragma once
// A laid-out widget as a PNG picture (the chart's picture, a captured page column).
#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace ui {

inline constexpr double kDefaultCaptureRatio = 2;

// After the current frame: the widget rendered at `pixelRatio`, over `background` at full opacity
// when one is given, encoded as PNG; nothing when the widget is gone or not laid out, or when
// encoding yields nothing.
QCoro::Task<std::optional<QByteArray>> captureWidgetPng(QWidget *boundary, std::optional<QColor> background = std::nullopt,
                                                        double pixelRatio = kDefaultCaptureRatio);

} // namespace ui
