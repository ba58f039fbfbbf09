/*
 * Computes a card's height from the room offered, its minimum and the window width.
 */
#include "widget_kit/card_height.h"

namespace widget_kit {

int fitCardHeight(int windowWidth, std::optional<int> available, int minimum, int reserved)
{
    const int h = available.value_or(0) - reserved;
    if (h <= 0)
        return minimum;
    if (h > minimum)
        return h;
    // With 300 left and a minimum of 360, a 600 px window gets 300, a 900 px one 360.
    return windowWidth < kCardFitNarrowWidth ? h : minimum;
}

int cardBodyHeight(int windowWidth, int minimum, std::optional<int> available, bool withHeader)
{
    return fitCardHeight(windowWidth, available, minimum, withHeader ? kCardTitleRowReserve : 0);
}

} // namespace widget_kit
