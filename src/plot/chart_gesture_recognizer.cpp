/*
 * Decides from the tracked touch ids whether to claim a sequence; the claim outlasts single
 * fingers and ends when the set empties.
 */
#include "plot/chart_gesture_recognizer.h"

namespace plot {

bool ChartGestureRecognizer::addPointer(int id, bool isTouch)
{
    if (!isTouch)
        return false;
    m_pointers.insert(id);
    if (m_claimed)
        return true;
    if (!touchCount || touchCount() <= 1)
        return false;
    if (m_pointers.size() < 2 && !(canClaim && canClaim()))
        return false;
    // Set first, so onClaim already sees claimed() as true.
    m_claimed = true;
    if (onClaim)
        onClaim();
    return true;
}

void ChartGestureRecognizer::removePointer(int id)
{
    m_pointers.erase(id);
    if (m_pointers.empty())
        m_claimed = false;
}

} // namespace plot
