#pragma once
// What a widget starts the first time it is shown (its first load, its refreshers): once, never
// on construction, never again when it is hidden and shown again. The one start-once of the
// code; a widget does not override showEvent for it.
//
//   m_firstShow = ui::onFirstShow(this, [this] { m_state->start(); });
//   ...
//   if (m_firstShow->happened()) ...
#include <QObject>

#include <functional>

class QWidget;

namespace ui {

// Watches `widget` (its child) for its first show event and runs `start` then, before the
// widget's own showEvent. Dies with the widget.
class FirstShow : public QObject {
    Q_OBJECT
public:
    FirstShow(QWidget *widget, std::function<void()> start);

    // Whether the widget has been shown (and `start` has run).
    bool happened() const { return m_happened; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_start;
    bool m_happened = false;
};

// Runs `start` the first time `widget` is shown; the watcher is the widget's child.
FirstShow *onFirstShow(QWidget *widget, std::function<void()> start);

} // namespace ui
