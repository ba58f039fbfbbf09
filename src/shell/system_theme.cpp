/*
 * Follows the desktop's dark preference through the settings portal on the session bus and passes
 * it to the theme. start() subscribes to changes and asks once for the present value; both results
 * go through apply(). No bus, an error reply or an unreadable value counts as not preferring dark.
 */
#include "shell/system_theme.h"

#include "ui/theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace shell {
namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants.
QVariant unwrap(QVariant v)
{
    while (v.canConvert<QDBusVariant>() && v.metaType() == QMetaType::fromType<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}
} // namespace

bool colorSchemePrefersDark(const QVariant &value)
{
    bool ok = false;
    const uint scheme = unwrap(value).toUInt(&ok);
    // In the portal's scheme 1 asks for dark; 0 (no preference) and 2 (light) both give false.
    return ok && scheme == 1;
}

SystemThemeWatcher::SystemThemeWatcher(QObject *parent) : QObject(parent) {}

void SystemThemeWatcher::start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        apply(QVariant());
        return;
    }
    // Subscribing before the read leaves no gap in which a change could be missed.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kNamespace << kKey;
    // The call is asynchronous with a limit of 2000 ms, so a slow portal does not block the
    // window; a timeout arrives as an error reply.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        QDBusPendingReply<QVariant> reply = *w;
        apply(reply.isError() ? QVariant() : reply.value());
        w->deleteLater();
    });
}

void SystemThemeWatcher::onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    // The signal reports changes to other settings too.
    if (ns == kNamespace && key == kKey)
        apply(value.variant());
}

void SystemThemeWatcher::apply(const QVariant &value) { ui::theme().setSystemPrefersDark(colorSchemePrefersDark(value)); }

} // namespace shell
