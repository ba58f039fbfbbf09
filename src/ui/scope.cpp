#include "ui/scope.h"

#include <QHash>
#include <QPointer>

namespace ui::detail {
namespace {

// The provided objects of one widget, kept as a child object of that widget.
class ScopeNode : public QObject {
public:
    explicit ScopeNode(QWidget *owner) : QObject(owner) { setObjectName(QStringLiteral("__ui_scope")); }
    QHash<std::type_index, QPointer<QObject>> objects;
};

ScopeNode *nodeOf(const QWidget *w)
{
    return w->findChild<ScopeNode *>(QStringLiteral("__ui_scope"), Qt::FindDirectChildrenOnly);
}

} // namespace

void provide(QWidget *root, std::type_index type, QObject *object)
{
    ScopeNode *node = nodeOf(root);
    if (!node)
        node = new ScopeNode(root);
    node->objects.insert(type, object);
}

QObject *lookup(const QWidget *from, std::type_index type)
{
    for (const QWidget *w = from; w; w = w->parentWidget()) {
        if (ScopeNode *node = nodeOf(w)) {
            auto it = node->objects.constFind(type);
            if (it != node->objects.constEnd() && *it)
                return *it;
        }
    }
    return nullptr;
}

} // namespace ui::detail
