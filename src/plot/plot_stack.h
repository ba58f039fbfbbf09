#pragma once
// Plots stacked top to bottom under one pan/zoom transform (a price plot and its sub-plots):
// each takes a share of the height by its stretch, all follow the same matrix.
#include <QWidget>

#include <memory>
#include <vector>

#include "plot/plot_model.h"

namespace plot {

class PlotView;
class ViewTransform;

class PlotStack : public QWidget {
    Q_OBJECT
public:
    // Without a transform the stack makes its own.
    explicit PlotStack(ViewTransform *transform = nullptr, QWidget *parent = nullptr);
    ~PlotStack() override;

    ViewTransform *transform() const { return m_transform; }

    // A new plot at the bottom with `model`, following the stack's transform.
    PlotView *addPlot(PlotModelPtr model, int stretch = 1);
    const std::vector<PlotView *> &plots() const { return m_plots; }

    // Paints every plot at its place at the image's pixel ratio; a null image is first made
    // the stack's size.
    void renderTo(QImage &image);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutPlots();

    ViewTransform *m_transform = nullptr;
    std::vector<PlotView *> m_plots;
    std::vector<int> m_stretch;
};

}  // namespace plot
