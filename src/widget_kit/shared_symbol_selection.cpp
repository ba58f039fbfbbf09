/*
 * Keeps one symbol and the last concrete one, fed by direct choices, coins linked from elsewhere
 * and a single restore from the preferences. Incoming texts are normalised before they are
 * compared or kept, so another spelling of the held symbol tells no listener. A restore writes
 * only while no symbol is held, so a choice made before it wins over the stored one.
 */
#include "widget_kit/shared_symbol_selection.h"

#include "core/json_coercion.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "widget_kit/pair_symbols.h"

#include <QDebug>

#include <exception>
#include <stdexcept>

namespace widget_kit {

namespace {

bool isAllSymbols(const QString &s) { return s == QLatin1String(kAllSymbols); }

} // namespace

SharedSymbolSelection::SharedSymbolSelection(Kind kind, QObject *parent) : SharedSymbolSource(parent), m_kind(kind) {}

// Expects a symbol that is already normalised and differs from the held one, since it tells the
// listeners unconditionally. Without `lastConcrete` the former one stays: a coin followed by "ALL"
// leaves that coin as the last concrete symbol.
void SharedSymbolSelection::set(const QString &symbol, const std::optional<QString> &lastConcrete)
{
    m_symbol = symbol;
    if (lastConcrete)
        m_lastConcreteSymbol = lastConcrete;
    notifyListeners();
}

void SharedSymbolSelection::applyLinkedSymbol(const QString &symbol)
{
    if (disposed())
        return;
    const std::optional<QString> pair = formatPairSymbol(symbol);
    if (!pair || pair == m_symbol)
        return;
    m_symbol = *pair;
    notifyListeners();
}

void SharedSymbolSelection::selectSharedSymbol(const std::optional<QString> &text)
{
    if (disposed())
        return;
    const std::optional<QString> s = normalizeSymbolText(text);
    if (!s || *s == m_symbol)
        return;
    set(*s, isAllSymbols(*s) ? std::nullopt : s);
}

void SharedSymbolSelection::setSharedSymbolIfUnset(const std::optional<QString> &text)
{
    if (!m_symbol)
        selectSharedSymbol(text);
}

void SharedSymbolSelection::rememberSharedSymbol(const std::optional<QString> &text)
{
    // Only the first concrete symbol is taken; once one is known, later calls change nothing. With
    // "ALL" held and no concrete symbol yet, "ALL" stays selected and just the detail is filled
    // in.
    if (disposed() || m_lastConcreteSymbol)
        return;
    const std::optional<QString> s = normalizeSymbolText(text);
    if (!s || isAllSymbols(*s))
        return;
    m_lastConcreteSymbol = s;
    if (!m_symbol)
        m_symbol = s;
    notifyListeners();
}

QString SharedSymbolSelection::storedText() const
{
    json::Object out;
    out["symbol"] = m_symbol ? json::str(*m_symbol) : json::Value(nullptr);
    out["detail_symbol"] = m_lastConcreteSymbol ? json::str(*m_lastConcreteSymbol) : json::Value(nullptr);
    return json::encodeText(json::Value(std::move(out)));
}

ui::Future<ui::Done> SharedSymbolSelection::runOnce(const std::function<void()> &read)
{
    if (!m_restore) {
        ui::Completer<ui::Done> completer;
        // Stored before `read` runs, because `read` may tell listeners: one that asks for a
        // restore from there gets this pending future instead of starting a second read. Later
        // calls get it too, so their keys are ignored.
        m_restore = completer.future();
        if (!disposed())
            read();
        // Completed also when disposal skipped the read, so that nobody waits for ever.
        completer.complete(ui::Done{});
    }
    return *m_restore;
}

ui::Future<ui::Done> SharedSymbolSelection::restoreSharedScannerSymbol(const QString &key)
{
    return runOnce([this, key] {
        try {
            const std::optional<QString> stored = platform::preferences().getString(key);
            if (!stored)
                return;
            const std::optional<json::Value> value = json::tryDecode(stored->toUtf8());
            // Caught below: malformed text is printed, the selection stays as it was and runOnce()
            // still completes the future.
            if (!value || !value->is_object())
                throw std::runtime_error("the stored selection is not a JSON object");
            if (m_symbol)
                return;
            const std::optional<QString> symbol = normalizeSymbolText(json::textOf(json::find(*value, QStringLiteral("symbol"))));
            if (!symbol)
                return;
            // A concrete symbol is its own detail, whatever the stored detail says. The stored
            // detail is read for "ALL" alone, and a detail that is itself "ALL" counts as none.
            std::optional<QString> detail = symbol;
            if (isAllSymbols(*symbol)) {
                detail = normalizeSymbolText(json::textOf(json::find(*value, QStringLiteral("detail_symbol"))));
                if (detail && isAllSymbols(*detail))
                    detail.reset();
            }
            m_symbol = symbol;
            m_lastConcreteSymbol = detail;
            notifyListeners();
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("Unable to restore shared scanner symbol: ") + QString::fromUtf8(e.what());
        }
    });
}

ui::Future<ui::Done> SharedSymbolSelection::restoreSharedSymbol(const QString &key, const std::optional<QString> &fallbackKey)
{
    return runOnce([this, key, fallbackKey] {
        try {
            platform::PreferenceStore &prefs = platform::preferences();
            // The fallback is tried also when the text under `key` exists but gives no pair, not
            // just when it is absent.
            std::optional<QString> symbol = formatPairSymbol(prefs.getString(key));
            if (!symbol && fallbackKey)
                symbol = formatPairSymbol(prefs.getString(*fallbackKey));
            if (!symbol || m_symbol)
                return;
            set(*symbol, isAllSymbols(*symbol) ? std::nullopt : symbol);
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("Unable to restore shared confirmation symbol: ") + QString::fromUtf8(e.what());
        }
    });
}

} // namespace widget_kit
