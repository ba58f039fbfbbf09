#pragma once
// The composition root's part of My Coins and Recent Alerts: the two registry kinds, and the My
// Coins page made on the run's context (the settings screen's "My Coins" row opens it).
#include <QString>

#include <optional>

class QWidget;

namespace shell {

class AppContext;

// Registers My Coins and Recent Alerts as the registry's real widgets.
void registerMyCoinsKinds(AppContext &context);
// The My Coins page; its member coins and request-a-coin links open the registry's pages.
QWidget *makeMyCoinsPage(AppContext &context);
// A registry page (full screen, its back closing it), or null when the registry makes none.
QWidget *makeKindPage(AppContext &context, const char *kindId, std::optional<QString> symbol = std::nullopt);

} // namespace shell
