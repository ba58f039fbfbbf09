#pragma once
// The order of the sortable columns: a missing value counts as larger than any value (last when
// ascending, first when descending); two present values compare by their numbers when both are
// numbers, else by their sort texts' code units.
#include <QString>

namespace widget_kit {

inline int threeWayOrder(double x, double y) { return x < y ? -1 : x > y ? 1 : 0; }
inline int threeWayOrder(const QString &x, const QString &y)
{
    const int result = x.compare(y, Qt::CaseSensitive);
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

// Negative, zero or positive; `present` (negative, zero or positive) orders two present values
// ascending and is called only when neither is missing.
template <typename Present>
int compareMissingLast(bool aMissing, bool bMissing, bool ascending, Present present)
{
    if (aMissing && bMissing)
        return 0;
    if (aMissing)
        return ascending ? 1 : -1;
    if (bMissing)
        return ascending ? -1 : 1;
    const int result = present();
    return ascending ? result : -result;
}

} // namespace widget_kit
