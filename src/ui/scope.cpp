#include "ui/scope.h"

#include <QHash>
#include <QPointer>

namespace ui::detail {
namespace {

class ScopeNode;

// The node of each widget that provides objects, by widget: a lookup climbs a dozen widgets on
// every crosshair move, and searching each one's children by name was most of its cost.
QHash<const QWidget *, ScopeNode *> &scopeNodes()
{
    // Never destroyed: widgets may outlive the statics.
    static auto *const nodes = new QHash<const QWidget *, ScopeNode *>;
    return *nodes;
}

// The provided objects of one widget, kept as a child object of that widget.
class ScopeNode : public QObject {
public:
    explicit ScopeNode(QWidget *owner) : QObject(owner), m_owner(owner)
    {
        setObjectName(QStringLiteral("__ui_scope"));
        scopeNodes().insert(owner, this);
    }
    ~ScopeNode() override { scopeNodes().remove(m_owner); }
    QHash<std::type_index, QPointer<QObject>> objects;

private:
    const QWidget *m_owner;
};

ScopeNode *nodeOf(const QWidget *w)
{
    return scopeNodes().value(w, nullptr);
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
