#pragma once
// Pages of the registry's kinds opened outside the dashboard (the settings screen's "My Coins"
// row, the company hub's member coins), made on the run's context.
#include "ui/future.h"
#include "ui/navigator.h"

#include <QString>

#include <optional>

class QWidget;

namespace dashboard { struct MyCoinsScreenSetup; }

namespace shell {

class AppContext;

// The My Coins page; its member coins and request-a-coin links open the registry's pages.
QWidget *makeMyCoinsPage(AppContext &context);
// A registry page (full screen, its back closing it), or null when the registry makes none.
QWidget *makeKindPage(AppContext &context, const char *kindId, std::optional<QString> symbol = std::nullopt);
// Pushes a registry page over `from`; the future completes when it is closed (at once when no
// page is made).
ui::Future<ui::RouteResult> pushKindPage(AppContext &context, QWidget *from, const char *kindId,
                                         std::optional<QString> symbol = std::nullopt);
// What My Coins is made of on this context.
dashboard::MyCoinsScreenSetup myCoinsServices(AppContext &context);

} // namespace shell
