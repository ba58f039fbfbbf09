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

} // namespace indicators::keys
