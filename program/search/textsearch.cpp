// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/search/textsearch.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>
#include <memory>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/dosview.h"
#include "program/log/log.h"
#include "program/search/searchahead.h"
#include "program/ui/mainform.h"
#include "program/ui/runstatus.h"

namespace search {

namespace {

constexpr size_t kBlock = 4096;
int lastError = 0;

inline unsigned char Lower(unsigned char c) {
    return static_cast<unsigned char>(c + ((static_cast<unsigned char>(c - 'A') < 26u) << 5));
}

std::string LowerText(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(Lower(static_cast<unsigned char>(c)));
    return out;
}

std::string UpperText(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return out;
}

// A list entry's path carries its name column's padding, and a name without
// extension keeps its dot; DOS opens such a name without either.
std::string OpenName(const std::string& path) {
    std::string name = path;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const size_t slash = name.find_last_of("\\:");
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    if (!name.empty() && name.back() == '.' && name.find('.', base) == name.size() - 1) {
        name.pop_back();
    }
    return name;
}

bool IsLetter(unsigned char c) {
    return static_cast<unsigned char>((c | 0x20) - 'a') < 26u;
}

// Whether data[0..n) equals the needle, which is lower case when folding.
bool SameAt(const unsigned char* data, const std::string& needle, bool fold) {
    const auto* t = reinterpret_cast<const unsigned char*>(needle.data());
    if (!fold) return std::memcmp(data, t, needle.size()) == 0;
    for (size_t i = 0; i < needle.size(); ++i) {
        if (Lower(data[i]) != t[i]) return false;
    }
    return true;
}

// 1-based position of the needle in the first n bytes of data, 0 when absent.
// Candidates are the places where the needle's first and last bytes both
// match, sixteen places at a time; only those are compared in full. With
// `fold` the needle is lower case and letters match in either case.
size_t FindIn(const unsigned char* data, size_t n, const std::string& needle, bool fold) {
    const size_t len = needle.size();
    if (len == 0 || len > n) return 0;
    const auto first = static_cast<unsigned char>(needle[0]);
    const auto last = static_cast<unsigned char>(needle[len - 1]);
    // Or-ing 0x20 folds a letter to lower case; other bytes compare exactly.
    const unsigned char firstFold = fold && IsLetter(first) ? 0x20 : 0;
    const unsigned char lastFold = fold && IsLetter(last) ? 0x20 : 0;
    size_t i = 0;
#ifdef __SSE2__
    const __m128i vFirst = _mm_set1_epi8(static_cast<char>(first));
    const __m128i vLast = _mm_set1_epi8(static_cast<char>(last));
    const __m128i mFirst = _mm_set1_epi8(static_cast<char>(firstFold));
    const __m128i mLast = _mm_set1_epi8(static_cast<char>(lastFold));
    for (; i + len + 15 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + len - 1));
        const __m128i eq = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, mFirst), vFirst),
                                         _mm_cmpeq_epi8(_mm_or_si128(b, mLast), vLast));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(eq));
        while (mask != 0) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
            if (SameAt(data + at, needle, fold)) return at + 1;
            mask &= mask - 1;
        }
    }
#endif
    for (; i + len <= n; ++i) {
        if ((data[i] | firstFold) == first && (data[i + len - 1] | lastFold) == last &&
            SameAt(data + i, needle, fold)) {
            return i + 1;
        }
    }
    return 0;
}

}  // namespace

TextSearchState& TextSearch() {
    static TextSearchState state;
    return state;
}

SearchForm& SearchHistory() {
    static SearchForm form;
    return form;
}

int FileSearchError() {
    return lastError;
}

int64_t FileSearch(const std::string& name, const std::string& text, int32_t start) {
    return FileSearch(name, text, start, ui::Form().CaseSensMenu.checked, nullptr);
}

namespace {

// A thread's read buffer: made once and reused for every file, never
// cleared (each read fills what is compared).
unsigned char* ReadBuffer(size_t size) {
    thread_local std::unique_ptr<unsigned char[]> buffer;
    thread_local size_t capacity = 0;
    if (capacity < size) {
        buffer.reset(new unsigned char[size]);
        capacity = size;
    }
    return buffer.get();
}

// The search of bytes [from, length) of an open file; the needle is lower
// case when the case is folded. The 1-based position in the file, 0 when
// absent, -1 with `error` set when a read fails.
// `moved`: the file's position may be anywhere (else it is at the start).
int64_t SearchRange(dos::File& file, uint64_t from, uint64_t length, const std::string& needle,
                    bool caseSensitive, bool moved, int& error) {
    const size_t textLen = needle.size();
    if (length <= from || length - from < textLen) return 0;

    // Each block moves on by its size less the text's length: a text of half
    // a block or more would crawl or never move, so it gets a block twice its
    // own length.
    const size_t blockSize =
        static_cast<size_t>(std::min<uint64_t>(std::max(kBlock, 2 * textLen), length - from));

    // Blocks are views into a larger read buffer: the comparison still goes
    // block by block, but the file is read in few large reads.
    constexpr size_t kReadSize = 128 * 1024;
    const size_t bufferSize = std::max(kReadSize, 2 * blockSize);
    unsigned char* buffer = ReadBuffer(bufferSize);

    uint64_t offset = from;
    if (offset > 0 || moved) {
        if (const int rc = file.Seek(offset); rc != 0) {
            error = rc;
            return -1;
        }
    }
    // buffer[begin, end) holds the file from `offset` on. Consecutive blocks
    // overlap by the text's length; each byte of the file is read once.
    size_t begin = 0, end = 0;
    bool atEnd = false;
    while (true) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(blockSize, length - offset));
        if (end - begin < want && !atEnd) {
            std::memmove(buffer, buffer + begin, end - begin);
            end -= begin;
            begin = 0;
            while (end < want) {
                // No more than the file holds: a read that only finds the end costs a call.
                const size_t ask = static_cast<size_t>(
                    std::min<uint64_t>(bufferSize - end, length - offset - (end - begin)));
                size_t got = 0;
                if (const int rc = file.Read(buffer + end, ask, got); rc != 0) {
                    error = rc;
                    return -1;
                }
                if (got == 0) {  // the file became shorter while being read
                    atEnd = true;
                    break;
                }
                end += got;
            }
        }
        const size_t have = std::min(end - begin, want);
        const size_t pos = FindIn(buffer + begin, have, needle, !caseSensitive);
        if (pos > 0) return static_cast<int64_t>(offset + pos);
        if (have < want || offset + blockSize >= length) return 0;
        const size_t step = blockSize - textLen;
        offset += step;
        begin += step;
    }
}

// The search of an open file of `length` bytes from position `start` on.
// A sparse file is searched by its data only: a hole reads as zero bytes,
// which hold no text without one, and a huge file of holes would take hours.
int64_t SearchOpenFile(dos::File& file, uint64_t length, bool sparse, const std::string& needle,
                       bool caseSensitive, int32_t start, int& error) {
    if (length < 1 || length < needle.size() || needle.empty()) return 0;
    if (start < 1) start = 1;
    if (static_cast<uint64_t>(start) > length) return 0;
    const uint64_t from = static_cast<uint64_t>(start) - 1;
    if (!sparse || needle.find('\0') != std::string::npos)
        return SearchRange(file, from, length, needle, caseSensitive, false, error);
    uint64_t at = from, begin = 0, end = 0;
    while (file.DataAfter(at, length, begin, end)) {
        // Finding the data moves the file's position.
        const int64_t pos = SearchRange(file, begin, end, needle, caseSensitive, true, error);
        if (pos != 0) return pos;
        at = end;
    }
    return 0;
}

}  // namespace

std::string SearchNeedle(const std::string& text, bool caseSensitive) {
    return caseSensitive ? text : LowerText(text);
}

std::string SearchName(const std::string& path) {
    return OpenName(path);
}

FileVerdict SearchInFolder(dos::Folder& folder, const std::string& dosName,
                           const std::string& needle, bool caseSensitive,
                           dos::Folder::Stamp* stamp) {
    FileVerdict v;
    dos::File file;
    uint64_t length = 0;
    dos::Folder::Stamp seen;
    v.error = folder.OpenFile(dosName, file, &length, &seen);
    if (v.error != 0) {
        v.at = -1;
        return v;
    }
    v.at = SearchOpenFile(file, length, seen.sparse, needle, caseSensitive, 1, v.error);
    // Moved, not copied: one string less to make and free for each file.
    if (stamp) *stamp = std::move(seen);
    return v;
}

int64_t FileSearch(const std::string& name, const std::string& text, int32_t start,
                   bool caseSensitive, int* error) {
    std::string dir, base;
    dos::SplitPath(OpenName(name), dir, base);
    const std::string needle = SearchNeedle(text, caseSensitive);
    // Opened as the search ahead opens its files: only a plain file is ever
    // opened for reading.
    const FileVerdict v = WithHandles([&] {
        FileVerdict r;
        dos::File file;
        uint64_t length = 0;
        dos::Folder::Stamp seen;
        r.error = dos::Folder::Open(dir)->OpenFile(base, file, &length, &seen);
        r.at = r.error != 0
                   ? -1
                   : SearchOpenFile(file, length, seen.sparse, needle, caseSensitive, start, r.error);
        return r;
    });
    lastError = v.at == -1 ? v.error : 0;
    if (error) *error = lastError;
    return v.at;
}

std::string SearchErrorText(int code) {
    switch (code) {
        case dos::ErrFileNotFound:
            return "File not found";
        case dos::ErrLock:
            return "Lock conflict: file open or locked";
        case dos::ErrBusy:
            return "Sharing conflict: file open or locked";
        default:
            return "Error =" + ui::Str(code);
    }
}

// ---- the Search menu and the "Find Text" box ----------------------------

void TextMenu_Click() {
    ui::MainForm& f = ui::Form();
    FindForm form;
    form.FindCheck = f.CaseSensMenu.checked;
    form.IgnoreFindCheck = f.IgnoreFindWarn.checked;
    form.FindTextCheck = f.FindNextMenu.checked;
    form.FindText = TextSearch().text;
    form.leftTwips = f.StartX + 3684;
    form.topTwips = f.StartY + 3350;
    if (ui::Ui().ShowModal(form) != 1) return;
    f.CaseSensMenu.checked = form.FindCheck;
    f.IgnoreFindWarn.checked = form.IgnoreFindCheck;
    f.FindNextMenu.checked = form.FindTextCheck;
    f.FindTextCheck.checked = form.FindTextCheck;
    TextSearch().text = form.FindText;
    f.Changed();
}

void CaseSensMenu_Click() {
    ui::Form().CaseSensMenu.Toggle();
    ui::Form().Changed();
}

void IgnoreFindWarn_Click() {
    ui::Form().IgnoreFindWarn.Toggle();
    ui::Form().Changed();
}

void FindNextMenu_Click() {
    ui::MainForm& f = ui::Form();
    f.FindNextMenu.Toggle();
    f.FindTextCheck.checked = f.FindNextMenu.checked;
    f.Changed();
}

void FindTextCheck_Click() {
    ui::MainForm& f = ui::Form();
    f.FindNextMenu.checked = f.FindTextCheck.checked;
    f.Changed();
}

void SearchHistoryMenu_Click() {
    ui::Ui().ShowModal(SearchHistory());
}

// ---- one run ----------------------------------------------------------------

void StartTextSearch() {
    SearchForm& h = SearchHistory();
    TextSearchState& t = TextSearch();
    h.SearchNotList.clear();
    h.SearchNot = " 0";
    h.SearchCount = " 0";
    h.SearchText = "'" + t.text + "'";
    t.searched = t.found = t.notSearchable = 0;
    h.IgnoreCheck = ui::Form().IgnoreFindWarn.checked;
    h.CaseSensCheck = ui::Form().CaseSensMenu.checked;
}

bool SearchFoundFile(const std::string& path) {
    return SearchFoundFile(path, nullptr);
}

bool SearchFoundFile(const std::string& path, SearchAhead* ahead) {
    TextSearchState& t = TextSearch();
    SearchForm& h = SearchHistory();
    FileVerdict v;
    if (ahead) {
        v = ahead->Take(path);
    } else {
        v.at = FileSearch(path, t.text, 1, ui::Form().CaseSensMenu.checked, &v.error);
    }
    const int64_t at = v.at;
    const int error = v.error;
    ++t.searched;
    if (at == -1) {
        ++t.notSearchable;
        h.SearchNot = ui::Str(t.notSearchable);
        h.SearchNotList.push_back(LowerText(path));
        const std::string message = "Unable to search " + UpperText(path) + ui::CRLF + ui::CRLF +
                                    "for '" + t.text + "'" + ui::CRLF + ui::CRLF +
                                    SearchErrorText(error);
        // A person reading the box gets the error's text beside its number.
        const bool bare = SearchErrorText(error).starts_with("Error =");
        if (!ui::Form().IgnoreFindWarn.checked)
            ui::Ui().MsgBox(bare ? message + " (" + dos::ErrorText(error) + ")" : message);
        qlog::Write(">> " + message);
        ui::NoteRunStatus(ui::kStatusUndone);
        return false;
    }
    if (at > 0) {
        ++t.found;
        h.SearchCount = ui::Str(t.found);
        return true;
    }
    return false;
}

void FinishTextSearch() {
    const TextSearchState& t = TextSearch();
    SearchHistory().SearchCount =
        ui::Str(t.found) + " out of" + ui::Str(t.searched) + " files searched";
}

}  // namespace search
