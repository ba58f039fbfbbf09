#pragma once
// Quick-pick filters of a dashboard widget (a symbol, a timeframe): each shown as a compact
// drop-down whose menu entries are keyed "quick-pick-<field>-<value>". Inside a
// QuickPickHiddenScope (the filter sheet, whose folded row shows them already) they draw nothing.
// A coin field (isCoinField) is wider, shows the link icon while coin linking is on, and opens the
// coin picker instead of the menu (ui/widgets/coin_link.h).
#include <QVariant>
#include <QWidget>

#include <functional>

namespace ui {

class CoinLinkSource;
class CompactDropdown;

struct QuickPickOption {
    QVariant value;
    QString label;
    bool enabled = true;  // a disabled option is listed but cannot be picked
};

struct QuickPickSpec {
    QString field;  // "symbol", "timeframe"
    QVariant value;
    QList<QuickPickOption> options;
    std::function<void(const QVariant &)> onSelected;
    QString label;
    bool isCoinField = false;
};

inline constexpr int kQuickPickHeight = 36;
inline constexpr int kQuickPickCompactHeight = 30;  // the compact chart toolbar
inline constexpr int kCoinPickLabelMaxWidth = 120;
inline constexpr int kQuickPickLabelMaxWidth = 80;
inline constexpr int kCoinLinkIconSize = 16;

class QuickPickHiddenScope : public QWidget {
    Q_OBJECT
public:
    explicit QuickPickHiddenScope(QWidget *child = nullptr, QWidget *parent = nullptr);
    void setChild(QWidget *child);
    QWidget *child() const;
    // True below any hidden scope.
    static bool hides(const QWidget *w);
};

class QuickPickDropdown : public QWidget {
    Q_OBJECT
public:
    QuickPickDropdown(const QuickPickSpec &spec, int height = kQuickPickHeight, QWidget *parent = nullptr);
    void setSpec(const QuickPickSpec &spec);
    const QuickPickSpec &spec() const { return m_spec; }
    CompactDropdown *dropdown() const { return m_dropdown; }
    // False while inside a hidden scope.
    bool isDrawn() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;

private:
    void updateHidden();
    void bindSource();
    void refresh();
    void openCoinPicker();

    QuickPickSpec m_spec;
    CompactDropdown *m_dropdown;
    CoinLinkSource *m_source = nullptr;
    QMetaObject::Connection m_sourceConnection;
    bool m_hidden = false;
};

// The quick-pick field as the widgets place it: the drop-down, drawn nowhere inside a hidden scope.
using QuickPickButton = QuickPickDropdown;

QString quickPickMenuKey(const QString &field, const QVariant &value);

} // namespace ui
