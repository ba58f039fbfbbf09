/*
 * Registers a factory that builds a SourceAgreementWidget for each request. The services are
 * captured by value, so the factory has its own copy of the pointers, and the objects behind them
 * must outlive the widgets built from it.
 */
#include "analytics/agreement/agreement_kinds.h"

#include "analytics/agreement/agreement_widget.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

namespace analytics {

void registerSourceAgreementKinds(widget_kit::WidgetKinds &kinds, SourceAgreementServices services)
{
    kinds.registerFactory(QString::fromLatin1(widget_kit::section::kMultiSourceConfirmation),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              return new SourceAgreementWidget(services, params, parent);
                          });
}

} // namespace analytics
