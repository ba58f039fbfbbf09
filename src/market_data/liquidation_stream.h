#pragma once
// Forced liquidations of one Binance USD-M symbol from its "@forceOrder" market stream. The
// exchange keeps no history of them: listeners only get what arrives while the stream is open.
#include "market_data/symbol_stream.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace market {

struct Liquidation {
    qint64 timeMs = 0;    // event time, epoch ms
    double price = 0;     // average fill price, else the order price; > 0
    double quantity = 0;  // filled quantity, else the order quantity, in the coin; > 0
    bool isSell = false;  // a long position was liquidated; false: a buy closing a short
};

// One stream message, as text or as UTF-8 bytes, with or without the combined-stream envelope.
// Nothing for foreign or malformed messages; never throws.
std::optional<Liquidation> parseLiquidationEvent(const QByteArray &utf8);
std::optional<Liquidation> parseLiquidationEvent(const QString &text);

class LiquidationStream : public SymbolStream {
    Q_OBJECT
public:
    struct Options {
        ReconnectBackoff backoff{};
    };

    LiquidationStream(Options options, QObject *parent = nullptr);
    explicit LiquidationStream(QObject *parent = nullptr);

    // Follows the symbol: a new generation, a fresh back-off, and a socket that reconnects
    // after every end until the stream is stopped.
    void startLiquidationStream(const QString &symbol) { startStream(symbol); }
    // Silences every callback of the current generation and closes the socket.
    void stopLiquidationStream() { stopStream(); }
    // Stops and closes the event stream for good.
    void dispose() { disposeStream(); }

Q_SIGNALS:
    void liquidationReceived(const market::Liquidation &event);

private:
    void onStreamMessage(const QByteArray &utf8) override;
};

} // namespace market

Q_DECLARE_METATYPE(market::Liquidation)
