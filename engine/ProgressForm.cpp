#include "engine/ProgressForm.h"

TProgressForm::TProgressForm() = default;
