/*
 * Reads and writes the overlay settings as JSON, applies edits to them and samples the heatmap's
 * colour scale. Parsing starts from a default value and checks each member by itself, so one bad
 * member does not spoil the others, except for a `custom` member of the wrong type. For drawing,
 * resolveLiquidityPalette picks the colour stops and paletteColorFAt blends between them in
 * fractions, which toArgb turns back into bytes.
 */
#include "chart/indicators/liquidity/liquidity_settings_json.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>

namespace indicators {

namespace {

// Returns null only for an absent key; a member holding a JSON null comes back as a value, so
// callers still have to check its type.
const json::Value *liquidityMember(const json::Object &o, const char *key)
{
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &it->value();
}

// The fallback is true, which matches the default of all five flags read through it.
bool liquidityFlag(const json::Object &o, const char *key)
{
    const json::Value *v = liquidityMember(o, key);
    return v && v->is_bool() ? v->get_bool() : true;
}

// The match is exact: an integer 2 converts to 2.0 and is accepted, while 2.5 takes the fallback.
double liquidityChoice(const json::Object &o, const char *key, std::initializer_list<double> allowed, double fallback)
{
    const json::Value *v = liquidityMember(o, key);
    if (!v || !v->is_number())
        return fallback;
    const double d = v->to_number<double>();
    return std::find(allowed.begin(), allowed.end(), d) != allowed.end() ? d : fallback;
}

// Only integers count. The cast keeps the low 32 bits, so a colour stored as a signed number works
// too: -16777216 becomes 0xFF000000.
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

// Callers get the same object each time, so settings compared by pointer stay equal while the
// default is in use.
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
        // Entries that are not integers are skipped before the count is checked: five colours and
        // a string give five colours. A list left with one colour or with six is dropped whole,
        // not cut down.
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
    // "heat" is kept only when `v` is 2; with any other version, or none, it is read as "glow".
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
    // Chosen as a double like the other numbers; the allowed values are whole, so the cast to int
    // loses nothing.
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
    // Widened to 64 bits because an opaque colour does not fit a signed 32-bit integer: 0xFF4C8DFF
    // is written as 4283207167, not as a negative number.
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
    // parseLiquiditySettings needs this member to keep "heat"; without it a saved "heat" would
    // come back as "glow".
    o["v"] = 2;
    return o;
}

} // namespace indicators

namespace indicators {

// Values are taken as given, without the checks that parsing makes, so the caller must pass
// allowed ones. An edit holding an empty colour list clears the custom colours, while an absent
// one keeps them.
LiquiditySettings LiquiditySettings::copyWith(const LiquiditySettingsEdit &e) const
{
    LiquiditySettings s = *this;
    s.heatmap = e.heatmap.value_or(heatmap);
    s.ladder = e.ladder.value_or(ladder);
    s.range = e.range.value_or(range);
    s.band = e.band.value_or(band);
    s.minLevel = e.minLevel.value_or(minLevel);
    s.clip = e.clip.value_or(clip);
    if (e.scale)
        s.scale = *e.scale;
    if (e.customColors)
        s.customColors = *e.customColors;
    s.bidColor = e.bidColor.value_or(bidColor);
    s.askColor = e.askColor.value_or(askColor);
    s.bids = e.bids.value_or(bids);
    s.asks = e.asks.value_or(asks);
    s.pulled = e.pulled.value_or(pulled);
    s.pulledMultiple = e.pulledMultiple.value_or(pulledMultiple);
    s.opacity = e.opacity.value_or(opacity);
    return s;
}

const QList<QString> &liquidityPaletteNames()
{
    static const QList<QString> names{QStringLiteral("glow"), QStringLiteral("heat"), QStringLiteral("ocean"),
                                      QStringLiteral("mono"), QStringLiteral("custom")};
    return names;
}

QList<quint32> namedLiquidityPalette(const QString &name)
{
    if (name == QLatin1String("glow"))
        return {0xFF0A2A33, 0xFF1FA7C4, 0xFFBFF3FF};
    if (name == QLatin1String("heat"))
        return {0xFF06080D, 0xFF16204A, 0xFF1B6F86, 0xFFD6A73A, 0xFFFFF2B3};
    if (name == QLatin1String("ocean"))
        return {0xFF050A12, 0xFF0B2F5B, 0xFF1F78B4, 0xFF7FD1E8, 0xFFF2FBFF};
    if (name == QLatin1String("mono"))
        return {0xFF050608, 0xFF6B7280, 0xFFF3F4F6};
    return {};
}

QList<quint32> resolveLiquidityPalette(const LiquiditySettings &s)
{
    // With scale "custom" and fewer than two colours the name lookup below finds nothing, and
    // "heat" is used.
    if (s.scale == QLatin1String("custom") && s.customColors.size() >= kMinCustomLiquidityColors)
        return s.customColors;
    QList<quint32> named = namedLiquidityPalette(s.scale);
    return named.isEmpty() ? namedLiquidityPalette(QStringLiteral("heat")) : named;
}

namespace {

LiquidityColorF liquidityColorFractions(quint32 argb)
{
    return {double((argb >> 24) & 0xFF) / 255.0, double((argb >> 16) & 0xFF) / 255.0,
            double((argb >> 8) & 0xFF) / 255.0, double(argb & 0xFF) / 255.0};
}

// Clamped first, so a fraction outside 0 to 1 cannot spill into the neighbouring channel once
// shifted. Halves round up: 0.5 gives 127.5 and so 128.
quint32 liquidityChannelByte(double fraction)
{
    return quint32(std::lround(std::clamp(fraction, 0.0, 1.0) * 255.0));
}

} // namespace

quint32 LiquidityColorF::toArgb() const
{
    return (liquidityChannelByte(a) << 24) | (liquidityChannelByte(r) << 16) | (liquidityChannelByte(g) << 8)
        | liquidityChannelByte(b);
}

LiquidityColorF paletteColorFAt(const QList<quint32> &stops, double position)
{
    const qsizetype n = stops.size();
    if (n == 0)
        return {};
    if (n == 1)
        return liquidityColorFractions(stops.front());
    // std::clamp would let a NaN through, and the cast to an index below would then be undefined;
    // a NaN samples the first stop instead.
    const double p = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    const double e = p * double(n - 1);
    // With three stops, position 0.75 gives e = 1.5, so i = 1 and f = 0.5: halfway between the
    // second and third stop. Position 1 gives e = 2, and the cap at n - 2 holds i at 1 with f = 1,
    // so that stops[i + 1] exists.
    const qsizetype i = std::min(qsizetype(std::floor(e)), n - 2);
    const double f = e - double(i);
    const LiquidityColorF from = liquidityColorFractions(stops[i]);
    const LiquidityColorF to = liquidityColorFractions(stops[i + 1]);
    const auto mix = [f](double x, double y) { return x + (y - x) * f; };
    return {mix(from.a, to.a), mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b)};
}

quint32 paletteColorAt(const QList<quint32> &stops, double position)
{
    return paletteColorFAt(stops, position).toArgb();
}

} // namespace indicators
