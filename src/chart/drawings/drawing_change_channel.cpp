/*
 * The lambda is queued on the channel itself, so destroying the channel discards posts that are
 * still undelivered.
 */
#include "chart/drawings/drawing_change_channel.h"

#include <QMetaObject>

namespace drawings {

void DrawingChangeChannel::post(const void *store, const QString &key, const void *sender)
{
    QMetaObject::invokeMethod(
        this, [this, store, key, sender] { Q_EMIT posted(store, key, sender); }, Qt::QueuedConnection);
}

} // namespace drawings
