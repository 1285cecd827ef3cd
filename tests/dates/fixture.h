// SPDX-License-Identifier: GPL-3.0-or-later
// A fixed clock (12-21-1995 15:00:00 local) and a fresh since-date state and
// main window for every test.
#pragma once

#include <gtest/gtest.h>

#include "program/dates/sincedate.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "tests/support/scripted_ui.h"

namespace dates_test {

using namespace std::chrono;

// Builds the value from its parts without checking that the day exists.
inline dates::Day D(int y, unsigned m, unsigned d) {
    return dates::Day{year{y}, month{m}, day{d}};
}

class SinceDate : public ::testing::Test {
  protected:
    // The clock must be fixed before the start-up calls, since they take today from it. The
    // description comes last because it needs the date set just before.
    void SetUp() override {
        dates::State() = dates::SinceState{};
        ui::Form() = ui::MainForm{};
        ui::Run() = ui::RunState{};
        dates::SetNowForTests(local_days{D(1995, 12, 21)} + hours{15});
        dates::SetFocusResultHandler([this] { ++focusCount; });
        // As start-up leaves it: today at midnight, described.
        dates::StartupClear();
        dates::RecordToday();
        dates::SetTodayMidnightAndSave();
        dates::DayDiffCalc();
    }
    void TearDown() override {
        // The handler captures this, so it must be removed before the fixture object is destroyed.
        dates::SetFocusResultHandler(nullptr);
        dates::UseSystemClock();
    }
    // Only places the text; nothing is checked or converted until the test calls a function that
    // reads the entry.
    void Type(const std::string& text) { ui::Form().Result.text = text; }
    const std::string& Result() const { return ui::Form().Result.text; }
    const std::string& Offset() const { return ui::Form().DateOffset.text; }

    testing_support::ScriptedUi ui;
    int focusCount = 0;
};

}  // namespace dates_test
