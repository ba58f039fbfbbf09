#pragma once
// How a refused save of a form reads: the localized text of the failure and the field it names
// (the `field` parameter of the backend's structured error, such as "region_code"), for
// ui::FormSave.
#include "ui/form_save.h"

#include <exception>

class QObject;

namespace api {

// The text is localizedErrorMessage of the failure in the language of `form`; the field is empty
// for a failure that names none (a plain failure, a time-out, an error without the parameter).
ui::FormRefusal formRefusal(const QObject *form, std::exception_ptr failure);

} // namespace api
