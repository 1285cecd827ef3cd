// The text search of a run done ahead on a few threads. The run still takes
// every verdict itself, in List File order, so its counts, list lines, log
// lines and messages are those of a search of one file after the other.
#pragma once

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
    // Offered files not taken yet.
    size_t Waiting() const { return offered_.size(); }
    int Workers() const { return static_cast<int>(threads_.size()); }

  private:
    struct Job;
    std::shared_ptr<dos::Folder> FolderOf(const std::string& dosDir);
    void Work();
    void Run(Job& job);

    std::string text_, needle_;
    bool caseSensitive_;
    std::deque<std::shared_ptr<Job>> offered_;  // the run's side, in order
    // The directory of the last offer and those on the way to it.
    std::vector<std::shared_ptr<dos::Folder>> chain_;
    std::vector<std::shared_ptr<Job>> unposted_;

    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::deque<std::shared_ptr<Job>> queue_;  // not started yet
    const Job* waitingFor_ = nullptr;         // the job the run waits for
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// Reads the List File a few records ahead of the run and offers the files
// that will reach the text test; records come out as the reader gives them.
class AheadReader {
  public:
    // `search` may be null: then this is the reader alone.
    AheadReader(ListFileReader& reader, SearchAhead* search,
                std::function<bool(const ListEntry&)> reachesTextTest);
    RecordStatus Next(ListEntry& entry);

  private:
    ListFileReader& reader_;
    SearchAhead* search_;
    std::function<bool(const ListEntry&)> reaches_;
    std::deque<std::pair<RecordStatus, ListEntry>> read_;
    bool ended_ = false;  // the reader gave its last record or a fault
    RecordStatus final_ = RecordStatus::End;
};

}  // namespace search
