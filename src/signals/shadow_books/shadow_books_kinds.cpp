/*
 * Binds the "macd_shadow_books" kind to a factory that builds a new MacdShadowBooksView for each
 * call.
 */
#include "signals/shadow_books/shadow_books_kinds.h"

#include "signals/shadow_books/shadow_books_view.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

namespace sig {

void registerShadowBooksKinds(widget_kit::WidgetKinds &kinds, ShadowBooksServices services)
{
    // The factory holds its own copy of the services, but the objects their pointers name must
    // outlive its views.
    kinds.registerFactory(QString::fromLatin1(widget_kit::section::kMacdShadowBooks),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              return new MacdShadowBooksView(services, params, parent);
                          });
}

} // namespace sig
