// The activity log: open between its open and close commands; every part of
// the program appends to it only while it is open.
#pragma once

#include <string>

namespace qlog {

bool IsOpen();
// Opens (or appends to) the log at a DOS path; 0 or a DOS error code.
int Open(const std::string& dosPath, bool append);
void Close();
// The DOS path of the open log (empty when closed).
const std::string& Name();
// Appends one line with CR LF when the log is open. A write that fails
// closes the log with one message and the run goes on.
void Write(const std::string& line);

}  // namespace qlog
