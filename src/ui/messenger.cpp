/*
 * Shows snack bars one after another on top of a window. show() queues an entry with its
 * completer, and showNext() moves the front entry into m_current, fills the widgets and starts the
 * timer. The timeout, both buttons and hideCurrent() end in close(), which completes the entry's
 * future and calls showNext() again. The bar is in no layout of the window, so place() must run
 * after a change of text or window size.
 */
#include "ui/messenger.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "ui/style.h"
#include "ui/theme.h"
#include <QPushButton>
#include <QTimer>

namespace ui {

Messenger::Messenger(QWidget *window)
    : QWidget(window), m_window(window), m_label(new QLabel(this)), m_action(new QPushButton(this)),
      m_close(new QPushButton(this)), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("snackbar"));
    m_close->setObjectName(QString::fromLatin1(kCloseButton));
    m_close->setFlat(true);
    m_close->setVisible(false);
    setAttribute(Qt::WA_StyledBackground, true);
    m_label->setObjectName(QString::fromLatin1(kText));
    // Markup in a message is shown as typed, not interpreted.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_action->setObjectName(QString::fromLatin1(kAction));
    m_action->setFlat(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 8, 10);
    row->addWidget(m_label, 1);
    row->addWidget(m_action);
    row->addWidget(m_close);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this]() { close(SnackBarClosedReason::Timeout); });
    connect(m_action, &QPushButton::clicked, this, [this]() {
        // Runs while this entry is still current, so a snack bar shown by the callback joins the
        // queue instead of replacing this one.
        if (m_current && m_current->bar.action && m_current->bar.action->onPressed)
            m_current->bar.action->onPressed();
        close(SnackBarClosedReason::Action);
    });
    connect(m_close, &QPushButton::clicked, this, [this]() { close(SnackBarClosedReason::Hidden); });
    window->installEventFilter(this);
    connect(&theme(), &Notifier::changed, this, [this]() {
        update();  // the painted background
        m_close->setIcon(materialIcon(QStringLiteral("close"), theme().colors().onInverseSurface, kSmallIconSize));
    });
    m_close->setIcon(materialIcon(QStringLiteral("close"), theme().colors().onInverseSurface, kSmallIconSize));
    QWidget::hide();
}

Future<SnackBarClosedReason> Messenger::show(SnackBar bar)
{
    Entry e{std::move(bar), {}};
    // Taken before the move below, which carries the completer into the queue.
    auto f = e.completer.future();
    m_queue.push_back(std::move(e));
    // With a bar already up, the new entry waits until close() reaches it.
    if (!m_current)
        showNext();
    return f;
}

Future<SnackBarClosedReason> Messenger::showText(const QString &text, int durationMs)
{
    return show(SnackBar{text, durationMs, std::nullopt});
}

void Messenger::showNext()
{
    if (m_queue.empty()) {
        QWidget::hide();
        return;
    }
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    m_label->setText(m_current->bar.text);
    m_action->setVisible(m_current->bar.action.has_value());
    if (m_current->bar.action)
        m_action->setText(m_current->bar.action->label);
    m_close->setVisible(!m_current->bar.closeLabel.isEmpty());
    m_close->setToolTip(m_current->bar.closeLabel);
    m_close->setAccessibleName(m_current->bar.closeLabel);
    place();
    QWidget::show();
    raise();
    // A duration of 0 or less becomes 1 ms, so the bar still closes through the timer, after this
    // call has returned.
    m_timer->start(std::max(1, m_current->bar.durationMs));
    Q_EMIT snackBarShown(m_current->bar.text);
}

void Messenger::close(SnackBarClosedReason reason)
{
    if (!m_current)
        return;
    m_timer->stop();
    // The entry leaves m_current before its future completes, so isShowing() is already false at
    // that point and showNext() can fill the slot afterwards.
    auto done = std::move(*m_current);
    m_current.reset();
    done.completer.complete(reason);
    showNext();
}

void Messenger::hideCurrent() { close(SnackBarClosedReason::Hidden); }

void Messenger::clearSnackBars()
{
    // The queue is emptied before close(), whose showNext() would otherwise bring up the next
    // waiting bar. Waiting entries complete with Removed, the visible one last and with Hidden.
    auto dropped = std::move(m_queue);
    m_queue.clear();
    for (auto &e : dropped)
        e.completer.complete(SnackBarClosedReason::Removed);
    close(SnackBarClosedReason::Hidden);
}

QString Messenger::currentText() const { return m_current ? m_current->bar.text : QString(); }

QString Messenger::currentActionLabel() const
{
    return m_current && m_current->bar.action ? m_current->bar.action->label : QString();
}

void Messenger::place()
{
    const int margin = kSpacingL;
    const int width = std::min(m_window->width() - 2 * margin, kMaxContentWidth);
    // The width comes first because the wrapped label's height depends on it; adjustSize() then
    // settles the height that move() uses. The minimum of 200 wins over the side margins in a
    // narrow window.
    setFixedWidth(std::max(200, width));
    adjustSize();
    move((m_window->width() - this->width()) / 2, m_window->height() - height() - margin);
}

void Messenger::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme().colors().inverseSurface);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
}

bool Messenger::eventFilter(QObject *watched, QEvent *event)
{
    // A hidden bar can skip this, since showNext() places it before showing it.
    if (watched == m_window && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

GlobalKey<Messenger> &appMessengerKey()
{
    static GlobalKey<Messenger> key;
    return key;
}

Messenger *messengerOf(const QWidget *w)
{
    // The constructor makes the messenger a direct child of its window, so one level is enough to
    // search. The fallback is null while no messenger is registered under the key.
    if (w) {
        if (QWidget *win = w->window())
            if (auto *m = win->findChild<Messenger *>(QString(), Qt::FindDirectChildrenOnly))
                return m;
    }
    return appMessengerKey().get();
}

} // namespace ui
