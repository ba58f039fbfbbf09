#pragma once
// Compares two plot models the way a test of an in-place update needs: layer by layer (name, kind
// and every series bit for bit), and as painted pictures.
#include "plot/bar_layers.h"
#include "plot/fill_layers.h"
#include "plot/line_layer.h"
#include "plot/plot_model.h"
#include "plot/plot_view.h"

#include <QImage>
#include <QString>

#include <cstring>
#include <typeinfo>

namespace charttest {

template <typename T>
bool sameSeriesBits(const std::vector<T> &a, const std::vector<T> &b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Empty when the models hold the same layers with the same series; else what differs first.
inline QString modelDifference(const plot::PlotModel &a, const plot::PlotModel &b)
{
    if (a.bounds != b.bounds)
        return QStringLiteral("bounds");
    if (a.layerNames() != b.layerNames())
        return QStringLiteral("layers: ") + a.layerNames().join(QLatin1Char(',')) + QStringLiteral(" vs ")
               + b.layerNames().join(QLatin1Char(','));
    for (size_t i = 0; i < a.layers.size(); ++i) {
        const plot::Layer &x = *a.layers[i], &y = *b.layers[i];
        if (typeid(x) != typeid(y))
            return x.name() + QStringLiteral(": kind");
        bool same = true;
        if (auto *c = dynamic_cast<const plot::CandleLayer *>(&x)) {
            auto *d = static_cast<const plot::CandleLayer *>(&y);
            same = sameSeriesBits(c->open, d->open) && sameSeriesBits(c->high, d->high) && sameSeriesBits(c->low, d->low)
                   && sameSeriesBits(c->close, d->close) && sameSeriesBits(c->colors, d->colors);
        } else if (auto *l = dynamic_cast<const plot::LineLayer *>(&x)) {
            auto *m = static_cast<const plot::LineLayer *>(&y);
            same = sameSeriesBits(l->values, m->values) && sameSeriesBits(l->pointColors, m->pointColors);
        } else if (auto *bar = dynamic_cast<const plot::BarLayer *>(&x)) {
            auto *other = static_cast<const plot::BarLayer *>(&y);
            same = sameSeriesBits(bar->values, other->values) && sameSeriesBits(bar->colors, other->colors);
        } else if (auto *f = dynamic_cast<const plot::FillBetween *>(&x)) {
            auto *g = static_cast<const plot::FillBetween *>(&y);
            same = sameSeriesBits(f->first, g->first) && sameSeriesBits(f->second, g->second);
        } else if (auto *cut = dynamic_cast<const plot::AreaCut *>(&x)) {
            same = sameSeriesBits(cut->values, static_cast<const plot::AreaCut *>(&y)->values);
        }
        if (!same)
            return x.name() + QStringLiteral(": values");
    }
    return {};
}

// The plot's picture as it paints now (its cached base and what was marked to paint again).
inline QImage shownPicture(plot::PlotView &view)
{
    QImage image;
    view.renderTo(image);
    return image;
}

// The picture of `model` painted whole on a new plot of `size`. Painted twice: the first paints
// of a text in a process fill the glyph cache and may place its glyphs a subpixel apart.
inline QImage freshPicture(const plot::PlotModelPtr &model, QSize size)
{
    plot::PlotView view;
    view.resize(size);
    view.setModel(model);
    shownPicture(view);
    view.invalidate();
    return shownPicture(view);
}

} // namespace charttest
