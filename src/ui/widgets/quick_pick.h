#pragma once
// Quick-pick filters of a dashboard widget (a symbol, a timeframe): each shown as a compact
// drop-down whose menu entries are keyed "quick-pick-<field>-<value>". Inside a
// QuickPickHiddenScope (the filter sheet, whose folded row shows them already) they draw nothing.
#include <QVariant>
#include <QWidget>

#include <functional>

namespace ui {

class CompactDropdown;

struct QuickPickOption {
    QVariant value;
    QString label;
};

struct QuickPickSpec {
    QString field;  // "symbol", "timeframe"
    QVariant value;
    QList<QuickPickOption> options;
    std::function<void(const QVariant &)> onSelected;
    QString label;
};

inline constexpr int kQuickPickHeight = 36;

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

    QuickPickSpec m_spec;
    CompactDropdown *m_dropdown;
    bool m_hidden = false;
};

QString quickPickMenuKey(const QString &field, const QVariant &value);

} // namespace ui
