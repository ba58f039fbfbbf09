#include "chart/indicators/liquidity/liquidity_settings_json.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

namespace indicators {

namespace {

const json::Value *liquidityMember(const json::Object &o, const char *key)
{
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &it->value();
}

bool liquidityFlag(const json::Object &o, const char *key)
{
    const json::Value *v = liquidityMember(o, key);
    return v && v->is_bool() ? v->get_bool() : true;
}

double liquidityChoice(const json::Object &o, const char *key, std::initializer_list<double> allowed, double fallback)
{
    const json::Value *v = liquidityMember(o, key);
    if (!v || !v->is_number())
        return fallback;
    const double d = v->to_number<double>();
    return std::find(allowed.begin(), allowed.end(), d) != allowed.end() ? d : fallback;
}

quint32 liquidityColor(const json::Object &o, const char *key, quint32 fallback)
{
    const json::Value *v = liquidityMember(o, key);
    if (v && v->is_int64())
        return quint32(v->get_int64());
    if (v && v->is_uint64())
        return quint32(v->get_uint64());
    return fallback;
}

bool isNamedLiquidityPalette(const QString &name)
{
    return name == QLatin1String("glow") || name == QLatin1String("heat") || name == QLatin1String("ocean")
        || name == QLatin1String("mono");
}

} // namespace

const LiquiditySettingsPtr &defaultLiquiditySettings()
{
    static const LiquiditySettingsPtr defaults = std::make_shared<const LiquiditySettings>();
    return defaults;
}

LiquiditySettings parseLiquiditySettings(const json::Object &o)
{
    LiquiditySettings s;
    if (const json::Value *custom = liquidityMember(o, "custom"); custom && !custom->is_null()) {
        if (!custom->is_array())
            throw std::invalid_argument("The custom liquidity colours are not a list");
        QList<quint32> colors;
        for (const json::Value &c : custom->get_array())
            if (c.is_int64() || c.is_uint64())
                colors.append(c.is_int64() ? quint32(c.get_int64()) : quint32(c.get_uint64()));
        if (colors.size() >= 2 && colors.size() <= 5)
            s.customColors = colors;
    }
    const json::Value *scale = liquidityMember(o, "scale");
    s.scale = scale && scale->is_string() ? json::toQString(scale->get_string()) : QStringLiteral("glow");
    const json::Value *version = liquidityMember(o, "v");
    const bool version2 = version && version->is_number() && version->to_number<double>() == 2.0;
    if (!version2 && s.scale == QLatin1String("heat"))
        s.scale = QStringLiteral("glow");
    if (s.scale != QLatin1String("custom") && !isNamedLiquidityPalette(s.scale))
        s.scale = QStringLiteral("glow");
    s.heatmap = liquidityFlag(o, "heatmap");
    s.ladder = liquidityFlag(o, "ladder");
    s.bids = liquidityFlag(o, "bids");
    s.asks = liquidityFlag(o, "asks");
    s.pulled = liquidityFlag(o, "pulled");
    s.range = liquidityChoice(o, "range", {1.0, 2.0, 5.0}, 2.0);
    s.band = int(liquidityChoice(o, "band", {1.0, 2.0, 5.0}, 1.0));
    s.minLevel = liquidityChoice(o, "min_level", {0.0, 1.0, 2.0, 3.0}, 0.0);
    s.clip = liquidityChoice(o, "clip", {1.0, 2.0, 3.0, 4.0, 5.0}, 2.0);
    s.pulledMultiple = liquidityChoice(o, "pulled_multiple", {3.0, 5.0, 10.0}, 5.0);
    s.opacity = liquidityChoice(o, "opacity", {0.4, 0.6, 0.8, 1.0}, 0.6);
    s.bidColor = liquidityColor(o, "bid", 0xFF4C8DFF);
    s.askColor = liquidityColor(o, "ask", 0xFFF0883E);
    return s;
}

json::Object liquiditySettingsToJson(const LiquiditySettings &s)
{
    json::Object o;
    o["heatmap"] = s.heatmap;
    o["ladder"] = s.ladder;
    o["range"] = s.range;
    o["band"] = s.band;
    o["min_level"] = s.minLevel;
    o["clip"] = s.clip;
    o["scale"] = json::str(s.scale);
    json::Array custom;
    for (quint32 c : s.customColors)
        custom.push_back(std::int64_t(c));
    o["custom"] = std::move(custom);
    o["bid"] = std::int64_t(s.bidColor);
    o["ask"] = std::int64_t(s.askColor);
    o["bids"] = s.bids;
    o["asks"] = s.asks;
    o["pulled"] = s.pulled;
    o["pulled_multiple"] = s.pulledMultiple;
    o["opacity"] = s.opacity;
    o["v"] = 2;
    return o;
}

} // namespace indicators
