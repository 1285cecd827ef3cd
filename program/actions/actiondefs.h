// SPDX-License-Identifier: GPL-3.0-or-later
// The twenty actions (ten user actions on the action buttons, ten permanent
// ones), their stored record form and the action editor's cut buffer.
#pragma once

#include <array>
#include <string>

namespace actions {

struct Action {
    std::string ActionName;        // button caption, at most 10 characters
    int ActionWindowMode = 1;      // 0 to 9: how a started program's window opens
    std::string ActionDefinition;  // the command template; empty = no action defined
    int ActionWarn = 0;
    int ActionIsWindows = 0;
    int ActionBatch = 0;
    int ActionPauseBetween = 0;
    int ActionPauseAtEnd = 0;
    bool operator==(const Action&) const = default;
};

inline constexpr int kUserActions = 10;
inline constexpr int kAllActions = 20;
inline constexpr size_t kMaxCaption = 10;
inline constexpr size_t kMaxDefinition = 100;

// Index 0-9: user actions 1-10; 10-19: permanent actions 1-10; -1: the cut buffer.
Action& ActionAt(int index);
// Previous values of the user actions, restored when loading fails.
std::array<Action, kUserActions>& PreviousActions();
// Set by the action editor when a user action changed since the last load or save.
int& ActionsChanged();

// caption}} n}}definition}}warn}}win}}bat}}mid}}end}}
std::string BuildActionRecord(const Action& a);
// Parses the stored record of user action n (1-10). On a format error returns
// false with the message to show; `out` is then unchanged.
bool ParseActionRecord(const std::string& record, int n, Action& out, std::string& message);

// The built-in user action n (1-10), as set before the settings file is read.
const Action& BuiltInUserAction(int n);
// Sets the ten user actions to their built-in values.
void SetBuiltInUserActions();

// The built-in record of permanent action k + 1 (k = 0-9).
const std::string& PermanentRecord(int k);
// Fills permanent action k + 1 (table index 10 + k) from its built-in record.
void ParsePermanentAction(int k);
// The description shown above permanent button k (0-9), with the blank-and-tab
// prefix that lines it up above its button.
std::string PermanentDescription(int k);

// The ten action buttons show the user actions' captions.
void SetActionButtonCaptions();

}  // namespace actions
