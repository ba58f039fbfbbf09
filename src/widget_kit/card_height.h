#pragma once
// How tall a hosted card may be: the room its host offers, less its title row, never below the
// card's own minimum (on a narrow window it may shrink below it). Pure arithmetic.
#include <optional>

namespace widget_kit {

// Below this window width a card never asks for more than the room left.
inline constexpr int kCardFitNarrowWidth = 700;
// Room taken by a card's title row.
inline constexpr int kCardTitleRowReserve = 58;

// h = available (0 when none) − reserved; the minimum when h ≤ 0 or the window is at least
// 700 px wide and h ≤ minimum; h otherwise.
int fitCardHeight(int windowWidth, std::optional<int> available, int minimum, int reserved);
// fitCardHeight with the title row reserved when the card has one.
int cardBodyHeight(int windowWidth, int minimum, std::optional<int> available, bool withHeader);

} // namespace widget_kit
