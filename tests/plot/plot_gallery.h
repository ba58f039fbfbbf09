#pragma once
// A stacked sample chart that uses every layer kind, tags and the crosshair, in the colours
// of the current theme.
#include "plot/plot_stack.h"

#include <memory>

namespace plottest {

struct Gallery {
    std::unique_ptr<plot::PlotStack> stack;
    int candles = 0;
};

// Builds the gallery at `size` with `visible` candles on screen at the right end.
Gallery buildGallery(const QSize &size, int visible);

}  // namespace plottest
