#pragma once
// Whether each card collection of the dashboard shows a list or a grid, remembered per widget,
// user and workspace. One value per collection lives for the run; the store is owned by the
// application context.
#include "core/preference_keys.h"
#include "ui/notifier.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace platform { class PreferenceStore; }

namespace settings {

enum class CardLayout { List, Grid };
QString cardLayoutName(CardLayout layout);  // "list", "grid"

class CardLayoutValue : public ui::Notifier {
    Q_OBJECT
public:
    using ui::Notifier::Notifier;
    CardLayout layout() const { return m_layout; }
    void setLayout(CardLayout layout);

private:
    CardLayout m_layout = CardLayout::List;
};

// "dashboard_" + layoutId + "_layout".
QString dashboardLayoutKey(const QString &layoutId);
using core::withUserSuffix;

class CardLayoutStore : public QObject {
    Q_OBJECT
public:
    explicit CardLayoutStore(platform::PreferenceStore &store, QObject *parent = nullptr);
    ~CardLayoutStore() override;

    // The collection's value, created as a list on first request and loaded at once.
    CardLayoutValue *cardLayoutNotifier(const QString &layoutId);
    // "grid" stored under the suffixed key gives grid; anything else (nothing too) gives list.
    void loadCardViewMode(const QString &layoutId, CardLayoutValue *value);
    // Sets the value at once, then stores its name. Store failures are swallowed.
    void saveCardViewMode(const QString &layoutId, CardLayout layout);
    // Makes the scope current and reloads every value created so far.
    void reloadCardViewModes(const std::optional<QString> &scope);
    std::optional<QString> scope() const { return m_scope; }
    QString storedKey(const QString &layoutId) const { return withUserSuffix(dashboardLayoutKey(layoutId), m_scope); }

private:
    platform::PreferenceStore &m_store;
    std::optional<QString> m_scope;
    std::map<QString, std::unique_ptr<CardLayoutValue>> m_values;
};

// The store a host handed in, or else the widget's own on the platform preferences, made in `own`
// the first time it is asked for.
CardLayoutStore &cardLayoutsOr(CardLayoutStore *given, std::unique_ptr<CardLayoutStore> &own);

} // namespace settings
