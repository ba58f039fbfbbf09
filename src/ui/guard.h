#pragma once
// Helpers for continuations after an await: is the screen still there, is the reply still current.
#include <QObject>
#include <QPointer>

namespace ui {

// Taken before an await; false afterwards when the object has been destroyed.
class MountedGuard {
public:
    explicit MountedGuard(QObject *o) : m_ptr(o) {}
    bool mounted() const { return !m_ptr.isNull(); }
    explicit operator bool() const { return mounted(); }

private:
    QPointer<QObject> m_ptr;
};

// A stale-reply counter: take a ticket before the await, compare after it.
class Generation {
public:
    quint64 next() { return ++m_value; }
    quint64 current() const { return m_value; }
    bool isCurrent(quint64 ticket) const { return ticket == m_value; }
    void invalidate() { ++m_value; }

private:
    quint64 m_value = 0;
};

} // namespace ui
