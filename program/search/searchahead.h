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
    // Follows the List File while the walk still writes it, on a thread of
    // its own, offering the files that `reaches` lets through: the search
    // starts with the walk's first records. Only files on the drives named
    // are offered. Call on the thread that owns the DOS view, after the
    // file has been emptied for the walk. False when nothing follows (no
    // workers, the file cannot be opened).
    bool Follow(const std::string& listFile, const std::string& driveLetters,
                std::function<bool(const ListEntry&)> reaches);
    // What a follower read of the List File: its leading records, those
    // that reach the text test offered.
    struct Followed {
        std::vector<ListEntry> entries;  // the first ones, cut
        uint64_t bytes = 0;              // the length of those in the file
        size_t more = 0;                 // records after them looked at, not kept
    };
    // Stops following once the walk has ended.
    Followed Unfollow();
    // Offered files not taken yet.
    size_t Waiting() const { return offered_.size(); }
    // Offered files no worker has started yet.
    size_t Unstarted() const { return queued_.load(std::memory_order_relaxed) + unposted_.size(); }
    int Workers() const { return static_cast<int>(threads_.size()); }

  private:
    struct Job;
    // `fromRoots`: only from the drive roots opened beforehand (null when
    // the directory lies on none), never through the DOS view. `listAhead`:
    // new directories are listed by the workers before any file is taken.
    std::shared_ptr<dos::Folder> FolderOf(const std::string& dosDir, bool fromRoots,
                                          bool listAhead);
    void OfferFile(const std::string& path, bool fromRoots, bool listAhead);
    // The first queued job no one has claimed, claimed; under mutex_.
    std::shared_ptr<Job> NextQueued();
    void Work();
    void Run(Job& job);
    void Tail();
    // The records of `bytes` from `at` that are whole; false at a bad one.
    bool OfferRecords(const std::string& bytes, size_t& at);

    std::string text_, needle_;
    bool caseSensitive_;
    std::deque<std::shared_ptr<Job>> offered_;  // the run's side, in order
    // The directory of the last offer and those on the way to it.
    std::vector<std::shared_ptr<dos::Folder>> chain_;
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
    Followed followedRecords_;  // written by the follower, read after joining it
    std::thread follower_;
    bool following_ = false;  // under mutex_: waits for the workers to catch up
    std::condition_variable caughtUp_;

    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::deque<std::shared_ptr<Job>> queue_;  // not started yet
    std::atomic<size_t> queued_{0};           // its size, read without the lock
    // Directories to read before any file is taken: a worker that came to a
    // file first would make the others wait for its directory's listing.
    std::deque<std::shared_ptr<dos::Folder>> listings_;
    const Job* waitingFor_ = nullptr;         // the job the run waits for
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// Reads the List File a few records ahead of the run and offers the files
// that will reach the text test; records come out as the reader gives them.
class AheadReader {
  public:
    // `search` may be null: then this is the reader alone. With what a
    // follower read, its records come first, and `reader` has been moved on
    // past the ones it kept.
    AheadReader(ListFileReader& reader, SearchAhead* search,
                std::function<bool(const ListEntry&)> reachesTextTest,
                SearchAhead::Followed followed = {});
    RecordStatus Next(ListEntry& entry);

  private:
    ListFileReader& reader_;
    SearchAhead* search_;
    std::function<bool(const ListEntry&)> reaches_;
    std::deque<std::pair<RecordStatus, ListEntry>> read_;
    std::vector<ListEntry> replay_;  // cut by the follower, handed out first
    size_t replayed_ = 0;
    size_t skip_;  // records not to offer again
    bool ended_ = false;  // the reader gave its last record or a fault
    RecordStatus final_ = RecordStatus::End;
};

}  // namespace search
