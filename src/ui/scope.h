#pragma once
// Objects provided to a widget sub-tree and looked up by type from any widget below it.
// The application's root also registers them process-wide, so popups and dialogs find them too.
#include <QObject>
#include <QWidget>

#include <typeindex>

namespace ui {

namespace detail {
void provide(QWidget *root, std::type_index type, QObject *object);
QObject *lookup(const QWidget *from, std::type_index type);
void provideGlobal(std::type_index type, QObject *object);
void clearGlobal(std::type_index type);
} // namespace detail

// Makes `object` findable by type from `root` and every widget below it. The provider neither
// creates nor owns the object.
template<typename T>
void provide(QWidget *root, T *object) { detail::provide(root, std::type_index(typeid(T)), object); }

// Registers `object` as the process-wide fallback for its type (the root does this).
template<typename T>
void provideGlobally(T *object) { detail::provideGlobal(std::type_index(typeid(T)), object); }
template<typename T>
void clearGlobal() { detail::clearGlobal(std::type_index(typeid(T))); }

// The nearest provided object of type T above `from` (or the global one); null when none.
template<typename T>
T *lookup(const QWidget *from) { return static_cast<T *>(detail::lookup(from, std::type_index(typeid(T)))); }

} // namespace ui
