#include "program/log/log.h"

#include "platform/dosview.h"
#include "program/ui/uiport.h"

namespace qlog {

namespace {
dos::File logFile;
std::string logName;
}  // namespace

bool IsOpen() { return logFile.IsOpen(); }

int Open(const std::string& dosPath, bool append) {
    Close();
    const int rc = logFile.Open(dosPath, append ? dos::File::ForAppend : dos::File::ForWrite);
    if (rc == 0) logName = dosPath;
    return rc;
}

void Close() {
    if (logFile.IsOpen()) logFile.Close();
    logName.clear();
}

const std::string& Name() { return logName; }

void Write(const std::string& line) {
    if (!logFile.IsOpen()) return;
    const std::string text = line + "\r\n";
    const int rc = logFile.Write(text.data(), text.size());
    if (rc != 0) {
        const std::string name = logName;
        Close();
        ui::Ui().MsgBox("Unable to write to log file " + name + "\r\n\r\n" + dos::ErrorText(rc) +
                        "\r\n\r\nThe log file has been closed.");
    }
}

}  // namespace qlog
