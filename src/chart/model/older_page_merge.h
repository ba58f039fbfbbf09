#pragma once
// One older page put in front of the current candles: the candles of the page that lie before the
// current oldest one (a backend may repeat the boundary candle, and every reader needs strictly
// rising times), the zoom carried to the longer list so the candles keep their width, and, when
// the view is refitted, the transform and range for the merged list.
#include "chart/model/candle_list.h"
#include "chart/model/chart_viewport.h"
#include "plot/coordinate_map.h"
#include "plot/matrix4.h"

#include <optional>

namespace chart {

// Added to both candle counts when the zoom is carried to a longer list: the numerator of chartMaxX.
inline constexpr double kOlderPageExtraSpan = 1.2;

struct OlderPageMerge {
    CandleListPtr merged;  // nothing when the page holds no older candle
    int prepended = 0;
    double newScale = 1;   // the current scale carried to the merged count
    double ratio = 1;      // newScale / the current scale
    // With a refit on a laid-out panel.
    std::optional<plot::Matrix4> refit;
    std::optional<plot::IndexRange> refitRange;
};

// The candles of `page` that open before `oldestOpenTimeMs` (the page itself when all do).
CandleListPtr olderCandlesBefore(const CandleListPtr &page, qint64 oldestOpenTimeMs);

// `keptSpan`: the number of candles to keep in view on a refit (the default count without one).
OlderPageMerge mergeOlderPage(const ChartScreen &screen, const CandleList &current, const CandleListPtr &page,
                              double currentScale, bool refit, std::optional<double> panelWidth,
                              std::optional<double> keptSpan);

} // namespace chart
