/*
 * Reads the desktop's colour scheme over the session bus and hands the theme a dark-or-light flag.
 * The first read and the later change signals both end in apply(), where an invalid value counts
 * as light, so a missing bus or an error reply also gives light.
 */
#include "settings/system_theme.h"

#include "ui/theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace settings {
namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kPortalNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kPortalKey = QStringLiteral("color-scheme");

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
    // An invalid QVariant leaves ok false, so a failed read gives false just as the values 0 and 2
    // do.
    bool ok = false;
    const uint scheme = unwrap(value).toUInt(&ok);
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
    // Subscribing comes before the read, so a change made while the reply is pending still
    // arrives.
    bus.connect(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("Read"));
    call << kPortalNamespace << kPortalKey;
    // After 2000 ms without an answer the call finishes with an error, which the handler turns
    // into light.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        QDBusPendingReply<QVariant> reply = *w;
        apply(reply.isError() ? QVariant() : reply.value());
        w->deleteLater();
    });
}

void SystemThemeWatcher::onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    // The signal reports every portal setting, so others must be dropped here.
    if (ns == kPortalNamespace && key == kPortalKey)
        apply(value.variant());
}

void SystemThemeWatcher::apply(const QVariant &value) { ui::theme().setSystemPrefersDark(colorSchemePrefersDark(value)); }

} // namespace settings
