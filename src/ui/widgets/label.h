#pragma once
// Labels in a text role and tone. Plain text always: backend and user text is never read as rich
// text; a caller that shows its own formatted catalogue text sets the format itself.
#include "ui/style.h"

#include <QString>

class QLabel;

namespace ui {

QLabel *label(TextRole role, const QString &text = QString(), Tone tone = Tone::Normal);

} // namespace ui
