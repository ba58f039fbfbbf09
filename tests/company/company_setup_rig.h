#pragma once
// What the company setup screens' tests share: the access rig's signed-in company workspace, and
// a screenshot of a window with the popup (a menu) that stands over it.
#include "company_access_rig.h"
#include "support/screenshot_checks.h"

#include <QDir>
#include <QPainter>
#include <QPixmap>

namespace testsupport {

// The popup is drawn below `anchor` (the offscreen screen would clamp it to its own small size).
inline QString saveScreenshotWithPopup(QWidget *window, QWidget *anchor, QWidget *popup, const QString &name)
{
    QPixmap shot = window->grab();
    if (popup && popup->isVisible()) {
        QPainter p(&shot);
        popup->resize(anchor->width(), popup->height());
        p.drawPixmap(anchor->mapTo(window, QPoint(0, anchor->height())), popup->grab());
    }
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    const QString path = QStringLiteral(QV_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
    shot.save(path);
    checkScreenshot(window, name);
    return path;
}

} // namespace testsupport
