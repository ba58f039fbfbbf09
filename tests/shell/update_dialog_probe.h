#pragma once
// The update dialog as a user sees it: the visible top-level window of its key, else null.
#include "shell/app_update_dialog.h"
#include "support/widget_helpers.h"

inline QWidget *shownUpdateDialog()
{
    return testsupport::shownTopLevel(QString::fromLatin1(shell::AppUpdateDialog::kDialog));
}
