// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/actions/fileops.h"

#include <cctype>
#include <cstdio>
#include <optional>

#include "platform/dostrash.h"
#include "platform/text.h"
#include "program/filelist/beyond.h"
#include "program/filelist/filearray.h"
#include "program/filelist/listbox.h"
#include "program/filelist/listops.h"
#include "program/filelist/paging.h"
#include "program/log/log.h"
#include "program/ui/mainform.h"
#include "program/ui/runstate.h"
#include "program/ui/runstatus.h"

namespace actions {
namespace {

using ui::CRLF;
// Sets a blank line between the paragraphs of a message, where a single CRLF only starts a new
// line.
const std::string CRLF2 = CRLF + CRLF;

using platform::Lower;
using platform::Upper;
using platform::Trim;
// The directory part of a path: up to the last "\", else up to and with
// the last ":"; false when it has neither.
bool DirectoryOf(const std::string& path, std::string& dir) {
    // The backslash itself is dropped, so "C:\A\B.TXT" gives "C:\A" but "C:\B.TXT" gives the bare
    // "C:". Callers therefore treat a two-character result as the root of a drive.
    const size_t slash = path.rfind('\\');
    if (slash != std::string::npos) {
        dir = path.substr(0, slash);
        return true;
    }
    // Here the separator is kept: "C:B.TXT" gives "C:", so the drive is not lost from the result.
    const size_t colon = path.rfind(':');
    if (colon != std::string::npos) {
        dir = path.substr(0, colon + 1);
        return true;
    }
    return false;
}

// Listings and direct queries both pass through here, so the same stamp and size give the same
// text whichever way they were read. The date part has 10 characters, the gap 2 and the time 8: 20
// in all, the length FileDescription cuts to.
FileInfo InfoOf(const dos::DosDateTime& stamp, uint64_t size, uint8_t attrib) {
    FileInfo info;
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d  %02d:%02d:%02d", stamp.Month(), stamp.Day(),
                  stamp.Year(), stamp.Hour(), stamp.Minute(), stamp.Second());
    info.ok = true;
    info.dateText = text;
    info.size = static_cast<int64_t>(size);
    info.attrib = attrib;
    info.stamp = stamp;
    return info;
}

// Whether a directory listing of the path finds it. Hidden and system files
// count, so an existing file is never taken for a missing one.
// `dirSeen`, when given, tells whether the directory was listed: it is there
// as a directory, whether or not it holds the file.
bool ListingFinds(const std::string& path, uint8_t mask, FileInfo* found = nullptr,
                  bool* dirSeen = nullptr) {
    // Cleared before the first return, so a path without a name part reports an unlisted directory
    // instead of leaving the caller's old value.
    if (dirSeen) *dirSeen = false;
    std::string dir, name;
    dos::SplitPath(path, dir, name);
    if (name.empty()) return false;
    dos::DirSearch ds;
    const int rc = ds.First(dir, name, mask);
    // "No more files" means that the search ran and matched nothing, so the directory was there to
    // be listed. Other errors say nothing certain about it and leave the flag false.
    if (dirSeen) *dirSeen = rc == 0 || rc == dos::ErrNoMoreFiles;
    if (rc != 0) return false;
    if (found) *found = InfoOf(ds.Entry().stamp, ds.Entry().size, ds.Entry().attrib);
    return true;
}

// `found`, when given, gets the date and size the listing shows, which are
// those the file's own query gives.
bool FileExists(const std::string& path, FileInfo* found = nullptr, bool* dirSeen = nullptr) {
    return ListingFinds(path, dos::AttrReadOnly | dos::AttrHidden | dos::AttrSystem, found,
                        dirSeen);
}

// The same file: DOS names compare without case, and one host file may have
// several spellings (its alias).
bool SameFile(const std::string& a, const std::string& b) {
    if (Lower(a) == Lower(b)) return true;
    // The second is most often a copy's new target: when it is not there, the
    // first need not be looked up.
    std::string ha, hb;
    // A path that cannot be turned into a host path makes the answer false: the two then count as
    // different files.
    return dos::ToHost(b, hb) == 0 && dos::ToHost(a, ha) == 0 && ha == hb;
}

// The date goes into the high 16 bits and the time into the low 16, so two stamps compare as plain
// numbers: the date decides and the time only breaks ties. Date 0x5821 with time 0x6000 gives
// 0x58216000.
uint32_t StampValue(const dos::DosDateTime& s) {
    return (static_cast<uint32_t>(s.date) << 16) | s.time;
}

void RepaintMainWindow() {
    // There is nothing to repaint while the main window is minimized or the program runs in
    // minMode or exitMode.
    if (ui::Run().minMode || ui::Form().minimized || ui::Run().exitMode) return;
    ui::Form().Changed();
}

// The callers read the result as 0 go ahead, 1 go ahead and ask no more, 2 skip this entry, 3
// cancel. Without an AskAction handler the answer is 0, so the action runs without a question.
int Ask(ActionContext& run, const std::string& message) {
    if (!run.AskAction) return 0;
    const int answer = run.AskAction(message, run.dialogMode);
    // Anything but a button's answer (a window closed another way) is Cancel.
    return answer >= 0 && answer <= 3 ? answer : 3;
}

bool ProgressVisible(const ActionContext& run) {
    // Both parts are needed: calling an empty std::function throws, so the hook is tested before
    // it is asked.
    return run.ProgressVisible && run.ProgressVisible();
}

// A host path shown on a line of its own under its DOS path; nothing for none.
std::string NoteLine(const std::string& hostPath) {
    return hostPath.empty() ? std::string() : CRLF + hostPath;
}

// The host path a copy writes, when it is not the target's DOS path in lower case.
std::string TargetHostNote(const std::string& source, const std::string& target) {
    std::string host;
    if (dos::CopyTargetHostPath(source, target, host) != 0) return {};
    // For a target that is already there this note is the answer even when it is empty; the work
    // below is for names the copy has yet to create.
    const std::string existing = filelist::HostPathNote(target);
    if (!existing.empty() || dos::Exists(target)) return existing;
    // A new file: the directory's real path with the name it will get.
    std::string dir, name;
    dos::SplitPath(target, dir, name);
    const std::string dirNote = filelist::HostPathNote(dir);
    const size_t slash = host.rfind('/');
    // No note is due when the directory needs none and the last part of the host path is just the
    // DOS name in lower case: "A.TXT" written as "a.txt" says nothing new. Without a slash, npos +
    // 1 wraps to 0 and the whole host path is compared.
    return dirNote.empty() && host.substr(slash + 1) == Lower(name) ? std::string() : host;
}

// The file a copy from source to target would replace, from a status read
// now: its details and description, or that there is none.
void TargetNow(const std::string& source, const std::string& target, FileInfo& t, bool& exists,
               std::string& description) {
    dos::FileDetails d;
    // Three outcomes come from this code: 0 fills in the details, "file not found" or "path not
    // found" means there is no target, and any other error means that something is there but
    // cannot be described.
    const int rc = dos::CopyTargetDetails(source, target, d);
    // Not there: no such file, or not even its directory (the copy makes it).
    exists = rc != dos::ErrFileNotFound && rc != dos::ErrPathNotFound;
    // Reset on failure, so that details from an earlier look at the target cannot be taken for
    // current ones. Callers test t.ok before using the stamp or the size.
    t = rc == 0 ? InfoOf(d.stamp, d.size, d.attrib) : FileInfo{};
    description = rc == 0  ? FileDescription(t)
                  : exists ? "(Target file details not available)"
                           : "(Target directory does not contain this file)";
}

void SetProgressText(ActionContext& run, const std::string& text) {
    if (ProgressVisible(run) && run.SetProgressText) run.SetProgressText(text);
}

// "Yes to All": no more questions, the "Action in Progress" window instead.
void YesToAll(ActionContext& run) {
    // Kept in the ActionContext, so the answer also holds for later entries run with the same
    // context: copy, attribute and delete commands all test noWarning before they ask.
    run.noWarning = 1;
    if (run.ShowProgress) run.ShowProgress();
    // When no progress window came up, the main window is marked as changed instead.
    if (!ProgressVisible(run)) ui::Form().Changed();
}

// The list row whose path column names the same file as `text`.
int FindRow(const std::string& text) {
    // Keys are compared rather than whole rows, so a line whose attribute column has just been
    // rewritten still finds its old row. The first match wins, and -1 means that no row has it.
    const std::string key = filelist::PathKey(text);
    filelist::ListBox& list = filelist::FileList1();
    for (int i = 0; i < list.Count(); ++i)
        if (filelist::PathKey(list.Text(i)) == key) return i;
    return -1;
}

int FindRecord(const std::string& text) {
    // Starts at an index that ValidRecord rejects, so a search that leaves it untouched reads as
    // not found.
    int index = -1;
    filelist::FindEntry(text, index, 0, 0);
    return index;
}

bool ValidRecord(int index) {
    // LastIndex is itself a usable index, hence "<=". The list box gives a count instead, and
    // ValidRow compares with "<".
    return index >= 0 && index <= filelist::Array().LastIndex;
}

bool ValidRow(int index) {
    return index >= 0 && index < filelist::FileList1().Count();
}

// Callbacks that replace the built-in refreshes. An empty one is allowed and selects the default
// behaviour of RefreshFileBox or RefreshDirectoryTree.
struct Hooks {
    std::function<void()> fileBox, directoryTree;
};
Hooks& RefreshHooks() {
    // A static inside the function is built on first use, so the hooks can be set or called
    // however early that happens in the program's start.
    static Hooks hooks;
    return hooks;
}

}  // namespace

// ---- file details -------------------------------------------------------------

FileInfo QueryFile(const std::string& path) {
    dos::FileDetails d;
    // A failed query is reported through the default FileInfo and not as an error code, so callers
    // must look at "ok" before they use the other fields.
    if (dos::GetDetails(path, d) != 0) return FileInfo{};
    return InfoOf(d.stamp, d.size, d.attrib);
}

std::string FileDescription(const FileInfo& info) {
    // This text is more than display: the "copy different" option compares the source's
    // description with the target's. Whatever is shown here, the date to the second and the size,
    // therefore decides whether two files count as different.
    return "(Created: " + info.dateText.substr(0, 20) + ", Size:" + ui::Str(info.size) + ")";
}

std::string Set_Attributes(uint8_t attrib) {
    // Each attribute has a fixed place and a blank stands for one that is not set: archive plus
    // read-only gives "AR" and four blanks. BuiltInAttrib relies on the width of six when it
    // overwrites this column in a list line.
    std::string column(6, ' ');
    if (attrib & dos::AttrArchive) column[0] = 'A';
    if (attrib & dos::AttrReadOnly) column[1] = 'R';
    if (attrib & dos::AttrHidden) column[2] = 'H';
    if (attrib & dos::AttrSystem) column[3] = 'S';
    if (attrib & dos::AttrVolume) column[4] = 'L';
    if (attrib & dos::AttrDirectory) column[5] = 'D';
    return column;
}

bool DriveListed(char letter) {
    // toupper is undefined for negative values other than EOF, which a plain char above 127 can
    // be; the cast to unsigned char prevents that.
    return dos::DriveOffered(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
}

// Both results start at 0 and at most one becomes 1. Both still 0 means that nothing was found or
// that the path has no name to look for.
void DirExists(const std::string& path, int& isFile, int& isDirectory) {
    isFile = 0;
    isDirectory = 0;
    // A bare drive such as "C:" has no name part to search for, so it counts as a directory when
    // the drive is one of those offered.
    if (path.size() == 2 && path[1] == ':') {
        isDirectory = DriveListed(path[0]) ? 1 : 0;
        return;
    }
    // One search that takes directories too: whether it also finds a file
    // is what a second search without them would tell.
    std::string dir, name;
    dos::SplitPath(path, dir, name);
    if (name.empty()) return;
    dos::DirSearch ds;
    const uint8_t files = dos::AttrReadOnly | dos::AttrHidden | dos::AttrSystem;
    int rc = ds.First(dir, name, files | dos::AttrDirectory);
    if (rc != 0) return;
    while (rc == 0 && (ds.Entry().attrib & dos::AttrDirectory)) rc = ds.Next();
    // The loop has passed over the directories. Running out of entries means that they were all
    // there was, so the path names a directory.
    if (rc != 0) {
        isDirectory = 1;
        return;
    }
    // The search also met an entry that is not a directory, so the path's own details decide. If
    // these cannot be read, the path is reported as a directory.
    const FileInfo info = QueryFile(path);
    if (info.ok && (info.attrib & dos::AttrDirectory) == 0)
        isFile = 1;
    else
        isDirectory = 1;
}

std::string& CopyErrorText() {
    // One text shared by all copies. CopyOne clears it when it starts and BuiltInCopy later
    // replaces it with the full message, so read it before the next copy begins.
    static std::string text;
    return text;
}

bool MessagesToLog() {
    // While the program is in exitMode, message boxes are left out in favour of the log, but only
    // if a log is open to take the messages. Otherwise the box is still shown.
    return ui::Run().exitMode && qlog::IsOpen();
}

void SetRefreshHooks(std::function<void()> fileBox, std::function<void()> directoryTree) {
    // Both hooks are replaced together; passing an empty function brings back that refresh's
    // default.
    RefreshHooks() = Hooks{std::move(fileBox), std::move(directoryTree)};
}

void RefreshFileBox() {
    // An installed hook takes over completely: the count below is then neither made nor shown
    // here.
    if (RefreshHooks().fileBox) {
        RefreshHooks().fileBox();
        return;
    }
    if (ui::Run().windowless) return;  // no window shows the count
    ui::MainForm& f = ui::Form();
    std::string dir = f.currentDirectory.empty() ? dos::CurrentDirectory(dos::CurrentDrive())
                                                 : f.currentDirectory;
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    long long count = 0;
    size_t from = 0;
    // The pattern is a list parted by ";". With "*.c;*.h" the pieces start at 0 and 4; after the
    // last one "from" is 8, past the length of 7, and the loop ends. The "<=" still lets an empty
    // pattern through once, where it is skipped and the count stays 0.
    while (from <= f.filePattern.size()) {
        size_t to = f.filePattern.find(';', from);
        if (to == std::string::npos) to = f.filePattern.size();
        const std::string pattern = f.filePattern.substr(from, to - from);
        from = to + 1;
        if (pattern.empty()) continue;
        dos::DirSearch ds;
        // Unlike FileExists, this search does not ask for hidden and system files, so those are
        // not part of the count.
        for (int rc = ds.First(dir, pattern, dos::AttrReadOnly); rc == 0; rc = ds.Next())
            if ((ds.Entry().attrib & dos::AttrDirectory) == 0) ++count;
    }
    f.FilesFound.text = ui::Str(count);
    f.Changed();
}

void RefreshDirectoryTree() {
    if (RefreshHooks().directoryTree)
        RefreshHooks().directoryTree();
    else
        ui::Form().Changed();
}

// ---- copying one file -----------------------------------------------------------

namespace {
// 0 when the source opens for reading, else why not.
int SourceUnreadable(const std::string& source) {
    dos::File probe;
    // Opening is the whole test; no data is read. CopyOne uses it after an access error to tell
    // whether the source or the target side is to blame.
    return probe.Open(source, dos::File::ForRead);
}
}  // namespace

namespace {
// What the checks before a copy have just found out about its target, when
// nothing could have changed it since (no question came between): the copy
// does not ask again.
struct KnownTarget {
    int64_t free;  // on its drive, rounded down to whole clusters
    int64_t size;  // 0 when it is not there or its details cannot be read
    // The listings that found the source, and looked for the target, were
    // read from their directories: both are there as directories.
    bool sourceDirSeen;
    bool targetDirSeen;
};

// CopyOneFile, told what its caller has just found out.
int CopyOne(const std::string& source, const std::string& target, int64_t& sourceSize,
            int64_t& targetSize, const std::optional<KnownTarget>& known) {
    // The caller must have set sourceSize, as it is used for the space check without being
    // measured here. targetSize is an output, filled in once the directories have been checked;
    // earlier returns leave it as it was.
    ui::HourglassOn hourglass;
    std::string& error = CopyErrorText();
    // Cleared first, so that a message from an earlier copy cannot be shown for this one.
    error.clear();

    std::string dir;
    if (!DirectoryOf(target, dir)) {
        error = "Unable to determine path in " + target;
        // The kind of failure matters to BuiltInCopy: CopyMajorError stops the action for the
        // remaining files too, while CopyNotDone gives up on this file alone.
        return CopyMajorError;
    }
    // The code below takes dir[0] as the drive letter and skips three characters as "C:\", so a
    // path without a drive, such as a network path, is turned away here.
    if (dir.size() < 2 || dir[1] != ':') {
        error = "Invalid path. Did not find colon in second position: '" + dir + "'";
        return CopyNotDone;
    }
    if (dir.find("\\\\") != std::string::npos) {
        error = "Found invalid pair of \\\\ : '" + dir + "'";
        return CopyNotDone;
    }
    // A target of "C:\\X.TXT" gets this far: cutting at the last backslash leaves "C:\", which has
    // no pair for the test above to find. Trimming makes it "C:", the form the length tests below
    // take for a root.
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    if (!DriveListed(dir[0])) {
        error = "Cannot do copy. Drive not known in: " + dir;
        return CopyMajorError;
    }

    // A root of two characters skips both the lookup and the creation of directories, since
    // DriveListed has already answered for the drive.
    int isFile = 0, isDir = 0;
    if (dir.size() > 2 && known && known->targetDirSeen)
        isDir = 1;
    else if (dir.size() > 2)
        DirExists(dir, isFile, isDir);
    if (dir.size() > 2 && !isDir) {
        // The added backslash lets the loop reach the last level as well. For "C:\A\B" the text is
        // "C:\A\B\"; the search starts behind "C:\", finds backslashes at 4 and 6, and so visits
        // "C:\A" and then "C:\A\B". Parents must come first, as a directory cannot be made inside
        // a missing one.
        const std::string full = dir + "\\";
        for (size_t at = full.find('\\', 3); at != std::string::npos;
             at = full.find('\\', at + 1)) {
            const std::string level = full.substr(0, at);
            DirExists(level, isFile, isDir);
            if (isDir) continue;
            const int rc = dos::MakeDirectory(level, source);
            // A failure ends the copy at this level. Levels made before it are not removed again.
            if (rc != 0) {
                switch (rc) {
                    case dos::ErrAccess:
                        error =
                            "Can't create subdirectory on that disk drive (Read-Only?) :" + CRLF +
                            level;
                        break;
                    case dos::ErrPathNotFound:
                        error = "Can't create subdirectory. Drive not there: " + CRLF + level;
                        break;
                    case dos::ErrDiskFull:
                        error = "Can't create subdirectory. Disk is full: " + CRLF + level;
                        break;
                    default:
                        error = "Can't create subdirectory :" + CRLF + level +
                                " , Error : " + ui::Str(rc);
                }
                return CopyMajorError;
            }
            // Done after each new level and not once at the end, so the tree also shows what was
            // made if a deeper level then fails.
            RefreshDirectoryTree();
        }
    }

    std::string sourceDir;
    if (!DirectoryOf(source, sourceDir)) {
        error = "Unable to determine path in " + source;
        return CopyMajorError;
    }
    // A drive root is asked about every time: the drive must be one offered.
    if (known && known->sourceDirSeen && sourceDir.size() > 2)
        isDir = 1;
    else
        DirExists(sourceDir, isFile, isDir);
    // A missing source directory would fail for other files from it as well, so this is a major
    // error and not a missing source file.
    if (!isDir) {
        error = "Source directory is not available :" + CRLF2 + sourceDir + CRLF2 +
                "Edit the Action to choose an another directory to copy from.";
        return CopyMajorError;
    }

    // Zero for a target that is missing or unreadable, so that the space check then asks for room
    // for the whole source.
    targetSize = 0;
    if (known) {
        targetSize = known->size;
    } else if (FileExists(target)) {
        const FileInfo t = QueryFile(target);
        if (t.ok) targetSize = t.size;
    }
    int64_t free = 0;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(target[0])));
    // FreeBytes takes a drive number, counted from A as 1, so "C" gives 3. If the space cannot be
    // read the check is left out, and a full disk shows up as an error of the copy itself.
    const bool freeKnown = known || filelist::FreeBytes(letter - 'A' + 1, free) == 1;
    if (known) free = known->free;
    if (freeKnown) {
        // Rounds down to a multiple of 4096: 10000 becomes 8192. A value the caller has already
        // rounded stays the same, and a negative one counts as no space.
        free = free < 0 ? 0 : free / 4096 * 4096;
        // The space of the file being replaced counts as available. A source of 50000 bytes over a
        // target of 42000 needs 8000 more, so 8192 free bytes are enough. A shortage stops only
        // this file, as a smaller one may still fit.
        if (sourceSize - targetSize > free) {
            error = "Not enough free disk space on " + Upper(target.substr(0, 2)) + " (" +
                    ui::Str(free) + " bytes left )" + CRLF2 + source + " needs" +
                    ui::Str(sourceSize) + " bytes";
            return CopyNotDone;
        }
    }

    int rc = dos::CopyFile(source, target);
    if (rc == 0) return CopyDone;
    // Folded into one code so that a locked file and a busy one get the same message.
    if (rc == dos::ErrLock) rc = dos::ErrBusy;  // held open by another program
    switch (rc) {
        case dos::ErrSelfCopy:
            // BuiltInCopy searches the message for "onto itself" before it refreshes the directory
            // tree, so a change of this wording must be made there too.
            error = "Cannot copy a file onto itself." + CRLF2 + source;
            return CopyNotDone;
        case dos::ErrFileNotFound:
            // The code alone does not say which file was missing, so the source is looked up
            // again. CopySourceMissing is returned only when it is really gone, because
            // BuiltInCopy counts those and offers to ignore them.
            if (!FileExists(source)) {
                error = "Source file is not available:  " + CRLF2 + source;
                return CopySourceMissing;
            }
            if (!FileExists(target)) {
                error = "No other copy of this file found in target directory :" + CRLF2 + target;
                return CopyNotDone;
            }
            error = "Other version of this file found in target directory :" + CRLF2 + target;
            return CopyNotDone;
        case dos::ErrDiskFull:
            error = "Disk is full. Cannot copy the file: " + CRLF + target;
            // A full disk stops the whole action, unlike the estimate before the copy, which gives
            // up on one file.
            return CopyMajorError;
        case dos::ErrBusy:
            error = "File is Open and cannot be copied.";
            return CopyNotDone;
        case dos::ErrAccess:
            // A source that cannot be read is that file's failure alone: the
            // target and every later file are fine.
            if (const int readRc = SourceUnreadable(source); readRc != 0) {
                error = "Error performing Copy: '" + dos::ErrorText(readRc) + "', error #" +
                        ui::Str(readRc) + CRLF2 + "Cannot read the source file:  " + source;
                return CopyNotDone;
            }
            // A directory that bears the target's name concerns this file alone. If there is none,
            // the target directory itself is suspected, and since other files would meet the same
            // refusal the error becomes a major one.
            DirExists(target, isFile, isDir);
            if (isDir) {
                error = "Path/File Access Error: Target file is name of a subdirectory." + CRLF2 +
                        "Cannot copy the file:  " + target;
                return CopyNotDone;
            }
            error = "Path/File Access Error: Target directory may be Read-Only." + CRLF2 +
                    "Cannot copy the file:  " + target;
            return CopyMajorError;
        case dos::ErrTooManyFiles:
            error = "Too many files for directory." + CRLF2 + "Cannot copy the file:  " + target;
            return CopyMajorError;
        default:
            error = "Error performing Copy: '" + dos::ErrorText(rc) + "', error #" + ui::Str(rc);
            return CopyNotDone;
    }
}
}  // namespace

int CopyOneFile(const std::string& source, const std::string& target, int64_t& sourceSize,
                int64_t& targetSize, int64_t /*freeSpace*/) {
    // With nothing known in advance, CopyOne looks up the directories, the target's size and the
    // free space itself. The caller's free space figure is not used.
    return CopyOne(source, target, sourceSize, targetSize, std::nullopt);
}

std::string MissingSourceSummary(int missing, int attempts) {
    // The two halves choose singular or plural separately: 1 missing out of 5 attempts takes "was"
    // and "file" in the first and "copies" in the second.
    std::string text =
        missing == 1 ? "There was" + ui::Str(missing) + " file missing a source to copy from"
                     : "There were" + ui::Str(missing) + " files missing a source to copy from";
    text += CRLF;
    text += attempts == 1 ? "out of 1 file copy attempted."
                          : "out of" + ui::Str(attempts) + " file copies attempted.";
    return text;
}

// ---- %COPY ----------------------------------------------------------------------

Next BuiltInCopy(const std::string& commandLine, ActionContext& run) {
    // Set before the command is even parsed, so it also holds for entries that are skipped,
    // malformed or failed.
    run.copyHappened = true;
    ui::Ui().DoEvents();
    const std::string head = "Incorrect format for %copy command :";
    // The first space ends the command word and the next one ends the source. Everything after
    // that is the target, so further spaces end up in the target's name.
    const size_t first = commandLine.find(' ');
    if (first == std::string::npos) {
        const std::string message =
            head + commandLine + CRLF2 + "Could not find space before the first file name";
        qlog::Write(">> " + message);
        ui::NoteRunStatus(ui::kStatusUndone);
        ui::Ui().MsgBox(message);
        return Next::EndAction;
    }
    const std::string rest = commandLine.substr(first + 1);
    const size_t second = rest.find(' ');
    if (second == std::string::npos) {
        const std::string message =
            head + rest + CRLF2 + "Could not find space between the file names";
        qlog::Write(">> " + message);
        ui::NoteRunStatus(ui::kStatusUndone);
        ui::Ui().MsgBox(message);
        return Next::EndAction;
    }
    const std::string source = rest.substr(0, second);
    const std::string target = rest.substr(second + 1);
    // Recorded before any check, so it names the last target tried, whether or not it was written.
    run.lastCopyTarget = target;
    const EntryPieces& entry = run.expansion.pieces;
    // The checks of one copy resolve the same few directories many times:
    // each is looked at once, up to a question that lets the person change
    // things, and again from there to the end of the copy.
    std::optional<dos::ResolveOnce> once(std::in_place);
    bool targetDirSeen = false;
    // Looked up before the copy can change anything: the error handling further down needs to know
    // whether the target was there beforehand. TargetNow may bring the answer up to date just
    // before the decision to copy.
    bool targetExisted = FileExists(target, nullptr, &targetDirSeen);

    // Each path on which the lambda below returns nullopt sets this first; the code after it then
    // reports what is found here and in the shared error text.
    int result = CopyMajorError;
    std::string& error = CopyErrorText();
    std::string sourceDescription, targetDescription;
    int64_t sourceSize = 0, targetSize = 0;
    FileInfo s, t;

    // Everything up to the copy itself; false when a result is already known.
    auto prepare = [&]() -> std::optional<Next> {
        // The lambda has two ways out. A Next value leaves BuiltInCopy at once, past the error
        // handling; nullopt goes on to it with "result" and "error" as they stand. The copy itself
        // also runs inside, so nullopt covers success as well.
        if (SameFile(source, target)) {
            std::string dir = entry.directory;
            // A root is held as "C:"; the backslash is added for display.
            if (dir.size() == 2) dir += '\\';
            error = "Cannot copy a file onto itself." + CRLF2 +
                    "The files to copy are from directory:" + CRLF + dir;
            if (run.expansion.CurrentDirUsed)
                error += CRLF2 + "Change the current ('target') directory" + CRLF +
                         "using the Drive and Directory controls" + CRLF + "(top right of screen).";
            result = CopyMajorError;
            return std::nullopt;
        }
        FileInfo listed;
        if (!FileExists(source, &listed)) {
            std::string dir;
            if (!DirectoryOf(source, dir)) return Next::EndAction;
            int isFile = 0, isDir = 0;
            // Tells a missing directory from a missing file: the first ends the action for the
            // remaining files, the second concerns this entry only.
            DirExists(dir, isFile, isDir);
            if (!isDir) {
                error = "Source directory is not available:  " + dir;
                result = CopyMajorError;
            } else {
                error = "Source file is not available:  " + source;
                result = CopySourceMissing;
            }
            // A missing source counts as an attempt, so that the "out of" figure in
            // MissingSourceSummary includes it.
            ++run.copiesAttempted;
            return std::nullopt;
        }
        if (targetExisted) {
            t = QueryFile(target);
            if (t.ok) {
                targetDescription = FileDescription(t);
                targetSize = t.size;
            } else {
                targetDescription = "(Target file details not available)";
            }
        } else {
            targetDescription = "(Target directory does not contain this file)";
        }
        const std::string drive = Upper(target.substr(0, 2));
        // Minus one stands for "not known". The tests for "free >= 0" further down depend on it,
        // so that an unread value is not taken for a full disk.
        int64_t free = -1;
        // The free space read here still holds for the copy unless a question
        // has given the person time to change things.
        bool freeFresh = false;
        // The listing that found the source showed its details a moment ago.
        s = listed;
        if (s.ok) {
            sourceDescription = FileDescription(s);
            sourceSize = s.size;
            if (!DriveListed(target[0])) {
                error = "Cannot do Copy. Drive not known in: " + target;
                result = CopyMajorError;
                return std::nullopt;
            }
            const char letter =
                static_cast<char>(std::toupper(static_cast<unsigned char>(target[0])));
            if (filelist::FreeBytes(letter - 'A' + 1, free) != 1) {
                error = "Unable to determine free disk space on " + drive;
                result = CopyMajorError;
                return std::nullopt;
            }
            free = free < 0 ? 0 : free / 4096 * 4096;
            freeFresh = true;
            // With questions turned off nobody can be told of the shortage and decide, so the
            // action stops here. Otherwise the question itself reports it, or CopyOne's own check
            // does when no question is asked.
            if (run.noWarning && sourceSize - targetSize > free) {
                error = "Not enough free disk space on " + drive + " (" + ui::Str(free) +
                        " bytes left )" + CRLF2 + source + " needs" + ui::Str(sourceSize) +
                        " bytes";
                result = CopyMajorError;
                return std::nullopt;
            }
        } else {
            sourceDescription = "(Source file details not available)";
        }
        ui::MainForm& f = ui::Form();
        if (f.CopyNewerMenu.checked || f.CopyDiffMenu.checked) {
            // Whether to copy is decided on what is there now: a status read
            // for the decision, of the file the copy would replace, never a
            // listing kept from before (another process may have written it since).
            if (const FileInfo fresh = QueryFile(source); fresh.ok) {
                s = fresh;
                sourceDescription = FileDescription(s);
                sourceSize = s.size;
            }
            TargetNow(source, target, t, targetExisted, targetDescription);
            targetSize = t.ok ? t.size : 0;
        }
        // Both stamps are needed for a comparison. With a missing or unreadable target the "newer"
        // test below does not apply and the copy goes ahead.
        const bool bothDates = s.ok && t.ok;
        // Compares date and size as shown, not the contents. A missing target has a different
        // description altogether, so it is copied.
        if (f.CopyDiffMenu.checked && sourceDescription == targetDescription) {
            qlog::Write("Not Different. Not Copying " + source + " to " + target);
            return Next::NextEntry;
        }
        // Equal stamps are skipped too: the source must be strictly newer. A skip is logged, but
        // it is neither an error nor counted as an attempt.
        if (f.CopyNewerMenu.checked && bothDates && StampValue(s.stamp) <= StampValue(t.stamp)) {
            qlog::Write("Not Newer. Not Copying " + source + " to " + target);
            return Next::NextEntry;
        }
        if (!run.noWarning && run.warn) {
            std::string remark;
            if (bothDates) {
                const uint32_t a = StampValue(s.stamp), b = StampValue(t.stamp);
                remark = a > b   ? "Source is Newer.  "
                         : a < b ? "Source is Older.  "
                                 : "Same dates.  ";
            }
            // The same sum as in CopyOne, used here to choose the wording of the question. An
            // unknown amount of free space is not treated as a shortage.
            const bool short_ = free >= 0 && sourceSize - targetSize > free;
            // The real names under the DOS ones, where they differ.
            const std::string sourceNote = NoteLine(filelist::HostPathNote(source));
            const std::string targetNote = NoteLine(TargetHostNote(source, target));
            std::string message;
            if (short_) {
                message = "Not enough disk space for this file ! (" + ui::Str(free) +
                          " bytes left )" + CRLF2 + "Copy " + source + sourceNote + CRLF +
                          sourceDescription + CRLF2 + " to " + target + targetNote + CRLF +
                          targetDescription;
            } else {
                const bool known = free >= 0;
                auto cased = [known](const std::string& x) { return known ? x : Lower(x); };
                message = remark + "Run the following Action ?" + CRLF2 + "Copy  " + cased(source) +
                          sourceNote + CRLF + cased(sourceDescription) + CRLF2 + "To  " +
                          cased(target) + targetNote + CRLF + cased(targetDescription);
            }
            // Must come before the question: while it is open, directories may be changed, and
            // lookups remembered from before would then be wrong. A new ResolveOnce starts right
            // after the answer.
            once.reset();
            const int answer = Ask(run, message);
            once.emplace();
            // The free space may have changed while the question was open, so no known values are
            // handed on and CopyOne measures again.
            freeFresh = false;
            if (answer == 2) return Next::NextEntry;
            if (answer == 3) {
                // Cancel ends the action here, so the missing sources counted so far are summed up
                // now.
                if (run.missingSources > 0 && !MessagesToLog())
                    ui::Ui().MsgBox(MissingSourceSummary(run.missingSources, run.copiesAttempted));
                return Next::EndAction;
            }
            if (answer == 1) {
                YesToAll(run);
                // Yes to All with too little space becomes a major error, as no further question
                // would let anyone decide. A plain yes still goes to CopyOne, which checks the
                // space as it is by then.
                if (short_) {
                    error = "Not enough free disk space on " + drive;
                    result = CopyMajorError;
                    return std::nullopt;
                }
            }
        }
        // The host names are looked up only for a window that shows them.
        if (ProgressVisible(run))
            SetProgressText(run, CRLF + "Copying from" + CRLF2 + Lower(source) +
                                     NoteLine(filelist::HostPathNote(source)) + CRLF2 + "to" +
                                     CRLF2 + Lower(target) +
                                     NoteLine(TargetHostNote(source, target)));
        qlog::Write("Copying " + source + " to " + target);
        ui::Ui().DoEvents();
        // Counted just before the copy, so entries skipped as not newer, not different or refused
        // in the question are left out.
        ++run.copiesAttempted;
        std::optional<KnownTarget> known;
        // Handed on only when no question came in between. The source directory is given as seen
        // because the listing has just found the source in it; the target's flag comes from the
        // lookup at the start.
        if (freeFresh)
            known = KnownTarget{free, targetExisted && t.ok ? t.size : 0, true, targetDirSeen};
        result = CopyOne(source, target, sourceSize, targetSize, known);
        return std::nullopt;
    };
    if (const std::optional<Next> early = prepare()) return *early;
    // Ends the remembered lookups before the handling of the result, which may refresh the tree or
    // wait in a message box.
    once.reset();

    if (result != CopyDone) {
        std::string text = "Problem copying " + source + " to " + target + CRLF2 + error;
        if (result == CopyMajorError) {
            text += CRLF2 + "Action will not be done on any remaining files.";
            // Left in the context as well, so whoever runs the action can see that it ended this
            // way.
            run.majorError = CopyMajorError;
        }
        // The shared text now holds the whole message and no longer just the reason CopyOne gave.
        error = text;
        ui::NoteRunStatus(ui::kStatusUndone);
        qlog::Write(">> Error Copying (" + ui::Str(result) + " )  " + text);
        // A failed copy leaves no part of itself under any name: what is at
        // the target's name now is someone else's, and stays.
        if (text.find("onto itself") == std::string::npos && !targetExisted) RefreshDirectoryTree();
        // The option passes over failures of single files, which are still logged. A major error
        // is not covered by it and goes on to the message.
        if (result != CopyMajorError && ui::Form().IgnoreCopyMenu.checked) return Next::NextEntry;
        // Only a missing source whose target equals entry.A, compared without case, is counted and
        // can be ignored from here on. Others get the ordinary message below.
        if (result == CopySourceMissing && Lower(target) == Lower(entry.A)) {
            ++run.missingSources;
            if (run.ignoreMissingSources || MessagesToLog()) return Next::NextEntry;
            const int answer = ui::Ui().MsgBox(
                text + CRLF2 + "Ignore further warnings about missing source files ?",
                ui::YesNoCancel, "Missing Source File");
            // Cancel leaves the loop, Yes stops further questions of this kind, and No goes on
            // with the next entry but will ask again.
            if (answer == ui::AnswerCancel) return Next::LeaveLoop;
            if (answer == ui::AnswerYes) run.ignoreMissingSources = true;
            return Next::NextEntry;
        }
        if (!MessagesToLog()) ui::Ui().MsgBox(text);
        if (result == CopyMajorError) return Next::LeaveLoop;
        return Next::NextEntry;
    }
    ui::Ui().DoEvents();
    return Next::NextEntry;
}

// ---- %ATTRIB ----------------------------------------------------------------------

Next BuiltInAttrib(const std::string& commandLine, ActionContext& run) {
    // Silences the message boxes only: failures still reach the log and the run status.
    const bool quiet = ui::Form().AttribIgnoreMenu.checked;
    const EntryPieces& entry = run.expansion.pieces;
    const std::string& path = entry.A;
    if (entry.attributeColumn.empty()) {
        if (!quiet)
            ui::Ui().MsgBox("Unable to determine and set file attributes for" + CRLF + path);
        qlog::Write(">> Unable to determine and set file attributes for " + path);
        ui::NoteRunStatus(ui::kStatusUndone);
        return Next::NextEntry;
    }
    filelist::RepaintOff repaint(filelist::FileList1());
    // Lower case and exactly six characters, because this text is later written over the six
    // characters of the column in a lower-case list line.
    std::string column = Lower(entry.attributeColumn);
    column.resize(6, ' ');
    const bool archive = column.find('a') != std::string::npos;
    const bool readOnly = column.find('r') != std::string::npos;
    const bool hidden = column.find('h') != std::string::npos;
    const bool system = column.find('s') != std::string::npos;
    // These are the DOS attribute bits: read-only 1, hidden 2, system 4 and archive 32. A column
    // with "a" and "r" gives 33.
    const int old = (readOnly ? 1 : 0) + (hidden ? 2 : 0) + (system ? 4 : 0) + (archive ? 32 : 0);
    int value = old;

    // The changes are read from the typed definition: a path holding "-a"
    // or "+h" (c:\my-apps\...) must not change other attributes.
    const std::string flags = Lower(run.definition.empty() ? commandLine : run.definition);
    // Changes the column and the value together so that they keep describing the same state. From
    // "ar", 33, the switches "-r +h" give "a h" and 33 - 1 + 2 = 34. "present" is the state before
    // any change, so of "+a" and "-a" in one definition only the one that differs from it takes
    // effect.
    auto change = [&](const char* word, bool present, bool set, size_t pos, char letter, int bit) {
        if (flags.find(word) == std::string::npos || present == set) return;
        column[pos] = set ? letter : ' ';
        value += set ? bit : -bit;
    };
    change("-a", archive, false, 0, 'a', 32);
    change("+a", archive, true, 0, 'a', 32);
    change("-r", readOnly, false, 1, 'r', 1);
    change("+r", readOnly, true, 1, 'r', 1);
    change("-h", hidden, false, 2, 'h', 2);
    change("+h", hidden, true, 2, 'h', 2);
    change("-s", system, false, 3, 's', 4);
    change("+s", system, true, 3, 's', 4);

    // Nothing would change, so there is neither a question nor a write to the file.
    if (value == old) {
        qlog::Write("No change to Attribute value :" + commandLine);
        return Next::NextEntry;
    }
    // 39 is the sum of the four bits handled here: 1 + 2 + 4 + 32.
    if (value < 0 || value > 39) {
        if (!quiet)
            ui::Ui().MsgBox("Invalid new file attribute value (" + ui::Str(value) + " ) for" +
                            CRLF + path);
        qlog::Write(">> Invalid new file attribute value (" + ui::Str(value) + ") for " + path);
        ui::NoteRunStatus(ui::kStatusUndone);
        return Next::NextEntry;
    }
    std::string description;
    if (column.find('a') != std::string::npos) description += "Archive,";
    if (column.find('r') != std::string::npos) description += "Readonly,";
    if (column.find('h') != std::string::npos) description += "Hidden,";
    if (column.find('s') != std::string::npos) description += "System";
    // The first three names bring their own comma, so archive plus read-only would otherwise end
    // as "Archive,Readonly,".
    if (!description.empty() && description.back() == ',') description.pop_back();
    if (description.empty()) description = "<No Attributes>";

    if (!run.noWarning && run.warn) {
        const int answer =
            Ask(run, CRLF + "Run the following Action ?" + CRLF2 + "Set file attributes for " +
                         Lower(path) + CRLF2 + "to " + description);
        if (answer == 2) return Next::NextEntry;
        if (answer == 3) return Next::EndAction;
        if (answer == 1) YesToAll(run);
    }
    qlog::Write("Setting Attribute value :" + commandLine);
    SetProgressText(run, CRLF + "Setting file attributes of" + CRLF2 + Lower(path) +
                             NoteLine(filelist::HostPathNote(path)) + CRLF2 + "to " +
                             description);

    // Why, where the code alone does not say (a Samba record that is not
    // rewritten, a volume that refused the change).
    std::string why;
    // Shared by a refused attribute change and by the list updates that fail after it. It reads
    // "why" by reference, so a reason must be stored there before the call.
    auto failed = [&]() {
        qlog::Write(">> Error setting Attribute value :" + commandLine +
                    (why.empty() ? "" : " : " + why));
        ui::NoteRunStatus(ui::kStatusUndone);
        if (!quiet)
            ui::Ui().MsgBox("Error setting Attribute value for " + path + CRLF2 +
                            (why.empty() ? "" : "Error is :" + why + CRLF2) +
                            "File may be open or locked by another program." + CRLF2 +
                            "Use the 'Ignore Attribute setting errors' option to ignore.");
        return Next::NextEntry;
    };
    if (const int rc = dos::SetAttributes(path, static_cast<uint8_t>(value)); rc != 0) {
        why = dos::TakeRefusalReason();
        // The error's own text is put in front only when there is a further reason; otherwise
        // "why" stays empty and the message leaves that part out.
        if (!why.empty()) why = dos::ErrorText(rc) + ", " + why;
        return failed();
    }

    // Positions count from 1, so 0 means that the column was not found in the line. The file has
    // been changed by now; only the list cannot follow.
    if (entry.attributePosition == 0) {
        if (!quiet) ui::Ui().MsgBox("Unable to update File List for attributes of" + CRLF + path);
        qlog::Write(">> Unable to update File List for attributes of " + path);
        ui::NoteRunStatus(ui::kStatusUndone);
        return Next::NextEntry;
    }
    std::string line = Lower(run.entryText);
    const size_t at = static_cast<size_t>(entry.attributePosition - 1);
    // Keeps the replacement inside the line: with position 1, "at" is 0 and the line needs at
    // least 6 characters.
    if (at + 6 > line.size()) return failed();
    line.replace(at, 6, column);

    filelist::ListBox& list = filelist::FileList1();
    auto& records = filelist::Array().records;
    const bool paging = filelist::Paging();
    // The new line goes back to where the entry was read from, since each source has its own kind
    // of index. Rows and records are checked first, as entryIndex may no longer fit the list.
    if (run.source == EntrySource::ListRow) {
        if (!ValidRow(run.entryIndex)) return failed();
        list.SetText(run.entryIndex, line);
    } else if (run.source == EntrySource::ArrayRecord) {
        if (!ValidRecord(run.entryIndex)) return failed();
        records[static_cast<size_t>(run.entryIndex)].Line = line;
        // The record is the one that must be updated. The row follows only if the file is among
        // those in the list box at the moment, and its absence is no error.
        if (const int row = FindRow(line); row >= 0) list.SetText(row, line);
    } else if (run.source == EntrySource::Beyond) {
        if (filelist::Beyond().Rewrite(run.entryIndex, line) != 0) return failed();
    } else {
        // From any other source there is no index to go by, so the row is found by its path, and
        // while paging the record as well.
        if (const int row = FindRow(line); row >= 0) list.SetText(row, line);
        if (paging)
            if (const int record = FindRecord(line); ValidRecord(record))
                records[static_cast<size_t>(record)].Line = line;
    }
    return Next::NextEntry;
}

// ---- %DEL ---------------------------------------------------------------------------

int DeleteEntryFile(const std::string& commandLine, ActionContext& run) {
    // Returns 0 when the entry is dealt with, including a file already gone or a failure passed
    // over; 1 when the person skips it; and 2 for a malformed command, a cancel, a refusal to go
    // on after a failure, or a file count below zero.
    filelist::RepaintOff repaint(filelist::FileList1());
    ui::Ui().DoEvents();
    // Only the first space separates, so the path may contain spaces itself.
    const size_t blank = commandLine.find(' ');
    if (blank == std::string::npos) {
        const std::string message = "Incorrect format for %del command :" + commandLine + CRLF2 +
                                    "Could not find space before the file name";
        qlog::Write(">> " + message);
        ui::NoteRunStatus(ui::kStatusUndone);
        ui::Ui().MsgBox(message);
        return 2;
    }
    std::string path = commandLine.substr(blank + 1);
    // If the path is all blanks, npos + 1 wraps to 0 and the whole text is erased.
    path.erase(path.find_last_not_of(' ') + 1);

    if (!run.noWarning && run.warn) {
        const int answer = Ask(run, CRLF2 + "Run the following Action ?" + CRLF2 + "Delete " +
                                        Lower(path) + NoteLine(filelist::HostPathNote(path)));
        if (answer == 2) return 1;
        if (answer == 3) return 2;
        RepaintMainWindow();
        if (answer == 1) YesToAll(run);
    }

    int result = 0;
    int rc = 0;
    // Into the desktop's trash when the person chose so; the log says which.
    const bool toTrash = ui::Form().DeleteToTrash.checked;
    const std::string trashNote = toTrash ? " (to Trash)" : "";
    {
        // The braces end the hourglass before any question about a failed delete is shown.
        ui::HourglassOn hourglass;
        qlog::Write("Deleting " + path + trashNote);
        SetProgressText(run, CRLF2 + CRLF + "Deleting " + CRLF2 + Lower(path) +
                                 NoteLine(filelist::HostPathNote(path)));
        rc = toTrash ? dos::TrashFile(path) : dos::DeleteFile(path);
        // A count of -1 means that no count is kept. Otherwise each successful delete takes one
        // off: 1 becomes 0 and is fine, while 0 would become -1, which is reported, set back to 0
        // and returned as 2.
        if (rc == 0 && run.fileCount != -1 && --run.fileCount < 0) {
            ui::Ui().MsgBox("Internal count of files incorrect");
            run.fileCount = 0;
            result = 2;
        }
    }
    if (rc == 0) {
        filelist::ListBox& list = filelist::FileList1();
        auto& records = filelist::Array().records;
        // Entries are marked and not removed, so the indexes of those still to be handled stay the
        // same. A record keeps its old line behind the mark, while a list row is replaced by the
        // mark alone.
        auto markRecord = [&](int index) {
            if (ValidRecord(index))
                records[static_cast<size_t>(index)].Line =
                    "%deleted:" + records[static_cast<size_t>(index)].Line;
        };
        if (run.source == EntrySource::ListRow) {
            if (ValidRow(run.entryIndex)) list.SetText(run.entryIndex, "%deleted");
        } else if (run.source == EntrySource::ArrayRecord) {
            markRecord(run.entryIndex);
        } else if (run.source == EntrySource::Beyond) {
            filelist::Beyond().MarkDeleted(run.entryIndex);
        } else if (filelist::Paging()) {
            // Without an index of its own the entry is found by its text: in the records while
            // paging, otherwise in the list box, where a row that is not found is passed over.
            markRecord(FindRecord(run.entryText));
        } else if (const int row = FindRow(run.entryText); row >= 0) {
            list.SetText(row, "%deleted");
        }
        return result;
    }

    // The wanted state is already reached, so there is no message and no change to the run status.
    // The entry is not marked either.
    if (rc == dos::ErrFileNotFound) return 0;  // already gone
    if (rc == dos::ErrLock) rc = dos::ErrBusy;
    ui::NoteRunStatus(ui::kStatusUndone);
    const std::string why = dos::ErrorText(rc);
    std::string message;
    if (rc == dos::ErrAccess) {
        // An access error does not say why, so the file's attributes are read: the message names
        // Read-Only as the cause only when that bit is set, and as a possibility when the details
        // cannot be read.
        const FileInfo info = QueryFile(path);
        if (!info.ok)
            message = "Unable to delete file (" + why + ")" + CRLF2 + path + CRLF2 +
                      "The file may be Read-Only.";
        else if (info.attrib & dos::AttrReadOnly)
            message = "Unable to delete file" + CRLF2 + path + CRLF2 + "The file is Read-Only.";
        else
            message = "Unable to delete file (" + why + ")" + CRLF2 + path;
    } else if (rc == dos::ErrBusy) {
        message = "Unable to delete file because file is Open" + CRLF2 + path;
    } else {
        message = "Unable to delete file (" + why + ")" + CRLF2 + path;
    }
    // With messages going to the log nobody is asked, and the run goes on as if the answer had
    // been Yes.
    if (!MessagesToLog()) {
        const int answer = ui::Ui().MsgBox(
            message + CRLF2 + "Continue trying to delete" + CRLF + "any other selected files ?",
            ui::YesNo, "Problem deleting a file");
        if (answer != ui::AnswerYes) return 2;
    }
    qlog::Write(">> Error Deleting (" + ui::Str(rc) + " )  " + path + trashNote);
    return 0;
}

// ---- the Copy File window ---------------------------------------------------------

void CopyFileMenu_Click() {
    // Ignored while an action is running.
    if (ui::Run().actionRunning) return;
    ui::MainForm& f = ui::Form();
    CopyFormModel form;
    filelist::ListBox& list = filelist::FileList1();
    // With several rows selected the last one is used; -1 leaves the names in the window blank.
    int last = -1;
    for (int i = 0; i < list.Count(); ++i)
        if (list.Selected(i)) last = i;
    if (last >= 0) {
        // The last two rows hold totals: in a list of 10 these are rows 8 and 9. A list with a
        // single row is exempt from the test.
        if (list.Count() > 1 && last >= list.Count() - 2) {
            ui::Ui().MsgBox("This entry is a total and does not" + CRLF +
                            "contain a file to work on.");
            return;
        }
        const std::string& text = list.Text(last);
        // The path is the text behind the last tab; a row without a tab is taken whole.
        const size_t tab = text.rfind('\t');
        const std::string path =
            Lower(Trim(tab == std::string::npos ? text : text.substr(tab + 1)));
        form.CopyFromName = path;
        // Both names start out the same, so the person only has to edit one. If neither is
        // changed, the "onto itself" check below sends the window back.
        form.CopyToName = path;
    }
    form.CopyDirName = f.currentDirectory.empty() ? dos::CurrentDirectory(dos::CurrentDrive())
                                                  : f.currentDirectory;
    form.leftTwips = f.StartX + 3684;
    form.topTwips = f.StartY + 3350;

    std::string source, target;
    for (;;) {
        // The same form object is shown again after a problem, so what was typed is still there to
        // be corrected. Any result other than 1 closes the window without copying.
        if (ui::Ui().ShowModal(form) != 1) return;
        source = Trim(form.CopyFromName);
        target = Trim(form.CopyToName);
        std::string problem;
        if (source.empty())
            problem = "File to Copy From is blank";
        else if (target.empty())
            problem = "File to Copy To is blank";
        else if (Lower(source) == Lower(target))
            problem = "Cannot copy a file onto itself." + CRLF2 + source;
        else if ((source + target).find_first_of("*?") != std::string::npos)
            problem = "Cannot use wildcards in file name (* or ?)";
        if (problem.empty()) break;
        ui::Ui().MsgBox(problem);
    }
    // Only a bare name is completed with the directory: "new.txt" with "c:\docs" becomes
    // "c:\docs\new.txt". A target with a colon or a backslash is left as typed.
    if (target.find(':') == std::string::npos && target.find('\\') == std::string::npos) {
        std::string dir = form.CopyDirName;
        if (dir.empty() || dir.back() != '\\') dir += '\\';
        target = dir + target;
    }

    qlog::Write("");
    if (!FileExists(source)) {
        ui::Ui().MsgBox("Source file to copy from not found:" + CRLF2 + source);
        return;
    }
    int64_t sourceSize = 0, targetSize = 0;
    std::string sourceDescription, targetDescription;
    if (const FileInfo s = QueryFile(source); s.ok) {
        // CopyOneFile takes this size as given for its space check, so it has to be read before
        // the call.
        sourceSize = s.size;
        sourceDescription = FileDescription(s);
        if (!DriveListed(target[0])) {
            ui::Ui().MsgBox("Cannot do Copy. Drive not known in: " + target);
            return;
        }
    }
    std::optional<dos::ResolveOnce> once(std::in_place);
    // Read before the copy, as after a failure it decides whether the directory tree is refreshed.
    bool targetExisted = FileExists(target);
    if (f.CopyDiffMenu.checked) {
        FileInfo t;
        TargetNow(source, target, t, targetExisted, targetDescription);
        // An equal date and size ends the command here with a log entry but no message box.
        if (targetExisted && t.ok && sourceDescription == targetDescription) {
            qlog::Write("Not Different. Not Copying " + source + " to " + target);
            return;
        }
    }
    const int result = CopyOneFile(source, target, sourceSize, targetSize, 0);
    // The remembered lookups must not outlive the copy: what follows may open a message box and
    // lists the directory again.
    once.reset();
    if (result == CopyDone) {
        qlog::Write("Copied file: " + source + " to " + target);
    } else {
        ui::NoteRunStatus(ui::kStatusUndone);
        const std::string text =
            "Problem copying " + source + " to " + target + CRLF2 + CopyErrorText();
        qlog::Write(">> Error Copying (" + ui::Str(result) + " )  " + text);
        if (!targetExisted) RefreshDirectoryTree();
        ui::Ui().MsgBox(text);
    }
    // Reached after a failure as well as after a success, so the file box is brought up to date
    // either way.
    RefreshFileBox();
}

}  // namespace actions
