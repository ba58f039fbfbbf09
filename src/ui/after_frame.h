#pragma once
// "After the current frame": callbacks that run once, after the events being handled now
// (including pending layout and painting) have been processed. Never run work from inside a paint.
#include <QObject>
#include <functional>

namespace ui {

// Runs fn once after the current frame; skipped when context is destroyed first (context may be null).
void afterFrame(QObject *context, std::function<void()> fn);
// Number of callbacks waiting (for tests).
int pendingAfterFrameCallbacks();

} // namespace ui
