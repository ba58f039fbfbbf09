#pragma once
// The body of a page that loads before it shows anything: a centred busy ring (keyed) until
// setLoading(false), then a plain scroll area over a padded column that the page fills.
//
//   m_body = new ui::LoadingBody(kLoading, ui::kSpacingXl);
//   m_body->column()->addWidget(...);
//   scaffold.addBody(m_body);
#include "ui/style.h"

#include <QStackedWidget>

class QVBoxLayout;

namespace ui {

class BusyRing;

class LoadingBody : public QStackedWidget {
    Q_OBJECT
public:
    // `ringKey` names the ring; `inset` pads the column on every side.
    explicit LoadingBody(const char *ringKey, int inset = kSpacingL, QWidget *parent = nullptr);

    void setLoading(bool loading);
    bool isLoading() const { return currentIndex() == 0; }
    BusyRing *ring() const { return m_ring; }
    // The scrolled content and its column (spacing kSpacingM).
    QWidget *content() const { return m_content; }
    QVBoxLayout *column() const { return m_column; }

private:
    BusyRing *m_ring;
    QWidget *m_content;
    QVBoxLayout *m_column;
};

} // namespace ui
