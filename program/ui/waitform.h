// SPDX-License-Identifier: GPL-3.0-or-later
// The search wait window (non-modal): a short text, placed in twips.
#pragma once

#include <functional>
#include <string>

#include "program/ui/uiport.h"

namespace ui {

class WaitFormModel : public WindowModel {
  public:
    const char* Name() const override { return "WaitForm"; }
    std::string text;
    std::string text2;  // the second line: the search's running count
    // A "Cancel" button, shown while a search walks; a press calls onCancel.
    bool cancelVisible = false;
    std::function<void()> onCancel;
    int leftTwips = 0, topTwips = 0;
};

WaitFormModel& WaitForm();

}  // namespace ui
