/*
 * Turns a caught exception into a form's refusal: text for whatever was thrown, plus a trimmed
 * field name when an ApiError carries a string `field`.
 */
#include "api/form_refusal.h"

#include "api/api_error.h"
#include "api/error_texts.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"

namespace api {

ui::FormRefusal formRefusal(const QObject *form, std::exception_ptr failure)
{
    ui::FormRefusal refusal;
    refusal.text = localizedErrorMessage(l10n::catalogueOf(form), failure);
    // Rethrowing recovers the exception's type, so `failure` must not be null; other types keep
    // just the text.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        const ApiErrorInfo info = parseStructuredError(error);
        const auto it = info.params.find("field");
        if (it != info.params.end() && it->value().is_string())
            refusal.field = json::toQString(it->value().as_string()).trimmed();
    } catch (...) {
    }
    return refusal;
}

} // namespace api
