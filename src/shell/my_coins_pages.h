#pragma once
// The composition root's part of My Coins and Recent Alerts: the two registry kinds, and the My
// Coins page made on the run's context (the settings screen's "My Coins" row opens it).
class QWidget;

namespace shell {

class AppContext;

// Registers My Coins and Recent Alerts as the registry's real widgets.
void registerMyCoinsKinds(AppContext &context);
// The My Coins page; its member coins and request-a-coin links open the registry's pages.
QWidget *makeMyCoinsPage(AppContext &context);

} // namespace shell
