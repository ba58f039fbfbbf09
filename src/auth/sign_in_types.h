#pragma once
// What the sign-in screen hands its controller, and what an accepted sign-in asks of the home.
#include <QString>

#include <optional>

namespace auth {

// What the user typed.
struct PasswordSignIn {
    QString email;
    QString password;
    bool rememberMe = false;
};

// What an accepted sign-in reply asks of the signed-in home.
struct SignInHints {
    bool showFirstLoginTips = false;
    std::optional<QString> supportEmail;
};

} // namespace auth
