#pragma once
// The details dialog of a long cell text and the copy of a cell: the whole text, selectable and
// scrolling, with Copy (clipboard, close, "Copied to clipboard") and Close.
#include "ui/future.h"
#include "ui/navigator.h"

#include <QString>

class QWidget;

namespace sig {

inline constexpr char kDetailsDialog[] = "trends-details-dialog";
inline constexpr char kDetailsText[] = "trends-details-text";
inline constexpr char kDetailsCopy[] = "trends-details-copy";
inline constexpr char kDetailsClose[] = "trends-details-close";
inline constexpr int kDetailsDialogWidth = 560;
inline constexpr int kDetailsDialogHeight = 360;

// Opens the dialog over the window of `context`; ends when it closes.
ui::Future<ui::RouteResult> showCellDetails(QWidget *context, const QString &text);
// Puts the text on the clipboard and says so in a snack bar for 4 s.
void copyCellText(QWidget *context, const QString &text);

} // namespace sig
