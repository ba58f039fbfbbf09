#pragma once
// Value types that more than one test folder's `_data()` tables carry. Declared once here: test
// files compile in batches, and a second declaration in the same batch is a redefinition.
#include "settings/widgets/card_layout_store.h"
#include "ui/theme.h"

#include <QMetaType>

Q_DECLARE_METATYPE(settings::CardLayout)
Q_DECLARE_METATYPE(ui::ThemeMode)
