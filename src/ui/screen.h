#pragma once
// Screens re-read their texts when the language changes and re-apply what the style sheet cannot
// when the theme changes. The text catalogue (a higher layer) announces a language change
// through notifyLanguageChanged(); the theme controller announces its own changes.
#include <QWidget>

#include <functional>

namespace ui {

// Tells every screen and listener that the language in force changed. Called by the text
// catalogue after it switched; synchronous, like the theme's notification.
void notifyLanguageChanged();
// Calls `fn` on `context` after every language change, until `context` is gone.
QMetaObject::Connection onLanguageChanged(QObject *context, std::function<void()> fn);

// Calls `retranslate` now and after every language change, and `restyle` now and after every
// theme change (mode, themes, text scale), until `context` is gone. Either may be empty.
// For widgets that cannot derive from Screen (a QFrame, a QScrollArea, a dialog).
void followLanguageAndTheme(QObject *context, std::function<void()> retranslate, std::function<void()> restyle);

// The base of a screen or of a shared widget that shows catalogue texts.
//
//   class PriceScreen : public ui::Screen {
//       PriceScreen() { ...build children...; applyTextsAndStyle(); }
//       void retranslate() override { m_title->setText(texts::prices()); }
//   };
class Screen : public QWidget {
    Q_OBJECT
public:
    explicit Screen(QWidget *parent = nullptr);

protected:
    // Sets every text of the screen from the catalogue in force.
    virtual void retranslate() {}
    // Re-applies what the application style sheet does not cover: icons drawn in a colour
    // role, fonts of painted parts, sizes derived from a font.
    virtual void restyle() {}
    // Runs retranslate() and restyle() now; call once at the end of the derived constructor,
    // when the children exist (a base constructor cannot reach the derived overrides).
    void applyTextsAndStyle();
};

} // namespace ui
