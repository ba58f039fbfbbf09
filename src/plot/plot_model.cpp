/*
 * Answers questions about a model by walking its layer list, in which null entries are allowed and
 * skipped.
 */
#include "plot/plot_model.h"

#include <algorithm>

namespace plot {

QStringList PlotModel::layerNames() const
{
    QStringList names;
    names.reserve(qsizetype(layers.size()));
    for (const LayerPtr &l : layers)
        if (l)
            names << l->name();
    return names;
}

LayerPtr PlotModel::layer(const QString &name) const
{
    // Walked from the back: the last layer is painted on top, so it wins when names repeat.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        if (*it && (*it)->name() == name)
            return *it;
    return nullptr;
}

int PlotModel::indexCount() const
{
    int n = 0;
    for (const LayerPtr &l : layers)
        if (l)
            n = std::max(n, l->count());
    return n;
}

}  // namespace plot
