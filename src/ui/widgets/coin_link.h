#pragma once
// The coin linked across a screen's widgets, as the shared quick picks see it: a coin filter shows
// the link icon while linking is on, opens the coin picker, and (inside a filter bar) follows the
// linked coin. The dashboard's store implements the source; the application context owns it and
// the coin picker's opener, and the root provides both to its tree (ui::provide).
#include "ui/future.h"
#include "ui/notifier.h"
#include "ui/widgets/quick_pick.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ui {

class CoinLinkSource : public Notifier {
    Q_OBJECT
public:
    using Notifier::Notifier;

    virtual bool linkingEnabled() const = 0;
    // Display pair ("BTC/USDT"), or nothing.
    virtual const std::optional<QString> &linkedSymbol() const = 0;
    // Display pairs, newest first.
    virtual const QStringList &recentSymbols() const = 0;
    virtual bool isLinkedCoinSuspended() const = 0;
    // Turning linking on links `currentSymbol` when it names a coin.
    virtual void setLinkingEnabled(bool enabled, const std::optional<QString> &currentSymbol) = 0;
    // The display pair of a filter value ("BTCUSDT" -> "BTC/USDT"); nothing for "ALL" or blank.
    virtual std::optional<QString> quickPickPair(const QString &value) const = 0;
};

// The nearest provided source above `w`, or null.
CoinLinkSource *coinLinkSourceOf(const QWidget *w);

// Opens the coin picker for a coin field; gives the picked value or nothing when dismissed.
class CoinPickerOpener : public QObject {
    Q_OBJECT
public:
    using Open = std::function<Future<std::optional<QVariant>>(QWidget *field, const QuickPickSpec &spec)>;

    explicit CoinPickerOpener(Open open, QObject *parent = nullptr);
    Future<std::optional<QVariant>> open(QWidget *field, const QuickPickSpec &spec) const;

private:
    Open m_open;
};

// The nearest provided opener above `w`, or null (a coin field then opens nothing).
CoinPickerOpener *coinPickerOpenerOf(const QWidget *w);

// The text a quick pick shows: the label of the option holding the selected value, else the
// value's display pair, else the value itself, else "—".
QString selectedLabel(const QuickPickSpec &spec, const CoinLinkSource *source);

// Keeps a filter bar's coin field on the linked coin while the host is shown: when linking is on,
// a coin is linked and the field's selection (as a display pair) differs, it picks the first
// enabled option that carries the linked coin. A coin already applied is applied at most three
// more times while the selection keeps differing, and not again while the selection is "ALL";
// "ALL" is left alone while linking is suspended.
class LinkedCoinScope : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxReapply = 3;

    explicit LinkedCoinScope(QWidget *host);
    // The first coin field of the host's quick picks, or nothing.
    void setSpec(const std::optional<QuickPickSpec> &spec);
    const std::optional<QuickPickSpec> &spec() const { return m_spec; }
    // Compares and applies now (also run after every change of the source).
    void apply();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bind();

    QWidget *m_host;
    QPointer<CoinLinkSource> m_source;
    std::optional<QuickPickSpec> m_spec;
    std::optional<QString> m_applied;
    int m_applyCount = 0;
};

} // namespace ui
