#pragma once
// The row of coin tabs above the wide chart: one tab per coin the user keeps open, each with its
// live price, its 24-hour change (arrow and percent) and a close button. A tab switches the chart
// to its coin; the selected tab's fill follows the selection over a short animation. The strip
// keeps its coins subscribed on the shared ticker store while it has any and repaints on its
// notifications. Keys: Return or Space on a tab selects it, Left and Right move between tabs; each
// close button follows its tab in the focus chain.
#include <QAbstractButton>
#include <QPointer>
#include <QAbstractScrollArea>
#include <QStringList>

#include <functional>
#include <optional>

class QHBoxLayout;
class QToolButton;
class QVariantAnimation;

namespace market {
class SharedTickerStore;
}

namespace chart {

class CoinTab : public QAbstractButton {
    Q_OBJECT
public:
    enum class Arrow { None, Up, Down };

    CoinTab(const QString &symbol, QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }
    QToolButton *closeButton() const { return m_close; }
    // The shown texts and colour, for tests and the accessible name.
    const QString &priceText() const { return m_price; }
    const QString &changeText() const { return m_change; }
    Arrow arrow() const { return m_arrow; }
    QColor valueColour() const { return m_colour; }
    bool isSelected() const { return m_selected; }
    // 0 unselected .. 1 selected; moves over the fill animation.
    double selectionProgress() const { return m_progress; }

    void setSelected(bool selected, bool animate);
    void setValues(QString price, QString change, Arrow arrow, QColor colour);
    void retranslate(const QString &closeText);
    void restyle();

    QSize sizeHint() const override;

Q_SIGNALS:
    void closeRequested(const QString &symbol);
    void stepRequested(int delta);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QString m_symbol;
    QString m_price, m_change;
    Arrow m_arrow = Arrow::None;
    QColor m_colour;
    bool m_selected = false;
    double m_progress = 0;
    QToolButton *m_close;
    QVariantAnimation *m_fill;
};

// A plain scroll area of its own (not a QScrollArea), so the page's one scroll area stays the
// only one of its kind on the page.
class CoinTabStrip : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr char kKey[] = "my-chart-coin-tabs";
    static constexpr int kTabGap = 4;
    static constexpr int kFillAnimationMs = 200;
    // "my-chart-coin-tab:" + the symbol.
    static QString tabKey(const QString &symbol);
    // "my-chart-coin-tab-close:" + the symbol.
    static QString closeKey(const QString &symbol);
    // "my-chart-coin-tab-up:" / "my-chart-coin-tab-down:" + the symbol; empty without an arrow.
    static QString arrowKey(const CoinTab &tab);

    // The store may be none (a chart without live tickers shows "—").
    CoinTabStrip(market::SharedTickerStore *tickers, QWidget *parent = nullptr);
    ~CoinTabStrip() override;

    std::function<void(const QString &)> onSelect;
    std::function<void(const QString &)> onRemove;

    // New tabs and current symbol. Tabs that stay keep their widgets (and the focus); no tabs
    // lets go of the ticker subscription.
    void setTabs(const QStringList &symbols, const std::optional<QString> &current);
    // A new ticker store: the subscription moves to it.
    void setTickerStore(market::SharedTickerStore *tickers);

    const QStringList &symbols() const { return m_symbols; }
    const std::optional<QString> &currentSymbol() const { return m_current; }
    CoinTab *tab(const QString &symbol) const;
    // How many times ticker notifications repainted the prices (at most once a turn).
    int tickerRefreshCount() const { return m_tickerRefreshes; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void subscribe();
    void placeHost();
    void ensureTabVisible(QWidget *tab);
    void refreshTickers();
    void scheduleTickerRefresh();
    void retranslate();
    void focusStep(CoinTab *from, int delta);

    QPointer<market::SharedTickerStore> m_tickers;
    QMetaObject::Connection m_tickerConnection;
    QWidget *m_host;
    QHBoxLayout *m_row;
    QStringList m_symbols;
    std::optional<QString> m_current;
    QList<CoinTab *> m_tabs;
    bool m_tickerRefreshPending = false;
    int m_tickerRefreshes = 0;
};

} // namespace chart
