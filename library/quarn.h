// SPDX-License-Identifier: GPL-3.0-or-later
// The exports of the QUARN search library, libquarn.so. The program does not
// link the library: it opens it at run time and binds these names (see
// library/loader/quarnlib.h). Strings are NUL-terminated 8-bit text owned by
// the caller; by-reference arguments are pointers to caller-owned variables.
//
// ---------------------------------------------------------------------------
// List File written by QUARNALL and QUARNSUB
//
// A sequence of 128-byte blocks, no header, no line ends, nothing else. Its
// length is always a multiple of 128; a search that finds nothing leaves it
// empty. One record per accepted file, in walk order. Columns count from 1:
//
//    1-8    name part, left-justified, blank-padded
//    9      "." (also for a name without extension)
//    10-12  extension, left-justified, blank-padded
//    13     blank
//    14-23  last-write date mm-dd-yyyy
//    24-25  two blanks
//    26-33  last-write time hh:mm:ss (seconds even)
//    34     blank
//    35-42  size in bytes, right-justified in 8 columns
//    43     blank
//    44-49  attribute letters A R H S L D, each the letter or a blank (the
//           walk never lists system, label or directory entries, and hidden
//           ones only after QUARNHIDDEN, so only A, R and H occur)
//    50     blank
//    51-    the directory holding the file ("C:" for a drive root, else
//           "C:\DIR\SUB", no trailing "\"), then blanks up to column 128
//
// Widened size: a size of 100,000,000 bytes or more takes as many columns as
// its digits need (9 digits: columns 35-43), and every field after it moves
// right by the extra digits. The reader skips the blanks from column 35 on,
// takes the digits up to the next blank as the size, and finds the six
// attribute letters one blank after them and the directory one blank after
// the letters.
//
// Long directory: the directory is always followed by at least one blank
// (DOS names hold no blank and no TAB), so the reader takes it up to the
// first blank after its start. When the directory and that blank do not fit
// into the record (more than 77 characters with an 8-digit size), the record
// holds the directory's first characters up to column 128 and the rest
// follows in continuation blocks of 128 bytes: a TAB in column 1, the next
// up to 127 characters of the directory in columns 2-128, then blanks;
// further blocks follow while the directory and its final blank need them.
// Joining the record with columns 2-128 of each continuation block gives the
// record as if it had room for the whole directory. A block that begins with
// a TAB is always a continuation, never a record.
// ---------------------------------------------------------------------------
#pragma once

#include <stdint.h>

#define QUARN_EXPORT __attribute__((visibility("default")))

// Room of the caller's text buffers, in characters; each buffer needs one
// more byte for the terminating NUL.
#define QUARN_FILEDESC_CHARS 76  // QUARNX filedesc
#define QUARN_FILEDATE_CHARS 20  // QUARNX filedate: "mm-dd-yyyy  hh:mm:ss"
#define QUARN_EXENAME_CHARS 95   // GETEXECUTABLE exename

#ifdef __cplusplus
extern "C" {
#endif

// Searches the root of each drive letter in searchdrives (at most 29 used),
// in the order given, for files matching the ";"-separated pattern list
// filename (at most 99 characters used) whose day number is at least
// *sincedate (0 or less: no date filter). directory is not used. Writes the
// List File tempfile anew. *filecount receives the number of name-matched
// files, whether or not the date filter kept them (on NTFS volumes and Samba
// shares a file that the date filter drops counts even where Windows hides
// it: its attributes are not read).
// Returns 1 when the search ran; 0 when the List File could not be created
// or written (then *filecount is untouched and the file holds no records).
QUARN_EXPORT int16_t QUARNALL(const char* filename, const char* directory, const char* searchdrives,
                              const char* tempfile, const int32_t* sincedate, int32_t* filecount);

// As QUARNALL for the start directory directory ("C:" or "C:\DOS", no
// trailing "\"); only that directory when searchdrives begins with "1",
// else the whole tree below it.
QUARN_EXPORT int16_t QUARNSUB(const char* filename, const char* directory, const char* searchdrives,
                              const char* tempfile, const int32_t* sincedate, int32_t* filecount);

// With include non-zero, the next QUARNALL or QUARNSUB also lists the
// entries that are hidden by a dot name or a stored flag (files, and the
// directories it walks), with H among their attribute letters; system
// entries never. Each search call takes the setting and clears it.
QUARN_EXPORT void QUARNHIDDEN(int16_t include);

// Asks the running QUARNALL or QUARNSUB to stop; callable from any thread.
// The walk stops before the next directory it would read, and the export
// returns as usual (1) with the List File ending at a whole record and
// *filecount the files matched so far. Each QUARNALL and QUARNSUB clears an
// earlier request when it starts.
QUARN_EXPORT void QUARNCANCEL(void);

// The records that the running QUARNALL or QUARNSUB has found so far (the
// last one's, once it has returned); callable from any thread. The List File
// holds them once the call returns: it is written in large blocks.
QUARN_EXPORT int32_t QUARNWRITTEN(void);

// The directories that the last QUARNALL or QUARNSUB could not read (no
// permission, vanished while the walk went on, a read error): they and the
// trees below them are missing from its List File. A start directory or
// drive that does not exist is not among them. QUARNUNREAD returns how
// many there are.
QUARN_EXPORT int32_t QUARNUNREAD(void);
// The index-th of them (from 0, in walk order): its DOS path into dirname
// and the reason ("Permission denied", ...) into errortext, each cut to its
// room - 1 characters and NUL-terminated. Returns the path's whole length
// (dirroom or more: it was cut, ask again with more room), or -1 when there
// is no such index.
QUARN_EXPORT int32_t QUARNUNREADDIR(int32_t index, char* dirname, int32_t dirroom,
                                    char* errortext, int32_t errorroom);

// Date, time, size and attributes of one file. Each attribute output holds
// its own bit value (readonly 1, hidden 2, system 4, label 8, directory 16,
// archive 32) or 0. filedesc needs QUARN_FILEDESC_CHARS + 1 bytes, filedate
// QUARN_FILEDATE_CHARS + 1. filext is the text of filedesc's first column.
// Returns 1 when every output is filled; 0 when the file could not be found
// or opened (nothing written) or its date could not be read (only *filesize
// written); 2 when its attributes could not be read (date, time and size
// written).
QUARN_EXPORT int16_t QUARNX(const char* filename, int16_t* fileday, int16_t* filemonth,
                            int16_t* fileyear, int16_t* filehour, int16_t* filemin,
                            int16_t* filesec, int16_t* readonly, int16_t* hidden, int16_t* system,
                            int16_t* label, int16_t* directory, int16_t* archive, char* filedesc,
                            const char* filext, int64_t* filesize, char* filedate);

// Free space of drive *drivenumber (low 8 bits: 1 = A:, 2 = B:, ...; 0 = the
// current drive). Returns 1 with the figures, 0 when the drive cannot be
// queried (outputs untouched). A drive reporting no clusters at all gives
// 0 per cent.
QUARN_EXPORT int16_t GETFREEBYTES(const int16_t* drivenumber, int64_t* bytesfree,
                                  int32_t* percentfree, float* percntfre);

// The program associated with filename (resolved in dirname), written to
// exename (QUARN_EXENAME_CHARS + 1 bytes). Returns more than 32 on success,
// else the association error: 2 file missing, 31 no association, 32 the
// program's name does not fit into exename (exename untouched).
QUARN_EXPORT int16_t GETEXECUTABLE(const char* filename, const char* dirname, char* exename);

// Removes the section appname from win.ini. Non-zero when done.
QUARN_EXPORT int16_t DELETEWINSECTION(const char* appname);

// Start and exit entries; the loader calls them after opening and before
// closing the library. Both return 1.
QUARN_EXPORT int16_t LIBMAIN(uintptr_t hInstance, uint16_t wDataSegment, uint16_t wHeapSize,
                             const char* lpszCmdLine);
QUARN_EXPORT int16_t WEP(int16_t bSystemExit);

#ifdef __cplusplus
}
#endif
