/*
 * Holds one observable list-or-grid value per layout id and mirrors it to the preference store.
 * The first request for an id creates, caches and loads its value; later requests return the same
 * object, so its listeners hear of saves and scope changes alike. Keys are built from the current
 * scope, so values already cached follow a new scope only through the reload.
 */
#include "settings/widgets/card_layout_store.h"

#include "platform/preferences.h"
#include "platform/services.h"

namespace settings {

QString cardLayoutName(CardLayout layout) { return layout == CardLayout::Grid ? QStringLiteral("grid") : QStringLiteral("list"); }

void CardLayoutValue::setLayout(CardLayout layout)
{
    // Listeners hear real changes only, so a reload that finds the same layout is silent.
    if (layout == m_layout)
        return;
    m_layout = layout;
    notifyListeners();
}

QString dashboardLayoutKey(const QString &layoutId) { return QStringLiteral("dashboard_") + layoutId + QStringLiteral("_layout"); }

CardLayoutStore::CardLayoutStore(platform::PreferenceStore &store, QObject *parent) : QObject(parent), m_store(store) {}

CardLayoutStore::~CardLayoutStore() = default;

CardLayoutValue *CardLayoutStore::cardLayoutNotifier(const QString &layoutId)
{
    auto it = m_values.find(layoutId);
    if (it != m_values.end())
        return it->second.get();
    auto value = std::make_unique<CardLayoutValue>();
    CardLayoutValue *raw = value.get();
    // The map owns the value by pointer, so `raw` stays valid after the move and when further ids
    // are added.
    m_values.emplace(layoutId, std::move(value));
    loadCardViewMode(layoutId, raw);
    return raw;
}

void CardLayoutStore::loadCardViewMode(const QString &layoutId, CardLayoutValue *value)
{
    try {
        const auto stored = m_store.getString(storedKey(layoutId));
        value->setLayout(stored && *stored == QLatin1String("grid") ? CardLayout::Grid : CardLayout::List);
    } catch (...) {
        // The value in memory stays.
    }
}

void CardLayoutStore::saveCardViewMode(const QString &layoutId, CardLayout layout)
{
    // An id not seen before is created and loaded first, so the new layout then replaces whatever
    // was stored.
    cardLayoutNotifier(layoutId)->setLayout(layout);
    try {
        m_store.setString(storedKey(layoutId), cardLayoutName(layout));
    } catch (...) {
        // The value in memory stays.
    }
}

void CardLayoutStore::reloadCardViewModes(const std::optional<QString> &scope)
{
    // Set before the loop, because each load builds its key from m_scope.
    m_scope = scope;
    for (auto &[id, value] : m_values)
        loadCardViewMode(id, value.get());
}

CardLayoutStore &cardLayoutsOr(CardLayoutStore *given, std::unique_ptr<CardLayoutStore> &own)
{
    if (given)
        return *given;
    // Made once and then reused; the returned reference is valid only while `own` keeps the store.
    if (!own)
        own = std::make_unique<CardLayoutStore>(platform::preferences());
    return *own;
}

} // namespace settings
