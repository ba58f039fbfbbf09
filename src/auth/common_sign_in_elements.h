#pragma once
// The optional page elements every sign-in style screen offers besides its own: the design's
// welcome text, the legal links, "Contact Us" and Telegram.
#include "auth/sign_in_page_frame.h"

#include <functional>

namespace settings { class CompanySiteSettings; }

namespace auth {

// `owner` gives the language and the window for messages; `design` the design in force when an
// element is built.
SignInElementBuilders buildCommonSignInElements(QWidget *owner, const settings::CompanySiteSettings &site,
                                                std::function<settings::SignInPageDesign()> design);

} // namespace auth
