#pragma once
// A member of JSON objects looked up where it stood in the previous object first: the rows of one
// reply keep their members in one order, so most look-ups take one key comparison instead of a
// search over the row's members.
#include "core/json.h"

#include <string_view>

namespace json {

class MemberCursor {
public:
    explicit MemberCursor(std::string_view key) : m_key(key) {}
    // The member's value in `o`, or null when it has none.
    const Value *find(const Object &o QV_LIFETIMEBOUND)
    {
        if (m_at < o.size() && (o.begin() + m_at)->key() == m_key)
            return &(o.begin() + m_at)->value();
        const auto it = o.find(m_key);
        if (it == o.end())
            return nullptr;
        m_at = size_t(it - o.begin());
        return &it->value();
    }

private:
    std::string_view m_key;
    size_t m_at = 0;
};

} // namespace json
