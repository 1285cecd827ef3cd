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

    // The run will soon ask for this file (offered in List File order).
    void Offer(const std::string& path);
    // Hands the files offered since the last time to the workers.
    void Post();
    // The verdict for this file: offered files in between that the run has
    // passed by are dropped; a file never offered is searched now.
    FileVerdict Take(const std::string& path);
    // Follows the List File while the walk still writes it, and after, on a
    // thread of its own: it cuts the records for the run and offers the
    // files that `reaches` lets through, so the search starts with the
    // walk's first records and the run only takes verdicts. Only files on
    // the drives named are offered. Call on the thread that owns the DOS
    // view, after the file has been emptied for the walk. False when
    // nothing follows (no workers, the file cannot be opened).
    bool Follow(const std::string& listFile, const std::string& driveLetters,
                std::function<bool(const ListEntry&)> reaches);
    // The walk has written its last record: the follower reads on to the
    // end, and the files searched so far are looked at again.
    void WalkEnded();
    // The next record the follower cut, its file offered; false once the
    // follower has ended and all it cut has been taken.
    bool NextFollowed(ListEntry& entry);
    // After NextFollowed gave false: the length of the records it gave, the
    // rest of the file being the run's to read.
    uint64_t Unfollow();
    // Offered files not taken yet.
    size_t Waiting() const { return offered_.size(); }
    // Offered files no worker has started yet.
    size_t Unstarted() const { return queued_.load(std::memory_order_relaxed) + unposted_.size(); }
    int Workers() const { return static_cast<int>(threads_.size()); }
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
    std::shared_ptr<Job> MakeJob(Chain& chain, const std::string& path, bool fromRoots,
                                 bool listAhead);
    void PostJobs(std::vector<std::shared_ptr<Job>>& jobs, Chain& folders);
    void StopFollowing();
    // The first queued job no one has claimed, claimed; under mutex_.
    std::shared_ptr<Job> NextQueued();
    // Lets a follower waiting for the workers go on; under mutex_.
    void CaughtUp();
    void Work();
    void Run(Job& job);
    // The job's verdict as the run takes it: searched again when the file
    // changed since an early search, or when no handle was free.
    FileVerdict Checked(Job& job);
    // Looks at an early job's file again, to tell whether it changed; the
    // job's check claimed.
    void Recheck(Job& job);
    // The search of a file the workers could not do, on the run's thread.
    FileVerdict SearchNow(const std::string& path);
    void Tail();
    // The records of `bytes` from `at` that are whole; false at a bad one.
    bool OfferRecords(const std::string& bytes, size_t& at);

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
    Chain followChain_;  // the follower's, the run's once it has ended
    std::thread follower_;
    // Records cut by the follower, for the run.
    struct Item {
        ListEntry entry;
        std::shared_ptr<Job> job;  // null when not offered
    };
    std::mutex followMutex_;
    std::condition_variable itemsReady_, itemsTaken_;
    std::deque<Item> items_;        // under followMutex_
    bool followDone_ = false;       // under followMutex_
    uint64_t followBytes_ = 0;      // under followMutex_: the records of items_ and before
    bool runWaiting_ = false;       // under followMutex_
    bool followerWaiting_ = false;  // under followMutex_
    std::deque<Item> taken_;        // the run's: taken from items_ at once
    size_t takenAt_ = 0;            // the run's: the next of taken_ to give
    std::deque<Item> spent_;        // under followMutex_: given, for the follower to free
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
    std::vector<std::thread> threads_;
};

// Reads the List File a few records ahead of the run and offers the files
// that will reach the text test; records come out as the reader gives them.
class AheadReader {
  public:
    // `search` may be null: then this is the reader alone. With a
    // follower, its records come first; `reader` is opened and not read.
    AheadReader(ListFileReader& reader, SearchAhead* search,
                std::function<bool(const ListEntry&)> reachesTextTest);
    RecordStatus Next(ListEntry& entry);

  private:
    ListFileReader& reader_;
    SearchAhead* search_;
    std::function<bool(const ListEntry&)> reaches_;
    std::deque<std::pair<RecordStatus, ListEntry>> read_;
    bool following_ = true;  // records still come from the follower
    bool ended_ = false;  // the reader gave its last record or a fault
    RecordStatus final_ = RecordStatus::End;
};

}  // namespace search
