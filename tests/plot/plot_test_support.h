/*
 * Draws a plot model off screen into an image and compares pixel colours within a tolerance, so a
 * test can probe the picture without showing a window.
 */
#pragma once
// Rendering a plot model into a small image for pixel probes.
#include "plot/plot_model.h"
#include "plot/plot_view.h"
#include "plot/view_transform.h"

#include <QImage>

namespace plottest {

inline QImage render(const plot::PlotModelPtr &model, const QSize &size,
                     const plot::Matrix4 &matrix = plot::Matrix4::identity(), double dpr = 1.0)
{
    // Declared before the view and so destroyed after it, because the view is handed its address.
    plot::ViewTransform transform;
    transform.setMatrix(matrix);
    plot::PlotView view;
    view.resize(size);
    view.setTransform(&transform);
    view.setModel(model);
    // The image is sized in device pixels, so 100 x 50 at a ratio of 1.5 gives 150 x 75.
    QImage image((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    view.renderTo(image);
    return image;
}

// A model with bounds and nothing reserved for axes.
inline std::shared_ptr<plot::PlotModel> bareModel(const plot::Bounds &bounds, const QColor &background = Qt::white)
{
    auto m = std::make_shared<plot::PlotModel>();
    m->bounds = bounds;
    m->background = background;
    return m;
}

// The tolerance is inclusive and applies to each channel alone: a difference of 8 passes, 9 fails.
inline bool near(const QColor &a, const QColor &b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

}  // namespace plottest
