#include "core/background_pool.h"

#include <QThread>
#include <algorithm>
#include <QThreadPool>

namespace core {

QThreadPool *backgroundPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;  // lives for the process, like Qt's global pool
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount() - 1));
        p->setExpiryTimeout(30000);
        return p;
    }();
    return pool;
}

} // namespace core
