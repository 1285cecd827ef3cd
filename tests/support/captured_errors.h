// SPDX-License-Identifier: GPL-3.0-or-later
// What the programs an end-to-end test ran wrote on standard error, printed
// with the test's failure: a failing run says why without a rerun by hand.
//
//   testing_support::CapturedErrors errors;
//   errors.Add("run 1", text);   // printed at the end of the test if it failed
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace testing_support {

class CapturedErrors {
  public:
    CapturedErrors() = default;
    CapturedErrors(const CapturedErrors&) = delete;
    CapturedErrors& operator=(const CapturedErrors&) = delete;
    ~CapturedErrors() {
        if (::testing::Test::HasFailure() && !text_.empty())
            std::cerr << "Standard error of the programs run:\n" << text_;
    }
    void Add(const std::string& what, const std::string& errors) {
        text_ += "--- " + what + (errors.empty() ? " (empty)\n" : "\n" + errors);
        if (!errors.empty() && errors.back() != '\n') text_ += '\n';
    }
    const std::string& Text() const { return text_; }

  private:
    std::string text_;
};

}  // namespace testing_support
