/*
 * Keeps the single wait-window model, created at the first call.
 */
#include "program/ui/waitform.h"

namespace ui {

WaitFormModel& WaitForm() {
    static WaitFormModel form;
    return form;
}

}  // namespace ui
