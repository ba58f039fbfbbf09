#include "ui/after_frame.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <vector>

namespace ui {
namespace {

struct Entry {
    QPointer<QObject> context;
    bool hasContext;
    std::function<void()> fn;
};

std::vector<Entry> &queue()
{
    static std::vector<Entry> q;
    return q;
}
bool scheduled = false;

void runQueue()
{
    scheduled = false;
    // Callbacks registered while these run wait for the next frame.
    auto batch = std::move(queue());
    queue().clear();
    for (auto &e : batch) {
        if (e.hasContext && e.context.isNull())
            continue;
        e.fn();
    }
}

} // namespace

void afterFrame(QObject *context, std::function<void()> fn)
{
    queue().push_back({QPointer<QObject>(context), context != nullptr, std::move(fn)});
    if (!scheduled) {
        scheduled = true;
        // A zero timer fires after the posted events (layout requests, update requests) of this turn.
        QTimer::singleShot(0, QCoreApplication::instance(), runQueue);
    }
}

int pendingAfterFrameCallbacks() { return int(queue().size()); }

} // namespace ui
