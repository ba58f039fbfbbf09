#pragma once
// Objects provided to a widget sub-tree and looked up by type from any widget below it. Only for
// what no constructor can carry: the application context hands screens their objects directly.
#include <QObject>
#include <QWidget>

#include <typeindex>

namespace ui {

namespace detail {
void provide(QWidget *root, std::type_index type, QObject *object);
QObject *lookup(const QWidget *from, std::type_index type);
} // namespace detail

// Makes `object` findable by type from `root` and every widget below it. The provider neither
// creates nor owns the object.
template<typename T>
void provide(QWidget *root, T *object) { detail::provide(root, std::type_index(typeid(T)), object); }

// The nearest provided object of type T above `from`; null when none.
template<typename T>
T *lookup(const QWidget *from) { return static_cast<T *>(detail::lookup(from, std::type_index(typeid(T)))); }

} // namespace ui
