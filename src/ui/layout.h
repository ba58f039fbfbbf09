#pragma once
// The window tests that layouts use.
#include <QSize>
#include <algorithm>

namespace ui {

inline constexpr int kCompactShortestSide = 600;
inline constexpr int kNarrowWidth = 600;
inline constexpr int kCardLayoutToggleWidth = 880;
inline constexpr int kSettingsShortcutsWidth = 700;

// Compact: the shorter side of the window is below 600 logical pixels.
inline bool isCompactLayout(QSize window) { return std::min(window.width(), window.height()) < kCompactShortestSide; }
inline bool isNarrow(QSize window) { return window.width() < kNarrowWidth; }
inline bool atLeastWidth(QSize window, int breakpoint) { return window.width() >= breakpoint; }

} // namespace ui
