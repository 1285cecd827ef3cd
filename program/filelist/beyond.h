// SPDX-License-Identifier: GPL-3.0-or-later
// The found files past the File Array's maximum in a /nolimit run: their list
// lines go to a file beside the List File as the search accepts them, and the
// action reads them back one at a time after the File Array's records, so
// memory stays flat however many files a search finds. Never used in the
// window, whose list keeps its maximum.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dosview.h"

namespace filelist {

class BeyondLines {
  public:
    // Forgets every line and removes the file.
    void Clear();
    // Appends a line (creating the file at the first); 0 or the DOS error,
    // after which the lines are no longer whole: the caller clears them.
    // A line that nothing will read back (no action, no /add) is only
    // counted: keep false writes nothing.
    int Add(const std::string& line, bool keep = true);
    // Writes what is still pending; 0 or the DOS error (as with Add).
    int Finish();
    int Count() const { return count_; }
    int64_t Total() const { return total_; }

    // The lines in found order, as part of the selection: set by "all",
    // cleared with the File Array's selection.
    bool selected = false;
    int SelectedCount() const { return selected ? count_ : 0; }

    // Reading: Rewind, then Next until it returns false (at the end, or on a
    // read error, which Error() then tells). `index` is the line's number
    // from 0.
    int Rewind();
    bool Next(std::string& line, int& index);
    int Error() const { return readError_; }
    // Puts a line of the same length in the place of line `index`, which must
    // be the one Next gave last (%ATTRIB changes the attribute column).
    int Rewrite(int index, const std::string& line);

    // A %DEL removed line `index`'s file: DropDeleted takes it out.
    void MarkDeleted(int index);
    bool AnyDeleted() const { return !deleted_.empty(); }
    // Rewrites the file without the deleted lines; 0 or the DOS error (the
    // lines are then all forgotten).
    int DropDeleted();

    // Whether one of the lines names the file of that path key (PathKey):
    // /add looks for a file already listed among them too. The first
    // question indexes the lines (11 to 22 bytes a line: a hash of the path
    // and where the line lies, which is read back on a match); later lines
    // join as they are added. Lines that cannot be read back are not found.
    bool Holds(const std::string& key);

    // The file beside the List File.
    static std::string FileName();

  private:
    int Open();
    int Flush();
    // The index of path keys: open addressing, each slot a hash's top bits
    // and the line's offset + 1 (0: empty).
    void Index(const std::string& key, uint64_t offset);
    int BuildIndex();
    int LineAt(uint64_t offset, std::string& line);
    std::vector<uint64_t> slots_;
    size_t indexed_ = 0;  // lines in the index
    bool indexBuilt_ = false;

    dos::File file_;    // written
    dos::File reader_;  // read back
    bool open_ = false;
    // Lines counted that the file does not hold.
    bool unkept_ = false;
    uint64_t bytes_ = 0;  // of lines in the file
    int count_ = 0;
    int64_t total_ = 0;
    std::string pending_;
    // Reading.
    std::string buffer_;
    size_t bufferAt_ = 0;
    uint64_t readOffset_ = 0;  // of buffer_'s first byte
    int nextIndex_ = 0;
    uint64_t lastOffset_ = 0;
    int lastIndex_ = -1;
    int readError_ = 0;
    std::vector<bool> deleted_;
};

BeyondLines& Beyond();

}  // namespace filelist
