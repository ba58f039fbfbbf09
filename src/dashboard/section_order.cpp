/*
 * Builds the list of sections a user may have and repairs or extends a stored order against it.
 * allowedSectionOrder() supplies the reference list that the other two functions take as
 * allowedOrder, where an entry's index is its canonical position.
 */
#include "dashboard/section_order.h"

#include "widget_kit/dashboard_sections.h"

#include <algorithm>

namespace dashboard {

QStringList allowedSectionOrder(bool canSeeShadowBookSections)
{
    QStringList order = widget_kit::defaultSectionOrder();
    if (!canSeeShadowBookSections)
        for (const QString &id : widget_kit::internalSections())
            order.removeAll(id);
    return order;
}

QStringList normalizeSectionOrder(const QStringList &ids, const QStringList &allowedOrder)
{
    QStringList result;
    for (const QString &id : ids)
        if (allowedOrder.contains(id) && !result.contains(id))
            result << id;
    const QString trendsInfo = widget_kit::sectionId(widget_kit::section::kTrendsInfo);
    if (!result.contains(trendsInfo)) {
        // With a default index of 3 and two sections left it goes in at 2; an index of -1 becomes
        // 0.
        const qsizetype index = std::clamp<qsizetype>(allowedOrder.indexOf(trendsInfo), 0, result.size());
        result.insert(index, trendsInfo);
    }
    return result;
}

void insertAtCanonicalPosition(QStringList &order, const QString &id, const QStringList &allowedOrder)
{
    // For allowed a, b, c and order a, c, inserting b finds c (1 < 2) and gives a, b, c.
    // Duplicates are not checked here.
    const qsizetype pos = allowedOrder.indexOf(id);
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (pos < allowedOrder.indexOf(order[i])) {
            order.insert(i, id);
            return;
        }
    }
    order.append(id);
}

} // namespace dashboard
