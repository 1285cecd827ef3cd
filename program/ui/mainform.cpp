/*
 * Keeps the single main window model, created on first call.
 */
#include "program/ui/mainform.h"

namespace ui {

MainForm& Form() {
    static MainForm form;
    return form;
}

}  // namespace ui
