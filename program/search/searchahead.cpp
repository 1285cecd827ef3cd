// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/search/searchahead.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <system_error>

#include "platform/dosview.h"

namespace search {

namespace {

int workerSetting = -1;

// How many offered files may wait per worker: enough that no worker idles
// while the run takes verdicts (a new directory's first file waits for its
// listing), few enough that a run which stops early (the File Array full)
// has searched little in vain.
constexpr size_t kOfferedPerWorker = 32;
// Records read ahead at most, whatever reaches the text test.
constexpr size_t kRecordsAhead = 1024;
// Directories kept open on the way to the current one.
constexpr size_t kChainDepth = 32;
// Files a follower offers at most before the run takes the first verdict:
// the verdicts wait in memory, a few hundred bytes each.
constexpr size_t kFollowedAtMost = 16384;
constexpr size_t kRecordBytes = 128;
constexpr size_t kFollowChunk = 16 * 1024;

}  // namespace

void SetTextSearchWorkers(int workers) {
    workerSetting = workers;
}

int TextSearchWorkers() {
    if (workerSetting >= 0) return workerSetting;
    // Opening and reading small files scales to a handful of cores; more
    // threads mostly wait on each other in the kernel.
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 9u)) - 1;
}

struct SearchAhead::Job {
    std::string path;
    std::shared_ptr<dos::Folder> folder;
    std::string name;
    enum State { Queued, Running, Done, Dropped };
    // Whoever moves it on from Queued does the job; Done is set under mutex_.
    std::atomic<State> state{Queued};
    bool Claim(State to) {
        State expected = Queued;
        return state.compare_exchange_strong(expected, to);
    }
    FileVerdict verdict;
};

SearchAhead::SearchAhead(const std::string& text, bool caseSensitive, int workers)
    : text_(text), needle_(SearchNeedle(text, caseSensitive)), caseSensitive_(caseSensitive) {
    for (int i = 0; i < workers; ++i) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;  // the threads started so far do the work
        }
    }
}

SearchAhead::~SearchAhead() {
    Unfollow();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        for (const auto& job : queue_) job->Claim(Job::Dropped);
        queue_.clear();
        queued_.store(0, std::memory_order_relaxed);
        listings_.clear();
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

std::shared_ptr<dos::Folder> SearchAhead::FolderOf(const std::string& dir, bool fromRoots,
                                                   bool listAhead) {
    // The list goes depth first: a new directory mostly lies below one of
    // the directories on the way to the last, and is resolved from there.
    const auto below = [&](const std::string& up) {
        // "C:" alone is the drive's current directory, no prefix of "C:\\...".
        return up.size() > 2 && dir.size() > up.size() && dir.compare(0, up.size(), up) == 0 &&
               (up.back() == '\\' || dir[up.size()] == '\\');
    };
    while (!chain_.empty() && chain_.back()->DosPath() != dir && !below(chain_.back()->DosPath()))
        chain_.pop_back();
    if (!chain_.empty() && chain_.back()->DosPath() == dir) return chain_.back();
    if (chain_.empty()) {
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
            chain_.push_back(*root);
            if (dir.size() == 3) return chain_.back();
        } else {
            chain_.push_back(dos::Folder::Open(dir));
            if (listAhead && !threads_.empty()) unlisted_.push_back(chain_.back());
            return chain_.back();
        }
    }
    size_t from = chain_.back()->DosPath().size();
    while (from < dir.size()) {
        if (dir[from] == '\\') ++from;
        size_t to = dir.find('\\', from);
        if (to == std::string::npos) to = dir.size();
        chain_.push_back(dos::Folder::Below(chain_.back(), dir.substr(from, to - from)));
        if (listAhead && !threads_.empty()) unlisted_.push_back(chain_.back());
        // Each folder on the chain holds a handle: a very deep tree keeps only the deepest.
        if (chain_.size() > kChainDepth) chain_.erase(chain_.begin());
        from = to;
    }
    return chain_.back();
}

void SearchAhead::Offer(const std::string& path) {
    // After a follower, from where it got to: nothing is resolved on this thread.
    OfferFile(path, !roots_.empty(), true);
}

void SearchAhead::OfferFile(const std::string& path, bool fromRoots, bool listAhead) {
    auto job = std::make_shared<Job>();
    job->path = path;
    std::string dir;
    dos::SplitPath(SearchName(path), dir, job->name);
    job->folder = FolderOf(dir, fromRoots, listAhead);
    if (!job->folder) return;  // searched when the run takes it
    offered_.push_back(job);
    if (!threads_.empty()) unposted_.push_back(std::move(job));
}

void SearchAhead::Post() {
    if (unposted_.empty() && unlisted_.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& folder : unlisted_) listings_.push_back(std::move(folder));
        for (auto& job : unposted_) queue_.push_back(std::move(job));
        queued_.store(queue_.size(), std::memory_order_relaxed);
    }
    unlisted_.clear();
    unposted_.clear();
    // One wake-up for a batch: waking a worker for each file costs more than
    // searching a small one.
    work_.notify_all();
}

FileVerdict SearchAhead::Take(const std::string& path) {
    const auto it = std::find_if(offered_.begin(), offered_.end(),
                                 [&](const std::shared_ptr<Job>& j) { return j->path == path; });
    if (it == offered_.end()) {
        FileVerdict v;
        v.at = FileSearch(path, text_, 1, caseSensitive_, &v.error);
        return v;
    }
    const std::shared_ptr<Job> job = *it;
    Post();
    // Files offered before this one were passed by: nobody waits for them.
    for (auto j = offered_.begin(); j != it; ++j) (*j)->Claim(Job::Dropped);
    offered_.erase(offered_.begin(), it + 1);
    // Mostly done by now: then no lock is taken, the workers keep theirs.
    if (job->state.load() == Job::Done) return job->verdict;
    if (job->Claim(Job::Running)) {
        // No worker has come to it yet: the run does it rather than wait.
        Run(*job);
        return job->verdict;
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
    return job->verdict;
}

std::shared_ptr<SearchAhead::Job> SearchAhead::NextQueued() {
    while (!queue_.empty()) {
        std::shared_ptr<Job> job = std::move(queue_.front());
        queue_.pop_front();
        queued_.store(queue_.size(), std::memory_order_relaxed);
        if (following_ && queue_.size() < kOfferedPerWorker * threads_.size()) {
            following_ = false;
            caughtUp_.notify_one();
        }
        if (job->Claim(Job::Running)) return job;
    }
    return nullptr;
}

void SearchAhead::Run(Job& job) {
    job.verdict = SearchInFolder(*job.folder, job.name, needle_, caseSensitive_);
    // A verdict may wait long for the run; its directory's handle need not.
    job.folder.reset();
}

void SearchAhead::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        work_.wait(lock, [&] { return stop_ || !queue_.empty() || !listings_.empty(); });
        if (stop_) return;
        if (!listings_.empty()) {
            const std::shared_ptr<dos::Folder> folder = std::move(listings_.front());
            listings_.pop_front();
            lock.unlock();
            folder->Prepare();
            lock.lock();
            continue;
        }
        const std::shared_ptr<Job> job = NextQueued();
        if (!job) continue;
        lock.unlock();
        Run(*job);
        lock.lock();
        job->state.store(Job::Done);
        if (waitingFor_ == job.get()) done_.notify_one();
    }
}

bool SearchAhead::Follow(const std::string& listFile, const std::string& driveLetters,
                         std::function<bool(const ListEntry&)> reaches) {
    if (threads_.empty() || follower_.joinable()) return false;
    if (followed_.Open(listFile, dos::File::ForRead) != 0) return false;
    roots_.clear();
    for (const char letter : driveLetters) {
        int error = 0;
        auto root = dos::Folder::Open(std::string(1, letter) + ":\\", &error);
        if (error == 0) roots_.push_back(std::move(root));
    }
    chain_.clear();
    followReaches_ = std::move(reaches);
    followStop_ = false;
    followedRecords_ = {};
    try {
        follower_ = std::thread([this] { Tail(); });
    } catch (const std::system_error&) {
        followed_.Close();
        roots_.clear();
        return false;
    }
    return true;
}

SearchAhead::Followed SearchAhead::Unfollow() {
    if (!follower_.joinable()) return {};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        followStop_ = true;
    }
    caughtUp_.notify_all();
    follower_.join();
    follower_ = std::thread();
    followed_.Close();
    // The run goes on with the follower's directory chain and roots.
    return std::move(followedRecords_);
}

bool SearchAhead::OfferRecords(const std::string& bytes, size_t& at) {
    // A record is whole once the block after it has begun without a TAB:
    // continuation blocks follow their record.
    while (true) {
        size_t end = at + kRecordBytes;
        while (end < bytes.size() && bytes[end] == '\t') end += kRecordBytes;
        if (end >= bytes.size()) return true;
        std::string record = bytes.substr(at, kRecordBytes);
        for (size_t b = at + kRecordBytes; b < end; b += kRecordBytes)
            record.append(bytes, b + 1, kRecordBytes - 1);
        ListEntry e;
        if (record[0] == '\t' || CutRecord(record, e) != RecordStatus::Ok) return false;
        // Beside the walk, each directory is read when its first file is
        // opened: listings read ahead there slow the walk more than they gain.
        if (followReaches_(e)) OfferFile(e.fullPath, true, false);
        // Kept, the run need not read and cut these again; a long list only
        // has its first ones kept.
        Followed& f = followedRecords_;
        if (f.more == 0 && f.entries.size() < kFollowedAtMost) {
            f.entries.push_back(std::move(e));
            f.bytes += end - at;
        } else {
            ++f.more;
        }
        at = end;
        if (offered_.size() >= kFollowedAtMost) return false;
    }
}

void SearchAhead::Tail() {
    std::string bytes;
    size_t at = 0;
    // Small reads: the workers get each part of a large block written by
    // the walk as soon as it is cut, not after the whole block.
    std::vector<char> chunk(kFollowChunk);
    const size_t window = kOfferedPerWorker * threads_.size();
    while (!followStop_) {
        size_t got = 0;
        if (followed_.Read(chunk.data(), chunk.size(), got) != 0) return;
        if (got == 0) {
            // The walk writes in large blocks; nothing tells when the next comes.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            continue;
        }
        bytes.append(chunk.data(), got);
        const bool more = OfferRecords(bytes, at);
        Post();
        if (!more) return;
        bytes.erase(0, at);
        at = 0;
        // No further ahead than the workers: queued files hold their directories open.
        std::unique_lock<std::mutex> lock(mutex_);
        following_ = true;
        caughtUp_.wait(lock, [&] { return followStop_ || queue_.size() < window; });
        following_ = false;
    }
}

AheadReader::AheadReader(ListFileReader& reader, SearchAhead* search,
                         std::function<bool(const ListEntry&)> reachesTextTest,
                         SearchAhead::Followed followed)
    : reader_(reader),
      search_(search),
      reaches_(std::move(reachesTextTest)),
      replay_(std::move(followed.entries)),
      skip_(followed.more) {}

RecordStatus AheadReader::Next(ListEntry& entry) {
    if (!search_) return reader_.Next(entry);
    const size_t window = kOfferedPerWorker * static_cast<size_t>(std::max(1, search_->Workers()));
    // Topped up in batches of a worker's share, so the workers never run dry
    // while the run is busy with verdicts that were ready.
    if (search_->Unstarted() + kOfferedPerWorker <= window) {
        while (!ended_ && search_->Unstarted() < window && read_.size() < kRecordsAhead) {
            ListEntry e;
            const RecordStatus status = reader_.Next(e);
            if (status != RecordStatus::Ok) {
                ended_ = true;
                final_ = status;
            } else if (skip_ > 0) {
                --skip_;
            } else if (reaches_(e)) {
                search_->Offer(e.fullPath);
            }
            read_.emplace_back(status, std::move(e));
        }
        search_->Post();
    }
    if (replayed_ < replay_.size()) {
        entry = std::move(replay_[replayed_++]);
        return RecordStatus::Ok;
    }
    if (read_.empty()) {
        if (ended_) return final_;
        const RecordStatus status = reader_.Next(entry);
        if (status == RecordStatus::Ok && skip_ > 0) --skip_;
        return status;
    }
    const RecordStatus status = read_.front().first;
    entry = std::move(read_.front().second);
    read_.pop_front();
    return status;
}

}  // namespace search
