// Desktop notifications through the freedesktop notification service on D-Bus.
#include "platform/real_implementations.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QHash>
#include <QSet>

namespace platform {
namespace {

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

QString escapedNotificationBody(const QString &body)
{
    QString out;
    out.reserve(body.size());
    for (const QChar c : body) {
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

class DesktopNotifications : public Notifications {
    Q_OBJECT
public:
    DesktopNotifications()
    {
        QDBusConnection::sessionBus().connect(kNotificationsService, kPath, kNotificationsService, QStringLiteral("ActionInvoked"), this,
                                              SLOT(onActionInvoked(uint, QString)));
    }

    QCoro::Task<bool> show(int id, QString title, QString body, QString payload) override
    {
        auto bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            co_return false;
        // A notification of the same key still on its way has no server id yet: wait for it, so that
        // this one replaces it instead of showing beside it.
        while (m_inFlight.contains(id))
            co_await qCoro(this, &DesktopNotifications::settled);
        m_inFlight.insert(id);
        QDBusMessage msg = QDBusMessage::createMethodCall(kNotificationsService, kPath, kNotificationsService, QStringLiteral("Notify"));
        const uint replaces = m_serverIds.value(id, 0);
        // Servers that render body markup would read a stored symbol as markup: the body goes
        // escaped. The notification makes no sound of its own.
        QVariantMap hints{{QStringLiteral("suppress-sound"), true}};
        msg << QStringLiteral("Quorvane") << replaces << QString() << title << escapedNotificationBody(body)
            << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints << int(-1);
        QDBusPendingReply<uint> reply = co_await bus.asyncCall(msg, 5000);
        m_inFlight.remove(id);
        const bool shown = !reply.isError();
        if (shown) {
            m_serverIds.insert(id, reply.value());
            m_payloads.insert(reply.value(), payload);
        }
        Q_EMIT settled();
        co_return shown;
    }

Q_SIGNALS:
    void settled();

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &)
    {
        auto it = m_payloads.constFind(serverId);
        if (it != m_payloads.constEnd())
            Q_EMIT tapped(*it);
    }

private:
    QHash<int, uint> m_serverIds;
    QHash<uint, QString> m_payloads;
    QSet<int> m_inFlight;
};

} // namespace

std::unique_ptr<Notifications> makeDesktopNotifications() { return std::make_unique<DesktopNotifications>(); }

} // namespace platform

#include "notifications_desktop.moc"
