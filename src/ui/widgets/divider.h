#pragma once
// A one-border-wide horizontal rule in the theme's divider colour (the style sheet's
// `role="divider"`), for separating rows and blocks of a column.
class QFrame;
class QWidget;

namespace ui {

QFrame *horizontalDivider(QWidget *parent = nullptr);

} // namespace ui
