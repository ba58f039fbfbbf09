#pragma once
// The optional page elements every sign-in style screen offers besides its own: the language
// menu, the server region picker (the sign-in screen only), the design's welcome text, the legal
// links, "Contact Us" and Telegram.
#include "auth/sign_in_page_frame.h"

#include <functional>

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

} // namespace auth
