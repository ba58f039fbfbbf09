#pragma once
// The stale-reply counter of ui/async.h, in a header of its own so that a class holding one as a
// member does not pull in QCoro's signal awaiters.
#include <QtGlobal>

#include <memory>

namespace ui {

// A stale-reply counter. Take a ticket before the await and check it after: it is stale once a
// newer generation was started, and also once the Generation itself is gone, so the check is safe
// after the owner was destroyed (return at once when it fails).
class Generation {
public:
    class Ticket {
    public:
        Ticket() = default;
        bool isCurrent() const
        {
            const auto value = m_value.lock();
            return value && *value == m_taken;
        }
        explicit operator bool() const { return isCurrent(); }
        // Both were taken in the same generation of the same counter (current or not): tells one
        // piece of work from a later one of its kind.
        bool operator==(const Ticket &other) const
        {
            return m_taken == other.m_taken && !m_value.owner_before(other.m_value)
                && !other.m_value.owner_before(m_value);
        }

    private:
        friend class Generation;
        Ticket(std::weak_ptr<const quint64> value, quint64 taken) : m_value(std::move(value)), m_taken(taken) {}
        std::weak_ptr<const quint64> m_value;
        quint64 m_taken = 0;
    };

    Generation() = default;
    Generation(const Generation &) = delete;
    Generation &operator=(const Generation &) = delete;

    // A ticket of the current generation.
    Ticket ticket() const { return Ticket(m_value, *m_value); }
    // Starts a new generation (every ticket taken so far goes stale) and gives its ticket.
    Ticket next()
    {
        ++*m_value;
        return ticket();
    }
    quint64 value() const { return *m_value; }

private:
    std::shared_ptr<quint64> m_value = std::make_shared<quint64>(0);
};

// A state object's time from its creation to its dispose, as a generation of its own: work takes
// `ticket()` before its first await and returns at once when the ticket is stale after it (the
// object was disposed or destroyed meanwhile), one check instead of a pointer and a flag. A ticket
// taken after unmount() is stale from the start.
class Mount {
public:
    bool isMounted() const { return m_ticket.isCurrent(); }
    Generation::Ticket ticket() const { return m_ticket; }
    // Ends the mount: every ticket goes stale. Idempotent.
    void unmount() { m_generation.next(); }

private:
    Generation m_generation;
    Generation::Ticket m_ticket = m_generation.ticket();
};

} // namespace ui
