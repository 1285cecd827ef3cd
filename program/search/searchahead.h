// SPDX-License-Identifier: GPL-3.0-or-later
// The text search of a run done ahead on a few threads. The run still takes
// every verdict itself, in List File order, so its counts, list lines, log
// lines and messages are those of a search of one file after the other.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "program/search/listfile.h"
#include "program/search/textsearch.h"

namespace dos {
class Folder;
}

namespace search {

// Threads the text search of a run uses beside the run's own: -1 (the
// default) chooses from the machine's cores, 0 searches every file only when
// the run comes to it.
void SetTextSearchWorkers(int workers);
int TextSearchWorkers();

class SearchAhead {
  public:
    // A thread that cannot be started leaves fewer workers, or none: the run
    // then searches each file itself, with the same results.
    SearchAhead(const std::string& text, bool caseSensitive, int workers);
    ~SearchAhead();
    SearchAhead(const SearchAhead&) = delete;
    SearchAhead& operator=(const SearchAhead&) = delete;

    // The run will soon ask for this file, the `record`-th of the List File
    // (offered in List File order).
    void Offer(const std::string& path, uint64_t record);
    // Hands the files offered since the last time to the workers.
    void Post();
    // The run is at the `record`-th record of the List File (from 1).
    void AtRecord(uint64_t record) { record_ = record; }
    // The verdict for this file, the one of the record the run is at: files
    // of records in between that the run has passed by are dropped; a file
    // never offered is searched now.
    FileVerdict Take(const std::string& path);
    // Follows the List File while the walk still writes it, and after, on a
    // thread of its own: it cuts the records and offers the files that
    // `reaches` lets through, so the search starts with the walk's first
    // records and the run only takes verdicts. The run reads the records
    // itself; only the jobs wait in memory. Only files on the drives named
    // are offered. Call on the thread that owns the DOS view, after the
    // file has been emptied for the walk. False when nothing follows (no
    // workers, the file cannot be opened).
    bool Follow(const std::string& listFile, const std::string& driveLetters,
                std::function<bool(const ListEntry&)> reaches);
    bool Following() const { return follower_.joinable(); }
    // The walk has written its last record: the follower reads on to the
    // end, and the files searched so far are looked at again.
    void WalkEnded();
    // Offered files not taken yet.
    size_t Waiting() const { return offered_.size(); }
    // Offered files no worker has started yet.
    size_t Unstarted() const { return queued_.load(std::memory_order_relaxed) + unposted_.size(); }
    // Workers it may use (started as work waits for them).
    int Workers() const { return static_cast<int>(wanted_.load()); }
    // Offered files that may wait for a worker at once.
    size_t Window() const;

  private:
    struct Job;
    using Chain = std::vector<std::shared_ptr<dos::Folder>>;
    // `chain`: the directory of the last offer and those on the way to it.
    // `fromRoots`: only from the drive roots opened beforehand (null when
    // the directory lies on none), never through the DOS view. `listAhead`:
    // new directories are listed by the workers before any file is taken.
    std::shared_ptr<dos::Folder> FolderOf(Chain& chain, const std::string& dosDir,
                                          bool fromRoots, bool listAhead);
    // Null when the file is left to the run.
    std::shared_ptr<Job> MakeJob(Chain& chain, const std::string& path, uint64_t record,
                                 bool fromRoots, bool listAhead);
    void PostJobs(std::vector<std::shared_ptr<Job>>& jobs, Chain& folders);
    void StopFollowing();
    // The first queued job no one has claimed, claimed; under mutex_.
    std::shared_ptr<Job> NextQueued();
    // Lets a follower waiting for the workers go on; under mutex_.
    void CaughtUp();
    void Work();
    // Starts one more worker when files wait and none is idle.
    void StartAnother(std::unique_lock<std::mutex>& lock);
    void Run(Job& job);
    // The job's verdict as the run takes it: searched again when the file
    // changed since an early search, or when no handle was free.
    FileVerdict Checked(Job& job, const std::string& path);
    // Moves the jobs the follower cut up to the record the run is at (or
    // past it) over to offered_; waits only while the follower is behind.
    void PullFollowed(uint64_t record);
    // Looks at an early job's file again, to tell whether it changed; the
    // job's check claimed.
    void Recheck(Job& job, dos::Folder::Looker* looker = nullptr);
    // The search of a file the workers could not do, on the run's thread.
    FileVerdict SearchNow(const std::string& path);
    void Tail();
    // The records of `bytes` from `at` that are whole; false at a bad one.
    bool OfferRecords(const std::string& bytes, size_t& at, ListEntry& entry);

    std::string text_, needle_;
    bool caseSensitive_;
    size_t handleBudget_;
    std::deque<std::shared_ptr<Job>> offered_;  // the run's side, in order
    Chain chain_;
    std::vector<std::shared_ptr<Job>> unposted_;
    // Directories met since the last Post, their listings not read yet.
    std::vector<std::shared_ptr<dos::Folder>> unlisted_;
    // Drive roots opened on the DOS view's thread, for a follower that must
    // not resolve paths itself.
    std::vector<std::shared_ptr<dos::Folder>> roots_;

    // Following the List File.
    dos::File followed_;
    std::function<bool(const ListEntry&)> followReaches_;
    std::atomic<bool> followStop_{false};
    Chain followChain_;  // the follower's
    std::thread follower_;
    // Jobs cut by the follower, for the run, which reads the records itself:
    // a job takes less than half the room of a cut record and its strings.
    std::mutex followMutex_;
    std::condition_variable itemsReady_, itemsTaken_;
    std::deque<std::shared_ptr<Job>> cut_;  // under followMutex_
    uint64_t followRecords_ = 0;            // under followMutex_: records cut so far
    bool followDone_ = false;               // under followMutex_
    bool runWaiting_ = false;               // under followMutex_
    bool followerWaiting_ = false;          // under followMutex_
    // Jobs the run is done with, for the follower to free: memory made on one
    // thread and freed on another takes the maker's allocator lock for each
    // piece, while the maker goes on cutting under it.
    std::vector<std::shared_ptr<Job>> spent_;  // under followMutex_
    std::vector<std::shared_ptr<Job>> used_;   // the run's, given back in one lock
    uint64_t record_ = 0;                      // the record the run is at
    // Cleared while a follower runs: files searched until then are early.
    std::atomic<bool> walkEnded_{true};
    bool waitingToFollow_ = false;  // under mutex_: waits for the workers to catch up
    std::condition_variable caughtUp_;

    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::deque<std::shared_ptr<Job>> queue_;  // not started yet
    std::deque<std::shared_ptr<Job>> rechecks_;  // searched beside the walk
    std::atomic<size_t> queued_{0};           // its size, read without the lock
    // Directories to read before any file is taken: a worker that came to a
    // file first would make the others wait for its directory's listing.
    std::deque<std::shared_ptr<dos::Folder>> listings_;
    // The job the run waits for; set under mutex_, read without it too.
    std::atomic<const Job*> waitingFor_{nullptr};
    size_t idle_ = 0;                         // workers waiting for work
    bool stop_ = false;
    std::vector<std::thread> threads_;  // under mutex_
    std::atomic<size_t> wanted_{0};      // workers to have at most
    bool starting_ = false;              // under mutex_
};

// Reads the List File a few records ahead of the run and offers the files
// that will reach the text test; records come out as the reader gives them.
class AheadReader {
  public:
    // `search` may be null: then this is the reader alone. With a
    // follower, the reader only counts the records for it.
    AheadReader(ListFileReader& reader, SearchAhead* search,
                std::function<bool(const ListEntry&)> reachesTextTest);
    RecordStatus Next(ListEntry& entry);

  private:
    struct Read {
        RecordStatus status;
        ListEntry entry;
        uint64_t record;
    };
    ListFileReader& reader_;
    SearchAhead* search_;
    std::function<bool(const ListEntry&)> reaches_;
    std::deque<Read> read_;
    uint64_t records_ = 0;  // read from the file so far
    bool ended_ = false;  // the reader gave its last record or a fault
    RecordStatus final_ = RecordStatus::End;
};

}  // namespace search
