#pragma once
// The frame of a page: a bar with a back button and the title (and any actions at its end) over
// a body that fills the rest, most often a plain scroll area. The back button pops the page (its
// dialog or its route) unless the page takes it over; its icon, tooltip and accessible name
// follow the theme and the language by themselves. The page sets the title's text.
//
//   ui::PageScaffold scaffold(this, kTitle);
//   m_title = scaffold.bar()->titleLabel();
//   scaffold.addScrollBody(content);
#include <QWidget>

#include <functional>

class QLabel;
class QHBoxLayout;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace ui {

class PageBar : public QWidget {
    Q_OBJECT
public:
    // `page`: what the back button pops; the keys name the title and the back button.
    explicit PageBar(QWidget *page, const char *titleKey = nullptr, const char *backKey = nullptr,
                     QWidget *parent = nullptr);

    QToolButton *backButton() const { return m_back; }
    QLabel *titleLabel() const { return m_title; }
    void setTitle(const QString &title);
    QString title() const;
    // Places `action` at the end of the row.
    void addAction(QWidget *action);
    // Places `control` at the start of the row, before the back button (a home button).
    void addLeading(QWidget *control);
    // What the back button does instead of popping the page.
    void setOnBack(std::function<void()> onBack);

private:
    void goBack();

    QWidget *m_page;
    QToolButton *m_back;
    QLabel *m_title;
    QHBoxLayout *m_row;
    std::function<void()> m_onBack;
};

// A scroll area for a page's body: no frame, transparent ("plain"), its content resized with it.
QScrollArea *plainScrollArea(QWidget *content = nullptr);

class PageScaffold {
public:
    // Lays `page` out as one column without margins or spacing and puts the bar on top.
    explicit PageScaffold(QWidget *page, const char *titleKey = nullptr, const char *backKey = nullptr);

    PageBar *bar() const { return m_bar; }
    // The page's column, for what goes between the bar and the body.
    QVBoxLayout *column() const { return m_column; }
    // A plain scroll area over `content`, filling the rest of the page.
    QScrollArea *addScrollBody(QWidget *content);
    // Any other body filling the rest of the page (a stack that holds a plain scroll area).
    void addBody(QWidget *body);

private:
    QVBoxLayout *m_column;
    PageBar *m_bar;
};

} // namespace ui
