#pragma once
// Short texts for order-book quantities: "2.5M", "15.3K", "9999", "12.3", "0.50".
#include <QString>

namespace indicators {

QString formatCompactQuantity(double quantity);

} // namespace indicators
