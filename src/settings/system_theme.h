#pragma once
// Follows the desktop's light or dark preference (the settings portal's colour scheme on Linux)
// and tells the theme; without a portal the desktop counts as light.
#include <QObject>
#include <QDBusVariant>
#include <QVariant>

namespace settings {

// The portal's colour-scheme value: 1 prefers dark; 0 (no preference), 2 (light) or anything else is light.
bool colorSchemePrefersDark(const QVariant &value);

class SystemThemeWatcher : public QObject {
    Q_OBJECT
public:
    explicit SystemThemeWatcher(QObject *parent = nullptr);
    // Reads the current preference and subscribes to its changes.
    void start();

private Q_SLOTS:
    void onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    void apply(const QVariant &value);
};

} // namespace settings
