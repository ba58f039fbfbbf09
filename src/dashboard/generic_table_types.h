#pragma once
// The backend tables Trends Info lists (readGenericTables), read once in the state's apply step.
// Defined in section_cards_state.cpp.
#include "core/json.h"

#include <QString>

#include <vector>

namespace dashboard {

struct GenericTableEntry {
    QString id;    // `id` when a string; "" otherwise
    QString name;  // `name` when a string; "" otherwise
    friend bool operator==(const GenericTableEntry &, const GenericTableEntry &) = default;
};
using GenericTables = std::vector<GenericTableEntry>;

// The objects of the list, in order (other values are left out).
GenericTables readGenericTables(const json::Array &tables);

} // namespace dashboard
