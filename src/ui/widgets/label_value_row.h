#pragma once
// A one-row table of a label and its value, for the detail lists of dialogs and cards.
#include <QString>

class QWidget;

namespace ui {

inline constexpr char kLabelValueRowKey[] = "label-value-row";

// The label (muted, flex 1.1) and the value aligned right (flex 1.0), both plain text that wraps,
// 5 px above and below; read aloud as "label: value". Object name kLabelValueRowKey.
QWidget *labelValueRow(const QString &label, const QString &value, QWidget *parent = nullptr);

} // namespace ui
