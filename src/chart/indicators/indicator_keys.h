/*
 * Gives each cached result a fixed text that producers and readers pass to IndicatorCache. All the
 * texts differ, and a new one must differ too, because the cache holds one entry per text. If two
 * producers shared a text and a result type, the second would be handed the first one's result.
 * With different types, each request would erase the other's entry and compute again.
 */
#pragma once
// Cache keys of the indicator results computed from the candles alone.
#include <string_view>

namespace indicators::keys {

inline constexpr std::string_view kMa = "ma";
inline constexpr std::string_view kEma = "ema";
inline constexpr std::string_view kBoll = "boll";
inline constexpr std::string_view kBbi = "bbi";
inline constexpr std::string_view kKc = "kc";
inline constexpr std::string_view kDc = "dc";
inline constexpr std::string_view kIchimoku = "ichimoku";
inline constexpr std::string_view kSar = "sar";
inline constexpr std::string_view kSupertrend = "supertrend";
inline constexpr std::string_view kTd = "td";
inline constexpr std::string_view kSr = "sr";
inline constexpr std::string_view kSwing = "swing";
inline constexpr std::string_view kRsiDiv = "rsidiv";
inline constexpr std::string_view kStochRsi = "stochrsi";
inline constexpr std::string_view kDmi = "dmi";
inline constexpr std::string_view kMacd = "macd";
inline constexpr std::string_view kAo = "ao";
inline constexpr std::string_view kRsi = "rsi";
inline constexpr std::string_view kKdj = "kdj";
inline constexpr std::string_view kObv = "obv";
inline constexpr std::string_view kMaObv = "maobv";
inline constexpr std::string_view kBrar = "brar";
inline constexpr std::string_view kWvf = "wvf";
inline constexpr std::string_view kVolumeMa5 = "volume-ma5";
inline constexpr std::string_view kVolumeMa10 = "volume-ma10";

} // namespace indicators::keys
