#pragma once
// The optional page elements every sign-in style screen offers besides its own: the language
// menu, the server region picker (the sign-in screen only), the design's welcome text, the legal
// links, "Contact Us" and Telegram.
#include "auth/sign_in_page_frame.h"

#include <functional>

class QLineEdit;
class QVBoxLayout;

namespace ui { class FormField; }

namespace api { class ServerRegistry; }
namespace settings {
class CompanySiteSettings;
class LocaleController;
}

namespace auth {

// `owner` gives the language and the window for messages; `design` the design in force when an
// element is built. Without `locale` there is no "language" element, without `serverRegistry` no
// "server" element.
SignInElementBuilders buildCommonSignInElements(QWidget *owner, const settings::CompanySiteSettings &site,
                                                settings::LocaleController *locale,
                                                std::function<settings::SignInPageDesign()> design,
                                                api::ServerRegistry *serverRegistry = nullptr);

// A page opened over the sign-in screen (a reset, a code): `form` in a page frame filling `owner`
// with the common elements, whose back arrow closes the page.
SignInPageFrame *placeSignInSubpage(QWidget *owner, const settings::CompanySiteSettings &site,
                                    settings::LocaleController *locale, QWidget *form);

// The e-mail field of a sign-in style form, added to `column`: its input (key `key`, set into
// `email`) asks for an e-mail keyboard and shows the envelope icon.
ui::FormField *addEmailField(QVBoxLayout *column, const char *key, QLineEdit *&email);

// Puts the focus in `field` as its screen first shows, and once more after the window has settled
// where nothing else took it.
void focusOnOpen(QLineEdit *field);

} // namespace auth
