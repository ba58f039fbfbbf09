#pragma once
// The mouse wheel over a drop-down, a spin box or a slider inside a scrolling page turns the page,
// not the control, unless the control has the keyboard focus: a user scrolling a settings page
// past a language drop-down must not switch the language. A focused control takes the wheel as
// usual, and so does a control that lies in no scroll area. Scroll bars always take it. Those
// controls no longer take the focus by the wheel (Qt would give it to them before the wheel
// arrives); they take it by Tab and by click.
class QWidget;

namespace ui {

// Installs the guard for the whole application, once (later calls do nothing).
void installScrollWheelGuard();

// A drop-down, spin box or slider other than a scroll bar.
bool isGuardedKind(const QWidget *widget);
// The control under `widget` (itself or an ancestor within its window) that the guard keeps the
// wheel from: a drop-down, spin box or slider other than a scroll bar; null when there is none.
QWidget *wheelGuardedControl(QWidget *widget);

} // namespace ui
