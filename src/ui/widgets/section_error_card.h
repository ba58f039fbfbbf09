#pragma once
// Shown in place of a part of a screen that could not be built: an error-tinted card with a
// report icon, the title "This section could not be displayed." and the error's text (at most 12
// lines, scrollable).
#include "ui/widgets/card.h"

class QLabel;

namespace ui {

class SectionErrorCard : public Card {
    Q_OBJECT
public:
    explicit SectionErrorCard(const QString &message, QWidget *parent = nullptr);
    QString message() const;
    QString title() const;

private:
    void retranslate();
    void restyle();
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_message;
};

// Prints a failure of building a widget: "Widget error in <library>: <error>\n<stack>".
void reportWidgetError(const QString &library, const QString &error, const QString &stack = {});
// What replaces a widget whose build failed: the card with the error's text.
QWidget *errorWidgetFor(const QString &error);

} // namespace ui
