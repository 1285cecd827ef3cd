// QUARN: the search library. The exports, the directory walk, the name
// matcher and the List File records, all over the DOS view.
#include "library/quarn.h"

#include <strings.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "library/quarndays.h"
#include "library/quarnfree.h"
#include "platform/associations.h"
#include "platform/dosview.h"
#include "platform/doswalk.h"
#include "platform/namematch.h"
#include "platform/profile.h"

namespace {

constexpr size_t kRecordSize = 128;
constexpr char kContinuation = '\t';

// ---- library-wide state ------------------------------------------------------

// Set by QUARNHIDDEN for the next search only.
bool hidden_next = false;

// Set by QUARNCANCEL from any thread; the walk looks at it between directories.
std::atomic<bool> cancel_requested{false};

bool Cancelled() {
    return cancel_requested.load(std::memory_order_relaxed);
}

// A directory that the last search could not read, for QUARNUNREADDIR.
struct Unread {
    std::string dir;  // DOS path as the walk names it
    std::string error;
};
std::vector<Unread> last_unread;

// The figures of the last free-space query, kept library-wide; nothing reads them.
uint64_t free_clusters = 0;
uint64_t total_clusters = 0;
int64_t free_bytes = 0;
int32_t free_percent = 0;

// Copies at most room - 1 characters and terminates.
void CopyCut(char* to, size_t room, const char* from) {
    size_t n = 0;
    if (from)
        while (n + 1 < room && from[n]) {
            to[n] = from[n];
            ++n;
        }
    to[n] = '\0';
}

// ---- the List File writer -------------------------------------------------

// Collects whole records and hands them to the DOS view in large writes; the
// walk stops at the first failure so no later record can be lost unnoticed.
class ListWriter {
  public:
    int Open(const std::string& path) { return file_.Open(path, dos::File::ForPrivate); }
    bool Failed() const { return error_ != 0; }

    void Put(const char* blocks, size_t n) {
        if (error_) return;
        if (used_ + n > sizeof buffer_) Flush();
        if (n > sizeof buffer_) {
            if (!error_) error_ = file_.Write(blocks, n);
            return;
        }
        std::memcpy(buffer_ + used_, blocks, n);
        used_ += n;
    }

    // Returns 0 when every record reached the file.
    int Close(const std::string& path) {
        Flush();
        const int closed = file_.Close();
        if (!error_) error_ = closed;
        if (error_) {
            // A partial List File could end inside a record: leave it empty
            // rather than hand the reader a cut list.
            dos::File empty;
            if (empty.Open(path, dos::File::ForPrivate) == 0) empty.Close();
        }
        return error_;
    }

  private:
    void Flush() {
        if (used_ && !error_) error_ = file_.Write(buffer_, used_);
        used_ = 0;
    }

    dos::File file_;
    char buffer_[64 * 1024];
    size_t used_ = 0;
    int error_ = 0;
};

// ---- reading ahead ----------------------------------------------------------------

// Name matching, as the walk and its read-ahead ask it.
int File_Match(const char* pat, const char* name, const std::string& host);

// Directories read ahead of the walk (entered and not yet, parked or queued)
// at most, so that memory and handles stay flat on any tree.
constexpr int kMaxAhead = 128;

// One directory that the walk will enter: read ahead by a worker, or by the
// walk itself when it gets there first.
struct AheadJob {
    explicit AheadJob(std::atomic<int>* count) : alive(count) {
        if (alive) alive->fetch_add(1);
    }
    ~AheadJob() {
        if (parentFd >= 0) close(parentFd);
        if (alive) alive->fetch_sub(1);
    }
    AheadJob(const AheadJob&) = delete;
    AheadJob& operator=(const AheadJob&) = delete;

    // What to read: an entry of a directory whose handle this owns a copy of.
    int parentFd = -1;
    std::string parentHost, name;
    // What was read.
    dos::WalkSearch search;
    int rc = 0;
    std::atomic<int> state{0};  // 0 waiting, 1 being read, 2 read
    std::mutex lock;
    std::condition_variable done;
    std::atomic<int>* alive;
};

// The workers that read directories ahead, newest first: a directory's
// subdirectories are queued last first, so the next one the walk needs is
// the next one read. Without workers it does nothing, and the walk reads
// every directory itself.
class AheadPool {
  public:
    using Wanted = std::function<bool(const std::string&, const std::string&)>;
    AheadPool(unsigned workers, Wanted wanted, bool hidden)
        : wanted_(std::move(wanted)), hidden_(hidden) {
        for (unsigned i = 0; i < workers; ++i) {
            try {
                threads_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break;  // as many as could be started; none: the walk reads alone
            }
        }
    }
    ~AheadPool() {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
            queue_.clear();
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    AheadPool(const AheadPool&) = delete;
    AheadPool& operator=(const AheadPool&) = delete;

    bool Working() const { return !threads_.empty(); }
    bool Room() const { return Working() && alive_.load() < kMaxAhead; }
    std::atomic<int>* Alive() { return &alive_; }

    // Queues jobs; the first given is read first.
    void Queue(std::vector<std::shared_ptr<AheadJob>>& jobs) {
        if (jobs.empty()) return;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) queue_.push_back(*it);
        }
        wake_.notify_all();
    }

    // The job's directory for the walk: read here unless a worker has it.
    int Take(AheadJob& job) {
        int waiting = 0;
        if (job.state.compare_exchange_strong(waiting, 1)) {
            Read(job);
        } else {
            std::unique_lock<std::mutex> hold(job.lock);
            job.done.wait(hold, [&] { return job.state.load() == 2; });
        }
        return job.rc;
    }

  private:
    void Read(AheadJob& job) {
        job.rc = job.search.ReadAhead(job.parentFd, job.parentHost, job.name, hidden_, wanted_);
        close(job.parentFd);
        job.parentFd = -1;
        {
            const std::lock_guard<std::mutex> hold(job.lock);
            job.state.store(2);
        }
        job.done.notify_all();
    }

    void Work() {
        for (;;) {
            std::shared_ptr<AheadJob> job;
            {
                std::unique_lock<std::mutex> hold(lock_);
                wake_.wait(hold, [&] { return stop_ || !queue_.empty(); });
                if (stop_) return;
                job = std::move(queue_.back());
                queue_.pop_back();
            }
            int waiting = 0;
            // One the walk no longer holds is not worth reading.
            if (job.use_count() > 1 && job->state.compare_exchange_strong(waiting, 1)) Read(*job);
        }
    }

    const Wanted wanted_;
    const bool hidden_;
    std::atomic<int> alive_{0};
    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<std::shared_ptr<AheadJob>> queue_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// Workers for the read-ahead: QUARN_WALK_THREADS when set (0: none), else
// as many as the machine has cores, up to eight.
unsigned AheadWorkers() {
    if (const char* n = std::getenv("QUARN_WALK_THREADS"); n && *n)
        return static_cast<unsigned>(std::min(64L, std::max(0L, std::strtol(n, nullptr, 10))));
    return std::min(8u, std::thread::hardware_concurrency());
}

// ---- one search call ------------------------------------------------------------

// The working state of one QUARNALL or QUARNSUB, made fresh by each call.
class SearchCall {
  public:
    SearchCall(const char* filename, const int32_t* sincedate, int16_t singleDir);
    int16_t Run(const char* tempfile, int32_t* filecount, const char* drives,
                const std::string* directory);

  private:
    // One level of the walk: a directory being listed, and where its DOS
    // path ends in path_.
    struct Level {
        explicit Level(std::shared_ptr<AheadJob> j) : job(std::move(j)), search(job->search) {}
        std::shared_ptr<AheadJob> job;  // holds the directory's search
        dos::WalkSearch& search;
        // Its subdirectories read ahead, by their place in its listing.
        std::vector<std::shared_ptr<AheadJob>> ahead;
        size_t pathLen = 0;
        bool sawSubdir = false;
    };

    int Find_File(const char* drives, const char* pattern);
    int Find_File_Dir(const std::string& dir, const char* pattern);
    int32_t Get_Dir(const std::string& patternp, const char* patternn, const char* include);
    int32_t List_Files(Level& level, const char* include);
    bool Next_Subdir(Level& level);
    int Open_Again(size_t index);
    int Enter_Subdir(Level& parent, std::shared_ptr<AheadJob>& job);
    void Queue_Subdirs(Level& level);
    void Pop_Level();
    void Limit_Handles();
    bool Close_Handles();
    void Unreadable(const std::string& dir, int code);
    void Set_Attribs(uint8_t a);
    size_t Format_Out(const dos::DirEntry& e, const std::string& dir, std::string& out);

    char file_name_pattern[100];
    int32_t earlynum = 0;
    int32_t datenum = 0;
    int16_t SingleDir = 0;
    bool hidden_files = false;  // dot files and stored hidden flags walked and listed
    int32_t file_count = 0;
    char attribs[7] = {};
    ListWriter* outtmp = nullptr;
    AheadPool* pool_ = nullptr;
    // The walk: one level per directory from the start down to the one being
    // read, and the DOS path of the deepest.
    std::vector<std::unique_ptr<Level>> levels_;
    std::string path_;
    std::string record_;
    dos::DirEntry entry_;
};

// ---- name matching ----------------------------------------------------------

// A pattern list against one file: its DOS name, and for patterns that no
// DOS name can match (*.json, *.tar.gz) its host name.
int File_Match(const char* pat, const char* name, const std::string& host) {
    char tested[16];
    size_t len = 0;
    bool dot = false;
    for (; name[len] && len < 12; ++len) {
        tested[len] = name[len];
        if (name[len] == '.') dot = true;
    }
    if (!dot) tested[len++] = '.';
    const char* nend = tested + len;
    const char* p = pat;
    for (;;) {
        const char* e = p;
        while (*e && *e != ';') ++e;
        // An empty pattern (";;" or a final ";") matches nothing.
        if (e != p && (dos::IsHostPattern(p, e) ? dos::HostNameMatches(p, e, host)
                                                : dos::PatternMatches(p, e, tested, nend)))
            return 1;
        if (!*e) return 0;
        p = e + 1;
    }
}

// ---- records ------------------------------------------------------------------

inline char* Two(char* out, int v) {
    out[0] = static_cast<char>('0' + v / 10 % 10);
    out[1] = static_cast<char>('0' + v % 10);
    return out + 2;
}

void SearchCall::Set_Attribs(uint8_t a) {
    attribs[0] = (a & dos::AttrArchive) ? 'A' : ' ';
    attribs[1] = (a & dos::AttrReadOnly) ? 'R' : ' ';
    attribs[2] = (a & dos::AttrHidden) ? 'H' : ' ';
    attribs[3] = (a & dos::AttrSystem) ? 'S' : ' ';
    attribs[4] = (a & dos::AttrVolume) ? 'L' : ' ';
    attribs[5] = (a & dos::AttrDirectory) ? 'D' : ' ';
    attribs[6] = '\0';
}

// Builds the record of one name-matched file into `out` (one 128-byte block,
// and continuation blocks for a long directory) and sets datenum: 0 when the
// date filter drops the file. Returns the number of bytes built.
size_t SearchCall::Format_Out(const dos::DirEntry& e, const std::string& dir, std::string& out) {
    const int month = e.stamp.Month(), day = e.stamp.Day(), year = e.stamp.Year();
    if (earlynum > 0 && quarn::DayNumber(year, month, day) < earlynum) {
        datenum = 0;
        return 0;
    }
    datenum = 1;

    char head[96];
    char* p = head;
    const std::string& name = e.name;
    const size_t dot = name.find('.');
    const size_t baseLen = dot == std::string::npos ? name.size() : dot;
    const size_t extLen = dot == std::string::npos ? 0 : name.size() - dot - 1;
    // "%-8s.%-3s ": names are 8.3 in the DOS view, but a longer part widens.
    auto putPadded = [&p](const char* s, size_t n, size_t width) {
        n = std::min<size_t>(n, 12);
        std::memcpy(p, s, n);
        p += n;
        for (; n < width; ++n) *p++ = ' ';
    };
    putPadded(name.data(), baseLen, 8);
    *p++ = '.';
    putPadded(name.data() + baseLen + (dot == std::string::npos ? 0 : 1), extLen, 3);
    *p++ = ' ';
    // "%02d-%02d-%04d  %02d:%02d:%02d "
    p = Two(p, month);
    *p++ = '-';
    p = Two(p, day);
    *p++ = '-';
    p = Two(p, year / 100);
    p = Two(p, year);
    *p++ = ' ';
    *p++ = ' ';
    p = Two(p, e.stamp.Hour());
    *p++ = ':';
    p = Two(p, e.stamp.Minute());
    *p++ = ':';
    p = Two(p, e.stamp.Second());
    *p++ = ' ';
    // "%8ld ": nine or more digits widen the field.
    char digits[24];
    int nd = 0;
    uint64_t size = e.size;
    do {
        digits[nd++] = static_cast<char>('0' + size % 10);
        size /= 10;
    } while (size);
    for (int i = nd; i < 8; ++i) *p++ = ' ';
    while (nd) *p++ = digits[--nd];
    *p++ = ' ';
    std::memcpy(p, attribs, 6);
    p += 6;
    *p++ = ' ';
    const size_t headLen = static_cast<size_t>(p - head);

    // The directory always ends before a blank, also when it needs more blocks.
    const size_t room = kRecordSize - headLen;
    size_t blocks = 1;
    if (dir.size() + 1 > room)
        blocks += (dir.size() + 1 - room + kRecordSize - 2) / (kRecordSize - 1);
    out.assign(blocks * kRecordSize, ' ');
    char* r = out.data();
    std::memcpy(r, head, headLen);
    const size_t first = std::min(dir.size(), room);
    std::memcpy(r + headLen, dir.data(), first);
    for (size_t b = 1, done = first; b < blocks; ++b) {
        char* block = r + b * kRecordSize;
        block[0] = kContinuation;
        const size_t n = std::min(dir.size() - done, kRecordSize - 1);
        std::memcpy(block + 1, dir.data() + done, n);
        done += n;
    }
    return out.size();
}

// ---- the walk -----------------------------------------------------------------

// The walk's directory search: ordinary, read-only and archive files and
// directories; hidden, system and volume-label entries stay unseen.
constexpr uint8_t kWalkMask = dos::AttrReadOnly | dos::AttrArchive | dos::AttrDirectory;
constexpr uint8_t kNeverListed = dos::AttrHidden | dos::AttrSystem | dos::AttrVolume;

// Handles a walk keeps open along its path, besides its start directory;
// the levels above them are opened again from there when the walk gets back.
constexpr size_t kOpenLevels = 48;

SearchCall::SearchCall(const char* filename, const int32_t* sincedate, int16_t singleDir)
    : earlynum(sincedate ? *sincedate : 0), SingleDir(singleDir) {
    CopyCut(file_name_pattern, sizeof file_name_pattern, filename);
}

void SearchCall::Unreadable(const std::string& dir, int code) {
    last_unread.push_back({dir, dos::ErrorText(code)});
}

// First pass over one directory: entries in host order; an entry's status is
// read only when its name matches. Returns the matched count.
int32_t SearchCall::List_Files(Level& level, const char* include) {
    int32_t matched = 0;
    dos::WalkSearch& search = level.search;
    while (search.Next() && !outtmp->Failed()) {
        const dos::WalkSearch::Kind kind = search.KindHint();
        if (kind == dos::WalkSearch::KindDirectory) {
            level.sawSubdir = true;
            continue;
        }
        if (!File_Match(include, search.Name().c_str(), search.HostName())) {
            if (kind == dos::WalkSearch::KindUnknown) level.sawSubdir = true;
            continue;
        }
        if (!search.Details(entry_)) continue;
        if (entry_.attrib & dos::AttrDirectory) {
            level.sawSubdir = true;
            continue;
        }
        ++matched;  // counted whatever the date filter decides
        Set_Attribs(entry_.attrib);
        const size_t n = Format_Out(entry_, path_, record_);
        if (datenum) outtmp->Put(record_.data(), n);
    }
    search.Rewind();
    return matched;
}

// Second pass, one step: moves the level's search to its next directory that
// the walk enters. False when none is left (or the level cannot be read again).
bool SearchCall::Next_Subdir(Level& level) {
    dos::WalkSearch& search = level.search;
    while (search.Next()) {
        if (search.KindHint() == dos::WalkSearch::KindFile) continue;
        // Only an entry whose details were not read ahead needs the handle: a
        // level whose subdirectories are all walked is never opened again.
        if (!search.HandleOpen() && !search.EntersAt(search.Index())) {
            if (const int rc = Open_Again(levels_.size() - 1); rc != 0) {
                Unreadable(path_, rc);
                return false;
            }
        }
        if (search.Details(entry_) && (entry_.attrib & dos::AttrDirectory) && search.Descendable())
            return true;
    }
    return false;
}

// Opens the handle of a level again through the nearest level above it that
// is still open.
int SearchCall::Open_Again(size_t index) {
    dos::WalkSearch& search = levels_[index]->search;
    if (search.HandleOpen()) return 0;
    size_t from = index;
    while (from > 0 && !levels_[from - 1]->search.HandleOpen()) --from;
    if (from == 0) return dos::ErrPathNotFound;
    std::vector<const dos::WalkSearch*> chain;
    for (size_t i = from - 1; i < index; ++i) chain.push_back(&levels_[i]->search);
    return search.Reopen(chain.data(), chain.size());
}

// Reads the directory that the parent's search stands at, or takes it from
// the read-ahead. 0, NotADirectory or the error.
int SearchCall::Enter_Subdir(Level& parent, std::shared_ptr<AheadJob>& job) {
    const size_t index = parent.search.Index();
    if (index < parent.ahead.size() && parent.ahead[index]) {
        job = std::move(parent.ahead[index]);
    } else {
        job = std::make_shared<AheadJob>(nullptr);
        if (const int rc = Open_Again(levels_.size() - 1); rc != 0) return rc;
        job->parentFd = dup(parent.search.Handle());
        if (job->parentFd < 0 && (errno == EMFILE || errno == ENFILE) && Close_Handles() &&
            Open_Again(levels_.size() - 1) == 0)
            job->parentFd = dup(parent.search.Handle());
        if (job->parentFd < 0) return dos::ErrTooManyFiles;
        job->parentHost = parent.search.HostDir();
        job->name = parent.search.HostName();
    }
    int rc = pool_->Take(*job);
    if (rc == dos::ErrTooManyFiles && Close_Handles() && Open_Again(levels_.size() - 1) == 0) {
        job = std::make_shared<AheadJob>(nullptr);
        job->parentFd = dup(parent.search.Handle());
        job->parentHost = parent.search.HostDir();
        job->name = parent.search.HostName();
        rc = pool_->Take(*job);
    }
    // An entered directory is the walk's level now, no longer read-ahead:
    // a deep tree's levels leave the read-ahead its room.
    if (job->alive) job->alive->fetch_sub(1);
    job->alive = nullptr;
    return rc;
}

// Hands the level's subdirectories to the workers, first ones first, as far
// as the read-ahead has room.
void SearchCall::Queue_Subdirs(Level& level) {
    if (SingleDir == 1 || !level.sawSubdir || !pool_->Room()) return;
    dos::WalkSearch& search = level.search;
    std::vector<std::shared_ptr<AheadJob>> jobs;
    for (size_t i = 0; i < search.Count() && pool_->Room(); ++i) {
        if (!search.EntersAt(i)) continue;
        auto job = std::make_shared<AheadJob>(pool_->Alive());
        job->parentFd = dup(search.Handle());
        if (job->parentFd < 0) break;
        job->parentHost = search.HostDir();
        job->name = search.HostNameAt(i);
        if (level.ahead.empty()) level.ahead.resize(search.Count());
        level.ahead[i] = job;
        jobs.push_back(std::move(job));
    }
    pool_->Queue(jobs);
}

void SearchCall::Pop_Level() {
    levels_.pop_back();
    path_.resize(levels_.empty() ? 0 : levels_.back()->pathLen);
}

// Keeps the handles of the start directory and of the deepest levels only,
// so that no depth runs out of handles.
void SearchCall::Limit_Handles() {
    if (levels_.size() > kOpenLevels + 1)
        levels_[levels_.size() - kOpenLevels - 1]->search.CloseHandle();
}

// The process is out of handles: gives back every one the walk can do
// without for now. True when any was closed.
bool SearchCall::Close_Handles() {
    bool closed = false;
    for (size_t i = 1; i + 1 < levels_.size(); ++i) {
        if (levels_[i]->search.HandleOpen()) {
            levels_[i]->search.CloseHandle();
            closed = true;
        }
    }
    return closed;
}

// Walks `patternp` and, unless SingleDir is 1, every directory below it,
// depth first: a directory's files, then each of its subdirectories' trees
// in host order. Iterative, with a level per directory on the way down.
int32_t SearchCall::Get_Dir(const std::string& patternp, const char* patternn,
                            const char* include) {
    (void)patternn;  // every walk lists "*.*": all that the search sees
    int32_t matched = 0;
    if (Cancelled()) return 0;
    auto start = std::make_unique<Level>(std::make_shared<AheadJob>(nullptr));
    start->search.IncludeHidden(hidden_files);
    // A drive root is passed as "C:", and its search pattern "C:\*.*" means
    // the root, not the drive's current directory.
    const bool driveRoot = patternp.size() == 2 && patternp[1] == ':';
    if (const int rc = start->search.Open(driveRoot ? patternp + "\\" : patternp); rc != 0) {
        // A start directory or drive that is not there contributes nothing;
        // one that is there and cannot be read is told.
        if (rc != dos::ErrPathNotFound) Unreadable(patternp, rc);
        return 0;
    }
    if (pool_->Working())
        start->search.FillAhead([include](const std::string& dos, const std::string& host) {
            return File_Match(include, dos.c_str(), host) != 0;
        });
    path_ = patternp;
    start->pathLen = path_.size();
    levels_.push_back(std::move(start));
    matched += List_Files(*levels_.back(), include);
    Queue_Subdirs(*levels_.back());

    while (!levels_.empty() && !outtmp->Failed() && !Cancelled()) {
        Level& parent = *levels_.back();
        if (SingleDir == 1 || !parent.sawSubdir || !Next_Subdir(parent)) {
            Pop_Level();
            continue;
        }
        std::shared_ptr<AheadJob> job;
        const int rc = Enter_Subdir(parent, job);
        if (rc == dos::WalkSearch::NotADirectory) continue;
        if (rc != 0) {
            Unreadable(path_ + "\\" + entry_.name, rc);
            continue;
        }
        auto child = std::make_unique<Level>(std::move(job));
        path_.append(1, '\\').append(entry_.name);
        child->pathLen = path_.size();
        levels_.push_back(std::move(child));
        Limit_Handles();
        matched += List_Files(*levels_.back(), include);
        Queue_Subdirs(*levels_.back());
    }
    levels_.clear();
    path_.clear();
    return matched;
}

int SearchCall::Find_File(const char* drives, const char* pattern) {
    file_count = 0;
    for (const char* d = drives; *d; ++d) {
        const char root[3] = {*d, ':', '\0'};
        file_count += Get_Dir(root, "*.*", pattern);
        if (outtmp->Failed() || Cancelled()) break;
    }
    return 0;
}

int SearchCall::Find_File_Dir(const std::string& dir, const char* pattern) {
    file_count = 0;
    file_count = Get_Dir(dir, "*.*", pattern);
    return 0;
}

// The library runs its own copy of the DOS view. Its drive table is read
// again whenever win.ini (or the Windows directory, or the time zone) is not
// what the last call saw, so it stays in step with the program's; directory
// listings stay cached, since the view checks them against the host anyway.
struct ViewKey {
    std::string windir, tz;
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtime = 0;
    bool operator==(const ViewKey&) const = default;
};
bool view_loaded = false;
ViewKey view_key;

void Fresh_View() {
    ViewKey k;
    k.windir = platform::WindowsDirectoryHost();
    const char* tz = std::getenv("TZ");
    k.tz = tz ? tz : std::string(1, '\0');
    struct stat st;
    if (stat((k.windir + "/win.ini").c_str(), &st) == 0) {
        k.exists = true;
        k.dev = st.st_dev;
        k.ino = st.st_ino;
        k.size = st.st_size;
        k.mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    if (view_loaded && k == view_key) return;
    dos::ReloadDrives();
    view_key = std::move(k);
    view_loaded = true;
}

int16_t SearchCall::Run(const char* tempfile, int32_t* filecount, const char* drives,
                        const std::string* directory) {
    cancel_requested.store(false);
    last_unread.clear();
    hidden_files = hidden_next;
    hidden_next = false;
    if (!tempfile) return 0;
    Fresh_View();
    ListWriter writer;
    if (writer.Open(tempfile) != 0) return 0;
    outtmp = &writer;
    const char* include = file_name_pattern;
    AheadPool pool(SingleDir == 1 ? 0 : AheadWorkers(),
                   [include](const std::string& dos, const std::string& host) {
                       return File_Match(include, dos.c_str(), host) != 0;
                   },
                   hidden_files);
    pool_ = &pool;
    if (directory)
        Find_File_Dir(*directory, file_name_pattern);
    else
        Find_File(drives, file_name_pattern);
    pool_ = nullptr;
    outtmp = nullptr;
    if (writer.Close(tempfile) != 0) return 0;
    if (filecount) *filecount = file_count;
    return 1;
}

void Put_Text(char* out, size_t room, const char* text, size_t n) {
    n = std::min(n, room);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

}  // namespace

extern "C" {

int16_t QUARNALL(const char* filename, const char* /*directory*/, const char* searchdrives,
                 const char* tempfile, const int32_t* sincedate, int32_t* filecount) {
    char sdrives[30];
    CopyCut(sdrives, sizeof sdrives, searchdrives);
    SearchCall call(filename, sincedate, 0);
    return call.Run(tempfile, filecount, sdrives, nullptr);
}

int16_t QUARNSUB(const char* filename, const char* directory, const char* searchdrives,
                 const char* tempfile, const int32_t* sincedate, int32_t* filecount) {
    // No DOS-era cut: a cut start directory would search elsewhere.
    const std::string subdir = directory ? directory : "";
    SearchCall call(filename, sincedate, (searchdrives && searchdrives[0] == '1') ? 1 : 0);
    return call.Run(tempfile, filecount, nullptr, &subdir);
}

void QUARNHIDDEN(int16_t include) {
    hidden_next = include != 0;
}

void QUARNCANCEL(void) {
    cancel_requested.store(true);
}

int32_t QUARNUNREAD(void) {
    return static_cast<int32_t>(std::min<size_t>(last_unread.size(), INT32_MAX));
}

int32_t QUARNUNREADDIR(int32_t index, char* dirname, int32_t dirroom, char* errortext,
                       int32_t errorroom) {
    if (index < 0 || static_cast<size_t>(index) >= last_unread.size()) return -1;
    const Unread& u = last_unread[static_cast<size_t>(index)];
    if (dirname && dirroom > 0)
        Put_Text(dirname, static_cast<size_t>(dirroom) - 1, u.dir.data(), u.dir.size());
    if (errortext && errorroom > 0)
        Put_Text(errortext, static_cast<size_t>(errorroom) - 1, u.error.data(), u.error.size());
    return static_cast<int32_t>(std::min<size_t>(u.dir.size(), INT32_MAX));
}

int16_t QUARNX(const char* filename, int16_t* fileday, int16_t* filemonth, int16_t* fileyear,
               int16_t* filehour, int16_t* filemin, int16_t* filesec, int16_t* readonly,
               int16_t* hidden, int16_t* system, int16_t* label, int16_t* directory,
               int16_t* archive, char* filedesc, const char* filext, int64_t* filesize,
               char* filedate) {
    if (!filename || !*filename) return 0;
    Fresh_View();
    std::string path = filename;
    std::string full;
    if (dos::FullPath(path, full) == 0) path = full;

    uint8_t attrib = 0;
    dos::DosDateTime stamp;
    uint64_t size = 0;
    bool found = false;
    {
        // First way: the directory search, for exactly that name.
        std::string dir, name;
        dos::SplitPath(path, dir, name);
        if (!name.empty() && name.find_first_of("*?") == std::string::npos) {
            dos::DirSearch search;
            if (search.First(dir, name, kWalkMask) == 0) {
                const dos::DirEntry& e = search.Entry();
                if (strcasecmp(e.name.c_str(), name.c_str()) == 0 && !(e.attrib & kNeverListed)) {
                    attrib = e.attrib;
                    stamp = e.stamp;
                    size = e.size;
                    found = true;
                }
            }
        }
    }
    if (!found) {
        // Second way, for what the search does not see (hidden and system
        // files): open the file, then read its date, length and attributes.
        dos::File file;
        if (file.Open(path, dos::File::ForRead) != 0) return 0;
        uint64_t length = 0;
        const int lengthRc = file.Length(length);
        dos::FileDetails details;
        const int dateRc = dos::GetDetails(path, details);
        file.Close();
        if (lengthRc == 0 && filesize) *filesize = static_cast<int64_t>(length);
        if (dateRc != 0 || lengthRc != 0) return 0;
        stamp = details.stamp;
        size = length;
        if (dos::GetAttributes(path, attrib) != 0) {
            if (fileday) *fileday = static_cast<int16_t>(stamp.Day());
            if (filemonth) *filemonth = static_cast<int16_t>(stamp.Month());
            if (fileyear) *fileyear = static_cast<int16_t>(stamp.Year());
            if (filehour) *filehour = static_cast<int16_t>(stamp.Hour());
            if (filemin) *filemin = static_cast<int16_t>(stamp.Minute());
            if (filesec) *filesec = static_cast<int16_t>(stamp.Second());
            return 2;
        }
    }

    if (fileday) *fileday = static_cast<int16_t>(stamp.Day());
    if (filemonth) *filemonth = static_cast<int16_t>(stamp.Month());
    if (fileyear) *fileyear = static_cast<int16_t>(stamp.Year());
    if (filehour) *filehour = static_cast<int16_t>(stamp.Hour());
    if (filemin) *filemin = static_cast<int16_t>(stamp.Minute());
    if (filesec) *filesec = static_cast<int16_t>(stamp.Second());
    if (filesize) *filesize = static_cast<int64_t>(size);
    if (readonly) *readonly = attrib & dos::AttrReadOnly;
    if (hidden) *hidden = attrib & dos::AttrHidden;
    if (system) *system = attrib & dos::AttrSystem;
    if (label) *label = attrib & dos::AttrVolume;
    if (directory) *directory = attrib & dos::AttrDirectory;
    if (archive) *archive = attrib & dos::AttrArchive;

    char date[32];
    std::snprintf(date, sizeof date, "%02d-%02d-%02d  %02d:%02d:%02d", stamp.Month(), stamp.Day(),
                  stamp.Year(), stamp.Hour(), stamp.Minute(), stamp.Second());
    if (filedesc) {
        const std::string ext = filext ? filext : "";
        std::string desc(ext);
        if (desc.size() < 14) desc.resize(14, ' ');
        char sizeText[32];
        std::snprintf(sizeText, sizeof sizeText, " %8llu  ", static_cast<unsigned long long>(size));
        desc.append(sizeText).append(date).append("  ").append(filename);
        Put_Text(filedesc, QUARN_FILEDESC_CHARS, desc.data(), desc.size());
    }
    if (filedate) Put_Text(filedate, QUARN_FILEDATE_CHARS, date, std::strlen(date));
    return 1;
}

int16_t GETFREEBYTES(const int16_t* drivenumber, int64_t* bytesfree, int32_t* percentfree,
                     float* percntfre) {
    if (!drivenumber) return 0;
    Fresh_View();
    const int number = static_cast<uint16_t>(*drivenumber) & 0xFF;
    char letter = 0;
    if (number == 0)
        letter = dos::CurrentDrive();
    else if (number <= 26)
        letter = static_cast<char>('A' + number - 1);
    if (!letter) return 0;
    dos::FreeSpace space;
    if (dos::GetFreeSpace(letter, space) != 0) return 0;
    const quarn::FreeFigures f =
        quarn::ComputeFreeFigures(space.clusterBytes, space.totalClusters, space.freeClusters);
    free_clusters = space.freeClusters;
    total_clusters = space.totalClusters;
    free_bytes = f.bytesFree;
    free_percent = f.percentFree;
    if (bytesfree) *bytesfree = f.bytesFree;
    if (percentfree) *percentfree = f.percentFree;
    if (percntfre) *percntfre = f.percentExact;
    return 1;
}

int16_t GETEXECUTABLE(const char* filename, const char* dirname, char* exename) {
    Fresh_View();
    std::string program;
    const int rc =
        platform::FindExecutable(filename ? filename : "", dirname ? dirname : "", program);
    if (rc <= 32) return static_cast<int16_t>(rc);
    // A cut program name would start some other program: refuse instead.
    if (program.size() > QUARN_EXENAME_CHARS) return 32;
    if (exename) Put_Text(exename, QUARN_EXENAME_CHARS, program.data(), program.size());
    return static_cast<int16_t>(rc);
}

int16_t DELETEWINSECTION(const char* appname) {
    if (!appname || !*appname) return 0;
    return platform::WriteProfileString(appname, std::nullopt, std::nullopt) ? 1 : 0;
}

int16_t LIBMAIN(uintptr_t /*hInstance*/, uint16_t /*wDataSegment*/, uint16_t /*wHeapSize*/,
                const char* /*lpszCmdLine*/) {
    // Nothing to unlock: the host never moves the library's data.
    return 1;
}

int16_t WEP(int16_t /*bSystemExit*/) {
    return 1;
}

}  // extern "C"
