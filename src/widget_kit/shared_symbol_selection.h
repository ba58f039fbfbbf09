#pragma once
// A coin that the widgets of one workspace follow together (the scanner, confirmation and Market
// Pulse workspaces). The scanner's selection also keeps a detail symbol: its last concrete symbol,
// which stays when the symbol becomes "ALL" and is stored with it as {symbol, detail_symbol}.
// Once disposed, a selection ignores every later set and restore, so nothing reaches a dashboard
// that has gone.
#include "ui/future.h"
#include "ui/generation.h"
#include "widget_kit/hosted_widget.h"

#include <QString>

#include <functional>
#include <optional>

namespace widget_kit {

class SharedSymbolSelection : public SharedSymbolSource {
    Q_OBJECT
public:
    enum class Kind { Symbol, ScannerWithDetail };

    explicit SharedSymbolSelection(Kind kind = Kind::Symbol, QObject *parent = nullptr);

    Kind kind() const { return m_kind; }
    const std::optional<QString> &symbol() const override { return m_symbol; }
    // The last symbol other than "ALL"; the scanner's detail symbol.
    const std::optional<QString> &lastConcreteSymbol() const override { return m_lastConcreteSymbol; }
    bool disposed() const { return !m_mount.isMounted(); }
    void markDisposed() { m_mount.unmount(); }

    // The text trimmed and upper-cased; nothing for an empty text or the symbol it holds already;
    // otherwise the symbol (and, unless "ALL", the last concrete symbol), and listeners are told.
    void selectSharedSymbol(const std::optional<QString> &text) override;
    // selectSharedSymbol while the selection holds no symbol; nothing otherwise.
    void setSharedSymbolIfUnset(const std::optional<QString> &text) override;
    void rememberSharedSymbol(const std::optional<QString> &text) override;
    // The JSON text {"symbol": symbol, "detail_symbol": last concrete symbol}, the stored form of
    // the scanner's (restoreSharedScannerSymbol reads it).
    QString storedText() const;
    // A coin linked from elsewhere, in display pair form ("BTC/USDT", "ALL"): nothing when disposed,
    // when it cannot be read as a pair or when it is the symbol already; the last concrete symbol
    // stays as it was.
    void applyLinkedSymbol(const QString &symbol) override;

    // One restore per selection: the first call reads the stored value and applies it while the
    // selection holds no symbol and is not disposed; every call gives the same future, which
    // completes also when the read failed (the failure is printed).
    // The scanner's: the JSON text {symbol, detail_symbol} under `key`.
    ui::Future<ui::Done> restoreSharedScannerSymbol(const QString &key);
    // The others: the text under `key`, else under `fallbackKey`, in display pair form.
    ui::Future<ui::Done> restoreSharedSymbol(const QString &key, const std::optional<QString> &fallbackKey = {});
    // Whether a restore was started (one never started counts as finished).
    const std::optional<ui::Future<ui::Done>> &restore() const override { return m_restore; }

private:
    void set(const QString &symbol, const std::optional<QString> &lastConcrete);
    ui::Future<ui::Done> runOnce(const std::function<void()> &read);

    Kind m_kind;
    std::optional<QString> m_symbol;
    std::optional<QString> m_lastConcreteSymbol;
    ui::Mount m_mount;  // markDisposed() ends it
    std::optional<ui::Future<ui::Done>> m_restore;
};

} // namespace widget_kit
