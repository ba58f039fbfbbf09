#pragma once
// The snack-bar host: one message at a time at the bottom of its window, the others queued.
#include "ui/future.h"
#include "ui/navigator.h"

#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace ui {

enum class SnackBarClosedReason { Timeout, Action, Hidden, Removed };

struct SnackBarAction {
    QString label;
    std::function<void()> onPressed;
};

struct SnackBar {
    QString text;
    int durationMs = 4000;
    std::optional<SnackBarAction> action;
    // Not empty: a close button with this accessible name and tool tip.
    QString closeLabel;
};

class Messenger : public QWidget {
    Q_OBJECT
public:
    static constexpr char kText[] = "snackbar-text";
    static constexpr char kAction[] = "snackbar-action";
    static constexpr char kCloseButton[] = "snackbar-close";

    // The host places itself over `window` and follows its size.
    explicit Messenger(QWidget *window);

    Future<SnackBarClosedReason> show(SnackBar bar);
    Future<SnackBarClosedReason> showText(const QString &text, int durationMs = 4000);
    // Hides the current snack bar; the next queued one follows.
    void hideCurrent();
    // Hides the current one and drops every queued one.
    void clearSnackBars();

    bool isShowing() const { return m_current.has_value(); }
    QString currentText() const;
    // The label of the current snack bar's action, empty when it has none.
    QString currentActionLabel() const;
    int queuedCount() const { return int(m_queue.size()); }

Q_SIGNALS:
    void snackBarShown(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Entry {
        SnackBar bar;
        Completer<SnackBarClosedReason> completer;
    };
    void showNext();
    void close(SnackBarClosedReason reason);
    void place();

    QWidget *m_window;
    QLabel *m_label;
    QPushButton *m_action;
    QPushButton *m_close;
    QTimer *m_timer;
    std::optional<Entry> m_current;
    std::deque<Entry> m_queue;
};

GlobalKey<Messenger> &appMessengerKey();
// The messenger of a widget's window, else the root one.
Messenger *messengerOf(const QWidget *w);

} // namespace ui
