#pragma once
// Shown in place of a part of a screen that could not be built.
#include <QFrame>

class QLabel;

namespace shell {

class SectionErrorCard : public QFrame {
    Q_OBJECT
public:
    explicit SectionErrorCard(const QString &message, QWidget *parent = nullptr);
    QString message() const;

private:
    void retranslate();
    void restyle();
    QLabel *m_title;
    QLabel *m_message;
};

} // namespace shell

namespace shell {

// Prints a failure of building a widget: "Widget error in <library>: <error>\n<stack>".
void reportWidgetError(const QString &library, const QString &error, const QString &stack = {});
// What replaces a widget whose build failed: the card with the error's text.
QWidget *errorWidgetFor(const QString &error);

} // namespace shell
