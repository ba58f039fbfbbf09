/*
 * Arranges plots as full-width rows that share one transform, so a pan or zoom reaches them all.
 * Adding a plot or resizing the stack lays out every row again, from two lists that must stay the
 * same length and order.
 */
#include "plot/plot_stack.h"

#include "plot/plot_view.h"
#include "plot/view_transform.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace plot {

PlotStack::PlotStack(ViewTransform *transform, QWidget *parent)
    : QWidget(parent), m_transform(transform ? transform : new ViewTransform(this))
{
}

PlotStack::~PlotStack() = default;

PlotView *PlotStack::addPlot(PlotModelPtr model, int stretch)
{
    auto *view = new PlotView(this);
    view->setTransform(m_transform);
    view->setModel(std::move(model));
    m_plots.push_back(view);
    m_stretch.push_back(std::max(1, stretch));
    layoutPlots();
    // Qt keeps a child added to an already visible parent hidden until it is shown.
    view->show();
    return view;
}

void PlotStack::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPlots();
}

void PlotStack::layoutPlots()
{
    const int total = std::accumulate(m_stretch.begin(), m_stretch.end(), 0);
    if (total <= 0)
        return;
    int top = 0, used = 0;
    for (size_t i = 0; i < m_plots.size(); ++i) {
        used += m_stretch[i];
        // Edges are rounded from the running sum, so rows meet without gaps: height 100 with three
        // equal stretches gives edges 33, 67 and 100.
        const int bottom = i + 1 == m_plots.size() ? height() : int(std::lround(double(height()) * used / total));
        m_plots[i]->setGeometry(0, top, width(), std::max(0, bottom - top));
        top = bottom;
    }
}

void PlotStack::renderTo(QImage &image)
{
    if (image.isNull()) {
        const double dpr = devicePixelRatioF();
        image = QImage((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
    }
    for (PlotView *view : m_plots)
        view->renderInto(image, view->pos());
}

}  // namespace plot
