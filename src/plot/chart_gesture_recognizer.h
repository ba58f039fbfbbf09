#pragma once
// The recogniser that claims touch sequences of two or more fingers for the chart's pan and zoom
// area, so that the scroll views around the chart lose them, also while a drawing tool is active.
// It only decides; the area computes the zoom from the raw touches.
//
// Every touch pointer that lands on the area is added: it is tracked until it goes up, is
// cancelled or is lost to another claimant. A claimed sequence claims each new pointer at once.
// Otherwise a pointer claims when the area counts more than one touch and either the recogniser
// itself tracks two pointers or canClaim() allows it (the area's drawing pointer, a scroll view
// that is moving). With the last tracked pointer gone, the next touch is judged afresh.
#include <functional>
#include <set>

namespace plot {

class ChartGestureRecognizer {
public:
    std::function<int()> touchCount = [] { return 0; };
    std::function<bool()> canClaim = [] { return false; };
    std::function<void()> onClaim;

    // A pointer that landed on the area; true when the recogniser claims it (declares victory).
    // Mouse, stylus and trackpad pointers are ignored.
    bool addPointer(int id, bool isTouch);
    // The pointer went up, was cancelled, or another claimant won it.
    void removePointer(int id);

    const std::set<int> &pointers() const { return m_pointers; }
    bool claimed() const { return m_claimed; }

private:
    std::set<int> m_pointers;
    bool m_claimed = false;
};

} // namespace plot
