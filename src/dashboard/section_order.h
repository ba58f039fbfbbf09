#pragma once
// The rules that turn a stored section order into a valid one.
#include <QString>
#include <QStringList>

namespace dashboard {

// The default order, without the internal sections unless the user may see them.
QStringList allowedSectionOrder(bool canSeeShadowBookSections);
// The allowed ids of `ids` in their order, each once; trends_info is put back at its default
// index (clamped) when missing.
QStringList normalizeSectionOrder(const QStringList &ids, const QStringList &allowedOrder);
// Inserts `id` in front of the first entry that the allowed order puts after it, else at the end.
void insertAtCanonicalPosition(QStringList &order, const QString &id, const QStringList &allowedOrder);

} // namespace dashboard
