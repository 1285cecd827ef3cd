// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/search/dircmds.h"

#include <cctype>
#include <cerrno>

#include "platform/dosview.h"
#include "program/log/log.h"
#include "program/search/filebox.h"
#include "program/search/filetypes.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/ui/uiport.h"

namespace search {

namespace {

using ui::CRLF;

// Upper-case letter of the drive last reached by ChangeTo or noted by RecordCurrentDrive; 0 until
// one of them has run. CurrentBoxDrive falls back on it only when the form's directory does not
// start with a drive.
char boxDrive = 0;
// The last answer given to the create box, as typed. It outlives the call, so the next box is
// handed it again; a cancelled box leaves it as it was.
std::string lastCreateAnswer;

// The cast matters: toupper is undefined for a negative char, which a letter beyond ASCII can be.
char Up(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A drive root is written with its backslash when it becomes a directory.
std::string AsDirectory(const std::string& path) {
    // To DOS a bare "C:" means the current directory of that drive, not its root, so "C:" becomes
    // "C:\" while "C:\SUB" stays as it is.
    return path.size() == 2 ? path + "\\" : path;
}

// "C:\SUB\" gives "C:\SUB", and a root "C:\" gives "C:". A root is therefore recognised by its
// length of two, and AsDirectory turns it back into a usable directory.
std::string WithoutFinalSlash(std::string path) {
    if (path.size() > 2 && path.back() == '\\') path.pop_back();
    return path;
}

// Makes `path` the directory of Dir1, File1 and the DOS working directory.
int ChangeTo(const std::string& path) {
    // Both forms of a path end up alike here: "C:\SUB\" as "C:\SUB", and "C:" or "C:\" as "C:\".
    // The size test that follows also keeps dir[0] from being read out of an empty path.
    const std::string dir = AsDirectory(WithoutFinalSlash(path));
    if (dir.size() < 2 || !dos::IsDirectory(dir)) return dos::ErrPathNotFound;
    int rc = dos::SetCurrentDrive(Up(dir[0]));
    if (rc == 0) rc = dos::SetCurrentDirectory(dir);
    if (rc != 0) return rc;
    // The form and boxDrive are set only after both DOS calls succeeded, and the form takes the
    // directory DOS reports back, not the one asked for.
    ui::Form().currentDirectory = dos::CurrentDirectory(Up(dir[0]));
    boxDrive = Up(dir[0]);
    return 0;
}

// The mark is on only while the file box shows exactly the saved path; the comparison is of plain
// strings. It must run after the directory has changed.
void ShowSavedState() {
    Places& p = RememberedPlaces();
    p.savedShown = !p.saved.empty() && p.saved == FileBoxPath();
}

void ShowAndLog(const std::string& message) {
    ui::Ui().MsgBox(message);
    qlog::Write(">> " + message);
}

// The host's rmdir may report a directory that is not empty as either ENOTEMPTY or EEXIST, so both
// count.
bool IsProtectionFailure(int rc) {
    // A directory that still holds entries is refused like a protected one.
    return rc == dos::ErrAccess || rc == dos::ErrHostBase + ENOTEMPTY ||
           rc == dos::ErrHostBase + EEXIST;
}

}  // namespace

void CreateDirMenu_Click() {
    if (ui::Run().actionRunning) return;
    const std::string current = FileBoxPath();
    const std::string prompt = "Enter name of directory to create under " + current + CRLF + CRLF +
                               CRLF + "Subdirectory name can be up to 8 characters";
    // A name that is refused, or a create that ends in ErrAccess, asks again; cancelling, an empty
    // answer, success and other errors leave the loop.
    for (;;) {
        std::string answer;
        if (!ui::Ui().InputBox(prompt, "Create a Subdirectory", lastCreateAnswer, answer)) return;
        // Stored before the checks, so that a refused name comes back in the next box to be
        // corrected.
        lastCreateAnswer = answer;
        if (answer.empty()) return;
        const std::string name = Lower(answer);
        // The whole answer is counted, dot and extension included: "docs.old" has 8 characters and
        // passes, "backup.old" has 10 and is refused.
        if (name.size() > 8) {
            ui::Ui().MsgBox("Length of subdirectory name can be 8 characters or less");
            continue;
        }
        // "/" separates directories in this view too: a name holding one
        // would create the directory somewhere else.
        if (name.find_first_of(":\\/") != std::string::npos) {
            ui::Ui().MsgBox("Do not put '\\' or ':' in subdirectory name");
            continue;
        }
        // Wildcards and the characters no DOS name holds would only fail as
        // a path that is not found.
        char bad = 0;
        if (!ValidName(name, bad) || name.find_first_of("*?;") != std::string::npos) {
            if (bad == 0) bad = name[name.find_first_of("*?;")];
            ui::Ui().MsgBox("Invalid character in subdirectory name :" + std::string(1, bad));
            continue;
        }
        // Only a root already ends in a backslash: "C:\" gives "C:\new", "C:\SUB" gives
        // "C:\SUB\new".
        const std::string path = current + (current.back() == '\\' ? "" : "\\") + name;
        if (dos::IsDirectory(path)) {
            ui::Ui().MsgBox("Directory already exists:  " + path);
            continue;
        }
        if (dos::Exists(path)) {
            ui::Ui().MsgBox("File exists with this name:  " + path + CRLF + CRLF +
                            "Will not be able to create a directory" + CRLF +
                            "by the same name. You may want to" + CRLF +
                            "move or delete the file, or select a" + CRLF + "new directory name");
            continue;
        }
        const int rc = dos::MakeDirectory(path);
        if (rc == 0) {
            RefreshBoxes();
            qlog::Write("Created directory: " + path);
            return;
        }
        if (rc == dos::ErrAccess) {
            ShowAndLog("Unable to create directory " + path + CRLF + CRLF +
                       "Disk drive may be Read-Only");
            continue;
        }
        ShowAndLog("Unable to create directory " + path + CRLF + CRLF + dos::ErrorText(rc));
        return;
    }
}

void RemoveDirMenu_Click() {
    if (ui::Run().actionRunning) return;
    const std::string path = WithoutFinalSlash(FileBoxPath());
    // WithoutFinalSlash has cut a root down to its drive, such as "C:", so two characters or fewer
    // mean there is no parent to go to.
    if (path.size() <= 2) {
        ShowAndLog("Not able to remove the root directory " + path);
        return;
    }
    if (ui::Ui().MsgBox("Remove subdirectory " + path + " ?", ui::YesNo,
                        "About to remove subdirectory") != ui::AnswerYes)
        return;
    // "C:\A\B" gives "C:\A"; "C:\A" gives "C:", which AsDirectory makes "C:\".
    const std::string parent = AsDirectory(path.substr(0, path.rfind('\\')));
    // The directory to remove is the one the box shows, and DOS does not remove a current
    // directory, so the parent is made current first. After success the boxes then already stand
    // on a directory that exists.
    ChangeTo(parent);
    const int rc = dos::RemoveDirectory(path);
    if (rc == 0) {
        RefreshBoxes();
        qlog::Write("Removed directory: " + path);
        RefreshFilesFound();
        ShowSavedState();
        return;
    }
    // The removal failed, so the box returns to the directory it showed before the reason is
    // worked out.
    ChangeTo(path);
    RefreshBoxes();
    const std::string head = "Unable to remove directory " + path + CRLF + CRLF;
    if (!IsProtectionFailure(rc)) {
        ShowAndLog(head + dos::ErrorText(rc));
        return;
    }
    // Looks at what is still inside to choose the advice. Hidden and system entries are asked for
    // too, as they block the removal just the same; "." and ".." are in every subdirectory and do
    // not count.
    bool files = false, dirs = false;
    dos::DirSearch ds;
    for (int r = ds.First(path, "*.*", dos::AttrHidden | dos::AttrSystem | dos::AttrDirectory);
         r == 0; r = ds.Next()) {
        const dos::DirEntry& e = ds.Entry();
        if (e.name == "." || e.name == "..") continue;
        if (e.attrib & dos::AttrDirectory)
            dirs = true;
        else
            files = true;
    }
    if (!files && !dirs) {
        ShowAndLog(head + "Directory may be Read-Only" + CRLF +
                   "or otherwise protected against Deleting.");
        return;
    }
    // Files decide the wording when both kinds are present; the advice on lower subdirectories
    // appears only when there are no files directly inside.
    std::string message = head + (files ? "Delete files in directory before removing subdirectory."
                                        : "Remove lower subdirectories and Delete any files" +
                                              CRLF + "before removing this subdirectory.");
    // With a narrower file type the box may not list the files that are in the way.
    if (ui::Form().FilesToGet.text != "*.*")
        message += CRLF + CRLF + "Set File Type to *.* to look for all files.";
    ShowAndLog(message);
}

// One object for the whole run, handed out by reference: what SavePlace_Click stores is what
// GoBack_Click and ShowSavedState read.
Places& RememberedPlaces() {
    static Places places;
    return places;
}

void SavePlace_Click() {
    if (ui::Run().actionRunning) {
        ShowSavedState();  // the button's own toggle is taken back
        ui::Form().Changed();
        return;
    }
    Places& p = RememberedPlaces();
    // The older place moves down one step: saving in A and then in B leaves saved as B and
    // previous as A.
    if (!p.saved.empty()) p.previous = p.saved;
    p.saved = FileBoxPath();
    p.savedShown = true;
    p.goBackEnabled = true;
    ui::Form().Changed();
}

// Swaps between two places. With saved B and previous A, a press in B goes to A, and the next
// press notes A as previous and returns to B. Pressed in some other directory C, it goes to B and
// remembers C for the press after.
void GoBack_Click() {
    if (ui::Run().actionRunning) return;
    Places& p = RememberedPlaces();
    if (p.saved.empty()) {
        ui::Ui().MsgBox("No previous directory saved");
        return;
    }
    const std::string current = FileBoxPath();
    std::string target = p.saved;
    if (current == p.saved) {
        if (p.previous.empty()) return;
        target = p.previous;
    } else {
        p.previous = current;
    }
    if (ChangeTo(target) != 0) {
        ui::Ui().MsgBox("Unable to return to " + target);
        // With the saved place forgotten, the next press ends at "No previous directory saved"
        // until a place is saved again.
        p.saved.clear();
        p.savedShown = false;
        ui::Form().Changed();
        return;
    }
    RefreshBoxes();
    RefreshFilesFound();
    ShowSavedState();
    ui::Form().Changed();
}

bool Drive1_Change(char letter) {
    // While an action runs the box goes back to the drive it showed.
    if (ui::Run().actionRunning) {
        ui::Form().Changed();
        return false;
    }
    letter = Up(letter);
    // Taken before ChangeTo can alter the drive, so that a failed choice can put it back.
    const char before = CurrentBoxDrive();
    std::string root = std::string(1, letter) + ":\\";
    int rc = dos::DriveExists(letter) ? 0 : static_cast<int>(dos::ErrPathNotFound);
    bool ready = rc == 0 && dos::IsDirectory(root);
    std::string dir;
    if (ready) {
        dir = dos::CurrentDirectory(letter);
        // The drive's own directory may have gone; its root is still there.
        if (dir.empty() || !dos::IsDirectory(AsDirectory(dir))) dir = root;
        // Reading the directory once shows whether the drive can really be listed before anything
        // changes. ErrNoMoreFiles only means that nothing matched, so an empty drive is still
        // accepted.
        dos::DirSearch probe;
        rc = probe.First(AsDirectory(dir), "*.*", dos::AttrDirectory);
        if (rc == dos::ErrNoMoreFiles) rc = 0;
        if (rc == 0) rc = ChangeTo(dir);
    }
    if (!ready || rc != 0) {
        ui::Ui().MsgBox(ready ? dos::ErrorText(rc) : "Selected Drive is not available", ui::OkOnly,
                        "Error selecting Drive");
        boxDrive = before;
        ui::Form().Changed();
        return false;
    }
    RefreshBoxes();
    RefreshFilesFound();
    ShowSavedState();
    ui::Form().Changed();
    return true;
}

void Dir1_Change(const std::string& dosPath) {
    // The running test comes first, so ChangeTo is not even tried during an action. On either
    // refusal the refresh puts the boxes back on the directory still in force.
    if (ui::Run().actionRunning || ChangeTo(dosPath) != 0) {
        RefreshBoxes();
        return;
    }
    RefreshBoxes();
    RefreshFilesFound();
    ShowSavedState();
    ui::Form().Changed();
}

void Label3_Click() {
    if (ui::Run().actionRunning) return;
    const std::string path = FileBoxPath();
    // If the shown directory has gone, the box falls back to the root of its drive: "C:\SUB"
    // becomes "C:\".
    if (!dos::IsDirectory(AsDirectory(path))) ChangeTo(path.substr(0, 2) + "\\");
    RefreshBoxes();
    RefreshFilesFound();
    ShowSavedState();
    ui::Form().Changed();
}

char CurrentBoxDrive() {
    // The drive of the directory the boxes show, however it was chosen (a
    // /dir= start-up directory among them).
    const std::string& dir = ui::Form().currentDirectory;
    if (dir.size() >= 2 && dir[1] == ':') return Up(dir[0]);
    if (boxDrive) return boxDrive;
    const std::string path = FileBoxPath();
    return path.empty() ? dos::CurrentDrive() : Up(path[0]);
}

void RecordCurrentDrive() {
    auto& form = ui::Form();
    // A directory the form already holds is kept; DOS is asked only when there is none.
    if (form.currentDirectory.empty())
        form.currentDirectory = dos::CurrentDirectory(dos::CurrentDrive());
    boxDrive = form.currentDirectory.empty() ? dos::CurrentDrive() : Up(form.currentDirectory[0]);
    form.Changed();
}

void ResetDirectoryCommands() {
    boxDrive = 0;
    lastCreateAnswer.clear();
    RememberedPlaces() = Places{};
}

}  // namespace search
