#pragma once
// A raised surface holding a column of content: the theme's card colour, corner radius and (in
// the light theme) a faint border. Tone::Error gives the error tint.
#include "ui/style.h"

#include <QWidget>

class QVBoxLayout;

namespace ui {

class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(QWidget *parent = nullptr);

    // The column inside the card: kSpacingL padding, kSpacingS between items.
    QVBoxLayout *body() const { return m_body; }
    void setTone(Tone tone);

private:
    QVBoxLayout *m_body;
};

} // namespace ui
