// SPDX-License-Identifier: GPL-3.0-or-later
// The DOS view of the host file system: drive letters, 8.3 names, DOS
// attributes, dates and error codes. Every file operation of the library and
// of the program goes through here; no other code touches host paths.
#pragma once

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dos {

// Attribute bits.
enum : uint8_t {
    AttrReadOnly = 1,
    AttrHidden = 2,
    AttrSystem = 4,
    AttrVolume = 8,
    AttrDirectory = 16,
    AttrArchive = 32,
};

// DOS error codes (0 = success).
enum : int {
    ErrNone = 0,
    ErrFileNotFound = 53,
    ErrBusy = 55,
    ErrDiskFull = 61,
    ErrTooManyFiles = 67,
    ErrAccess = 75,
    ErrPathNotFound = 76,
    ErrLock = 85,
    ErrNoMoreFiles = 18,  // DirSearch at the end of the listing
    ErrSelfCopy = 100,    // CopyFile onto the source itself, under any spelling
    ErrNameTaken = 100 + EEXIST,  // File::ForNew at a name that is already there
    // Any other host failure gets ErrHostBase + errno, which keeps its strerror text.
    ErrHostBase = 100,
};
// The text for a code: "File not found", "Path not found", "Permission denied",
// "Disk full", "Lock conflict: file open or locked", ... or the kept strerror text.
std::string ErrorText(int code);

// A DOS date and time as in a directory entry: date = (year-1980)<<9 | month<<5 | day,
// time = hour<<11 | minute<<5 | second/2.
struct DosDateTime {
    uint16_t date = 0;
    uint16_t time = 0;
    int Year() const { return 1980 + (date >> 9); }
    int Month() const { return (date >> 5) & 15; }
    int Day() const { return date & 31; }
    int Hour() const { return time >> 11; }
    int Minute() const { return (time >> 5) & 63; }
    int Second() const { return (time & 31) * 2; }
};

struct FileDetails {
    std::string name;  // DOS name (8.3, upper case)
    uint8_t attrib = 0;
    DosDateTime stamp;
    uint64_t size = 0;
};

enum class DriveType { Floppy, Hard, NetworkOrCdRom, Ram };

// ---- drives -------------------------------------------------------------

// Re-reads the drive table from win.ini [Drives] and forgets every cache.
// Called once lazily; tests call it after pointing QUARNEX_WINDIR elsewhere.
void ReloadDrives();
// The bytes of directory listings that this copy of the view keeps for
// reuse (8 MB unless set); forgets those kept. The search library's walks
// keep less than the program's view, which copies into large directories.
void SetListingBudget(size_t bytes);
// The mapped drive letters, upper case, in alphabetical order.
std::vector<char> Drives();
bool DriveExists(char letter);
// A mapped drive that drive lists offer: every one but the temporary
// directory's own drive (the one it gets when it lies under no drive root),
// which holds only the program's temporary files and which Drives() leaves out.
bool DriveOffered(char letter);
// Host directory that is the root of the drive; empty when unmapped.
std::string DriveRoot(char letter);
DriveType GetDriveType(char letter);
struct FreeSpace {
    uint64_t clusterBytes = 0;
    uint64_t totalClusters = 0;
    uint64_t freeClusters = 0;
    uint64_t TotalBytes() const { return clusterBytes * totalClusters; }
    uint64_t FreeBytes() const { return clusterBytes * freeClusters; }
};
// 0 or an error code (unmapped drive, root not queryable).
int GetFreeSpace(char letter, FreeSpace& out);

char CurrentDrive();
int SetCurrentDrive(char letter);
// Current directory of a drive as a full DOS path ("C:\WORK").
std::string CurrentDirectory(char letter);
int SetCurrentDirectory(const std::string& dosPath);

// ---- paths --------------------------------------------------------------

// Makes a DOS path full: adds the current drive and directory where they are
// missing, folds "." and "..", upper-cases. Fails (76) on an unmapped drive.
int FullPath(const std::string& dosPath, std::string& full);
// Resolves a DOS path to the host path, component by component, without
// regard to case. A missing last component becomes its lower-case name
// (so callers can create it) and gives 53; a missing or non-directory
// component before it gives 76. Empty components, "..", names longer than
// 8.3 or with characters no name of this view has, and unmapped drives give
// 76; a directory on the way that cannot be read gives its own code (75, 67).
// "/" separates like ""; one final "" and a final "." of a name are ignored.
int ToHost(const std::string& dosPath, std::string& hostPath);
// The size in bytes of the file at a host path (from ToHost); -1 when it
// cannot be read. Touches none of the view's state, so it may be asked while
// a walk runs on another thread.
int64_t HostFileSize(const std::string& hostPath);
// The DOS form of a host path, through the drive whose root is its longest prefix.
bool ToDos(const std::string& hostPath, std::string& dosPath);
// The DOS name that a host name has inside the host directory hostDir.
std::string DosName(const std::string& hostDir, const std::string& hostName);
// Splits "C:\A\B.TXT" into "C:\A" and "B.TXT"; a root file gives "C:\" and the name
// (the directory of "C:NAME" is "C:", the drive's current directory).
void SplitPath(const std::string& dosPath, std::string& dir, std::string& name);

// While one of these lives, each host directory that paths are resolved
// through is looked at once: for the many checks of one operation on one
// file, which resolve the same paths again and again. What this process
// changes through the view is seen at once; a change by anyone else is seen
// by the next one. The writes themselves check where they land every time.
// Nested ones share the first's looks; only on the view's own thread.
class ResolveOnce {
  public:
    ResolveOnce();
    ~ResolveOnce();
    ResolveOnce(const ResolveOnce&) = delete;
    ResolveOnce& operator=(const ResolveOnce&) = delete;
};

// ---- directory search -----------------------------------------------------

// One entry of a directory listing, in the order the host returns them.
struct DirEntry {
    std::string name;  // DOS name
    uint8_t attrib = 0;
    DosDateTime stamp;
    uint64_t size = 0;
};

// Lists directory `dosDir` with pattern `pattern` ("*.*" or a DOS wildcard)
// and attribute mask as DOS's find-first (a pattern that no DOS name can
// match, such as *.json, is matched against host names: platform/namematch.h): ordinary files always, hidden,
// system and directory entries only when their bit is in `attrMask`.
// Below a drive's root, "." and ".." come first when directories are asked for.
// Pseudo file systems are never entered; links to directories are seen as
// directories; broken links are not seen. Returns 0, 18 when nothing
// matches, or an error code (76 for a missing directory).
class DirSearch {
  public:
    DirSearch();
    ~DirSearch();
    DirSearch(const DirSearch&) = delete;
    DirSearch& operator=(const DirSearch&) = delete;
    int First(const std::string& dosDir, const std::string& pattern, uint8_t attrMask);
    // 0 while entries remain, 18 ("no more files") at the end.
    int Next();
    const DirEntry& Entry() const { return entry_; }
    // Whether the current entry is a directory the walk may descend into
    // (not a link, not a pseudo file system).
    bool Descendable() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
    DirEntry entry_;
};

// ---- files ----------------------------------------------------------------

int GetDetails(const std::string& dosPath, FileDetails& out);
bool Exists(const std::string& dosPath);
bool IsDirectory(const std::string& dosPath);
int GetAttributes(const std::string& dosPath, uint8_t& attrib);
// Sets read-only, hidden, system and archive (other bits ignored); 75 for a
// file that a link places outside every drive root.
int SetAttributes(const std::string& dosPath, uint8_t attrib);
// Why the last refusal of this thread's SetAttributes or File::Open was
// made, where its code alone does not say (a Samba record this view does not
// rewrite, a temporary file on a file system without permissions); empty
// otherwise. Given once.
std::string TakeRefusalReason();
// Copies into a file without a name (or, where the file system cannot make
// one, a hidden one under a lock), which gets the target's name only when
// whole, with its times and mode set: no name ever leads to a part of a copy,
// and a replaced target is never harmed. A target named by the source's DOS
// name is the source's host name, byte for byte. Keeps the modification time
// and the read, write and execute bits, with the owner's write bit set and
// never set-user-ID, set-group-ID or sticky; sets the target's archive bit.
// A target that is a link of the running user's is written through; another
// user's link gives 75. Refuses a copy of a file onto itself under any
// spelling (ErrSelfCopy), and onto a read-only file, a directory, or a file
// that a link places outside every drive root (75). Hidden partial copies
// that killed runs of this user left in the target directory are removed.
int CopyFile(const std::string& from, const std::string& to);
// The host path that CopyFile(from, to) writes: the target's own, or the
// one a new target would get. 0, or the code that resolving gives.
int CopyTargetHostPath(const std::string& from, const std::string& to, std::string& host);
// The details of the file that CopyFile(from, to) would replace, from a
// status read now (never a kept listing), for deciding whether to copy: 53
// when nothing is there.
int CopyTargetDetails(const std::string& from, const std::string& to, FileDetails& out);
// A read-only file or a directory is not deleted (75).
int DeleteFile(const std::string& dosPath);
// 75 when the name is already there or a link places it outside every drive root.
int MakeDirectory(const std::string& dosPath);
// The same for a directory a copy of the file copySource needs: when a
// directory on copySource's path has the new directory's DOS name, the new
// one takes its host name (where it then shows under that DOS name).
int MakeDirectory(const std::string& dosPath, const std::string& copySource);
// 76 when missing or not a directory; a drive root is refused (75).
int RemoveDirectory(const std::string& dosPath);
// Never replaces an existing file (75); may move to another directory.
int RenameFile(const std::string& from, const std::string& to);

// Whether a name is taken by anything this process did not create here: a
// file, a directory, a link (a broken one too). For names that others can
// predict, which move on to the next number when taken.
bool NameTaken(const std::string& dosPath);

// Takes up again the names of a run that ended without removing its files
// (killed): when each of them that is there is a plain file of this user with
// one name that no live process holds under a lock, they are removed and true
// is returned; else nothing is touched.
bool ReclaimTempNames(const std::vector<std::string>& dosPaths);

// A batch file of this process's making, at its end: removed when no DOS box
// runs it any more (a box holds a shared lock on the batch file it runs);
// else left read-only, the sign for the last box that ends to remove it.
void ReleaseBatchFile(const std::string& dosPath);
// Whether the open file fd is one that this process created at a name that
// others can predict (File::ForNew, ForPrivate) and has not let go: the
// action batch file, which the DOS box that runs it may then remove. A file
// of the user's that only looks alike never is.
bool IsOwnTemporaryFile(int fd);

// ---- clean-up at a terminating signal ----------------------------------------

// Names that RemoveSignalFiles deletes. A signal handler may only use what is
// prepared before it runs, so each name is kept ready with the directory it
// lies in held open (a few at most; a name given twice is kept once); the
// file that this process then creates there is the one removed.
void RemoveOnSignal(const std::string& dosPath);
void KeepOnSignal(const std::string& dosPath);
// Async-signal-safe: removes each prepared file that this process created,
// through the directory handle it was created in, and only while the name
// there still leads to the same device and inode.
void RemoveSignalFiles();

class File;

// A directory resolved once: its files open by their DOS names without the
// whole path being resolved again. A folder below another is resolved
// through the other's handle and listing when it is first used, on whatever
// thread uses it first; every member may be used from any thread.
class Folder {
  public:
    // Resolves the DOS directory now, on the calling thread (through the
    // view's cache). 0, or the code that opening a file of this directory by
    // its path gives (76 for a directory that is not there); OpenFile then
    // gives that code too.
    static std::shared_ptr<Folder> Open(const std::string& dosDir, int* error = nullptr);
    // The directory of that DOS name inside `parent`.
    static std::shared_ptr<Folder> Below(std::shared_ptr<Folder> parent, const std::string& dosName);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& DosPath() const { return dosPath_; }
    // What the open of a file saw of it, to tell later whether it changed.
    struct Stamp {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t mtimeSec = 0;
        int32_t mtimeNsec = 0;
        bool sparse = false;  // fewer blocks than its size needs
        bool follow = false;  // whether it was reached through a link
        // Where it was, for Unchanged: its directory's host path, shared by
        // the files of the directory, and its host name.
        std::shared_ptr<const std::string> dir;
        std::string name;
        bool Same(const Stamp& o) const {
            return device == o.device && inode == o.inode && size == o.size &&
                   mtimeSec == o.mtimeSec && mtimeNsec == o.mtimeNsec;
        }
    };
    // Opens the file of that DOS name for reading with the rules and codes of
    // File::Open(path, ForRead); `length` receives its size. Nothing but a
    // plain file is opened for reading: the name is looked at first, without
    // following a link where the listing saw none.
    int OpenFile(const std::string& dosName, File& file, uint64_t* length = nullptr,
                 Stamp* stamp = nullptr);
    // Whether the file a stamp was taken of is still there, as it was then:
    // one look, no handle kept or opened. False for anything else (changed,
    // moved, gone, a directory on the way replaced).
    static bool Unchanged(const Stamp& seen);
    // The same for many stamps in turn: the files of one directory that
    // follow one another are looked at through one handle of it, not each
    // by its whole path.
    class Looker {
      public:
        Looker() = default;
        ~Looker();
        Looker(const Looker&) = delete;
        Looker& operator=(const Looker&) = delete;
        bool Unchanged(const Stamp& seen);

      private:
        std::shared_ptr<const std::string> dir_;
        int fd_ = -1;
    };
    // Resolves the directory and reads its listing now, on the calling
    // thread, so that the opens that follow find both made.
    void Prepare();

    struct State;  // the handle and the listing, each made once

  private:
    Folder();
    std::string dosPath_;
    std::unique_ptr<State> state_;
};

// A file opened by path: the handle-based access the program's record files use.
class File {
  public:
    enum Mode {
        ForRead,
        ForWrite /* create or truncate */,
        ForAppend,
        ForReadWrite /* create if missing */,
        // Files at names that others can predict (temporary files, dated logs):
        ForNew /* created here, never through anything there: ErrNameTaken when
                  the name is taken; read and write, the owner's only */,
        ForPrivate /* as ForWrite, but created as ForNew, and an existing file
                      only when it is a plain file of this user with one name
                      that no one else may write (75 otherwise) */,
        // As ForPrivate, but appended to, never truncated.
        ForPrivateAppend
    };
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // Never blocks, and only plain files open (75 for devices, FIFOs,
    // directories); writing modes refuse a read-only file, a broken link,
    // another user's link, a path through a link (dosdirfd.h) and a file that
    // a link places outside every drive root (75); ForRead gives 85 for a
    // file that another process holds under an exclusive lock.
    int Open(const std::string& dosPath, Mode mode);
    bool IsOpen() const { return fd_ >= 0; }
    // The open descriptor, for handing the file to a started program (-1 when closed).
    int Handle() const { return fd_; }
    // Reads up to n bytes; `got` tells how many (0 at the end).
    int Read(void* buffer, size_t n, size_t& got);
    // Writes all n bytes or fails (61 on a full disk).
    int Write(const void* buffer, size_t n);
    int Seek(uint64_t offset);
    // Reads up to n bytes from `offset` on, leaving the file position alone.
    int ReadAt(uint64_t offset, void* buffer, size_t n, size_t& got);
    // The first stretch of data at or after `from`, [begin, end): a hole of
    // a sparse file is skipped, never read. False when only holes follow.
    bool DataAfter(uint64_t from, uint64_t length, uint64_t& begin, uint64_t& end) const;
    int Length(uint64_t& length) const;
    // Holds a shared lock on the file while it stays open: the sign, to
    // other runs, that the process using it lives.
    int HoldLock();
    // Makes the written data durable (writes are not buffered here).
    int Flush();
    int Close();

  private:
    friend struct Folder::State;
    int fd_ = -1;
};

}  // namespace dos
