/*
 * The page is first cut to the candles older than the current front. If any remain, they are
 * joined with the current list and the zoom is recomputed for the new count. The refit is a last,
 * optional step that needs a known panel width and a positive plot width, and the merge is
 * complete without it.
 */
#include "chart/model/older_page_merge.h"

#include "plot/view_transform_math.h"

#include <algorithm>
#include <cmath>

namespace chart {

CandleListPtr olderCandlesBefore(const CandleListPtr &page, qint64 oldestOpenTimeMs)
{
    if (!page)
        return std::make_shared<const CandleList>(std::vector<CandleRecord>{});
    const auto &records = page->records();
    // Returning the page itself avoids a copy, and an empty page takes this path too.
    if (std::all_of(records.begin(), records.end(), [&](const CandleRecord &c) { return c.openTimeMs < oldestOpenTimeMs; }))
        return page;
    std::vector<CandleRecord> kept;
    kept.reserve(records.size());
    for (const CandleRecord &c : records)
        if (c.openTimeMs < oldestOpenTimeMs)
            kept.push_back(c);
    return std::make_shared<const CandleList>(std::move(kept));
}

OlderPageMerge mergeOlderPage(const ChartScreen &screen, const CandleList &current, const CandleListPtr &page,
                              double currentScale, bool refit, std::optional<double> panelWidth,
                              std::optional<double> keptSpan)
{
    OlderPageMerge out;
    const CandleListPtr older = olderCandlesBefore(page, current.isEmpty() ? 0 : current.front().openTimeMs);
    if (older->isEmpty())
        return out;
    out.merged = std::make_shared<const CandleList>(*older, current);
    out.prepended = older->size();
    const int oldCount = current.size();
    const int newCount = out.merged->size();
    out.newScale = plot::clampedZoomScale(oldCount, newCount, currentScale, kOlderPageExtraSpan);
    // A scale of zero or less cannot be divided by, so the ratio stays neutral.
    out.ratio = currentScale > 0 ? out.newScale / currentScale : 1.0;
    if (!refit)
        return out;
    const double w = plotWidthOf(screen, panelWidth);
    if (!panelWidth || !(w > 0))
        return out;
    const double keep = keptSpan ? *keptSpan : double(defaultVisibleCandles(screen));
    // Raised to the carried scale so the refit is not held below a zoom already in use.
    const double limit = std::max(maxZoomForCount(newCount), out.newScale);
    double target = newCount / keep;
    // 600 candles with 120 kept in view give 5, while a kept span of 0 gives infinity and falls
    // back to 1.
    target = std::isfinite(target) ? std::clamp(target, 1.0, limit) : 1.0;
    out.refit = plot::zoomMatrixAround(w, target, chartVisibleFraction(screen));
    out.refitRange = plot::visibleRangeFromTransform(newCount, chartMaxX(screen, newCount), chartMinX(screen, newCount), target,
                                               out.refit->translateX(), w);
    return out;
}

} // namespace chart
