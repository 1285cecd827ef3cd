// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/filelist/tempfile.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/dosview.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "program/filelist/beyond.h"
#include "program/filelist/paging.h"
#include "program/ui/uiport.h"

namespace filelist {

namespace {

std::string tempDir;
std::string tempName;
// The List File held open under a lock for the run's life: the sign to other
// runs that its number is in use (a killed run's lock goes with it).
dos::File& ListFileHold() {
    static dos::File hold;
    return hold;
}

std::string WithExtension(const std::string& ext) {
    if (tempName.size() < 3) return {};
    return tempName.substr(0, tempName.size() - 3) + ext;
}

// The companions that the program makes later under the data file's base name.
std::vector<std::string> Companions(const std::string& dataFile) {
    const std::string base = dataFile.substr(0, dataFile.size() - 3);
    return {base + "srt", base + "ind", base + "ovf", base + "bat"};
}

// What a terminating signal removes: not the batch file, which its DOS window
// may still be reading (see DeleteTempFiles).
std::vector<std::string> RemovedOnSignal(const std::string& dataFile) {
    std::vector<std::string> files = Companions(dataFile);
    files.back() = dataFile;
    return files;
}

using platform::Lower;
}  // namespace

std::string TempRefusalReason() {
    std::string why = dos::TakeRefusalReason();
    // The file's directory is the temporary one here.
    if (why.rfind("the directory ", 0) == 0) why.insert(4, "temporary ");
    if (!why.empty()) why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    return why;
}

std::string WhyTempFileRefused(const std::string& dosPath) {
    dos::File file;
    const int rc = file.Open(dosPath, dos::File::ForPrivate);
    if (rc == 0) return {};
    const std::string why = TempRefusalReason();
    return "Error is :" + dos::ErrorText(rc) + ", Error #" + ui::Str(rc) +
           (why.empty() ? "" : ui::CRLF + why);
}

bool ChooseTempFile() {
    using ui::CRLF;
    std::string dir = platform::GetTempDirectory();
    if (dir.empty()) dir = platform::GetWindowsDirectory();
    if (dir.empty()) dir = dos::CurrentDirectory(dos::CurrentDrive());
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    tempDir = dir;
    // A batch run chooses again for every command-file line: the previous
    // pass's files are ours and would otherwise be left behind.
    DeleteTempFiles();
    tempName.clear();

    for (int n = 1; n < 1000; ++n) {
        char number[8];
        std::snprintf(number, sizeof number, "%03d", n);
        const std::string name = dir + "quarn" + number + ".tmp";
        // Any of the names taken by a file or link of someone else's making
        // gives up the number: the program never writes through one of them.
        // A run killed before it could remove its files left only this user's
        // plain files that no live run holds: the number is taken up again.
        std::vector<std::string> all = Companions(name);
        all.push_back(name);
        bool taken = false;
        for (const std::string& f : all) taken = taken || dos::NameTaken(f);
        if (taken && !dos::ReclaimTempNames(all)) continue;
        // Known to the signal handler before the file exists, so no moment
        // is left in which a signal would leave it behind; the handler only
        // removes regular files of our own.
        const std::vector<std::string> ours = RemovedOnSignal(name);
        for (const std::string& f : ours) dos::RemoveOnSignal(f);
        dos::File file;
        int rc = file.Open(name, dos::File::ForNew);
        if (rc != 0) {
            for (const std::string& f : ours) dos::KeepOnSignal(f);
        }
        if (rc == dos::ErrNameTaken) continue;
        // A file system without locks only loses the sign: the run goes on.
        if (rc == 0) (void)file.HoldLock();
        if (rc == 0) rc = file.Write(" \r\n", 3);
        if (rc == 0) {
            ListFileHold() = std::move(file);
        } else if (file.IsOpen()) {
            file.Close();
        }
        if (rc != 0) {
            const std::string why = TempRefusalReason();
            ui::Ui().MsgBox("Unable to open temporary file:" + CRLF + name + CRLF + CRLF +
                            "Error is :" + dos::ErrorText(rc) + ", Error #" + ui::Str(rc) + CRLF +
                            (why.empty() ? "" : why + CRLF) +
                            CRLF + "May need to set TEMP variable to point to a directory" + CRLF +
                            "that can be written to. Example:" + CRLF +
                            "SET TEMP=C:\\WINDOWS\\TEMP");
            return false;
        }
        std::string chosen = Lower(name);
        chosen.erase(0, chosen.find_first_not_of(' ') == std::string::npos
                            ? chosen.size()
                            : chosen.find_first_not_of(' '));
        tempName = chosen;
        SetTempDataFileName(tempName);
        return true;
    }
    ui::Ui().MsgBox("All temporary files from 001 to 999 in use in" + CRLF + dir + CRLF + CRLF +
                    "Some of these files may need to be deleted. Stopping Quarnex.");
    return false;
}

const std::string& TempDirectory() {
    return tempDir;
}
const std::string& TempFileName() {
    return tempName;
}
std::string BatchFileName() {
    return WithExtension("bat");
}

void DeleteTempFiles() {
    if (tempName.empty()) return;
    Beyond().Clear();
    // The action batch file only when no DOS box runs it any more: its window
    // may still be reading it when the program ends or goes on.
    for (const std::string& f : {tempName, SortFileName(), IndexFileName()}) {
        dos::KeepOnSignal(f);
        // Only files of this run: a name freed earlier may be someone else's now.
        if (dos::Exists(f) && !dos::NameTaken(f)) dos::DeleteFile(f);
    }
    // Else every start that ran a DOS action would use up a number for good.
    dos::ReleaseBatchFile(BatchFileName());
    ListFileHold().Close();
    // Once removed the names are no longer ours: a later clean-up must not
    // delete a file that someone else has since created under them.
    tempName.clear();
    SetTempDataFileName("");
}

}  // namespace filelist
