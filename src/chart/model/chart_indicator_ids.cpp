/*
 * Builds the fixed id lists of the chart's overlays and panels, and the three presets made of such
 * ids. Each list is a function-local static, built on the first call and then handed out by
 * reference, so callers share one object and its order matters to them. The panel list and the
 * overlay list have no id in common and together hold exactly the known ids; a new id belongs in
 * the known list and in one of the other two.
 */
#include "chart/model/chart_indicator_ids.h"

namespace chart {

namespace {

QStringList chartIdList(std::initializer_list<const char *> ids)
{
    QStringList out;
    for (const char *id : ids)
        out.append(QString::fromLatin1(id));
    return out;
}

} // namespace

// cleanSavedIndicators and cleanShortcuts drop a saved id that this list lacks, so removing an
// entry also removes it from users' stored choices when they are next read.
const QStringList &knownIndicatorIds()
{
    static const QStringList ids = chartIdList({"ma",         "ema",   "bbi",   "boll",     "macd",      "volume", "takerFlow",
                                                "tradeCount", "liquidations",   "td",       "rsi",       "kdj",    "obv",
                                                "sar",        "supertrend",     "dc",       "dmi",       "stochrsi", "oi",
                                                "fr",         "kc",    "ichimoku", "lsr",   "basis",     "largeTrades", "ao",
                                                "brar",       "wvf",   "smc",   "sr",       "swing",     "rsidiv", "liquidity"});
    return ids;
}

// rebuildPanelOrder appends switched-on panels missing from the saved order in this sequence.
const QStringList &panelIds()
{
    static const QStringList ids = chartIdList({"volume", "takerFlow", "macd", "rsi", "kdj", "fr", "lsr", "basis", "largeTrades",
                                                "oi", "obv", "dmi", "stochrsi", "ao", "brar", "wvf", "tradeCount", "liquidations"});
    return ids;
}

// shortcutUploadList walks this list and then panelIds, so an id missing from both is left out of
// the upload.
const QStringList &overlayUploadOrder()
{
    static const QStringList ids = chartIdList({"ma", "ema", "bbi", "boll", "sar", "supertrend", "dc", "kc", "ichimoku", "td",
                                                "sr", "swing", "rsidiv", "smc", "liquidity"});
    return ids;
}

bool isKnownIndicatorId(const QString &id) { return knownIndicatorIds().contains(id); }
bool isPanelId(const QString &id) { return panelIds().contains(id); }

const ChartPreset &simplePreset()
{
    static const ChartPreset preset{QStringLiteral("simple"), chartIdList({"ma", "volume"}),
                                    chartIdList({"ma", "ema", "boll", "volume", "macd", "rsi"})};
    return preset;
}

const ChartPreset &traderPreset()
{
    static const ChartPreset preset{QStringLiteral("trader"), chartIdList({"ma", "boll", "volume", "macd", "rsi"}),
                                    chartIdList({"ma", "ema", "bbi", "boll", "td", "volume", "macd", "rsi", "kdj", "oi", "fr"})};
    return preset;
}

const ChartPreset &proPreset()
{
    static const ChartPreset preset{
        QStringLiteral("pro"), chartIdList({"ma", "ema", "boll", "td", "volume", "takerFlow", "macd", "rsi", "oi", "fr"}), {}};
    return preset;
}

} // namespace chart
