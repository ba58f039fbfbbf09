#include "market_data/liquidation_stream.h"

#include "market_data/binance_access.h"
#include "market_data/stream_decode.h"
#include "market_data/stream_fields.h"

#include <QWebSocket>

namespace market {
namespace {

constexpr qint64 kLiquidationMaxMessageBytes = 1 << 20;

std::optional<Liquidation> liquidationFrom(const boost::json::value &message)
{
    const boost::json::object *event = fields::eventObject(message);
    if (!event || !fields::isText(fields::member(*event, "e"), "forceOrder"))
        return std::nullopt;
    const boost::json::object *order = fields::memberObject(*event, "o");
    if (!order)
        return std::nullopt;
    const double averagePrice = fields::decimal(fields::member(*order, "ap")).value_or(0);
    const double orderPrice = fields::decimal(fields::member(*order, "p")).value_or(0);
    const double filled = fields::decimal(fields::member(*order, "z")).value_or(0);
    const double ordered = fields::decimal(fields::member(*order, "q")).value_or(0);
    const double price = averagePrice > 0 ? averagePrice : orderPrice;
    const double quantity = filled > 0 ? filled : ordered;
    fields::FieldValue time = fields::member(*order, "T");
    if (time.absentOrNull())
        time = fields::member(*event, "E");
    const std::optional<qint64> timeMs = fields::integerPart(time);
    if (!(price > 0) || !(quantity > 0) || !timeMs)
        return std::nullopt;
    return Liquidation{*timeMs, price, quantity, fields::isText(fields::member(*order, "S"), "SELL")};
}

} // namespace

std::optional<Liquidation> parseLiquidationEvent(const QByteArray &utf8)
{
    return readDecodedMessage<Liquidation>(std::string_view(utf8.constData(), size_t(utf8.size())), &liquidationFrom);
}

std::optional<Liquidation> parseLiquidationEvent(const QString &text) { return parseLiquidationEvent(text.toUtf8()); }

LiquidationStream::LiquidationStream(Options options, QObject *parent)
    : QObject(parent), m_options(options), m_backoff(options.backoff)
{
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this]() {
        if (m_reconnectGeneration == m_generation && m_open)
            connectLiquidationStream(m_generation);
    });
}

LiquidationStream::LiquidationStream(QObject *parent) : LiquidationStream(Options{}, parent) {}

LiquidationStream::~LiquidationStream()
{
    m_open = false;
    if (QWebSocket *s = std::exchange(m_socket, nullptr)) {
        s->disconnect(this);
        s->abort();
        delete s;
    }
}

void LiquidationStream::startLiquidationStream(const QString &symbol)
{
    if (!m_open)
        return;
    const quint64 g = ++m_generation;
    m_backoff.resetReconnectBackoff();
    m_reconnectTimer.stop();
    closeLiquidationSocket();
    m_symbol = symbol;
    connectLiquidationStream(g);
}

void LiquidationStream::stopLiquidationStream()
{
    ++m_generation;
    m_reconnectTimer.stop();
    closeLiquidationSocket();
}

void LiquidationStream::dispose()
{
    stopLiquidationStream();
    m_open = false;
}

void LiquidationStream::connectLiquidationStream(quint64 g)
{
    closeLiquidationSocket();
    const QString streamSymbol = toStreamSymbol(m_symbol);
    if (!isValidSymbol(streamSymbol.toUpper()))
        return;  // never sent
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingMessageSize(quint64(kLiquidationMaxMessageBytes));
    m_socket = socket;
    connect(socket, &QWebSocket::connected, this, [this, g]() {
        if (g == m_generation)
            m_backoff.markConnected();
    });
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, g](const QString &message) { onMessage(g, message.toUtf8()); });
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, g](const QByteArray &message) { onMessage(g, message); });
    // A lost connection emits both error and disconnected: onSocketLost acts on the first only.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, g, socket]() {
        const QString error = socket->errorString();
        onSocketLost(g, socket, &error);
    });
    connect(socket, &QWebSocket::disconnected, this, [this, g, socket]() {
        // A failed opening may end before its error is signalled.
        if (socket->error() == QAbstractSocket::UnknownSocketError) {
            onSocketLost(g, socket, nullptr);
        } else {
            const QString error = socket->errorString();
            onSocketLost(g, socket, &error);
        }
    });
    socket->open(singleStreamUrl(streamSymbol + QLatin1String("@forceOrder")));
}

void LiquidationStream::onMessage(quint64 g, const QByteArray &utf8)
{
    if (g != m_generation || !m_open)
        return;
    if (const std::optional<Liquidation> event = parseLiquidationEvent(utf8))
        Q_EMIT liquidationReceived(*event);
}

void LiquidationStream::onSocketLost(quint64 g, QWebSocket *socket, const QString *error)
{
    if (socket != m_socket)
        return;
    closeLiquidationSocket();
    if (g != m_generation || !m_open)
        return;
    if (error)
        Q_EMIT streamFailed(*error);
    if (g != m_generation || !m_open)  // a listener may have moved the stream on
        return;
    m_reconnectTimer.stop();
    m_reconnectGeneration = g;
    m_reconnectTimer.start(m_backoff.nextReconnectDelay());
}

void LiquidationStream::closeLiquidationSocket()
{
    QWebSocket *s = std::exchange(m_socket, nullptr);
    if (!s)
        return;
    s->disconnect(this);
    if (s->state() == QAbstractSocket::ConnectedState)
        s->close();
    else
        s->abort();
    s->deleteLater();
}

} // namespace market
