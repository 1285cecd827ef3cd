// SPDX-License-Identifier: GPL-3.0-or-later
// QUARN: the search library. The exports, the directory walk, the name
// matcher and the List File records, all over the DOS view.
#include "library/quarn.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
#include "platform/cores.h"
#include "platform/dosview.h"
#include "platform/doswalk.h"
#include "platform/namematch.h"
#include "platform/profile.h"
#include "platform/stamps.h"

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

// Records of the running (or last) search handed to the List File writer,
// for QUARNWRITTEN from any thread: the file itself grows a buffer at a time.
std::atomic<int64_t> records_written{0};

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
            if (!error_)
                records_written.fetch_add(static_cast<int64_t>(n / kRecordSize),
                                          std::memory_order_relaxed);
            return;
        }
        std::memcpy(buffer_ + used_, blocks, n);
        used_ += n;
        records_written.fetch_add(static_cast<int64_t>(n / kRecordSize), std::memory_order_relaxed);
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

// Directories read ahead of the walk and not entered yet (being read or
// parked), and directories queued for reading or read at most, so that
// memory and handles stay flat on any tree. A queued one costs little and
// holds no handle of its own; queuing far more than are read lets the
// workers read the ones the walk enters next, never parked ones far ahead.
constexpr int kMostAhead = 128;
constexpr int kMaxQueued = 1024;
// Room freed before the walk queues more: workers wake for a batch of jobs.
constexpr int kRefillBatch = 16;
// As many as an eighth of the handles this process may have allow: a
// directory read ahead may hold a second handle for its subdirectories'
// reads, the directories the walk is done with wait for a worker to close
// them, and the walk's own path and the text search beside it keep theirs.
// Read for each search: a limit lowered since the last one holds at once.
int MaxAheadNow() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kMostAhead;
    return std::clamp(static_cast<int>(std::min<rlim_t>(limit.rlim_cur / 8, kMostAhead)), 2,
                      kMostAhead);
}
// Entries of the directories read ahead and not entered yet, at most (some
// 150 bytes each): a tree of wide directories parks a few of them, not a
// hundred, and a tree of small ones is held by the count of directories.
constexpr int64_t kMostEntriesAhead = 65536;
// Listings the walk gathers before it keeps them in the cache, and
// directories it is done with before it takes the lock to hand them over.
constexpr size_t kKeepBatch = 16;

// Whether thread `tid` of this process sleeps in the kernel unable to be
// woken (state D: waiting on a disk or a file server).
bool WaitsOnDisk(pid_t tid) {
    if (tid <= 0) return false;
    char path[64], stat[512];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (n <= 0) return false;
    stat[n] = '\0';
    // "tid (name) S ...": the name may hold blanks and parentheses.
    const char* end = std::strrchr(stat, ')');
    return end && end[1] == ' ' && end[2] == 'D';
}

// Where a directory stands in the walk's order: its place in its parent's
// listing, below its parent's place.
struct Place {
    std::shared_ptr<const Place> up;
    size_t index = 0;
    size_t depth = 0;
};

// Whether the walk enters directory `a` before directory `b`.
bool EnteredFirst(const Place* a, const Place* b) {
    const Place* x = a;
    const Place* y = b;
    while (x->depth > y->depth) x = x->up.get();
    while (y->depth > x->depth) y = y->up.get();
    if (x == y) return a->depth < b->depth;
    while (x->up != y->up) {
        x = x->up.get();
        y = y->up.get();
    }
    return x->index < y->index;
}

// Whether the subdirectories still to be read ahead below `a` come before
// those below `b` in the walk. A directory's later subdirectories come after
// the whole trees of the earlier ones, so the deeper of two places on one
// branch goes first.
bool ComesFirst(const Place* a, const Place* b) {
    const Place* x = a;
    const Place* y = b;
    while (x->depth > y->depth) x = x->up.get();
    while (y->depth > x->depth) y = y->up.get();
    if (x == y) return a->depth > b->depth;
    while (x->up != y->up) {
        x = x->up.get();
        y = y->up.get();
    }
    return x->index < y->index;
}

// A copy of a directory's handle, shared by the jobs of its subdirectories:
// one per directory, closed when the last of them has been read.
struct SharedHandle {
    explicit SharedHandle(int from) : fd(fcntl(from, F_DUPFD_CLOEXEC, 0)) {}
    ~SharedHandle() {
        if (fd >= 0) close(fd);
    }
    SharedHandle(const SharedHandle&) = delete;
    SharedHandle& operator=(const SharedHandle&) = delete;
    const int fd;
};

// One directory that the walk will enter: read ahead by a worker, or by the
// walk itself when it gets there first.
struct AheadJob {
    explicit AheadJob(std::atomic<int>* count) : alive(count) {
        if (alive) alive->fetch_add(1);
    }
    ~AheadJob() {
        if (alive) alive->fetch_sub(1);
        if (started) started->fetch_sub(1);
        if (parked) parked->fetch_sub(parkedEntries);
    }
    AheadJob(const AheadJob&) = delete;
    AheadJob& operator=(const AheadJob&) = delete;

    // What to read: an entry of a directory whose handle this shares.
    std::shared_ptr<const SharedHandle> parent;
    dev_t parentDev = 0;
    std::string parentHost, name;
    // A plain directory entry whose details the parent's read did not read:
    // this reads them first (its DOS name, and whether the parent may hold
    // stored flags), and the walk takes them from here.
    bool needsDetails = false;
    bool parentStores = false;
    uint8_t parentWindows = 0;  // where Windows keeps the attributes
    std::string dosName;
    bool seen = false, descendable = false;
    dos::DirEntry entry;
    std::shared_ptr<const dos::internal::PackedListing> cached;
    std::shared_ptr<const Place> place;
    // What was read.
    dos::WalkSearch search;
    int rc = 0;
    std::atomic<int> state{0};  // 0 waiting, 1 being read, 2 read
    std::mutex lock;
    std::condition_variable done;
    std::atomic<int>* alive;
    std::atomic<int>* started = nullptr;  // set by the worker that reads it
    std::atomic<pid_t> reader{0};         // the thread reading it
    std::atomic<int64_t>* parked = nullptr;  // its entries counted there once read
    int64_t parkedEntries = 0;
    // Its subdirectories queued for reading ahead, in listing order, and the
    // place in its listing from which more may be queued. Until the job is
    // read only its reader touches these, afterwards only the walk.
    std::vector<std::pair<size_t, std::shared_ptr<AheadJob>>> children;
    std::vector<uint32_t> subdirs;  // places in the listing of those to read ahead
    // The view's cached listings of those, looked up before they are queued.
    std::vector<std::shared_ptr<const dos::internal::PackedListing>> cachedSubdirs;
    size_t taken = 0;  // the walk's next look in children
    size_t queueFrom = 0;
    bool waitsForRoom = false;  // in the pool's list of directories not queued whole
    std::shared_ptr<const SharedHandle> forChildren;  // while some are left to queue
};

// The workers that read directories ahead. Each directory read queues its
// subdirectories, and workers take the queued one that the walk enters
// first: the next one the walk needs is the next one read, and the workers
// keep going down the tree ahead of it. A directory whose subdirectories
// found no room waits, and the earliest in the walk's order queues more when
// the walk frees room. Without workers it does nothing, and the walk reads
// every directory itself.
class AheadPool {
  public:
    using Wanted = std::function<bool(const std::string&, const std::string&)>;
    // `workers` to start with, up to `most` while the walk waits on the disk.
    // A pool that only spreads the work on wide directories (`spreadOnly`:
    // a walk of one directory) reads nothing ahead. The workers start when
    // the first directory with subdirectories, or the first wide directory,
    // needs them: a search of a few files starts no thread.
    AheadPool(unsigned workers, unsigned most, Wanted wanted, bool hidden, bool spreadOnly = false)
        : wanted_(std::move(wanted)),
          hidden_(hidden),
          most_(std::max(workers, most)),
          working_(!spreadOnly && workers > 0),
          spread_([this](size_t count, const std::function<void(size_t)>& work) {
              Spread(count, work);
          }),
          startLater_(workers) {}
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

    bool Working() const { return working_; }
    // For the directory searches: how they spread a wide directory's work.
    const dos::WalkSearch::Spread* Spreader() const { return &spread_; }
    // The job's directory for the walk: read here unless a worker has it.
    int Take(const std::shared_ptr<AheadJob>& job) {
        int waiting = 0;
        if (job->state.compare_exchange_strong(waiting, 1)) {
            // One the read-ahead made has its subdirectories read ahead too.
            Read(job, job->alive != nullptr);
        } else {
            std::unique_lock<std::mutex> hold(job->lock);
            const auto read = [&] { return job->state.load() == 2; };
            // A read this slow whose reader sleeps on the disk: with jobs left
            // queued every worker is busy, and one more keeps another read in
            // flight. A reader that is only slow to get a core (a busy or
            // small machine) gains nothing from another thread.
            while (!job->done.wait_for(hold, std::chrono::milliseconds(1), read)) {
                if (threads_.size() >= most_) {
                    job->done.wait(hold, read);
                    break;
                }
                const pid_t reader = job->reader.load();
                hold.unlock();
                bool queued;
                {
                    const std::lock_guard<std::mutex> pool(lock_);
                    queued = !queue_.empty() && RoomAhead();
                }
                if (queued && WaitsOnDisk(reader) && !Start()) most_ = threads_.size();
                hold.lock();
            }
        }
        return job->rc;
    }

    // Queues the subdirectories of a directory the walk read itself.
    void Adopt(const std::shared_ptr<AheadJob>& job) {
        if (!Working()) return;
        FindSubdirs(*job);
        if (job->subdirs.empty()) return;
        StartLater();
        if (threads_.empty()) {  // none could start: the walk reads alone
            working_ = false;
            job->subdirs.clear();
            return;
        }
        LookUpSubdirs(*job);
        std::vector<std::shared_ptr<AheadJob>> made;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            QueueChildren(job, made);
            Push(made);
        }
        Wake(made.size());
    }

    // The walk entered a directory; `kept` holds the directories entered
    // since the last call whose listings go to the view's cache, `done`
    // those it is done with. Acts only once enough of them gather, at the end (`last`), or when
    // enough room is free again: then it queues more subdirectories of the
    // waiting directories, earliest first, so that workers wake in batches
    // rather than once per directory. Only the walk calls this (it owns
    // every directory that has been read).
    void Entered(std::vector<std::shared_ptr<AheadJob>>& kept,
                 std::vector<std::shared_ptr<AheadJob>>& done, bool last) {
        const bool refill = Working() && alive_.load() <= kMaxQueued - kRefillBatch;
        // Workers held back by the bound on reads ahead wake once a batch
        // of room is free.
        const bool room = full_.load() && started_.load() <= MaxAhead() - RefillRoom() &&
                          parked_.load() <= kMostEntriesAhead / 2;
        if (!refill && !room && !last && kept.size() < kKeepBatch && done.size() < kKeepBatch)
            return;
        // The view's cache takes its own lock, never inside the pool's.
        for (const auto& job : kept) job->search.KeepInCache();
        std::vector<std::shared_ptr<AheadJob>> made;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            HandOver(done);
            if (refill) Refill(made);
            Push(made);
            if (room) full_.store(false);
        }
        kept.clear();
        done.clear();
        Wake(room ? 1 : made.size());
    }

    // Directories the walk is done with, handed over in batches: a worker
    // closes their handles and gives back their memory, off the walk's path.
    // Dropped here without workers or when too many wait already.
    void Retire(std::vector<std::shared_ptr<AheadJob>>& done) {
        if (!Working()) {
            done.clear();
            return;
        }
        if (done.size() < kKeepBatch) return;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            HandOver(done);
        }
        done.clear();
    }

    // Out of handles: the directories that wait for a worker to close them
    // are closed now, on the walk's thread (the workers may all be asleep).
    void DropRetired() {
        std::vector<std::shared_ptr<AheadJob>> retired;
        const std::lock_guard<std::mutex> hold(lock_);
        retired.swap(retired_);
    }

  private:
    // One wide directory's work, run by whichever threads come to it.
    struct SpreadTask {
        SpreadTask(size_t n, const std::function<void(size_t)>& w) : count(n), work(w) {}
        const size_t count;
        const std::function<void(size_t)>& work;  // the spreading caller's, alive until done
        std::atomic<size_t> next{0}, done{0};
        std::mutex lock;
        std::condition_variable finished;
        bool Left() const { return next.load() < count; }
        void Run() {
            for (size_t i; (i = next.fetch_add(1)) < count;) {
                work(i);
                if (done.fetch_add(1) + 1 == count) {
                    const std::lock_guard<std::mutex> hold(lock);
                    finished.notify_all();
                }
            }
        }
        void Wait() {
            std::unique_lock<std::mutex> hold(lock);
            finished.wait(hold, [this] { return done.load() == count; });
        }
    };

    // Runs the pieces here and on the workers that are free; on any thread.
    // The thread that spreads works on its own pieces too, so the work ends
    // even when no worker comes to it.
    void Spread(size_t count, const std::function<void(size_t)>& work) {
        // The first directory wide enough to share starts the workers (only
        // the walk's thread spreads before they run).
        if (count >= kStartFor) StartLater();
        if (count < 2 || threadCount_.load() == 0) {
            for (size_t i = 0; i < count; ++i) work(i);
            return;
        }
        auto task = std::make_shared<SpreadTask>(count, work);
        size_t helpers;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            spreads_.push_back(task);
            helpers = std::min<size_t>(count - 1, static_cast<size_t>(idle_.load()));
        }
        for (size_t i = 0; i < helpers; ++i) wake_.notify_one();
        task->Run();
        task->Wait();
        const std::lock_guard<std::mutex> hold(lock_);
        spreads_.erase(std::find(spreads_.begin(), spreads_.end(), task));
    }

    // With lock_ held: a spread with pieces left, or null.
    std::shared_ptr<SpreadTask> OpenSpread() const {
        for (const auto& t : spreads_)
            if (t->Left()) return t;
        return nullptr;
    }

    // Before the lock: where the subdirectories to read ahead stand in the
    // listing, so that a directory of files alone never takes it.
    static void FindSubdirs(AheadJob& job) {
        const dos::WalkSearch& s = job.search;
        for (size_t i = 0, n = s.Count(); i < n; ++i)
            if (s.MayEnterAt(i)) job.subdirs.push_back(static_cast<uint32_t>(i));
    }

    // Before the pool's lock, so that the cache's lock never waits inside it.
    void LookUpSubdirs(AheadJob& job) {
        if (job.subdirs.empty()) return;
        job.cachedSubdirs.reserve(job.subdirs.size());
        for (const uint32_t i : job.subdirs)
            job.cachedSubdirs.push_back(job.search.CachedChild(job.search.HostNameAt(i)));
    }

    // The workers not started yet, as many as can be; only on the walk's
    // thread, before any worker runs.
    void StartLater() {
        const unsigned n = startLater_;
        startLater_ = 0;
        for (unsigned i = 0; i < n; ++i)
            if (!Start()) break;
    }

    // Only on the walk's thread.
    bool Start() {
        try {
            threads_.emplace_back([this] { Work(); });
            threadCount_.fetch_add(1);
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    void Read(const std::shared_ptr<AheadJob>& job, bool queueChildren) {
        job->reader.store(gettid());
        bool enter = true;
        if (job->needsDetails) {
            const int fd = job->parent->fd;
            job->seen = dos::WalkSearch::EntryDetails(
                fd, job->parentHost.empty() ? "/proc/self/fd/" + std::to_string(fd) : job->parentHost,
                job->parentDev, job->parentStores, job->parentWindows, hidden_, job->name,
                job->dosName, job->entry,
                job->descendable);
            enter = job->seen && (job->entry.attrib & dos::AttrDirectory) && job->descendable;
        }
        job->rc = enter ? job->search.ReadAhead(job->parent->fd, job->parentDev, job->parentHost,
                                                job->name, hidden_, wanted_, std::move(job->cached),
                                                &spread_)
                        : dos::WalkSearch::NotADirectory;
        job->parent.reset();
        if (job->rc == 0 && Working()) {
            FindSubdirs(*job);
            LookUpSubdirs(*job);
        }
        if (!job->subdirs.empty() && queueChildren) {
            std::vector<std::shared_ptr<AheadJob>> made;
            {
                const std::lock_guard<std::mutex> hold(lock_);
                QueueChildren(job, made);
                Push(made);
            }
            Wake(made.size());
        }
        // Read by a worker: parked until the walk enters it. Counted before
        // the walk may take it.
        if (job->started && job->rc == 0) {
            job->parkedEntries = static_cast<int64_t>(job->search.Count());
            parked_.fetch_add(job->parkedEntries);
            job->parked = &parked_;
            int64_t largest = largest_.load();
            while (job->parkedEntries > largest &&
                   !largest_.compare_exchange_weak(largest, job->parkedEntries)) {
            }
        }
        {
            const std::lock_guard<std::mutex> hold(job->lock);
            job->state.store(2);
        }
        job->done.notify_all();
    }

    // With lock_ held: gives the workers what the walk is done with, as much
    // as they take.
    void HandOver(std::vector<std::shared_ptr<AheadJob>>& done) {
        if (!Working()) return;
        for (auto& job : done) {
            if (retired_.size() >= MaxRetired()) break;
            retired_.push_back(std::move(job));
        }
    }

    // With lock_ held: queues subdirectories of the waiting directories,
    // earliest first, while there is room.
    void Refill(std::vector<std::shared_ptr<AheadJob>>& made) {
        while (alive_.load() < kMaxQueued && !waiting_.empty()) {
            size_t best = waiting_.size();
            std::shared_ptr<AheadJob> first;
            for (size_t i = 0; i < waiting_.size();) {
                std::shared_ptr<AheadJob> j = waiting_[i].lock();
                if (!j) {
                    waiting_[i] = std::move(waiting_.back());
                    waiting_.pop_back();
                    if (best == waiting_.size()) best = i;
                    continue;
                }
                if (!first || ComesFirst(j->place.get(), first->place.get())) {
                    first = std::move(j);
                    best = i;
                }
                ++i;
            }
            if (!first) break;
            QueueChildren(first, made);
            if (!first->waitsForRoom) {
                waiting_[best] = std::move(waiting_.back());
                waiting_.pop_back();
            }
        }
    }

    // With lock_ held: makes jobs for the job's subdirectories from
    // queueFrom on, as far as there is room.
    void QueueChildren(const std::shared_ptr<AheadJob>& job,
                       std::vector<std::shared_ptr<AheadJob>>& made) {
        const dos::WalkSearch& s = job->search;
        const size_t n = s.Count();
        const std::vector<uint32_t>& subdirs = job->subdirs;
        auto next = std::lower_bound(subdirs.begin(), subdirs.end(), job->queueFrom);
        size_t i = job->queueFrom;
        for (; next != subdirs.end() && alive_.load() < kMaxQueued; ++next) {
            i = *next;
            if (!job->forChildren) {
                // A handle closed for a deep walk, or none left to copy: the
                // walk reads the rest itself.
                if (s.Handle() >= 0) job->forChildren = std::make_shared<SharedHandle>(s.Handle());
                if (!job->forChildren || job->forChildren->fd < 0) {
                    job->forChildren.reset();
                    i = n;
                    break;
                }
            }
            auto child = std::make_shared<AheadJob>(&alive_);
            child->parent = job->forChildren;
            child->parentDev = s.Device();
            child->parentHost = s.HostDir();
            child->name = s.HostNameAt(i);
            if (!s.EntersAt(i)) {
                child->needsDetails = true;
                child->parentStores = s.Stores();
                child->parentWindows = s.WindowsStore();
                child->dosName = s.NameAt(i);
            }
            child->cached = std::move(job->cachedSubdirs[next - subdirs.begin()]);
            child->place =
                std::make_shared<const Place>(Place{job->place, i, job->place->depth + 1});
            job->children.emplace_back(i, child);
            made.push_back(std::move(child));
        }
        if (next == subdirs.end()) i = n;
        else i = std::max<size_t>(i, *next);
        job->queueFrom = i;
        const bool more = i < n;
        if (!more) {
            job->forChildren.reset();
            job->cachedSubdirs = {};
        }
        if (more && !job->waitsForRoom) waiting_.push_back(job);
        job->waitsForRoom = more;
    }

    // After new jobs or room, with lock_ released: one idle worker, which
    // wakes the next itself while jobs are left.
    void Wake(size_t jobs) {
        if (jobs > 0 && idle_.load() > 0) wake_.notify_one();
    }

    // With lock_ held: queues the jobs made.
    void Push(std::vector<std::shared_ptr<AheadJob>>& made) {
        for (auto& job : made) {
            queue_.push_back({job->place, job});
            std::push_heap(queue_.begin(), queue_.end(), Later);
        }
    }

    void Work() {
        std::vector<std::shared_ptr<AheadJob>> retired;
        for (;;) {
            std::shared_ptr<AheadJob> job;
            std::shared_ptr<SpreadTask> spread;
            bool more;
            {
                std::unique_lock<std::mutex> hold(lock_);
                const auto ready = [&] {
                    if (stop_) return true;
                    // A wide directory's pieces before any other directory.
                    if ((spread = OpenSpread())) return true;
                    if (queue_.empty()) return false;
                    if (RoomAhead()) return true;
                    full_.store(true);  // the walk wakes us when it has entered some
                    return false;
                };
                while (!ready()) {
                    idle_.fetch_add(1);
                    wake_.wait(hold);
                    idle_.fetch_sub(1);
                }
                if (stop_) return;
                if (spread) {
                    hold.unlock();
                    spread->Run();
                    continue;
                }
                std::pop_heap(queue_.begin(), queue_.end(), Later);
                job = queue_.back().job.lock();
                queue_.pop_back();
                started_.fetch_add(1);  // taken here, so that no two workers pass the bound
                reading_.fetch_add(1);
                retired.swap(retired_);
                more = !queue_.empty() && RoomAhead() && idle_.load() > 0;
            }
            // Each worker woken wakes the next while jobs are left: the walk
            // itself wakes one at most.
            if (more) wake_.notify_one();
            int waiting = 0;
            // One the walk no longer holds is gone; one it read itself is done.
            if (job && job->state.compare_exchange_strong(waiting, 1)) {
                job->started = &started_;
                // One the walk no longer holds has no subdirectories worth reading.
                Read(job, job.use_count() > 1);
                reading_.fetch_sub(1);
            } else {
                started_.fetch_sub(1);
                reading_.fetch_sub(1);
            }
            job.reset();
            retired.clear();
        }
    }

    const Wanted wanted_;
    const bool hidden_;
    size_t most_;
    bool working_;
    const dos::WalkSearch::Spread spread_;
    // Pieces a spread needs before the pool starts its workers for it.
    static constexpr size_t kStartFor = 8;
    unsigned startLater_ = 0;  // workers not started yet
    std::atomic<unsigned> threadCount_{0};
    std::vector<std::shared_ptr<SpreadTask>> spreads_;  // under lock_
    std::atomic<int> alive_{0};    // queued, being read or parked
    std::atomic<int> started_{0};  // being read by a worker or parked
    std::atomic<int64_t> parked_{0};   // entries of those read
    std::atomic<int> reading_{0};      // being read by a worker
    std::atomic<int64_t> largest_{0};  // entries of the largest directory read ahead
    // Whether a worker may start reading one more directory ahead: the reads
    // under way count as large as the largest directory read so far.
    bool RoomAhead() const {
        return started_.load() < MaxAhead() &&
               parked_.load() + reading_.load() * largest_.load() < kMostEntriesAhead;
    }
    // Directories read ahead or parked at most (MaxAheadNow), those the walk
    // is done with that wait for a worker to close them at most (half as
    // many), and the room that wakes workers held back by the first.
    const int maxAhead_ = MaxAheadNow();
    int MaxAhead() const { return maxAhead_; }
    size_t MaxRetired() const { return static_cast<size_t>(maxAhead_) / 2; }
    int RefillRoom() const { return std::min(kRefillBatch, std::max(1, maxAhead_ / 2)); }
    std::atomic<bool> full_{false};  // a worker waits for started_ to fall
    std::atomic<int> idle_{0};       // workers waiting for a job
    std::mutex lock_;
    std::condition_variable wake_;
    // Jobs not started, a heap with the one the walk enters first on top:
    // workers that finish at different times still read in the walk's order.
    // The queue does not hold them: a job that the walk passed by, or read
    // itself and is done with, goes at once with its handle and listing,
    // not when a worker comes to it (workers held back by the bound on
    // reads ahead may not come for long).
    struct Queued {
        std::shared_ptr<const Place> place;
        std::weak_ptr<AheadJob> job;
    };
    static bool Later(const Queued& a, const Queued& b) {
        return EnteredFirst(b.place.get(), a.place.get());
    }
    std::vector<Queued> queue_;
    // Read directories with subdirectories not queued for want of room.
    std::vector<std::weak_ptr<AheadJob>> waiting_;
    std::vector<std::shared_ptr<AheadJob>> retired_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// Workers for the read-ahead: QUARN_WALK_THREADS when set (0: none), and
// no more are added; else as many as this process may use of the machine's
// cores (its affinity mask and CPU quota), up to eight, and
// up to four times as many while the walk waits on the disk.
struct Workers {
    unsigned first, most;
};
Workers AheadWorkers() {
    if (const char* n = std::getenv("QUARN_WALK_THREADS"); n && *n) {
        const auto count =
            static_cast<unsigned>(std::min(64L, std::max(0L, std::strtol(n, nullptr, 10))));
        return {count, count};
    }
    const unsigned first = std::min(8u, dos::UsableCores());
    return {first, std::min(32u, 4 * first)};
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
    std::shared_ptr<AheadJob> Own_Job(Level& parent);
    static std::shared_ptr<AheadJob>* Child_At(AheadJob& up, size_t index);
    void Pop_Level();
    void Limit_Handles();
    bool Close_Handles();
    void Wait_For_Handles(int milliseconds);
    // Out of handles, a walk waits up to twice this long in all (ms).
    static constexpr int kLongestWait = 256;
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
    // Directories entered whose listings are not in the view's cache yet.
    std::vector<std::shared_ptr<AheadJob>> kept_;
    // Directories the walk is done with, for the workers to close.
    std::vector<std::shared_ptr<AheadJob>> done_;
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

// Entries of a start directory from which its details are read ahead, in
// pieces on the workers, when nothing else is.
constexpr size_t kSpreadFrom = 4096;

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
        // The read-ahead has asked the patterns of most files already.
        const int picked = search.PickedAhead();
        if (picked == 0 ||
            (picked < 0 && !File_Match(include, search.Name().c_str(), search.HostName()))) {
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
        // A directory entry whose details its read-ahead reads: from there.
        if (const std::shared_ptr<AheadJob>* job = Child_At(*level.job, search.Index());
            job && (*job)->needsDetails) {
            pool_->Take(*job);
            const AheadJob& j = **job;
            if (j.seen && (j.entry.attrib & dos::AttrDirectory) && j.descendable) {
                entry_ = j.entry;
                return true;
            }
            continue;
        }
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

// The job read ahead for entry `index` of a level's directory, if any. Jobs of
// entries passed by (no directory to enter after all) go.
std::shared_ptr<AheadJob>* SearchCall::Child_At(AheadJob& up, size_t index) {
    while (up.taken < up.children.size() && up.children[up.taken].first < index)
        up.children[up.taken++].second.reset();
    if (up.taken < up.children.size() && up.children[up.taken].first == index &&
        up.children[up.taken].second)
        return &up.children[up.taken].second;
    return nullptr;
}

// A job for the directory that the parent's search stands at, for the walk
// to read itself; null when out of handles.
std::shared_ptr<AheadJob> SearchCall::Own_Job(Level& parent) {
    auto job = std::make_shared<AheadJob>(nullptr);
    const size_t index = parent.search.Index();
    job->place = std::make_shared<const Place>(
        Place{parent.job->place, index, parent.job->place->depth + 1});
    auto handle = std::make_shared<const SharedHandle>(parent.search.Handle());
    if (handle->fd < 0) return nullptr;
    job->parent = std::move(handle);
    job->parentDev = parent.search.Device();
    job->parentHost = parent.search.HostDir();
    job->name = parent.search.HostName();
    job->cached = parent.search.CachedChild(job->name);
    return job;
}

// Reads the directory that the parent's search stands at, or takes it from
// the read-ahead. 0, NotADirectory or the error.
int SearchCall::Enter_Subdir(Level& parent, std::shared_ptr<AheadJob>& job) {
    const size_t index = parent.search.Index();
    AheadJob& up = *parent.job;
    if (std::shared_ptr<AheadJob>* ahead = Child_At(up, index)) {
        job = std::move(*ahead);
        ++up.taken;
    } else {
        if (const int rc = Open_Again(levels_.size() - 1); rc != 0) return rc;
        job = Own_Job(parent);
        for (int wait = 1; !job && (errno == EMFILE || errno == ENFILE) && wait <= kLongestWait;
             wait *= 2) {
            Wait_For_Handles(wait);
            if (Open_Again(levels_.size() - 1) != 0) break;
            job = Own_Job(parent);
        }
        if (!job) return dos::ErrTooManyFiles;
    }
    // The walk is past this entry: no read-ahead starts here again.
    up.queueFrom = std::max(up.queueFrom, index + 1);
    int rc = pool_->Take(job);
    for (int wait = 1; rc == dos::ErrTooManyFiles && wait <= kLongestWait; wait *= 2) {
        Wait_For_Handles(wait);
        if (Open_Again(levels_.size() - 1) != 0) break;
        job = Own_Job(parent);
        if (!job) {
            if (errno == EMFILE || errno == ENFILE) continue;
            return dos::ErrTooManyFiles;
        }
        rc = pool_->Take(job);
    }
    if (!job) return dos::ErrTooManyFiles;
    // An entered directory is the walk's level now, no longer read-ahead:
    // a deep tree's levels leave the read-ahead its room.
    if (job->alive) job->alive->fetch_sub(1);
    job->alive = nullptr;
    if (job->started) job->started->fetch_sub(1);
    job->started = nullptr;
    if (job->parked) job->parked->fetch_sub(job->parkedEntries);
    job->parked = nullptr;
    if (rc == 0) kept_.push_back(job);
    pool_->Entered(kept_, done_, false);
    return rc;
}

void SearchCall::Pop_Level() {
    done_.push_back(std::move(levels_.back()->job));
    levels_.pop_back();
    pool_->Retire(done_);
    path_.resize(levels_.empty() ? 0 : levels_.back()->pathLen);
}

// Keeps the handles of the start directory and of the deepest levels only,
// so that no depth runs out of handles.
void SearchCall::Limit_Handles() {
    if (levels_.size() > kOpenLevels + 1)
        levels_[levels_.size() - kOpenLevels - 1]->search.CloseHandle();
}

// Out of handles with none of the walk's own to give back: those that the
// read-ahead and the text search hold come free soon.
void SearchCall::Wait_For_Handles(int milliseconds) {
    // What the walk is done with goes first.
    const bool dropped = !done_.empty();
    done_.clear();
    pool_->DropRetired();
    if (!Close_Handles() && !dropped)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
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
    start->job->place = std::make_shared<const Place>();
    start->search.IncludeHidden(hidden_files);
    // A drive root is passed as "C:", and its search pattern "C:\*.*" means
    // the root, not the drive's current directory.
    const bool driveRoot = patternp.size() == 2 && patternp[1] == ':';
    if (const int rc =
            start->search.Open(driveRoot ? patternp + "\\" : patternp, pool_->Spreader());
        rc != 0) {
        // A start directory or drive that is not there contributes nothing;
        // one that is there and cannot be read is told.
        if (rc != dos::ErrPathNotFound) Unreadable(patternp, rc);
        return 0;
    }
    // A wide directory's details are read ahead in pieces on the workers
    // also when there is no tree to read ahead.
    if (pool_->Working() || start->search.Count() >= kSpreadFrom)
        start->search.FillAhead(
            [include](const std::string& dos, const std::string& host) {
                return File_Match(include, dos.c_str(), host) != 0;
            },
            pool_->Spreader());
    path_ = patternp;
    start->pathLen = path_.size();
    levels_.push_back(std::move(start));
    if (SingleDir != 1) pool_->Adopt(levels_.back()->job);
    matched += List_Files(*levels_.back(), include);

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
    }
    pool_->Entered(kept_, done_, true);
    done_.clear();
    levels_.clear();
    path_.clear();
    return matched;
}

int SearchCall::Find_File(const char* drives, const char* pattern) {
    file_count = 0;
    for (const char* d = drives; *d; ++d) {
        // The temporary files' own drive is never searched.
        if (dos::DriveExists(*d) && !dos::DriveOffered(*d)) continue;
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
// again unless the Windows directory and the time zone are the ones the last
// call saw and its reading of win.ini still holds, so it stays in step with
// the program's; directory listings stay cached, since the view checks them
// against the host anyway.
struct ViewSeen {
    std::string windir, tz;
    bool exists = false;
    platform::Reading winIni;
};
bool view_loaded = false;
constexpr size_t kKeptListings = 2u << 20;
ViewSeen view_seen;

void Fresh_View() {
    ViewSeen now;
    now.windir = platform::WindowsDirectoryHost();
    const char* tz = std::getenv("TZ");
    now.tz = tz ? tz : std::string(1, '\0');
    const std::string winIni = now.windir + "/win.ini";
    struct stat st;
    now.exists = stat(winIni.c_str(), &st) == 0;
    if (view_loaded && now.windir == view_seen.windir && now.tz == view_seen.tz &&
        now.exists == view_seen.exists && (!now.exists || view_seen.winIni.Trusted(st)))
        return;
    // The walk's listings kept for the next search: enough for a tree of some
    // 200,000 files, so that a search of a million files stays small.
    if (!view_loaded) dos::SetListingBudget(kKeptListings);
    // Begun before the table reads the file.
    if (now.exists) now.winIni = platform::Reading::Begin(st, -1, winIni.c_str());
    dos::ReloadDrives();
    view_seen = std::move(now);
    view_loaded = true;
}

int16_t SearchCall::Run(const char* tempfile, int32_t* filecount, const char* drives,
                        const std::string* directory) {
    cancel_requested.store(false);
    records_written.store(0);
    last_unread.clear();
    hidden_files = hidden_next;
    hidden_next = false;
    if (!tempfile) return 0;
    Fresh_View();
    ListWriter writer;
    if (writer.Open(tempfile) != 0) return 0;
    outtmp = &writer;
    const char* include = file_name_pattern;
    // Windows' own attributes cost a round trip each on NTFS: not for files
    // the date filter drops anyway. Set before the read-ahead's threads
    // start and put back after they end.
    struct DateFilter {
        explicit DateFilter(int32_t since) {
            if (since > 0)
                dos::WalkSearch::SetDroppedByDate([since](const dos::DosDateTime& s) {
                    return quarn::DayNumber(s.Year(), s.Month(), s.Day()) < since;
                });
        }
        ~DateFilter() { dos::WalkSearch::SetDroppedByDate(nullptr); }
    } dateFilter(earlynum);
    // One directory's walk reads nothing ahead; its workers only share the
    // work on a wide directory.
    const Workers workers = AheadWorkers();
    AheadPool pool(
        workers.first, workers.most,
        [include](const std::string& dos, const std::string& host) {
            return File_Match(include, dos.c_str(), host) != 0;
        },
        hidden_files, SingleDir == 1);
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

int32_t QUARNWRITTEN(void) {
    return static_cast<int32_t>(std::min<int64_t>(records_written.load(), INT32_MAX));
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
