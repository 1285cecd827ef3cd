// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/search/searchahead.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <system_error>
#ifdef __SSE2__
#include <emmintrin.h>
#else
#define _mm_pause() ((void)0)
#endif

#include <sys/resource.h>

#include "platform/cores.h"
#include "platform/dosview.h"

namespace search {

namespace {

int workerSetting = -1;

// How many offered files may wait per worker: enough that no worker idles
// while the run takes verdicts (a new directory's first file waits for its
// listing), few enough that a run which stops early (the File Array full)
// has searched little in vain.
constexpr size_t kOfferedPerWorker = 128;
// Records read ahead at most, whatever reaches the text test.
constexpr size_t kRecordsAhead = 1024;
// Directories kept open on the way to the current one.
constexpr size_t kChainDepth = 32;
// Jobs a follower keeps cut at most for the run: until the walk has ended
// the run takes none, and the files searched beside the walk are those.
constexpr size_t kFollowedAtMost = 12288;
// The share of the handles this process may have that queued files may
// keep open (each holds its directory's).
constexpr size_t kHandleShare = 8;
constexpr size_t kRechecksAtOnce = 32;
// Files of one directory a worker takes at once.
constexpr size_t kFilesAtOnce = 64;
constexpr size_t kRecordBytes = 128;
// Files waiting per busy worker before another worker is started: a small
// tree is searched by one or two, and a process that starts and ends many
// threads pays for each of them in every other one's memory map.
constexpr size_t kWaitingPerWorker = 16;
constexpr size_t kFollowChunk = 16 * 1024;

}  // namespace

void SetTextSearchWorkers(int workers) {
    workerSetting = workers;
}

int TextSearchWorkers() {
    if (workerSetting >= 0) return workerSetting;
    // Opening and reading small files scales to a handful of cores; more
    // threads mostly wait on each other in the kernel. The cores are those
    // this process may use (affinity, CPU quota), not the machine's.
    const unsigned cores = dos::UsableCores();
    return static_cast<int>(std::clamp(cores, 1u, 9u)) - 1;
}

namespace {

// Handles the queued and held directories may take: a share of what this
// process may open, so that the walk and the files being read keep theirs.
size_t HandleBudget() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4096;
    return std::max<size_t>(8, static_cast<size_t>(limit.rlim_cur) / kHandleShare);
}

}  // namespace

struct SearchAhead::Job {
    uint64_t record = 0;  // its record's place in the List File, from 1
    std::shared_ptr<dos::Folder> folder;
    std::string name;
    FileVerdict verdict;
    // Searched while the walk still ran: looked at again when taken, and
    // searched again when the file has changed since.
    dos::Folder::Stamp stamp;
    enum State : uint8_t { Queued, Running, Done, Dropped };
    // Whoever moves it on from Queued does the job; Done is set under mutex_.
    std::atomic<State> state{Queued};
    bool Claim(State to) {
        State expected = Queued;
        return state.compare_exchange_strong(expected, to);
    }
    // For an early one: 0 not looked at again, 1 being looked at, 2 done.
    std::atomic<uint8_t> check{0};
    bool early = false;
    bool changed = false;  // found changed by that look: searched again by the run
};

SearchAhead::SearchAhead(const std::string& text, bool caseSensitive, int workers)
    : text_(text),
      needle_(SearchNeedle(text, caseSensitive)),
      caseSensitive_(caseSensitive),
      handleBudget_(HandleBudget()) {
    // One now, the others as work waits for them.
    wanted_ = static_cast<size_t>(std::max(0, workers));
    if (wanted_ > 0) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            wanted_ = 0;  // none: the run searches each file itself
        }
    }
}

void SearchAhead::StartAnother(std::unique_lock<std::mutex>& lock) {
    if (stop_ || starting_ || threads_.size() >= wanted_ || idle_ > 0 ||
        queue_.size() <= kWaitingPerWorker * threads_.size())
        return;
    // Made outside the lock: the workers go on meanwhile.
    starting_ = true;
    lock.unlock();
    std::thread started;
    bool failed = false;
    try {
        started = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        failed = true;
    }
    lock.lock();
    starting_ = false;
    // The threads started so far do the work.
    if (failed) wanted_ = threads_.size();
    if (started.joinable()) threads_.push_back(std::move(started));
}

SearchAhead::~SearchAhead() {
    StopFollowing();
    if (follower_.joinable()) follower_.join();
    followed_.Close();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        for (const auto& job : queue_) job->Claim(Job::Dropped);
        queue_.clear();
        rechecks_.clear();
        queued_.store(0, std::memory_order_relaxed);
        listings_.clear();
    }
    work_.notify_all();
    // No thread is started once stop_ is set; one being started is waited for.
    std::vector<std::thread> threads;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (starting_) {
            lock.unlock();
            std::this_thread::yield();
            lock.lock();
        }
        threads.swap(threads_);
    }
    for (std::thread& t : threads) t.join();
}

std::shared_ptr<dos::Folder> SearchAhead::FolderOf(Chain& chain, const std::string& dir,
                                                   bool fromRoots, bool listAhead) {
    // The list goes depth first: a new directory mostly lies below one of
    // the directories on the way to the last, and is resolved from there.
    const auto below = [&](const std::string& up) {
        // "C:" alone is the drive's current directory, no prefix of "C:\\...".
        return up.size() > 2 && dir.size() > up.size() && dir.compare(0, up.size(), up) == 0 &&
               (up.back() == '\\' || dir[up.size()] == '\\');
    };
    while (!chain.empty() && chain.back()->DosPath() != dir && !below(chain.back()->DosPath()))
        chain.pop_back();
    if (!chain.empty() && chain.back()->DosPath() == dir) return chain.back();
    if (chain.empty()) {
        if (fromRoots) {
            // The follower resolves nothing through the DOS view: it starts
            // from a drive root opened before it ran.
            const auto root = std::find_if(roots_.begin(), roots_.end(), [&](const auto& r) {
                const auto upper = [](char c) {
                    return std::toupper(static_cast<unsigned char>(c));
                };
                return dir.size() >= 3 && upper(dir[0]) == upper(r->DosPath()[0]) &&
                       dir[1] == ':' && dir[2] == '\\';
            });
            // Only plain paths: an empty component or a "/" is left to the
            // DOS view's own rules when the run takes the file.
            if (root == roots_.end() || dir.find('/') != std::string::npos ||
                dir.find("\\\\") != std::string::npos)
                return nullptr;
            chain.push_back(*root);
            if (dir.size() == 3) return chain.back();
        } else {
            chain.push_back(dos::Folder::Open(dir));
            if (listAhead && wanted_ > 0) unlisted_.push_back(chain.back());
            return chain.back();
        }
    }
    size_t from = chain.back()->DosPath().size();
    while (from < dir.size()) {
        if (dir[from] == '\\') ++from;
        size_t to = dir.find('\\', from);
        if (to == std::string::npos) to = dir.size();
        chain.push_back(dos::Folder::Below(chain.back(), dir.substr(from, to - from)));
        if (listAhead && wanted_ > 0) unlisted_.push_back(chain.back());
        // Each folder on the chain holds a handle: a very deep tree keeps only the deepest.
        if (chain.size() > kChainDepth) chain.erase(chain.begin());
        from = to;
    }
    return chain.back();
}

void SearchAhead::Offer(const std::string& path, uint64_t record) {
    // Without a follower: the run reads ahead and offers the files itself.
    std::shared_ptr<Job> job = MakeJob(chain_, path, record, !roots_.empty(), true);
    if (!job) return;  // searched when the run takes it
    offered_.push_back(job);
    if (wanted_ > 0) unposted_.push_back(std::move(job));
}

std::shared_ptr<SearchAhead::Job> SearchAhead::MakeJob(Chain& chain, const std::string& path,
                                                       uint64_t record, bool fromRoots,
                                                       bool listAhead) {
    auto job = std::make_shared<Job>();
    job->record = record;
    std::string dir;
    dos::SplitPath(SearchName(path), dir, job->name);
    job->folder = FolderOf(chain, dir, fromRoots, listAhead);
    if (!job->folder) return nullptr;
    return job;
}

void SearchAhead::Post() {
    PostJobs(unposted_, unlisted_);
}

void SearchAhead::PostJobs(std::vector<std::shared_ptr<Job>>& jobs, Chain& folders) {
    if (jobs.empty() && folders.empty()) return;
    const size_t items = jobs.size() + folders.size();
    size_t wake = 0;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (auto& folder : folders) listings_.push_back(std::move(folder));
        for (auto& job : jobs) queue_.push_back(std::move(job));
        queued_.store(queue_.size(), std::memory_order_relaxed);
        // Only idle workers are woken, one per item: a busy one comes back
        // for more by itself, and waking all of them for each batch cost
        // more than the search of a small file.
        wake = std::min(items, idle_);
        StartAnother(lock);
    }
    folders.clear();
    jobs.clear();
    for (size_t i = 0; i < wake; ++i) work_.notify_one();
}

FileVerdict SearchAhead::SearchNow(const std::string& path) {
    // Out of handles: the run lets go of the directories it keeps open and
    // waits for the workers' to come free.
    chain_.clear();
    FileVerdict v;
    v.at = FileSearch(path, text_, 1, caseSensitive_, &v.error);
    return v;
}

void SearchAhead::Recheck(Job& job, dos::Folder::Looker* looker) {
    // Searched while the walk still ran: what the run would have found had
    // it searched the file only now, once the walk has ended.
    // A file that could not be searched is tried again as well.
    job.changed = job.verdict.at == -1 || !(looker ? looker->Unchanged(job.stamp)
                                                   : dos::Folder::Unchanged(job.stamp));
    // Freed here, not by the run much later.
    std::string().swap(job.stamp.name);
    job.stamp.dir.reset();
    job.check.store(2);
}

FileVerdict SearchAhead::Checked(Job& job, const std::string& path) {
    if (job.early) {
        uint8_t unchecked = 0;
        if (job.check.compare_exchange_strong(unchecked, 1)) {
            Recheck(job);
        } else {
            // A worker has it: a look at one file is soon done.
            for (int spin = 0; spin < 4000 && job.check.load() != 2; ++spin) _mm_pause();
            if (job.check.load() != 2) {
                std::unique_lock<std::mutex> lock(mutex_);
                waitingFor_ = &job;
                done_.wait(lock, [&] { return job.check.load() == 2; });
                waitingFor_ = nullptr;
            }
        }
    }
    if (job.changed || (job.verdict.at == -1 && job.verdict.error == dos::ErrTooManyFiles))
        return SearchNow(path);
    return job.verdict;
}

void SearchAhead::PullFollowed(uint64_t record) {
    if (!offered_.empty() && offered_.back()->record >= record) return;
    std::unique_lock<std::mutex> lock(followMutex_);
    // What the run is done with goes back to the follower, which frees it;
    // once the follower has ended, the run frees it here, outside the lock.
    std::vector<std::shared_ptr<Job>> done;
    if (followDone_) {
        done.swap(spent_);
        for (auto& job : used_) done.push_back(std::move(job));
    } else if (spent_.empty()) {
        std::swap(spent_, used_);
    } else {
        for (auto& job : used_) spent_.push_back(std::move(job));
    }
    used_.clear();
    struct Unlocked {
        std::unique_lock<std::mutex>& lock;
        std::vector<std::shared_ptr<Job>>& done;
        ~Unlocked() {
            if (lock.owns_lock()) lock.unlock();
            done.clear();
        }
    } unlocked{lock, done};
    while (true) {
        if (!cut_.empty()) {
            // All that is there at once: one lock for many records.
            for (auto& job : cut_) offered_.push_back(std::move(job));
            cut_.clear();
            if (followerWaiting_) itemsTaken_.notify_one();
            if (offered_.back()->record >= record) return;
        }
        // The follower cuts far faster than the run takes verdicts: it is
        // waited for only when the run has caught up with it.
        if (followRecords_ >= record || followDone_) return;
        runWaiting_ = true;
        itemsReady_.wait(lock);
        runWaiting_ = false;
    }
}

FileVerdict SearchAhead::Take(const std::string& path) {
    const uint64_t record = record_;
    if (follower_.joinable()) PullFollowed(record);
    // Files of records before this one were passed by: nobody waits for them.
    // One no worker has started lets go of its directory now: jobs wait
    // long to be freed, and many passed by (an adding run) would hold a
    // handle each.
    bool dropped = false;
    while (!offered_.empty() && offered_.front()->record < record) {
        if (offered_.front()->Claim(Job::Dropped)) {
            if (!dropped) mutex_.lock();  // workers compare queued jobs' folders under it
            dropped = true;
            offered_.front()->folder.reset();
        }
        if (follower_.joinable()) used_.push_back(std::move(offered_.front()));
        offered_.pop_front();
    }
    if (dropped) mutex_.unlock();
    if (offered_.empty() || offered_.front()->record != record) return SearchNow(path);
    std::shared_ptr<Job> job = std::move(offered_.front());
    offered_.pop_front();
    // The follower's jobs are freed on its thread, the run's own here.
    struct GiveBack {
        SearchAhead& ahead;
        std::shared_ptr<Job>& job;
        ~GiveBack() {
            if (ahead.follower_.joinable()) ahead.used_.push_back(std::move(job));
        }
    } giveBack{*this, job};
    Post();
    // Mostly done by now: then no lock is taken, the workers keep theirs.
    if (job->state.load() == Job::Done) return Checked(*job, path);
    if (job->Claim(Job::Running)) {
        // No worker has come to it yet: the run does it rather than wait.
        Run(*job);
        return Checked(*job, path);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    while (job->state.load() != Job::Done) {
        // A worker has it: rather than wait, the run searches a later file.
        const std::shared_ptr<Job> other = NextQueued();
        if (!other) {
            waitingFor_ = job.get();
            done_.wait(lock, [&] { return job->state.load() == Job::Done; });
            waitingFor_ = nullptr;
            break;
        }
        lock.unlock();
        Run(*other);
        lock.lock();
        other->state.store(Job::Done);
    }
    lock.unlock();
    return Checked(*job, path);
}

std::shared_ptr<SearchAhead::Job> SearchAhead::NextQueued() {
    while (!queue_.empty()) {
        std::shared_ptr<Job> job = std::move(queue_.front());
        queue_.pop_front();
        queued_.store(queue_.size(), std::memory_order_relaxed);
        CaughtUp();
        if (job->Claim(Job::Running)) return job;
    }
    return nullptr;
}

void SearchAhead::CaughtUp() {
    // The follower goes on once half the window is free, not for each file.
    if (waitingToFollow_ && queue_.size() <= Window() / 2) {
        waitingToFollow_ = false;
        caughtUp_.notify_one();
    }
}

void SearchAhead::Run(Job& job) {
    // Beside the walk the file may still change before the run would come
    // to it: what the search saw of it is kept.
    if (!walkEnded_.load(std::memory_order_acquire)) job.early = true;
    job.verdict = SearchInFolder(*job.folder, job.name, needle_, caseSensitive_,
                                 job.early ? &job.stamp : nullptr);
    // A verdict may wait long for the run; its directory's handle need not.
    job.folder.reset();
}

void SearchAhead::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        if (!stop_ && queue_.empty() && listings_.empty() && rechecks_.empty()) {
            ++idle_;
            work_.wait(lock, [&] {
                return stop_ || !queue_.empty() || !listings_.empty() || !rechecks_.empty();
            });
            --idle_;
        }
        if (stop_) return;
        // The files searched beside the walk come first in the list: the
        // run takes those verdicts next.
        if (!rechecks_.empty()) {
            // A few at a time: each is one look at a file.
            std::vector<std::shared_ptr<Job>> batch;
            while (!rechecks_.empty() && batch.size() < kRechecksAtOnce) {
                batch.push_back(std::move(rechecks_.front()));
                rechecks_.pop_front();
            }
            lock.unlock();
            bool waited = false;
            dos::Folder::Looker looker;
            for (const std::shared_ptr<Job>& job : batch) {
                uint8_t unchecked = 0;
                if (job->state.load() != Job::Done || !job->early ||
                    !job->check.compare_exchange_strong(unchecked, 1))
                    continue;
                Recheck(*job, &looker);
                waited = waited || waitingFor_.load() == job.get();
            }
            lock.lock();
            if (waited) done_.notify_one();
            continue;
        }
        if (!listings_.empty()) {
            const std::shared_ptr<dos::Folder> folder = std::move(listings_.front());
            listings_.pop_front();
            lock.unlock();
            folder->Prepare();
            lock.lock();
            continue;
        }
        // Files of one directory go together: the first one's open reads
        // the directory's listing, which the others of the batch then find
        // made, instead of each worker waiting for it in turn.
        std::vector<std::shared_ptr<Job>> batch;
        while (!queue_.empty() && batch.size() < kFilesAtOnce &&
               (batch.empty() || queue_.front()->folder == batch.front()->folder)) {
            batch.push_back(std::move(queue_.front()));
            queue_.pop_front();
        }
        queued_.store(queue_.size(), std::memory_order_relaxed);
        CaughtUp();
        lock.unlock();
        bool waited = false;
        for (const std::shared_ptr<Job>& job : batch) {
            // Claimed only now: the run may take a file a worker has not come to.
            if (!job->Claim(Job::Running)) continue;
            Run(*job);
            job->state.store(Job::Done);
            waited = waited || waitingFor_.load() == job.get();
        }
        lock.lock();
        if (waited) done_.notify_one();
    }
}

bool SearchAhead::Follow(const std::string& listFile, const std::string& driveLetters,
                         std::function<bool(const ListEntry&)> reaches) {
    if (wanted_ == 0 || follower_.joinable()) return false;
    if (followed_.Open(listFile, dos::File::ForRead) != 0) return false;
    roots_.clear();
    for (const char letter : driveLetters) {
        int error = 0;
        auto root = dos::Folder::Open(std::string(1, letter) + ":\\", &error);
        if (error == 0) roots_.push_back(std::move(root));
    }
    followChain_.clear();
    followReaches_ = std::move(reaches);
    followStop_ = false;
    followDone_ = false;
    followRecords_ = 0;
    cut_.clear();
    spent_.clear();
    used_.clear();
    offered_.clear();
    walkEnded_.store(false, std::memory_order_release);
    try {
        follower_ = std::thread([this] { Tail(); });
    } catch (const std::system_error&) {
        followed_.Close();
        roots_.clear();
        walkEnded_.store(true, std::memory_order_release);
        return false;
    }
    return true;
}

void SearchAhead::WalkEnded() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // From here on a search sees what the run would see.
        walkEnded_.store(true, std::memory_order_release);
    }
    caughtUp_.notify_all();
    if (!follower_.joinable()) return;
    // The files searched so far are looked at again, in order, by the
    // workers; the run does those it comes to first.
    std::vector<std::shared_ptr<Job>> early;
    {
        std::lock_guard<std::mutex> lock(followMutex_);
        early.assign(cut_.begin(), cut_.end());
    }
    if (early.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rechecks_.insert(rechecks_.end(), early.begin(), early.end());
    }
    work_.notify_all();
}

void SearchAhead::StopFollowing() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        followStop_ = true;
    }
    caughtUp_.notify_all();
    {
        std::lock_guard<std::mutex> lock(followMutex_);
    }
    itemsTaken_.notify_all();
}

bool SearchAhead::OfferRecords(const std::string& bytes, size_t& at, ListEntry& entry) {
    // A record is whole once the block after it has begun without a TAB:
    // continuation blocks follow their record.
    std::vector<std::shared_ptr<Job>> jobs;
    Chain noListings;
    uint64_t records = 0;
    {
        std::lock_guard<std::mutex> lock(followMutex_);
        records = followRecords_;
    }
    bool good = true;
    std::string record;
    while (true) {
        size_t end = at + kRecordBytes;
        while (end < bytes.size() && bytes[end] == '\t') end += kRecordBytes;
        if (end >= bytes.size()) break;
        record.assign(bytes, at, kRecordBytes);
        for (size_t b = at + kRecordBytes; b < end; b += kRecordBytes)
            record.append(bytes, b + 1, kRecordBytes - 1);
        if (record[0] == '\t' || CutRecord(record, entry) != RecordStatus::Ok) {
            // Left to the run's own reading, which reports it.
            good = false;
            break;
        }
        ++records;
        // Beside the walk, each directory is read when its first file is
        // opened: listings read ahead there slow the walk more than they gain.
        if (followReaches_(entry)) {
            if (auto job = MakeJob(followChain_, entry.fullPath, records, true, false))
                jobs.push_back(std::move(job));
        }
        at = end;
    }
    std::vector<std::shared_ptr<Job>> forRun = jobs;
    PostJobs(jobs, noListings);
    std::unique_lock<std::mutex> lock(followMutex_);
    // Jobs wait in memory until the run takes them (not before the walk has
    // ended): the follower goes no further ahead than that.
    if (!forRun.empty()) {
        followerWaiting_ = true;
        itemsTaken_.wait(lock, [&] { return followStop_ || cut_.size() < kFollowedAtMost; });
        followerWaiting_ = false;
    }
    if (followStop_) return false;
    for (auto& job : forRun) cut_.push_back(std::move(job));
    followRecords_ = records;
    if (runWaiting_) itemsReady_.notify_one();
    std::vector<std::shared_ptr<Job>> spent;
    std::swap(spent, spent_);
    lock.unlock();
    return good;  // `spent` freed here, outside the lock
}

void SearchAhead::Tail() {
    std::string bytes;
    ListEntry entry;  // reused: its strings keep their room
    size_t at = 0;
    // Small reads: the workers get each part of a large block written by
    // the walk as soon as it is cut, not after the whole block.
    std::vector<char> chunk(kFollowChunk);
    const size_t window = Window();
    // The walk writes in large blocks and nothing tells when the next comes:
    // a walk that goes on writing is looked at often, one that has written
    // nothing for a while (a slow disk, a network drive) less and less often.
    using Clock = std::chrono::steady_clock;
    constexpr auto kShortPause = std::chrono::microseconds(250);
    constexpr auto kLongestPause = std::chrono::milliseconds(20);
    constexpr auto kQuiet = std::chrono::milliseconds(20);
    auto pause = std::chrono::duration_cast<std::chrono::microseconds>(kShortPause);
    Clock::time_point lastData = Clock::now();
    while (!followStop_) {
        size_t got = 0;
        if (followed_.Read(chunk.data(), chunk.size(), got) != 0) break;
        if (got == 0) {
            // The walk has ended: the last record, never known whole here
            // (no block follows it), is the run's.
            if (walkEnded_.load(std::memory_order_acquire)) break;
            std::unique_lock<std::mutex> lock(mutex_);
            caughtUp_.wait_for(lock, pause, [&] {
                return followStop_.load() || walkEnded_.load(std::memory_order_acquire);
            });
            if (Clock::now() - lastData > kQuiet)
                pause = std::min<std::chrono::microseconds>(2 * pause, kLongestPause);
            continue;
        }
        pause = kShortPause;
        lastData = Clock::now();
        bytes.append(chunk.data(), got);
        if (!OfferRecords(bytes, at, entry)) break;
        bytes.erase(0, at);
        at = 0;
        // No further ahead than the workers: queued files hold their directories open.
        std::unique_lock<std::mutex> lock(mutex_);
        waitingToFollow_ = true;
        caughtUp_.wait(lock, [&] { return followStop_ || queue_.size() <= window / 2; });
        waitingToFollow_ = false;
    }
    std::lock_guard<std::mutex> lock(followMutex_);
    followDone_ = true;
    itemsReady_.notify_all();
}

AheadReader::AheadReader(ListFileReader& reader, SearchAhead* search,
                         std::function<bool(const ListEntry&)> reachesTextTest)
    : reader_(reader), search_(search), reaches_(std::move(reachesTextTest)) {}

size_t SearchAhead::Window() const {
    // Queued files hold their directories open.
    return std::max<size_t>(
        1, std::min(kOfferedPerWorker * std::max<size_t>(1, wanted_.load()), handleBudget_));
}

RecordStatus AheadReader::Next(ListEntry& entry) {
    if (!search_) return reader_.Next(entry);
    // A follower offers the files: the records are only counted here.
    if (search_->Following()) {
        const RecordStatus status = reader_.Next(entry);
        search_->AtRecord(++records_);
        return status;
    }
    const size_t window = search_->Window();
    const size_t batch = std::max<size_t>(1, std::min(kOfferedPerWorker, window / 2));
    // Topped up in batches of a worker's share, so the workers never run dry
    // while the run is busy with verdicts that were ready.
    if (search_->Unstarted() + batch <= window) {
        // Offered files hold their directories open until taken: no more
        // of them than the window either.
        while (!ended_ && search_->Unstarted() < window && search_->Waiting() < 2 * window &&
               read_.size() < kRecordsAhead) {
            Read r{RecordStatus::Ok, {}, ++records_};
            r.status = reader_.Next(r.entry);
            if (r.status != RecordStatus::Ok) {
                ended_ = true;
                final_ = r.status;
            } else if (reaches_(r.entry)) {
                search_->Offer(r.entry.fullPath, r.record);
            }
            read_.push_back(std::move(r));
        }
        search_->Post();
    }
    if (read_.empty()) {
        if (ended_) return final_;
        const RecordStatus status = reader_.Next(entry);
        search_->AtRecord(++records_);
        return status;
    }
    Read& r = read_.front();
    const RecordStatus status = r.status;
    entry = std::move(r.entry);
    search_->AtRecord(r.record);
    read_.pop_front();
    return status;
}

}  // namespace search
